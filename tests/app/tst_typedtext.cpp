#include "applicationenvironment.h"
#include "applicationwindow.h"
#include "dialoghelpers.h"
#include "graphicstextboxitem.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "typingwindow.h"
#include "velkaapplication.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimeLine>
#include <QValidator>

// Every command that saves or ends a document takes the text being typed
// first, as Return would take it, in a window of the running application:
// after a save the file holds what the window shows, a window whose typed
// text is not yet in its document asks before it closes, and a start-up
// window typed in is no longer reused for a file. Text the field refuses
// stops the command, and the field shows its refusal. After a save, and after
// a close whose question was cancelled, the keyboard is where it was and
// typing goes on.

namespace {

enum class Command { CtrlS, FileSaveByMouse, SaveAs, CtrlW, TitleBarClose, CtrlQ, Print };
// What the command does with a document whose typed text it took.
enum class Outcome { Saves, Closes, Keeps };

const FieldRow refusingFields[] = {
    {FieldKind::RefusedPitchList, "Pitch List refusing its text"},
    {FieldKind::RefusedTempo, "Tempo refusing its text"},
};

// A window of its own, with a keyboard focus of its own. Close there is for
// the Inspector, the active window, which takes the text as it hides.
const FieldRow floatingFields[] = {
    {FieldKind::FloatingPitchList, "Pitch List in a floating Inspector"},
};

const struct
{
    Command command;
    const char *name;
    Outcome outcome;
} commands[] = {
    {Command::CtrlS, "Ctrl+S", Outcome::Saves},
    {Command::FileSaveByMouse, "File menu Save by mouse", Outcome::Saves},
    {Command::SaveAs, "Save As by keys", Outcome::Saves},
    {Command::CtrlW, "Ctrl+W", Outcome::Closes},
    {Command::TitleBarClose, "the title bar's close", Outcome::Closes},
    {Command::CtrlQ, "Ctrl+Q", Outcome::Closes},
    // Its dialog cancelled.
    {Command::Print, "Print by keys", Outcome::Keeps},
};

bool isRefusal(FieldKind kind)
{
    return kind == FieldKind::RefusedPitchList || kind == FieldKind::RefusedTempo;
}

// Releases the key, then its modifiers in QTest's order, each only to a window
// still there, as the window system gives each release to the window there is
// at that moment. A closing or quitting command's window goes while the keys
// are released, once its question is answered and its save has ended: QTest's
// release of the whole combination would give the modifiers' releases to the
// window already gone.
void releaseKeys(const QPointer<QWindow> &window, QKeyCombination keys)
{
    static const struct
    {
        Qt::KeyboardModifier modifier;
        Qt::Key key;
    } modifierKeys[] = {
        {Qt::MetaModifier, Qt::Key_Meta},
        {Qt::AltModifier, Qt::Key_Alt},
        {Qt::ControlModifier, Qt::Key_Control},
        {Qt::ShiftModifier, Qt::Key_Shift},
    };
    if (window)
        QTest::keyRelease(window, keys.key());
    for (const auto &held : modifierKeys) {
        if (window && keys.keyboardModifiers().testFlag(held.modifier))
            QTest::keyRelease(window, held.key);
    }
}

Outcome outcomeOf(Command command)
{
    for (const auto &row : commands) {
        if (row.command == command)
            return row.outcome;
    }
    return Outcome::Keeps;
}

} // namespace

Q_DECLARE_METATYPE(FieldKind)
Q_DECLARE_METATYPE(Command)

// Runs under the application object.
class TestTypedText : public QObject
{
    Q_OBJECT

public:
    explicit TestTypedText(const QString &workPath)
        : m_dir(workPath)
    {
    }

private slots:
    void initTestCase();
    void typedStartupWindowTakesNoFile();
    void commandTakesTypedText_data();
    void commandTakesTypedText();
    void cancelledCloseGoesOnTyping_data();
    void cancelledCloseGoesOnTyping();
    void cleanup();

private:
    // Gives the command; fills in whether it opened a dialog, which is then
    // answered: the Save As dialog with the file it proposes, the print
    // dialog cancelled.
    void give(Command command, bool *dialogShown);

    QDir m_dir;
    TypingWindow m_typing;
};

void TestTypedText::initTestCase()
{
    // Once the application has started up.
    VelkaWindow *first = nullptr;
    prepareApplicationWindow(&first);
}

