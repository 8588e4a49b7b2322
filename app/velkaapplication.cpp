/*
 * Runs the program as one instance per identity and user: a launch that finds the identity taken
 * forwards its file arguments, or a request for a new window, and quits. Otherwise it shows a
 * splash and, on the first pass of the event loop, loads the settings, starts MIDI, builds the
 * dialogs and opens the first windows. It keeps a list of its document windows, which delete
 * themselves on close, follows the one that last had focus, and quits when the last one is
 * destroyed. Files to open wait in a queue so that a message loop started while one opens cannot
 * start the queue again. Space that reaches a document window toggles that window's playback.
 */
#include "velkaapplication.h"

#include "aboutbox.h"
#include "applicationdialogs.h"
#include "applicationmidi.h"
#include "csettingschangevalueevent.h"
#include "datafiles.h"
#include "displayscale.h"
#include "engineplayerfactory.h"
#include "filemessages.h"
#include "focusedkeysfilter.h"
#include "midioutput.h"
#include "midisynth.h"
#include "mvcevent.h"
#include "outputportnames.h"
#include "qmdvelkacontroller.h"
#include "quitsignals.h"
#include "settingscontroller.h"
#include "settingskeys.h"
#include "settingsmodel.h"
#include "shareddialogs.h"
#include "singleinstance.h"
#include "ui_AboutBoxForm.h"
#include "velkawindow.h"
#include "windowplacement.h"
#include "vsettingsvaluechangedevent.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmapCache>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>

// Set in the constructor and cleared in the destructor, so instance() is null outside the object's
// life.
VelkaApplication *VelkaApplication::s_instance = nullptr;

namespace {

constexpr int VersionMajor = 1;
constexpr int VersionMinor = 6;
constexpr int VersionPatch = 0;
constexpr int VersionBuild = 695;
// In kilobytes, as QPixmapCache::setCacheLimit takes it: 65536 KB is 64 MB.
constexpr int PixmapCacheLimitKb = 65536;

// A later launch sends this when it has no file arguments; handleMessage takes any other message
// as a file path.
const QString NewDocumentMessage = QStringLiteral("new");
const QString OpenDialogGeometrySetting = QStringLiteral("OpenDialogGeometry");
const QString OpenDialogStateSetting = QStringLiteral("OpenDialogState");
const QString WebsiteUrl = QStringLiteral("https://velka.example/");
const QString CommunityUrl = QStringLiteral("https://velka.example/community/");
const QString SupportAddress = QStringLiteral("mailto:support@velka.example");

void showWarning(const QString &text, const QString &informativeText)
{
    // Opened without blocking: open() returns at once, and the box deletes itself once closed.
    auto *box = new QMessageBox(QMessageBox::Warning, VelkaApplication::applicationNameText(), text,
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(informativeText);
    box->setWindowModality(Qt::ApplicationModal);
    box->open();
}

// Without a browser the desktop opens nothing and tells only the standard
// error: the address is shown, to be opened by hand.
void openWebPage(const QString &address)
{
    if (!QDesktopServices::openUrl(QUrl(address)))
        showWarning(VelkaApplication::tr("The web page could not be opened."), address);
}

// Every document's players come from here; it outlives every document.
EnginePlayerFactory &enginePlayerFactory()
{
    // A function-local static, built on the first call, which initMidi makes.
    static EnginePlayerFactory factory;
    return factory;
}

} // namespace

VelkaApplication::VelkaApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , AbstractSettingsView(this)
{
    // Set first, so that instance() works for everything the constructor and init build.
    s_instance = this;

    // The identity includes the version, the kernel and the architecture, so only the same build
    // on the same system forwards to a running instance.
    m_singleInstance = new SingleInstance(instanceIdentity(), this);
    if (m_singleInstance->isRunning()) {
        // Drops the program name; what remains are the file arguments.
        QStringList messages = arguments().mid(1);
        // The running instance has its own working folder.
        for (QString &message : messages)
            message = QFileInfo(message).absoluteFilePath();
        if (messages.isEmpty())
            messages.append(NewDocumentMessage);
        // Blocks for up to SendTimeoutMs, retrying the connection while the running instance may
        // still be starting.
        if (!m_singleInstance->sendMessages(messages)) {
            // Nothing this launch asked for opens: it says what and fails.
            const QString missed = messages == QStringList{NewDocumentMessage}
                                       ? tr("a new window")
                                       : messages.join(QStringLiteral(", "));
            qWarning().noquote() << QStringLiteral("The running %1 did not answer within %2 ms; not opened: %3")
                                        .arg(applicationNameText())
                                        .arg(SingleInstance::SendTimeoutMs)
                                        .arg(missed);
            // QCoreApplication::exit acts only on a running event loop, so it is queued to run
            // once exec() has started, which then returns 1.
            QTimer::singleShot(0, this, [] { QCoreApplication::exit(1); });
            // Returning early leaves the splash, MIDI and dialogs unmade; the destructor deletes
            // null pointers and skips the MIDI hooks while m_initialised is false.
            return;
        }
        QTimer::singleShot(0, this, &QCoreApplication::quit);
        return;
    }

    // Set before init() builds the settings model.
    setApplicationName(applicationNameText());
    setOrganizationName(tr("Velka"));
    setOrganizationDomain(tr("velka.example"));

    m_splash = new AboutBox;
    m_aboutBoxUi = std::make_unique<Ui_AboutBoxForm>();
    m_aboutBoxUi->setupUi(m_splash);
    m_aboutBoxUi->launchInfoLabel->setText(tr("Launching..."));
    m_aboutBoxUi->versionInfoLabel->setText(versionString());
    m_aboutBoxUi->backgroundLabel->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid rgb(80, 80, 80); }"));
    if (QScreen *screen = primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the splash in the available area: a 600x400 splash on a 1920x1080 area at (0,0)
        // goes to (660,340).
        m_splash->move(area.x() + area.width() / 2 - m_splash->width() / 2,
                       area.y() + area.height() / 2 - m_splash->height() / 2);
    }
    m_splash->show();
    m_splash->activateWindow();
    m_splash->raise();

