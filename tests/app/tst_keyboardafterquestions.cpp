#include "abstractsync.h"
#include "applicationenvironment.h"
#include "applicationwindow.h"
#include "dialoghelpers.h"
#include "graphicstextboxitem.h"
#include "preferencesdialog.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "typingwindow.h"
#include "velkaapplication.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QTest>

#include <algorithm>
#include <iterator>

// Every question and dialog of a window or of the application gives the
// keyboard back to where it was, in a window of the running application,
// answered with the mouse or with the keys: a field goes on with its caret
// and its selection, a text box being edited goes on being edited (Space
// types a blank), and the canvas takes its keys (arrows, Space, Delete).
// What is typed afterwards is in the saved file.

namespace {

enum class Question {
    UndoDontUndoByMouse,
    UndoEscape,
    UndoUndoByMouse,
    UndoReturn,
    CloseEscape,
    SaveAsCancelled,
    OpenCancelled,
    LoadError,
    SaveError,
    PrintCancelled,
    PrintError,
    PageSetupCancelled,
    Preferences,
    AboutEscape,
    AboutClicked,
};

// Answered so, the question changes the document: the field shows the value
// from before the save.
bool undoes(Question question)
{
    return question == Question::UndoUndoByMouse || question == Question::UndoReturn;
}

// Where the keys went before the question: a field typed into, or the canvas
// with the node selected.
struct Target
{
    bool canvas;
    FieldKind kind;
    const char *name;
};

const Target canvasTarget{true, FieldKind::PitchList, "canvas"};

bool isPlaying(VelkaWindow *window)
{
    const AbstractSync *sync = window->controller()->sync();
    return sync && sync->isPlaying();
}

QAbstractButton *buttonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// A key pressed as a user presses it: once the dialog shows and has the
// keyboard, to the window that has it.
void pressInDialog(QWidget *dialog, Qt::Key key)
{
    QWindow *handle = dialog->windowHandle();
    if (!QTest::qWaitFor([handle] { return QGuiApplication::focusWindow() == handle; }, 5000))
        qWarning("The dialog did not take the keyboard.");
    QTest::keyClick(handle, key);
}

// Closes the dialog with Escape once it shows.
template <class Dialog>
QTimer *escapeWhenShown(bool *answered)
{
    return answerWhenShown<Dialog>([answered](Dialog *dialog) {
        pressInDialog(dialog, Qt::Key_Escape);
        *answered = true;
    });
}

// The menu entry that asks a question, and how the user takes it: with its
// shortcut, with Alt and the letters of the menu's title and of the entry, or
// with the mouse.
using MenuOfBar = QMenu *(VelkaMenuBar::*)() const;

struct Entry
{
    enum Taken { Shortcut, Letters, Mouse } taken;
    MenuOfBar menu;
    const char *text;
    Qt::Key title;
    Qt::Key letter;
};

constexpr MenuOfBar File = &VelkaMenuBar::fileMenu;
constexpr MenuOfBar Edit = &VelkaMenuBar::editMenu;
constexpr MenuOfBar Help = &VelkaMenuBar::helpMenu;

Entry byShortcut(MenuOfBar menu, const char *text)
{
    return {Entry::Shortcut, menu, text, {}, {}};
}

Entry byLetters(MenuOfBar menu, Qt::Key title, Qt::Key letter)
{
    return {Entry::Letters, menu, nullptr, title, letter};
}

Entry byMouse(MenuOfBar menu, const char *text)
{
    return {Entry::Mouse, menu, text, {}, {}};
}

// How a question is answered as soon as it shows: a button of its message
// box clicked, a key pressed in the message box, or Escape pressed in a
// dialog of a kind. None of them: it shows a window that is no modal one,
// answered once it shows.
struct Answer
{
    const char *button;
    Qt::Key key;
    QTimer *(*escape)(bool *answered);
};

Answer clicking(const char *button)
{
    return {button, {}, nullptr};
}

Answer pressing(Qt::Key key)
{
    return {nullptr, key, nullptr};
}

template <class Dialog>
Answer escaping()
{
    return {nullptr, {}, &escapeWhenShown<Dialog>};
}

const Answer OnceShown{nullptr, {}, nullptr};

const struct QuestionRow
{
    Question question;
    const char *name;
    Entry entry;
    Answer answer;
} questions[] = {
    {Question::UndoDontUndoByMouse, "Edit menu Undo by mouse past the save, Don't Undo clicked", byMouse(Edit, "&Undo"),
     clicking("&Don't Undo")},
    {Question::UndoEscape, "Alt+E U past the save, Escape", byLetters(Edit, Qt::Key_E, Qt::Key_U), pressing(Qt::Key_Escape)},
    {Question::UndoUndoByMouse, "Edit menu Undo by mouse past the save, Undo clicked", byMouse(Edit, "&Undo"),
     clicking("&Undo")},
    {Question::UndoReturn, "Alt+E U past the save, Return", byLetters(Edit, Qt::Key_E, Qt::Key_U), pressing(Qt::Key_Return)},
    {Question::CloseEscape, "Ctrl+W, Escape", byShortcut(File, "&Close"), pressing(Qt::Key_Escape)},
    {Question::SaveAsCancelled, "Save As by keys, Escape", byShortcut(File, "Save &As..."), escaping<QFileDialog>()},
    {Question::OpenCancelled, "Open by keys, Escape", byShortcut(File, "&Open..."), escaping<QFileDialog>()},
    {Question::LoadError, "a file that is no network opened, Return", byShortcut(File, "&Open..."), pressing(Qt::Key_Return)},
    {Question::SaveError, "Ctrl+S into a folder that is gone, Return", byShortcut(File, "&Save"), pressing(Qt::Key_Return)},
    {Question::PrintCancelled, "Print by keys, Escape", byShortcut(File, "&Print..."), escaping<QPrintDialog>()},
    {Question::PrintError, "Print into a folder that is missing, Return", byShortcut(File, "&Print..."),
     pressing(Qt::Key_Return)},
    {Question::PageSetupCancelled, "Page Setup by keys, Escape", byShortcut(File, "Page Set&up..."),
     escaping<QPageSetupDialog>()},
    {Question::Preferences, "Alt+E E, Escape", byLetters(Edit, Qt::Key_E, Qt::Key_E), OnceShown},
    {Question::AboutEscape, "Alt+H A, Escape", byLetters(Help, Qt::Key_H, Qt::Key_A), OnceShown},
    {Question::AboutClicked, "Help menu About by mouse, clicked", byMouse(Help, "&About"), OnceShown},
};

const QuestionRow &rowOf(Question question)
{
    return *std::find_if(std::begin(questions), std::end(questions),
                         [question](const QuestionRow &row) { return row.question == question; });
}

int nodeCount(QmdVelkaController *controller)
{
    int count = 0;
    for (QmdItemId id : controller->ids(controller->findElementsIndex())) {
        if (controller->elementType(id) == QmdVelka::Node)
            ++count;
    }
    return count;
}

} // namespace