void TestTypedText::typedStartupWindowTakesNoFile()
{
    // The untouched window the program started with, a tempo typed into it.
    VelkaApplication *app = VelkaApplication::instance();
    QCOMPARE(app->windows().size(), 1);
    VelkaWindow *startup = app->windows().first();
    m_typing.attach(startup);
    const QString fileName = m_dir.filePath(QStringLiteral("opened.vlk"));
    {
        VelkaWindow writer;
        QSignalSpy saved(writer.controller(), &QmdDocController::fileSaved);
        writer.controller()->requestSave(fileName);
        QVERIFY(saved.count() == 1 || saved.wait());
    }
    QSpinBox *tempo = m_typing.toolBarTempo();
    QTest::mouseClick(tempo, Qt::LeftButton);
    QTRY_VERIFY(tempo->hasFocus());
    QTest::keyClick(m_typing.keyWindow(), Qt::Key_A, Qt::ControlModifier);
    m_typing.type(QStringLiteral("90"));

    // The file opens in a window of its own; the start-up window goes with
    // the cleanup.
    app->openDocument(fileName);
    QCOMPARE(app->windows().size(), 2);
    QVERIFY(startup->controller()->fileName().isEmpty());
    QCOMPARE(startup->controller()->data(QmdVelkaKeys::Tempo).toInt(), 90);
    QTRY_COMPARE(app->windows().last()->controller()->fileName(), fileName);
}

void TestTypedText::give(Command command, bool *dialogShown)
{
    *dialogShown = false;
    VelkaWindow *window = m_typing.window();
    VelkaMenuBar *bar = m_typing.menuBar();
    const auto pressKeysOf = [this, bar](const char *entry) {
        QAction *action = menuEntry(bar->fileMenu(), QLatin1String(entry));
        QVERIFY2(action && !action->shortcut().isEmpty(), entry);
        const QKeyCombination keys = action->shortcut()[0];
        const QPointer<QWindow> target = m_typing.keyWindow();
        QTest::keyPress(target, keys.key(), keys.keyboardModifiers());
        releaseKeys(target, keys);
    };
    switch (command) {
    case Command::CtrlS:
        pressKeysOf("&Save");
        break;
    case Command::FileSaveByMouse: {
        QMenu *menu = bar->fileMenu();
        openMenuWithTheMouse(window, menu);
        QAction *save = menuEntry(menu, QStringLiteral("&Save"));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(save).center());
        QTRY_VERIFY(!menu->isVisible());
        break;
    }
    case Command::SaveAs: {
        pressKeysOf("Save &As...");
        QFileDialog *dialog = nullptr;
        *dialogShown = QTest::qWaitFor([&] { return (dialog = shownTopLevel<QFileDialog>()) != nullptr; }, 1000);
        // The file it proposes, the document's own, as its Save button takes
        // it; replacing it is confirmed.
        if (*dialogShown)
            static_cast<QDialog *>(dialog)->accept();
        break;
    }
    case Command::CtrlW:
        pressKeysOf("&Close");
        break;
    case Command::TitleBarClose:
        // What the platform does when the window manager's close button asks
        // the window to close.
        window->windowHandle()->close();
        break;
    case Command::CtrlQ:
        pressKeysOf("E&xit");
        break;
    case Command::Print: {
        pressKeysOf("&Print...");
        QPrintDialog *dialog = nullptr;
        *dialogShown = QTest::qWaitFor([&] { return (dialog = shownTopLevel<QPrintDialog>()) != nullptr; }, 1000);
        if (*dialogShown)
            dialog->reject();
        break;
    }
    }
}

void TestTypedText::commandTakesTypedText_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<Command>("command");
    const auto addRows = [](const FieldRow &field) {
        for (const auto &command : commands) {
            if (field.kind != FieldKind::FloatingPitchList || command.command != Command::CtrlW)
                QTest::addRow("%s, %s", field.name, command.name) << field.kind << command.command;
        }
    };
    for (const FieldRow &field : TypingFields)
        addRows(field);
    for (const FieldRow &field : refusingFields)
        addRows(field);
    for (const FieldRow &field : floatingFields)
        addRows(field);
}