    // kill, Ctrl+C in a terminal and the end of the session quit.
    connect(new QuitSignals(this), &QuitSignals::received, this, [this](int number) {
        // strsignal gives the signal's description, such as "Terminated" for SIGTERM.
        qInfo().noquote()
            << QStringLiteral("Quitting on signal %1 (%2) without saving").arg(number).arg(strsignal(number));
        // No window is asked to save: the program ends at once with status 0.
        quitWithoutQuestions();
    });

    // The splash or a dialog of the start-up closing must not end the program.
    setQuitOnLastWindowClosed(false);
    // Deferred until exec() runs, so the splash can paint and showLaunchStep's processEvents runs
    // inside a live event loop.
    QTimer::singleShot(0, this, &VelkaApplication::init);
}

VelkaApplication::~VelkaApplication()
{
    // Each window is disconnected before deletion, so its destroyed signal does not run
    // onVelkaWindowDestroyed, which would edit the list and call quit during teardown.
    const QList<VelkaWindow *> windows = m_windows;
    for (VelkaWindow *window : windows) {
        disconnect(window, nullptr, this, nullptr);
        delete window;
    }
    m_windows.clear();
    m_focusWindow = nullptr;

    // The dialogs go before the synthesizer they show.
    delete m_dialogs;
    m_dialogs = nullptr;
    delete m_splash;
    delete m_midi;
    // Undoes the global hooks initMidi set, which only a run that reached init has set.
    if (m_initialised) {
        QmdVelkaController::setPlayerFactory(nullptr);
        OutputPortNames::setSource({});
    }
    s_instance = nullptr;
}

VelkaApplication *VelkaApplication::instance()
{
    return s_instance;
}

QString VelkaApplication::applicationNameText()
{
    return tr("Velka");
}

