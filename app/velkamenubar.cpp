/*
 * The menu bar of one document window. It builds the File, Edit, View, Control, Tool and Help
 * menus, sends the application-wide entries to VelkaApplication and the document entries to the
 * window and its controller, and keeps entry texts and enabled states in step with them.
 * setVelkaWindow is the one place that binds the per-window connections, and a model reset or a
 * change in dialog blocking runs it again. Cut, copy, paste, delete and select all go through
 * forwardEditCommand, which picks a text field, a list or a window. Open Recent and Open Example
 * are rebuilt each time they are about to show, and both report a choice through
 * onOpenFileActionTriggered.
 */
#include "qmdvelkakeys.h"
#include "velkamenubar.h"

#include "abstractsync.h"
#include "applicationsettings.h"
#include "datafiles.h"
#include "editcommand.h"
#include "edittarget.h"
#include "filemessages.h"
#include "graphicstextboxedit.h"
#include "menuescape.h"
#include "networkscene.h"
#include "qmdvelkacontroller.h"
#include "recentfiles.h"
#include "velkaapplication.h"
#include "velkawindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsView>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QTextEdit>

namespace {

// Settings group that Clear Menu removes whole, emptying the Open Recent list.
const QString RecentFilesGroup = QStringLiteral("RecentFiles");

// The platform's first binding of the key; ours where the platform has none.
QKeySequence standardOrOwnKey(QKeySequence::StandardKey key, const QKeySequence &own)
{
    // For example, where the platform binds nothing to Save As, the list is empty and Ctrl+Shift+S
    // is used. Where it binds several keys, only the first is taken.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    return bindings.isEmpty() ? own : bindings.first();
}

} // namespace

// The menus must exist before setVelkaWindow runs, because it sets the enabled state and text of
// their actions. The EditTarget is a child of this menu bar and is destroyed with it.
VelkaMenuBar::VelkaMenuBar(VelkaWindow *window)
    : QMenuBar(window)
    , m_editTarget(new EditTarget(this))
{
    buildFileMenu();
    buildEditMenu();
    buildViewMenu();
    buildControlMenu();
    buildToolMenu();
    buildHelpMenu();
    new MenuEscape(this);
    setVelkaWindow(window);
}

VelkaMenuBar::~VelkaMenuBar() = default;

QWidget *VelkaMenuBar::keyboardTakenFrom() const
{
    return m_editTarget->field();
}