void TestTypedText::commandTakesTypedText()
{
    QFETCH(FieldKind, kind);
    QFETCH(Command, command);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("\\W")));
    m_typing.open(m_dir.filePath(name + QStringLiteral(".vlk")));
    if (QTest::currentTestFailed())
        return;
    QString expected;
    m_typing.typeInto(kind, &expected);
    if (QTest::currentTestFailed())
        return;
    const QPointer<VelkaWindow> window = m_typing.window();
    const QString shown = m_typing.fieldText();
    QSignalSpy saved(window->controller(), &QmdDocController::fileSaved);
    QTimeLine *flash = m_typing.pitchListEdit()->validator()->findChild<QTimeLine *>();
    QVERIFY(flash);
    QSignalSpy flashes(flash, &QTimeLine::stateChanged);

    // The close question, answered Save; Save As's question whether to
    // replace the file, answered Yes.
    bool asked = false;
    const QPointer<QTimer> answering = answerWhenShown<QMessageBox>([&asked](QMessageBox *box) {
        asked = box->button(QMessageBox::Save);
        clickButton(box, asked ? QMessageBox::Save : QMessageBox::Yes);
    });
    const auto stopAnswering = qScopeGuard([answering] { delete answering.data(); });
    bool dialogShown = false;
    give(command, &dialogShown);
    if (QTest::currentTestFailed())
        return;

    const Outcome outcome = outcomeOf(command);
    if (isRefusal(kind)) {
        // The field shows the text it keeps, the pitch list with a flash, and
        // nothing was saved, printed or closed.
        QTRY_COMPARE(m_typing.fieldText(), expected);
        if (kind == FieldKind::RefusedPitchList)
            QVERIFY(!flashes.isEmpty() && flashes.first().first().value<QTimeLine::State>() == QTimeLine::Running);
        QTest::qWait(100);
        QVERIFY2(window, "The window closed.");
        QVERIFY(!asked);
        // A spin box shows the value it keeps as soon as a menu takes its
        // keyboard: the Save chosen there saves what the field shows.
        if (kind != FieldKind::RefusedTempo || command != Command::FileSaveByMouse) {
            QCOMPARE(saved.count(), 0);
            QVERIFY(!dialogShown);
        }
        QVERIFY(window->controller()->isAtCleanState());
    } else if (outcome == Outcome::Closes) {
        QTRY_VERIFY(asked || !window);
        QVERIFY2(asked, "The window closed without asking.");
        QTRY_VERIFY(!window);
    } else if (outcome == Outcome::Saves) {
        QTRY_VERIFY(saved.count() > 0);
        QVERIFY(window->controller()->isAtCleanState());
        // The window shows what it showed.
        QCOMPARE(m_typing.fieldText(), shown);
    } else {
        // Printed, the document holds what the window shows, not saved yet.
        QVERIFY(dialogShown);
        QCOMPARE(TypingWindow::documentValue(kind, window->controller()), expected);
        QVERIFY(!window->controller()->isAtCleanState());
        return;
    }
    QCOMPARE(m_typing.savedValue(kind), expected);
    if (command != Command::CtrlS || isRefusal(kind) || kind == FieldKind::FloatingPitchList)
        return;
    // The keyboard stayed where it was, the caret too: typing goes on.
    QString more;
    m_typing.typeOn(kind, &more);
    saved.clear();
    QTest::keyClick(m_typing.keyWindow(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(saved.count() > 0);
    QCOMPARE(m_typing.savedValue(kind), more);
}

void TestTypedText::cancelledCloseGoesOnTyping_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<Command>("command");
    for (const FieldRow &field : TypingFields) {
        for (const auto &command : commands) {
            if (command.outcome == Outcome::Closes)
                QTest::addRow("%s, %s", field.name, command.name) << field.kind << command.command;
        }
    }
}

void TestTypedText::cancelledCloseGoesOnTyping()
{
    QFETCH(FieldKind, kind);
    QFETCH(Command, command);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("\\W")));
    m_typing.open(m_dir.filePath(QStringLiteral("cancelled") + name + QStringLiteral(".vlk")));
    if (QTest::currentTestFailed())
        return;
    QString expected;
    m_typing.typeInto(kind, &expected);
    if (QTest::currentTestFailed())
        return;
    const QPointer<VelkaWindow> window = m_typing.window();
    QSignalSpy playback(window->controller(), &QmdVelkaController::playbackStateChanged);

    bool asked = false;
    const QPointer<QTimer> answering = answerWhenShown<QMessageBox>([&asked](QMessageBox *box) {
        asked = true;
        clickButton(box, QMessageBox::Cancel);
    });
    const auto stopAnswering = qScopeGuard([answering] { delete answering.data(); });
    bool dialogShown = false;
    give(command, &dialogShown);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(asked);
    QTest::qWait(100);
    QVERIFY2(window, "The window closed.");
    // As the window manager does once the question has gone.
    activateAgain(window);

    // The user goes on typing where the question interrupted, in the field
    // or the text box still being edited, a blank among the keys: it types,
    // and starts no playback.
    QString more;
    m_typing.typeOn(kind, &more);
    QCOMPARE(playback.count(), 0);
    QSignalSpy saved(window->controller(), &QmdDocController::fileSaved);
    QTest::keyClick(m_typing.keyWindow(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(saved.count() > 0);
    QCOMPARE(m_typing.savedValue(kind), more);
}

void TestTypedText::cleanup()
{
    // A window a row left open goes without a question.
    m_typing.discard();
}

int main(int argc, char *argv[])
{
    return runWithApplication<TestTypedText>(argc, argv);
}

#include "tst_typedtext.moc"