QString VelkaApplication::versionString()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(VersionMajor)
        .arg(VersionMinor)
        .arg(VersionPatch)
        .arg(VersionBuild);
}

QString VelkaApplication::instanceIdentity()
{
    // Example form: name/version (kernel; architecture), with the parts joined as shown.
    return QStringLiteral("%1/%2 (%3; %4)")
        .arg(applicationNameText(), versionString(), QSysInfo::kernelType(),
             QSysInfo::buildCpuArchitecture());
}

bool VelkaApplication::isRunningElsewhere() const
{
    return m_singleInstance->isRunning();
}

QSettings *VelkaApplication::settings() const
{
    return m_settingsModel ? m_settingsModel->settings() : nullptr;
}

QSet<QString> VelkaApplication::midiInputPortNames() const
{
    return m_midi ? m_midi->inputPortNames() : QSet<QString>();
}

QSet<QString> VelkaApplication::midiOutputPortNames() const
{
    return m_midi ? m_midi->outputPortNames() : QSet<QString>();
}

QStringList VelkaApplication::sortedMidiInputPortNames() const
{
    return m_midi ? m_midi->sortedInputPortNames() : QStringList();
}

QStringList VelkaApplication::sortedMidiOutputPortNames() const
{
    return m_midi ? m_midi->sortedOutputPortNames() : QStringList();
}

MidiInstrument *VelkaApplication::thruInstrument() const
{
    return m_midi ? m_midi->thruInstrument() : nullptr;
}

AbstractSync *VelkaApplication::thruSync() const
{
    return m_midi ? m_midi->thruSync() : nullptr;
}

MidiSynth *VelkaApplication::synth() const
{
    return m_midi ? m_midi->synth() : nullptr;
}

bool VelkaApplication::isSynthDialogOpen() const
{
    return m_dialogs && m_dialogs->isSynthDialogOpen();
}

void VelkaApplication::init()
{
    // A second call does nothing.
    if (m_initialised)
        return;
    m_initialised = true;
    QPixmapCache::setCacheLimit(PixmapCacheLimitKb);

    showLaunchStep(tr("Loading settings..."));
    m_settingsModel = new SettingsModel(this);
    // attachView makes this object the settings' view; the model-ready event comes later through
    // the event loop and runs settingsModelReadyEvent.
    m_settingsController = new SettingsController(m_settingsModel, this);
    // The model-ready and value-changed notifications follow through the event loop.
    m_settingsController->attachView(this);

    showLaunchStep(tr("Initializing MIDI..."));
    // Runs before initUi, because the dialogs take the synthesizer from the MIDI side.
    initMidi();

    initUi();
}

void VelkaApplication::initMidi()
{
    // Before any document exists: documents take their players and their
    // default output port from here.
    QmdVelkaController::setPlayerFactory(&enginePlayerFactory());
    // The lambda is stored and called later, each time a document asks for the output port names.
    OutputPortNames::setSource([] { return MidiOutput::availablePortNames(); });

    m_midi = new ApplicationMidi(this);
    connect(m_midi, &ApplicationMidi::midiInputPortsChanged, this,
            &VelkaApplication::midiInputPortsChanged);
    connect(m_midi, &ApplicationMidi::midiOutputPortsChanged, this,
            &VelkaApplication::midiOutputPortsChanged);
    // Started only after its signals are connected, so early port changes are forwarded.
    m_midi->start();
}