Q_DECLARE_METATYPE(Question)
Q_DECLARE_METATYPE(FieldKind)

// Runs under the application object.
class TestKeyboardAfterQuestions : public QObject
{
    Q_OBJECT

public:
    explicit TestKeyboardAfterQuestions(const QString &workPath)
        : m_dir(workPath)
    {
    }

private slots:
    void initTestCase();
    void keyboardComesBack_data();
    void keyboardComesBack();
    void selectionGoesOn_data();
    void selectionGoesOn();
    void cleanup();

private:
    // A window of its own, its file in a folder of its own.
    void open();
    // Takes the entry of one of the window's menus as the user does.
    void take(const Entry &entry);
    // Asks the question, answers it, waits until it has gone, and gives the
    // window the keyboard back as the window manager does.
    void ask(Question question);
    // Types into the field; saves with the keys after, unless the question
    // is the close question, asked of a changed document only.
    void typeAndSave(FieldKind kind, Question question, QString *typed);
    // Saves with the keys, as the user does.
    void saveByKeys();
    // The saved file's count of nodes.
    int savedNodeCount() const;

    QDir m_dir;
    QString m_folder;
    QString m_fileName;
    TypingWindow m_typing;
};

void TestKeyboardAfterQuestions::initTestCase()
{
    // Once the application has started up.
    VelkaWindow *first = nullptr;
    prepareApplicationWindow(&first);
}