// An empty shortcut is not set, so an entry made without one shows no key.
QAction *VelkaMenuBar::addEntry(QMenu *menu, const QString &text, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(text);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

void VelkaMenuBar::buildFileMenu()
{
    m_fileMenu = addMenu(tr("&File"));
    m_newAction = addEntry(m_fileMenu, tr("&New"), QKeySequence::New);
    m_openAction = addEntry(m_fileMenu, tr("&Open..."), QKeySequence::Open);
    m_openRecentMenu = m_fileMenu->addMenu(tr("Open &Recent"));
    connect(m_openRecentMenu, &QMenu::aboutToShow, this, &VelkaMenuBar::updateOpenRecentMenu);
    connect(m_openRecentMenu, &QMenu::triggered, this, &VelkaMenuBar::onOpenFileActionTriggered);
    m_openExampleMenu = m_fileMenu->addMenu(tr("Open &Example"));
    connect(m_openExampleMenu, &QMenu::aboutToShow, this, &VelkaMenuBar::updateOpenExampleMenu);
    connect(m_openExampleMenu, &QMenu::triggered, this, &VelkaMenuBar::onOpenFileActionTriggered);
    m_closeAction = addEntry(m_fileMenu, tr("&Close"), QKeySequence::Close);
    m_fileMenu->addSeparator();
    m_saveAction = addEntry(m_fileMenu, tr("&Save"), QKeySequence::Save);
    m_saveAsAction = addEntry(m_fileMenu, tr("Save &As..."),
                              standardOrOwnKey(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    m_fileMenu->addSeparator();
    m_pageSetupAction = addEntry(m_fileMenu, tr("Page Set&up..."), QKeySequence(tr("Shift+Ctrl+P")));
    m_printAction = addEntry(m_fileMenu, tr("&Print..."), QKeySequence::Print);
    m_fileMenu->addSeparator();
    m_exitAction = addEntry(m_fileMenu, tr("E&xit"),
                            standardOrOwnKey(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    // instance() is null outside the application's lifetime. In that case these File entries stay
    // unconnected and do nothing when chosen.
    if (VelkaApplication *app = VelkaApplication::instance()) {
        connect(m_newAction, &QAction::triggered, app, &VelkaApplication::newDocument);
        // A lambda, because openDocuments is overloaded and the parameterless one shows the Open
        // dialog.
        connect(m_openAction, &QAction::triggered, app, [app] { app->openDocuments(); });
        connect(m_closeAction, &QAction::triggered, app, &VelkaApplication::closeActiveWindow);
        connect(m_exitAction, &QAction::triggered, app, &VelkaApplication::appQuit);
    }
}

void VelkaMenuBar::buildEditMenu()
{
    m_editMenu = addMenu(tr("&Edit"));
    m_undoAction = addEntry(m_editMenu, tr("&Undo"), QKeySequence::Undo);
    m_redoAction = addEntry(m_editMenu, tr("&Redo"), QKeySequence::Redo);
    m_editMenu->addSeparator();
    m_cutAction = addEntry(m_editMenu, tr("Cu&t"), QKeySequence::Cut);
    m_copyAction = addEntry(m_editMenu, tr("&Copy"), QKeySequence::Copy);
    m_pasteAction = addEntry(m_editMenu, tr("&Paste"), QKeySequence::Paste);
    m_deleteAction = addEntry(m_editMenu, tr("&Delete"), QKeySequence::Delete);
    m_selectAllAction = addEntry(m_editMenu, tr("Select A&ll"), QKeySequence::SelectAll);
    m_editMenu->addSeparator();
    // Connected to the application below, not to a window, so it works however setVelkaWindow
    // leaves the window-bound entries.
    m_preferencesAction = addEntry(m_editMenu, tr("Pr&eferences..."));

    connect(m_cutAction, &QAction::triggered, this, &VelkaMenuBar::cut);
    connect(m_copyAction, &QAction::triggered, this, &VelkaMenuBar::copy);
    connect(m_pasteAction, &QAction::triggered, this, &VelkaMenuBar::paste);
    connect(m_deleteAction, &QAction::triggered, this, &VelkaMenuBar::del);
    connect(m_selectAllAction, &QAction::triggered, this, &VelkaMenuBar::selectAll);
    // While this menu bar holds the keyboard, Backspace does what Delete does,
    // as it does in a field, in a list and on the canvas. With one of the
    // menus open, neither key does anything.
    auto *backspace = new QShortcut(QKeySequence(Qt::Key_Backspace), this);
    // WidgetShortcut fires only while this menu bar itself has the focus, not while a field or the
    // canvas has it.
    backspace->setContext(Qt::WidgetShortcut);
    connect(backspace, &QShortcut::activated, m_deleteAction, [this] {
        if (!QApplication::activePopupWidget())
            m_deleteAction->trigger();
    });
    // Like the File entries, Preferences stays unconnected when no application instance exists.
    if (VelkaApplication *app = VelkaApplication::instance())
        connect(m_preferencesAction, &QAction::triggered, app, &VelkaApplication::showAppPrefs);
}

void VelkaMenuBar::buildViewMenu()
{
    m_viewMenu = addMenu(tr("&View"));
    m_actualSizeAction = addEntry(m_viewMenu, tr("Actual Size"), QKeySequence(Qt::CTRL | Qt::Key_0));
    m_zoomInAction = m_viewMenu->addAction(tr("Zoom &In"));
    // Ctrl+= too: on most keyboards "+" is "=" with Shift.
    QList<QKeySequence> zoomInKeys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    const QKeySequence unshiftedZoomIn(Qt::CTRL | Qt::Key_Equal);
    // The check keeps Ctrl+= from being listed twice where the platform already binds it.
    if (!zoomInKeys.contains(unshiftedZoomIn))
        zoomInKeys << unshiftedZoomIn;
    m_zoomInAction->setShortcuts(zoomInKeys);
    m_zoomOutAction = addEntry(m_viewMenu, tr("Zoom &Out"), QKeySequence::ZoomOut);
    m_viewMenu->addSeparator();
    m_showGridAction = addEntry(m_viewMenu, tr("Show &Grid"), QKeySequence(tr("Ctrl+'")));
    m_snapToGridAction = addEntry(m_viewMenu, tr("Turn &Snap to Grid On"), QKeySequence(tr("Shift+Ctrl+'")));
    m_viewMenu->addSeparator();
    m_showNodeCountersAction = addEntry(m_viewMenu, tr("Show Node &Counters"), QKeySequence(tr("Shift+Ctrl+C")));
}

void VelkaMenuBar::buildControlMenu()
{
    m_controlMenu = addMenu(tr("&Control"));
    m_playPauseAction = addEntry(m_controlMenu, tr("Play"), QKeySequence(Qt::Key_Space));
    // A held key toggles once.
    m_playPauseAction->setAutoRepeat(false);
    m_controlMenu->addSeparator();
    m_gotoStartAction = addEntry(m_controlMenu, tr("Go to &Start"), QKeySequence(tr("Ctrl+Left")));
}

void VelkaMenuBar::buildToolMenu()
{
    m_toolMenu = addMenu(tr("&Tool"));
    // Exclusive, so checking one tool unchecks the one before. The checked entry therefore always
    // matches the single tool value stored in the document.
    m_toolGroup = new QActionGroup(this);
    m_toolGroup->setExclusive(true);
    const struct
    {
        QString text;
        QString shortcut;
    } tools[] = {{tr("   &Selection"), tr("Ctrl+1")},
                 {tr("   &Zoom"), tr("Ctrl+2")},
                 {tr("   &Node && Edge"), tr("Ctrl+3")},
                 {tr("   &Voice Group"), tr("Ctrl+4")},
                 {tr("   &Text Box"), tr("Ctrl+5")}};
    // The count of five matches the tools table. The loop index is both the stored value and the
    // key in m_toolActions.
    for (uint tool = 0; tool < 5; ++tool) {
        // Disabled entries with no data act as section labels: "General" above tool 0 and
        // "Elements" above tool 2. They are not in the group, so they are never checked.
        if (tool == 0)
            m_toolMenu->addAction(tr("General"))->setEnabled(false);
        else if (tool == 2)
            m_toolMenu->addAction(tr("Elements"))->setEnabled(false);
        QAction *action = addEntry(m_toolMenu, tools[tool].text, QKeySequence(tools[tool].shortcut));
        action->setCheckable(true);
        action->setData(tool);
        m_toolGroup->addAction(action);
        m_toolActions.insert(tool, action);
    }
    // Only the group's signal is used, so each tool choice goes through onToolTriggered.
    connect(m_toolGroup, &QActionGroup::triggered, this, &VelkaMenuBar::onToolTriggered);
}

void VelkaMenuBar::buildHelpMenu()
{
    m_helpMenu = addMenu(tr("&Help"));
    m_manualAction = addEntry(m_helpMenu, tr("Velka &Manual"));
    m_helpMenu->addSeparator();
    m_websiteAction = addEntry(m_helpMenu, tr("Velka &Website"));
    m_communityAction = addEntry(m_helpMenu, tr("Velka &Community"));
    m_supportAction = addEntry(m_helpMenu, tr("Contact &Support"));
    m_helpMenu->addSeparator();
    m_aboutAction = addEntry(m_helpMenu, tr("&About Velka"));
    if (VelkaApplication *app = VelkaApplication::instance()) {
        connect(m_manualAction, &QAction::triggered, app, &VelkaApplication::openVelkaManual);
        connect(m_websiteAction, &QAction::triggered, app, &VelkaApplication::openVelkaWebsiteUrl);
        connect(m_communityAction, &QAction::triggered, app, &VelkaApplication::openVelkaCommunityUrl);
        connect(m_supportAction, &QAction::triggered, app, &VelkaApplication::openVelkaSupportUrl);
        connect(m_aboutAction, &QAction::triggered, app, &VelkaApplication::showAppAbout);
    }
}

bool VelkaMenuBar::isWindowUsable() const
{
    // All three must hold. A window without a controller, or one held by a modal dialog, leaves
    // the document entries disabled.
    return m_window && m_window->controller() && !m_window->isBlockedByDialog();
}

void VelkaMenuBar::setVelkaWindow(VelkaWindow *window)
{
    // Bindings to the previous window are dropped first. Otherwise a repeated call, as from
    // onModelReset, would connect every action twice, and an old window's controller would keep
    // driving these entries.
    for (const QMetaObject::Connection &connection : std::as_const(m_windowConnections))
        disconnect(connection);
    m_windowConnections.clear();

    m_window = window;
    QmdVelkaController *controller = window ? window->controller() : nullptr;
    if (window && controller) {
        auto &c = m_windowConnections;
        // A reset runs setVelkaWindow again, so all texts and states are read afresh from the new
        // model.
        c << connect(controller, &QmdController::modelReset, this, &VelkaMenuBar::onModelReset);
        // Both overloads carry a request id that the lambda drops. Only the parent and the keys
        // matter for the menu texts.
        c << connect(controller,
                     qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged),
                     this, [this](const QmdIndex &parent, const QStringList &keys) { onItemsEffected(parent, keys); });
        c << connect(controller,
                     qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsRemoved),
                     this, [this](const QmdIndex &parent, const QStringList &keys) { onItemsEffected(parent, keys); });
        c << connect(controller, &QmdVelkaController::playbackStateChanged, this,
                     &VelkaMenuBar::setPlayPauseActionText);
        c << connect(controller, &QmdController::undoTextChanged, this, &VelkaMenuBar::syncUndoActionText);
        c << connect(controller, &QmdController::redoTextChanged, this, &VelkaMenuBar::syncRedoActionText);
        // Undo is enabled only while the window is usable and the controller can undo, so a
        // blocked window keeps it off even when history exists.
        c << connect(controller, &QmdController::canUndoChanged, m_undoAction,
                     [this](bool canUndo) { m_undoAction->setEnabled(isWindowUsable() && canUndo); });
        c << connect(controller, &QmdController::canRedoChanged, m_redoAction,
                     [this](bool canRedo) { m_redoAction->setEnabled(isWindowUsable() && canRedo); });

        c << connect(m_showGridAction, &QAction::triggered, controller, &QmdVelkaController::requestToggleShowGrid);
        c << connect(m_snapToGridAction, &QAction::triggered, controller,
                     &QmdVelkaController::requestToggleSnapToGrid);
        c << connect(m_showNodeCountersAction, &QAction::triggered, controller,
                     &QmdVelkaController::requestToggleShowNodeCounters);
        c << connect(m_playPauseAction, &QAction::triggered, controller,
                     &QmdVelkaController::requestTogglePlayback);
        c << connect(m_gotoStartAction, &QAction::triggered, controller, &QmdVelkaController::requestGotoStart);

        c << connect(m_saveAction, &QAction::triggered, window, &VelkaWindow::save);
        c << connect(m_saveAsAction, &QAction::triggered, window, &VelkaWindow::saveAs);
        c << connect(m_pageSetupAction, &QAction::triggered, window, &VelkaWindow::pageSetup);
        c << connect(m_printAction, &QAction::triggered, window, &VelkaWindow::print);
        c << connect(m_undoAction, &QAction::triggered, window, &VelkaWindow::undo);
        c << connect(m_redoAction, &QAction::triggered, window, &VelkaWindow::redo);
        c << connect(m_actualSizeAction, &QAction::triggered, window, &VelkaWindow::zoomActualSize);
        c << connect(m_zoomInAction, &QAction::triggered, window, &VelkaWindow::zoomIn);
        c << connect(m_zoomOutAction, &QAction::triggered, window, &VelkaWindow::zoomOut);

        c << connect(window, &VelkaWindow::canZoomInChanged, m_zoomInAction,
                     [this](bool canZoomIn) { m_zoomInAction->setEnabled(isWindowUsable() && canZoomIn); });
        c << connect(window, &VelkaWindow::canZoomOutChanged, m_zoomOutAction,
                     [this](bool canZoomOut) { m_zoomOutAction->setEnabled(isWindowUsable() && canZoomOut); });
        // When a dialog opens or closes over the window, every state below is worked out again
        // through setVelkaWindow.
        c << connect(window, &VelkaWindow::blockedByDialogChanged, this,
                     &VelkaMenuBar::onVelkaWindowBlockedByDialogChanged);
    }

    // From here on, the code also runs for a null window or a missing controller. The calls on
    // controller and window below come after "usable &&", so they happen only when isWindowUsable
    // found both present.
    const bool usable = isWindowUsable();
    m_closeAction->setEnabled(usable);
    syncEnabledStateOfSaveActions();
    m_pageSetupAction->setEnabled(usable);
    m_printAction->setEnabled(usable);
    m_editMenu->setEnabled(usable);
    // Every Edit entry, Preferences included, follows usable. Undo and Redo are then narrowed to
    // what the controller allows.
    for (QAction *action : m_editMenu->actions())
        action->setEnabled(usable);
    syncUndoActionText();
    syncRedoActionText();
    m_undoAction->setEnabled(usable && controller->canUndo());
    m_redoAction->setEnabled(usable && controller->canRedo());
    m_actualSizeAction->setEnabled(usable);
    m_zoomInAction->setEnabled(usable && window->canZoomIn());
    m_zoomOutAction->setEnabled(usable && window->canZoomOut());
    for (QAction *action : {m_showGridAction, m_snapToGridAction, m_showNodeCountersAction})
        action->setEnabled(usable);
    m_controlMenu->setEnabled(usable);
    m_playPauseAction->setEnabled(usable);
    m_gotoStartAction->setEnabled(usable);
    m_toolMenu->setEnabled(usable);
    for (QAction *action : std::as_const(m_toolActions))
        action->setEnabled(usable);

    // Texts start in the off state. The read below replaces them with the document's values
    // whenever there is a controller.
    setSnapToGridActionText(false);
    setShowGridActionText(false);
    setShowNodeCountersActionText(false);
    setPlayPauseActionText(false);

    if (controller) {
        // Root index and all four keys, so the same handler that follows live changes fills in the
        // starting texts and the checked tool.
        onItemsEffected(QmdIndex(), {QmdVelkaKeys::ShowGrid, QmdVelkaKeys::SnapToGrid, QmdVelkaKeys::ShowNodeCounters, QmdVelkaKeys::Tool});
        const AbstractSync *clock = controller->sync();
        // A controller without a sync object counts as not playing, so the entry reads "Play".
        setPlayPauseActionText(clock && clock->isPlaying());
    }
}

void VelkaMenuBar::onModelReset()
{
    setVelkaWindow(m_window);
}

void VelkaMenuBar::onToolTriggered(QAction *action)
{
    // Tool changes are kept out of the undo history, so undo never switches tools back.
    if (m_window && m_window->controller())
        m_window->controller()->requestSetData(QmdVelkaKeys::Tool, action->data(), QmdIndex(),
                                               QmdRequestOptions(Qmd::NoUndoHistory));
}

void VelkaMenuBar::onItemsEffected(const QmdIndex &parent, const QStringList &keys)
{
    // Only keys on the document root are of interest. A change under any other parent is ignored.
    if (!m_window || !m_window->controller() || parent != QmdIndex())
        return;
    QmdVelkaController *controller = m_window->controller();
    if (keys.contains(QmdVelkaKeys::ShowGrid))
        setShowGridActionText(controller->data(QmdVelkaKeys::ShowGrid).toBool());
    if (keys.contains(QmdVelkaKeys::SnapToGrid))
        setSnapToGridActionText(controller->data(QmdVelkaKeys::SnapToGrid).toBool());
    if (keys.contains(QmdVelkaKeys::ShowNodeCounters))
        setShowNodeCountersActionText(controller->data(QmdVelkaKeys::ShowNodeCounters).toBool());
    // A tool value that is not a number, or has no entry, is reset to 0, the Selection tool. For
    // example, a stored 7 finds no action in m_toolActions and asks the controller for 0, again
    // without undo history.
    if (keys.contains(QmdVelkaKeys::Tool)) {
        bool ok = false;
        const uint tool = controller->data(QmdVelkaKeys::Tool).toUInt(&ok);
        if (QAction *action = ok ? m_toolActions.value(tool) : nullptr)
            action->setChecked(true);
        else
            controller->requestSetData(QmdVelkaKeys::Tool, 0, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    }
}

void VelkaMenuBar::onVelkaWindowBlockedByDialogChanged(bool)
{
    setVelkaWindow(m_window);
}

void VelkaMenuBar::clearOpenRecentMenu()
{
    // Only the stored list is removed. The menu is rebuilt from settings the next time it is about
    // to show.
    withApplicationSettings([](QSettings &settings) { settings.remove(RecentFilesGroup); });
}

void VelkaMenuBar::updateOpenRecentMenu()
{
    m_openRecentMenu->clear();
    QStringList paths;
    withApplicationSettings([&paths](QSettings &settings) { paths = RecentFiles::read(&settings); });
    QList<QFileInfo> files;
    QHash<QString, int> baseNameCounts;
    // Empty paths and files that no longer exist are left out of both the list and the name
    // counts.
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo file(path);
        if (path.isEmpty() || !file.exists())
            continue;
        files.append(file);
        ++baseNameCounts[file.baseName()];
    }
    QFileIconProvider icons;
    for (const QFileInfo &file : std::as_const(files)) {
        QString text = file.baseName();
        // Names shared by two or more files get their folder appended. For example, /a/song and
        // /b/song both count 2 under "song" and show as "song — a" and "song — b".
        if (baseNameCounts.value(text) > 1)
            text += tr(" — ") + file.dir().dirName();
        QAction *action = m_openRecentMenu->addAction(icons.icon(file), text);
        // The full path travels in the action's data, where onOpenFileActionTriggered reads it.
        action->setData(file.filePath());
    }
    if (!files.isEmpty())
        m_openRecentMenu->addSeparator();
    QAction *clear = m_openRecentMenu->addAction(tr("&Clear Menu"));
    connect(clear, &QAction::triggered, this, &VelkaMenuBar::clearOpenRecentMenu);
    // Clear Menu carries no data, so when chosen it also reaches onOpenFileActionTriggered, where
    // its empty name is ignored.
    clear->setEnabled(!files.isEmpty());
}

void VelkaMenuBar::updateOpenExampleMenu()
{
    m_openExampleMenu->clear();
    // Listed at once: the menu shows what the folder holds now.
    const QString folder = DataFiles::locate(DataFiles::examplesFolderName());
    // An empty folder name means no examples folder was located, which gives an empty list.
    // Otherwise, only files with the document suffix are listed, sorted by name.
    const QFileInfoList examples =
        folder.isEmpty() ? QFileInfoList()
                         : QDir(folder).entryInfoList({QStringLiteral("*.") + FileMessages::documentSuffix()},
                                                      QDir::Files, QDir::Name);
    if (examples.isEmpty()) {
        // A disabled placeholder cannot be triggered, so an empty menu never asks to open
        // anything.
        m_openExampleMenu->addAction(tr("(Empty)"))->setEnabled(false);
        return;
    }
    QFileIconProvider icons;
    for (const QFileInfo &example : examples) {
        QAction *action = m_openExampleMenu->addAction(icons.icon(example), example.baseName());
        action->setData(example.filePath());
    }
}

void VelkaMenuBar::onOpenFileActionTriggered(QAction *action)
{
    VelkaApplication *app = VelkaApplication::instance();
    // A null action or empty data, such as Clear Menu's, opens nothing.
    const QString fileName = action ? action->data().toString() : QString();
    if (app && !fileName.isEmpty())
        app->openDocument(fileName);
}

void VelkaMenuBar::forwardEditCommand(EditCommand command)
{
    // Only a field, a list or a window carries a command out: passed on by
    // name to whatever holds the focus, it would reach this menu bar itself
    // while the keyboard walks the menus, and go round for ever.
    QWidget *target = m_editTarget->widget();
    // A field or list that handles the command returns true and ends the search there.
    if (editInTextField(target, command) || editInList(target, command))
        return;
    VelkaApplication *app = VelkaApplication::instance();
    // The application's focus window comes first. This menu bar's own window is used only when
    // there is no application or no focus window.
    VelkaWindow *window = app && app->focusWindow() ? app->focusWindow() : m_window.data();
    if (!window)
        return;
    // The canvas holds a text field of its own while a text box is edited.
    GraphicsTextBoxEdit *textBoxEdit = window->scene()->textBoxEdit();
    // The text box's field gets the command only while the canvas view is the target. In every
    // other case the whole window carries it out.
    if (textBoxEdit && target == window->canvasView())
        editInTextField(textBoxEdit->textEdit(), command);
    else
        carryOut(window, command);
}

void VelkaMenuBar::cut()
{
    // Each of the five edit slots only names its command. The choice of target is made in
    // forwardEditCommand.
    forwardEditCommand(EditCommand::Cut);
}

void VelkaMenuBar::copy()
{
    forwardEditCommand(EditCommand::Copy);
}

void VelkaMenuBar::paste()
{
    forwardEditCommand(EditCommand::Paste);
}

void VelkaMenuBar::del()
{
    forwardEditCommand(EditCommand::Delete);
}

void VelkaMenuBar::selectAll()
{
    forwardEditCommand(EditCommand::SelectAll);
}

void VelkaMenuBar::syncEnabledStateOfSaveActions()
{
    // Save and Save As follow isWindowUsable alone, without regard to whether the document has
    // changes.
    const bool usable = isWindowUsable();
    m_saveAction->setEnabled(usable);
    m_saveAsAction->setEnabled(usable);
}

void VelkaMenuBar::syncUndoActionText()
{
    // The controller's description is appended after a space. For example, an undo text of "Move
    // Node" gives "&Undo Move Node". Without a window or controller, the plain word is shown.
    m_undoAction->setText(m_window && m_window->controller() ? tr("&Undo") + QLatin1Char(' ') + m_window->controller()->undoText()
                                   : tr("&Undo"));
}

void VelkaMenuBar::syncRedoActionText()
{
    m_redoAction->setText(m_window && m_window->controller() ? tr("&Redo") + QLatin1Char(' ') + m_window->controller()->redoText()
                                   : tr("&Redo"));
}

void VelkaMenuBar::setShowGridActionText(bool shown)
{
    // Each of these text setters names the action the entry will take, the opposite of the state
    // passed in.
    m_showGridAction->setText(shown ? tr("Hide &Grid") : tr("Show &Grid"));
}

void VelkaMenuBar::setSnapToGridActionText(bool on)
{
    m_snapToGridAction->setText(on ? tr("Turn &Snap to Grid Off") : tr("Turn &Snap to Grid On"));
}

void VelkaMenuBar::setShowNodeCountersActionText(bool shown)
{
    m_showNodeCountersAction->setText(shown ? tr("Hide Node &Counters") : tr("Show Node &Counters"));
}

void VelkaMenuBar::setPlayPauseActionText(bool playing)
{
    // Reached both from playbackStateChanged and from setVelkaWindow, which reads the sync
    // object's playing state.
    m_playPauseAction->setText(playing ? tr("Pause") : tr("Play"));
}

void VelkaMenuBar::syncInspectorActionText()
{
}

void VelkaMenuBar::syncSynthDialogActionText()
{
}

void VelkaMenuBar::mac_createWindowMenu()
{
}