void VelkaApplication::initUi()
{
    showLaunchStep(tr("Loading user interface..."));
    // Tracks the document window that holds the keyboard; the Space toggle in eventFilter acts on
    // it.
    connect(this, &QApplication::focusChanged, this, &VelkaApplication::onFocusChanged);
    // Application-wide, so it sees the shortcut override of every key press before the menu
    // shortcuts do.
    installEventFilter(new FocusedKeysFilter(this));
    SharedDialogs::instance()->fontDialog();
    SharedDialogs::instance()->colorDialog();

    m_dialogs = new ApplicationDialogs(m_settingsController, synth(), this);
    connect(m_dialogs, &ApplicationDialogs::synthDialogToggled, this,
            &VelkaApplication::synthDialogToggled);

    // Turned back on now that document windows are about to exist.
    setQuitOnLastWindowClosed(true);
    if (QScreen *screen = primaryScreen())
        setDisplayScale(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());

    // Files named on the command line; the ones that open take windows before any new document is
    // made.
    const QStringList fileNames = arguments().mid(1);
    if (!fileNames.isEmpty())
        openDocuments(fileNames);
    if (m_windows.isEmpty())
        m_startupWindow = newDocument();

    m_aboutBoxUi->launchInfoLabel->clear();
    // Hidden on the next event loop pass, after the windows have been shown.
    QTimer::singleShot(0, m_splash, &QWidget::hide);

    connect(m_singleInstance, &SingleInstance::messageReceived, this,
            &VelkaApplication::handleMessage);
    // Connected first, so that messages queued since start-up are emitted to handleMessage; the
    // windows already exist by then.
    m_singleInstance->startDelivery();
}

void VelkaApplication::showLaunchStep(const QString &text)
{
    m_aboutBoxUi->launchInfoLabel->setText(text);
    // Lets the splash repaint with the new text before the next step blocks.
    processEvents();
}

void VelkaApplication::handleMessage(const QString &message)
{
    if (message == NewDocumentMessage)
        newDocument();
    else
        openDocument(message);
}

void VelkaApplication::pollMidiPorts()
{
    if (m_midi)
        m_midi->pollMidiPorts();
}

void VelkaApplication::onFocusChanged(QWidget *, QWidget *now)
{
    // A focus change to a dialog or another non-document window keeps the previous document window
    // as the focus window.
    auto *window = qobject_cast<VelkaWindow *>(now ? now->window() : nullptr);
    if (!window || window == m_focusWindow)
        return;
    m_focusWindow = window;
    emit velkaFocusWindowChanged(window);
}

void VelkaApplication::onVelkaWindowDestroyed(QObject *obj)
{
    // The window is already a plain QObject here: compare addresses only.
    for (int i = 0; i < m_windows.size(); ++i) {
        // Compared as QObject pointers, because the VelkaWindow part is already destroyed.
        if (static_cast<QObject *>(m_windows.at(i)) == obj) {
            m_windows.removeAt(i);
            break;
        }
    }
    if (static_cast<QObject *>(m_focusWindow) == obj) {
        m_focusWindow = nullptr;
        // Listeners learn that no document window holds focus.
        emit velkaFocusWindowChanged(nullptr);
    }
    // The last document window gone ends the program, whatever dialogs remain.
    if (m_windows.isEmpty())
        quit();
}