void TestKeyboardAfterQuestions::open()
{
    const QString name = QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("\\W")));
    m_folder = m_dir.filePath(name);
    QVERIFY(m_dir.mkpath(name));
    m_fileName = m_folder + QStringLiteral("/network.vlk");
    m_typing.open(m_fileName);
}

void TestKeyboardAfterQuestions::take(const Entry &entry)
{
    QMenu *menu = (m_typing.menuBar()->*entry.menu)();
    switch (entry.taken) {
    case Entry::Shortcut: {
        QAction *action = menuEntry(menu, QLatin1String(entry.text));
        QVERIFY2(action && !action->shortcut().isEmpty(), entry.text);
        const QKeyCombination keys = action->shortcut()[0];
        QTest::keyClick(m_typing.keyWindow(), keys.key(), keys.keyboardModifiers());
        return;
    }
    case Entry::Letters:
        QTest::keyClick(m_typing.window()->windowHandle(), entry.title, Qt::AltModifier);
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, entry.letter);
        return;
    case Entry::Mouse: {
        openMenuWithTheMouse(m_typing.window(), menu);
        QAction *action = nullptr;
        for (QAction *candidate : menu->actions()) {
            if (candidate->text().startsWith(QLatin1String(entry.text)))
                action = candidate;
        }
        QVERIFY2(action, entry.text);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        return;
    }
    }
}

void TestKeyboardAfterQuestions::ask(Question question)
{
    const QuestionRow &row = rowOf(question);
    const QPointer<VelkaWindow> window = m_typing.window();
    bool answered = false;
    QList<QPointer<QTimer>> answering;
    const auto stopAnswering = qScopeGuard([&answering] {
        for (const QPointer<QTimer> &timer : std::as_const(answering))
            delete timer.data();
    });

    // What the errors need to come about.
    switch (question) {
    case Question::LoadError: {
        const QString notANetwork = m_folder + QStringLiteral("/notes.vlk");
        QFile file(notANetwork);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Not a network, only notes.\n");
        file.close();
        answering << answerWhenShown<QFileDialog>([notANetwork](QFileDialog *dialog) {
            // Chosen as in its list, without the completion that typing opens.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            dialog->selectFile(notANetwork);
            QTest::keyClick(name, Qt::Key_Return);
        });
        break;
    }
    case Question::SaveError: {
        // A plain file where the folder was: no one may write there, not even
        // the administrator. The folder comes back once the error is answered.
        QVERIFY(m_dir.rename(m_folder, m_folder + QStringLiteral(".away")));
        QFile plain(m_folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        break;
    }
    case Question::PrintError: {
        const QString missing = m_folder + QStringLiteral("/missing/network.pdf");
        window->printer()->setOutputFormat(QPrinter::PdfFormat);
        window->printer()->setOutputFileName(missing);
        // The dialog hands its own choice to the printer when its Print is
        // pressed: accepted as it was opened, the printer keeps the file.
        answering << answerWhenShown<QPrintDialog>([missing](QPrintDialog *dialog) {
            dialog->printer()->setOutputFileName(missing);
            QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
        });
        break;
    }
    default:
        break;
    }

    const Answer answer = row.answer;
    if (answer.button || answer.key) {
        answering << answerWhenShown<QMessageBox>([&answered, answer](QMessageBox *box) {
            if (answer.button) {
                QAbstractButton *button = buttonWithText(box, QLatin1String(answer.button));
                QVERIFY2(button, answer.button);
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                pressInDialog(box, answer.key);
            }
            answered = true;
        });
    } else if (answer.escape) {
        answering << answer.escape(&answered);
    }
    take(row.entry);

    switch (question) {
    case Question::SaveError:
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QVERIFY(QFile::remove(m_folder));
        QVERIFY(m_dir.rename(m_folder + QStringLiteral(".away"), m_folder));
        break;
    case Question::Preferences: {
        PreferencesDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownTopLevel<PreferencesDialog>()));
        pressInDialog(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!shownTopLevel<PreferencesDialog>());
        answered = true;
        break;
    }
    case Question::AboutEscape:
    case Question::AboutClicked: {
        QSplashScreen *about = nullptr;
        QTRY_VERIFY((about = shownTopLevel<QSplashScreen>()));
        // It takes the keyboard.
        QTRY_COMPARE(QGuiApplication::focusWindow(), about->windowHandle());
        if (question == Question::AboutEscape)
            pressInDialog(about, Qt::Key_Escape);
        else
            QTest::mouseClick(about, Qt::LeftButton);
        QTRY_VERIFY(!about->isVisible());
        answered = true;
        break;
    }
    default:
        break;
    }
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTRY_VERIFY(!shownTopLevel<QMessageBox>());
    QVERIFY2(m_typing.window(), "The window closed.");
    activateAgain(window);
}