bool VelkaApplication::eventFilter(QObject *watched, QEvent *event)
{
    // Only Space pressed while a document window has had focus is caught; this filter is installed
    // on each document window, so it sees the press once it reaches the window itself. Without a
    // focus window, Space goes on as usual.
    if (m_focusWindow && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        // Held down, the key repeats; one press toggles once.
        if (!QApplication::eventFilter(watched, event)
            && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            m_focusWindow->controller()->requestTogglePlayback();
        // The press is consumed, auto-repeat included, so Space never reaches the window's own
        // handling.
        return true;
    }
    return QApplication::eventFilter(watched, event);
}

void VelkaApplication::customEvent(QEvent *event)
{
    // Settings events share type numbers with other custom events (MidiEvent).
    if (auto *mvc = dynamic_cast<MvcEvent *>(event))
        mvcEvent(mvc);
    else
        QApplication::customEvent(event);
}

void VelkaApplication::settingsModelReadyEvent(VEvent *)
{
    SettingsModel *model = settingsModel();
    if (!model)
        return;
    // A MIDI switch never stored defaults to on. The change is posted, so it takes effect through
    // the controller later, and its value-changed event applies it again.
    for (const QString &key : {midiInputEnabledKey(), midiThruEnabledKey()}) {
        if (!model->settings()->contains(key))
            postToController(new CSettingsChangeValueEvent(key, true, this));
    }
    // Applies what is stored now, defaults included, without waiting for those posted changes.
    applyMidiSettings();
}

void VelkaApplication::settingsValueChangedEvent(VSettingsValueChangedEvent *event)
{
    const QString key = event->key();
    // Only the four MIDI keys matter here; any other key is left to the windows.
    if (key == midiInputEnabledKey() || key == midiInputPortKey() || key == midiThruEnabledKey()
        || key == midiThruPortKey())
        applyMidiSettings();
}

void VelkaApplication::applyMidiSettings()
{
    SettingsModel *model = settingsModel();
    if (!model || !m_midi)
        return;
    // Stored as text in the platform's store: read through the conversions.
    m_midi->setInputChoice(model->value(midiInputEnabledKey(), true).toBool(),
                           model->value(midiInputPortKey()).toString());
    m_midi->setThruChoice(model->value(midiThruEnabledKey(), true).toBool(),
                          model->value(midiThruPortKey()).toString());
}

VelkaWindow *VelkaApplication::registerWindow()
{
    auto *window = new VelkaWindow;
    // Deleted on close; its destroyed signal then takes it off the list.
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QObject::destroyed, this, &VelkaApplication::onVelkaWindowDestroyed);
    m_windows.append(window);
    // Makes eventFilter see the window's key presses, for the Space toggle.
    window->installEventFilter(this);
    return window;
}

bool VelkaApplication::isUntouched(const VelkaWindow *window)
{
    const QmdVelkaController *controller = window->controller();
    // Untouched means no file name, a clean undo state and nothing to undo or redo.
    return controller->fileName().isEmpty() && controller->isAtCleanState() && !controller->canUndo()
           && !controller->canRedo();
}

VelkaWindow *VelkaApplication::newDocument()
{
    VelkaWindow *window = registerWindow();
    smartShowDocument(window);
    return window;
}

void VelkaApplication::smartShowDocument(VelkaWindow *doc)
{
    // A window shown before (the start-up window taking a file) keeps its
    // place. The first window opens maximised at the place it takes once
    // un-maximised.
    const bool first = m_windows.size() < 2;
    if (!doc->isVisible())
        placeWindow(doc, first || m_focusWindow == doc ? nullptr : m_focusWindow);
    if (first)
        doc->showMaximized();
    else
        doc->show();
    doc->activateWindow();
    doc->raise();
}

void VelkaApplication::openDocuments(const QStringList &fileNames)
{
    for (const QString &name : fileNames) {
        // An empty name would stand for the current folder. A file already
        // waiting for its turn opens once.
        if (!name.isEmpty() && !isWaitingToOpen(name))
            m_filesToOpen.append(name);
    }
    // A file that cannot be opened says so in a message with an event loop
    // of its own: files asked for meanwhile (by a later launch) wait until
    // it is answered, and each name's turn looks at the windows as they are
    // then.
    if (m_openingFiles)
        return;
    // Reset when the loop ends, even if an early return leaves the function.
    const QScopedValueRollback<bool> opening(m_openingFiles, true);
    while (!m_filesToOpen.isEmpty()) {
        // The name stays in the queue while it is opened, so isWaitingToOpen drops the same file
        // if it is asked for again from a nested event loop.
        openFile(m_filesToOpen.constFirst());
        m_filesToOpen.removeFirst();
    }
}

bool VelkaApplication::isWaitingToOpen(const QString &name) const
{
    // Names compare by absolute path: "a.vlk" and "./a.vlk" from the same folder are the same
    // file.
    const QString fileName = QFileInfo(name).absoluteFilePath();
    return std::any_of(m_filesToOpen.cbegin(), m_filesToOpen.cend(), [&fileName](const QString &waiting) {
        return QFileInfo(waiting).absoluteFilePath() == fileName;
    });
}

VelkaWindow *VelkaApplication::windowShowing(const QString &fileName) const
{
    for (VelkaWindow *window : m_windows) {
        const QString shown = window->controller()->fileName();
        // Windows without a file are never a match.
        if (!shown.isEmpty() && QFileInfo(shown).absoluteFilePath() == fileName)
            return window;
    }
    return nullptr;
}

VelkaWindow *VelkaApplication::takeStartupWindow()
{
    VelkaWindow *window = m_startupWindow;
    // Cleared whether or not it is reused: the start-up window is offered only once.
    m_startupWindow = nullptr;
    // A start-up window the user has changed, saved or undone in is never
    // reused: it holds the user's document. Text being typed there counts.
    if (window && (!window->takeTypedText() || !isUntouched(window)))
        return nullptr;
    return window;
}

void VelkaApplication::openFile(const QString &name)
{
    const QFileInfo file(name);
    const QString fileName = file.absoluteFilePath();
    // A name that does not exist is skipped without a message.
    if (!file.exists())
        return;
    if (file.isDir()) {
        showFolderRefused(fileName);
        return;
    }
    // A file already shown is only brought forward, after leaving the minimised state; it is not
    // loaded a second time.
    if (VelkaWindow *window = windowShowing(fileName)) {
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->activateWindow();
        window->raise();
        return;
    }
    VelkaWindow *window = takeStartupWindow();
    if (!window)
        window = registerWindow();
    // The file is loaded before the window is shown, so a window that fails to load may close
    // before it ever shows.
    window->controller()->requestLoad(fileName);
    // A window whose file could not be loaded closes itself while another
    // window remains, and Qt takes back its delete-on-close as the close goes
    // through. Shown again, it would take the keyboard and stand over the
    // next file's message until it goes.
    if (window->testAttribute(Qt::WA_DeleteOnClose))
        smartShowDocument(window);
}

void VelkaApplication::openDocument(const QString &fileName)
{
    openDocuments(QStringList{fileName});
}

void VelkaApplication::mac_setInspectorVisible(bool)
{
}

void VelkaApplication::mac_toggleInspector()
{
}

void VelkaApplication::setSynthDialogOpen(bool open)
{
    if (m_dialogs)
        m_dialogs->setSynthDialogOpen(open);
}

void VelkaApplication::toggleSynthDialog()
{
    setSynthDialogOpen(!isSynthDialogOpen());
}

bool VelkaApplication::isAppFontDialogVisible() const
{
    return SharedDialogs::instance()->isFontDialogVisible();
}

bool VelkaApplication::isAppColorDialogVisible() const
{
    return SharedDialogs::instance()->isColorDialogVisible();
}

QObject *VelkaApplication::appFontDialogReceiver() const
{
    return SharedDialogs::instance()->fontDialogReceiver();
}

QObject *VelkaApplication::appColorDialogReceiver() const
{
    return SharedDialogs::instance()->colorDialogReceiver();
}

void VelkaApplication::showAppFontDialog()
{
    SharedDialogs::instance()->showFontDialog();
}

bool VelkaApplication::connectAppFontDialog(QObject *receiver, const char *member)
{
    return SharedDialogs::instance()->connectFontDialog(receiver, member);
}

void VelkaApplication::disconnectAppFontDialog()
{
    SharedDialogs::instance()->disconnectFontDialog();
}

void VelkaApplication::updateAppFontDialog(const QFont &font)
{
    SharedDialogs::instance()->updateFontDialog(font);
}

void VelkaApplication::showAppColorDialog()
{
    SharedDialogs::instance()->showColorDialog();
}

bool VelkaApplication::connectAppColorDialog(QObject *receiver, const char *member)
{
    return SharedDialogs::instance()->connectColorDialog(receiver, member);
}

void VelkaApplication::disconnectAppColorDialog()
{
    SharedDialogs::instance()->disconnectColorDialog();
}