void TestKeyboardAfterQuestions::typeAndSave(FieldKind kind, Question question, QString *typed)
{
    m_typing.typeInto(kind, typed);
    if (QTest::currentTestFailed() || question == Question::CloseEscape)
        return;
    saveByKeys();
    QVERIFY(m_typing.window()->controller()->isAtCleanState());
}

void TestKeyboardAfterQuestions::saveByKeys()
{
    QSignalSpy saved(m_typing.window()->controller(), &QmdDocController::fileSaved);
    QTest::keyClick(m_typing.keyWindow(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(saved.count() > 0);
}

int TestKeyboardAfterQuestions::savedNodeCount() const
{
    VelkaWindow reader;
    QSignalSpy loaded(reader.controller(), &QmdDocController::fileLoaded);
    reader.controller()->requestLoad(m_fileName);
    if (loaded.isEmpty() && !loaded.wait())
        return -1;
    return nodeCount(reader.controller());
}

void TestKeyboardAfterQuestions::keyboardComesBack_data()
{
    QTest::addColumn<bool>("canvas");
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<Question>("question");
    QList<Target> targets;
    for (const FieldRow &field : TypingFields)
        targets.append({false, field.kind, field.name});
    targets.append(canvasTarget);
    for (const Target &target : std::as_const(targets)) {
        for (const auto &row : questions)
            QTest::addRow("%s, %s", target.name, row.name) << target.canvas << target.kind << row.question;
    }
}

void TestKeyboardAfterQuestions::keyboardComesBack()
{
    QFETCH(bool, canvas);
    QFETCH(FieldKind, kind);
    QFETCH(Question, question);
    open();
    if (QTest::currentTestFailed())
        return;
    const QPointer<VelkaWindow> window = m_typing.window();
    QmdVelkaController *controller = window->controller();
    QString typed;
    // Saved, so that Undo goes past the save; the close question is asked
    // of a changed document only, the text being typed counts.
    const bool closes = question == Question::CloseEscape;
    if (canvas) {
        if (closes) {
            controller->requestSetData(QmdVelkaKeys::Tempo, TypingWindow::StoredTempo + 1);
            QTRY_VERIFY(!controller->isAtCleanState());
        }
        // Zoomed in, so that the arrow keys have somewhere to scroll to.
        window->zoom(6.0);
        QTRY_VERIFY(window->canvasView()->horizontalScrollBar()->maximum() > 0);
        window->canvasView()->centerOn(m_typing.nodePos());
        m_typing.clickOnCanvas(m_typing.nodePos());
        QTRY_COMPARE(QApplication::focusWidget(), window->canvasView());
    } else {
        typeAndSave(kind, question, &typed);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(controller->canUndo());
    QSignalSpy playback(controller, &QmdVelkaController::playbackStateChanged);

    ask(question);
    if (QTest::currentTestFailed())
        return;

    if (canvas) {
        // The arrows scroll, Space plays and pauses, Delete deletes the
        // selected node.
        QScrollBar *across = window->canvasView()->horizontalScrollBar();
        QVERIFY(across->maximum() > across->value());
        const int before = across->value();
        QTest::keyClick(m_typing.keyWindow(), Qt::Key_Right);
        QTRY_VERIFY(across->value() > before);
        QTest::keyClick(m_typing.keyWindow(), Qt::Key_Space);
        QTRY_VERIFY(isPlaying(window));
        QTest::keyClick(m_typing.keyWindow(), Qt::Key_Space);
        QTRY_VERIFY(!isPlaying(window));
        QTest::keyClick(m_typing.keyWindow(), Qt::Key_Delete);
        QTRY_COMPARE(nodeCount(controller), 0);
        saveByKeys();
        QCOMPARE(savedNodeCount(), 0);
        return;
    }

    // The user goes on typing where the question interrupted, a blank among
    // the keys: it types, and starts no playback. Answered Undo, the field
    // shows the value from before the save, the caret where the field keeps
    // it, and what is typed goes in there.
    const QString undone = m_typing.fieldText();
    QString expected;
    m_typing.typeOn(kind, &expected);
    if (undoes(question)) {
        const QString more = kind == FieldKind::Tempo ? expected.right(1) : expected.mid(typed.size());
        expected = m_typing.fieldText();
        QVERIFY2(expected != undone && expected.contains(more), qPrintable(expected));
    }
    QCOMPARE(playback.count(), 0);
    saveByKeys();
    QCOMPARE(m_typing.savedValue(kind), expected);
}

void TestKeyboardAfterQuestions::selectionGoesOn_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<Question>("question");
    const FieldRow fields[] = {{FieldKind::PitchList, "Pitch List"}, {FieldKind::TextBox, "text box being edited"}};
    for (const FieldRow &field : fields) {
        for (const auto &row : questions) {
            if (!undoes(row.question))
                QTest::addRow("%s, %s", field.name, row.name) << field.kind << row.question;
        }
    }
}

void TestKeyboardAfterQuestions::selectionGoesOn()
{
    QFETCH(FieldKind, kind);
    QFETCH(Question, question);
    open();
    if (QTest::currentTestFailed())
        return;
    QString typed;
    typeAndSave(kind, question, &typed);
    if (QTest::currentTestFailed())
        return;
    // The last two letters selected from the end.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(m_typing.keyWindow(), Qt::Key_Left, Qt::ShiftModifier);

    ask(question);
    if (QTest::currentTestFailed())
        return;

    // What is typed replaces the selection.
    m_typing.type(QStringLiteral("G4"));
    const QString expected = typed.chopped(2) + QStringLiteral("G4");
    QTRY_COMPARE(m_typing.fieldText(), expected);
    saveByKeys();
    QCOMPARE(m_typing.savedValue(kind), expected);
}

void TestKeyboardAfterQuestions::cleanup()
{
    // A window a row left open goes without a question; so does a dialog.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
    if (QSplashScreen *about = shownTopLevel<QSplashScreen>())
        about->hide();
    m_typing.discard();
}

int main(int argc, char *argv[])
{
    return runWithApplication<TestKeyboardAfterQuestions>(argc, argv);
}

#include "tst_keyboardafterquestions.moc"