void VelkaApplication::updateAppColorDialog(const QColor &color)
{
    SharedDialogs::instance()->updateColorDialog(color);
}

void VelkaApplication::showAppPrefs()
{
    if (m_dialogs)
        m_dialogs->showPreferences();
}

void VelkaApplication::showAppAbout()
{
    m_aboutBoxUi->launchInfoLabel->clear();
    m_splash->show();
    m_splash->activateWindow();
    m_splash->raise();
}

void VelkaApplication::showFolderRefused(const QString &folder)
{
    showWarning(tr("%1 is a folder, not a network file.").arg(FileMessages::quotedName(folder)),
                QDir::toNativeSeparators(folder));
}

void VelkaApplication::openDocuments()
{
    // A modal dialog that belongs to no window; its size and view are kept in the settings store
    // between uses.
    QFileDialog dialog(nullptr, tr("Open"), QString(), FileMessages::documentFilter());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    QSettings *store = settings();
    if (store) {
        dialog.restoreGeometry(store->value(OpenDialogGeometrySetting).toByteArray());
        dialog.restoreState(store->value(OpenDialogStateSetting).toByteArray());
    }
    // Blocks in the dialog's own event loop until it is closed.
    const int result = dialog.exec();
    if (store) {
        store->setValue(OpenDialogGeometrySetting, dialog.saveGeometry());
        store->setValue(OpenDialogStateSetting, dialog.saveState());
    }
    if (result == QDialog::Accepted)
        openDocuments(dialog.selectedFiles());
}

void VelkaApplication::saveAllDocuments()
{
    // Walks a copy, so that a window destroyed during a save does not change the list being
    // iterated.
    const QList<VelkaWindow *> windows = m_windows;
    for (VelkaWindow *window : windows)
        window->save();
}

void VelkaApplication::closeActiveWindow()
{
    // The active window may be any top-level widget, a dialog or the splash included.
    if (QWidget *window = activeWindow())
        window->close();
}

void VelkaApplication::appQuit()
{
    if (m_windows.isEmpty()) {
        quit();
        return;
    }
    // The program ends when the last window is gone.
    const QList<QPointer<VelkaWindow>> windows(m_windows.cbegin(), m_windows.cend());
    for (const QPointer<VelkaWindow> &window : windows) {
        if (window)
            window->close();
    }
}

// A dialog open at this moment (a question included) ends with its event loop
// and any opened later returns at once; the windows go with the application.
void VelkaApplication::quitWithoutQuestions()
{
    // Status 0; the program ends without asking about unsaved documents.
    exit(0);
}

void VelkaApplication::showAppHelp()
{
    qDebug("VelkaApplication::showAppHelp");
}

void VelkaApplication::openVelkaManual()
{
    QString path = DataFiles::locate(DataFiles::manualFileName());
    // Without an installed copy, the manual is looked for beside the executable.
    if (path.isEmpty())
        path = QDir::cleanPath(applicationDirPath() + QLatin1Char('/') + DataFiles::manualFileName());
    // A path that is not a file, or a desktop that cannot open it, gives a warning showing the
    // path.
    if (!QFileInfo(path).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        showWarning(tr("The manual could not be opened."), QDir::toNativeSeparators(path));
}

void VelkaApplication::openVelkaWebsiteUrl()
{
    openWebPage(WebsiteUrl);
}

void VelkaApplication::openVelkaCommunityUrl()
{
    openWebPage(CommunityUrl);
}

void VelkaApplication::openVelkaSupportUrl()
{
    QUrl url(SupportAddress);
    // The subject carries the instance identity, so each mail names the version and system it
    // comes from.
    const QString subject = tr("%1 Support").arg(instanceIdentity());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), subject);
    url.setQuery(query);
    // When no mail program starts, the warning gives the address and the subject to write by hand.
    if (!QDesktopServices::openUrl(url))
        showWarning(tr("No mail program could be started."),
                    tr("Write to %1 with the subject “%2”.").arg(url.path(), subject));
}
