#include "applicationenvironment.h"
#include "applicationwindow.h"
#include "dialoghelpers.h"
#include "graphicstextboxitem.h"
#include "qmdvelkacontroller.h"
#include "typingwindow.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QDir>
#include <QGraphicsView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// A save is a boundary of the undo history, in a window of the running
// application: what is typed after a save, in the field still being typed in
// or the text box still being edited, is a step of its own. One Undo takes
// back only what came after the save and leaves the saved text, with the
// title clean again; the next Undo leaves the saved state and asks first;
// Redo reaches both states again.

namespace {

// How the user gives the first Undo after typing on.
enum class Way { EditMenuByMouse, AltEU, CtrlZElsewhere };

const struct
{
    Way way;
    const char *name;
} ways[] = {
    // Typing goes on in the field, or the text box goes on being edited.
    {Way::EditMenuByMouse, "Edit menu Undo by mouse"},
    {Way::AltEU, "Alt+E, U"},
    // The text box's editing ended with Escape, a field left for the canvas.
    {Way::CtrlZElsewhere, "Ctrl+Z once the typing is left"},
};

// The entry of the Edit menu whose text begins so ("&Undo", "&Redo"): its
// text goes on with the step's undo text.
QAction *editEntry(VelkaMenuBar *bar, const QString &start)
{
    for (QAction *action : bar->editMenu()->actions()) {
        if (action->text().startsWith(start))
            return action;
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(FieldKind)
Q_DECLARE_METATYPE(Way)

// Runs under the application object.
class TestUndoAfterSave : public QObject
{
    Q_OBJECT

public:
    explicit TestUndoAfterSave(const QString &workPath)
        : m_dir(workPath)
    {
    }

private slots:
    void initTestCase();
    void typingAfterSaveIsStepOfItsOwn_data();
    void typingAfterSaveIsStepOfItsOwn();
    void cleanup();

private:
    // Chooses the Edit menu's entry with the mouse.
    void chooseInEditMenu(const QString &start);
    // The document holds the text, and the window's title shows whether it
    // is the saved one.
    void expectState(FieldKind kind, const QString &text, bool saved);

    QDir m_dir;
    TypingWindow m_typing;
};

void TestUndoAfterSave::initTestCase()
{
    // Once the application has started up.
    VelkaWindow *first = nullptr;
    prepareApplicationWindow(&first);
}

void TestUndoAfterSave::chooseInEditMenu(const QString &start)
{
    VelkaWindow *window = m_typing.window();
    VelkaMenuBar *bar = m_typing.menuBar();
    QMenu *menu = bar->editMenu();
    openMenuWithTheMouse(window, menu);
    QAction *entry = editEntry(bar, start);
    QVERIFY2(entry && entry->isEnabled(), qPrintable(start));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
    QTRY_VERIFY(!menu->isVisible());
    activateAgain(window);
}

void TestUndoAfterSave::expectState(FieldKind kind, const QString &text, bool saved)
{
    VelkaWindow *window = m_typing.window();
    QTRY_COMPARE(TypingWindow::documentValue(kind, window->controller()), text);
    QTRY_COMPARE(window->isWindowModified(), !saved);
    QCOMPARE(window->controller()->isAtCleanState(), saved);
}

void TestUndoAfterSave::typingAfterSaveIsStepOfItsOwn_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<Way>("way");
    for (const FieldRow &field : TypingFields) {
        for (const auto &way : ways)
            QTest::addRow("%s, %s", field.name, way.name) << field.kind << way.way;
    }
}

void TestUndoAfterSave::typingAfterSaveIsStepOfItsOwn()
{
    QFETCH(FieldKind, kind);
    QFETCH(Way, way);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("\\W")));
    m_typing.open(m_dir.filePath(name + QStringLiteral(".vlk")));
    if (QTest::currentTestFailed())
        return;
    VelkaWindow *window = m_typing.window();
    QmdVelkaController *controller = window->controller();
    const QString stored = TypingWindow::documentValue(kind, controller);

    // Typed, saved with Ctrl+S, typed on.
    QString savedText;
    m_typing.typeInto(kind, &savedText);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy saved(controller, &QmdDocController::fileSaved);
    QTest::keyClick(m_typing.keyWindow(), Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(saved.count(), 1);
    expectState(kind, savedText, true);
    if (QTest::currentTestFailed())
        return;
    QString laterText;
    m_typing.typeOn(kind, &laterText);
    if (kind == FieldKind::TextBox)
        QVERIFY(m_typing.textBox()->editor());

    // Every question is counted and answered; none is expected before the
    // saved state is left.
    int questions = 0;
    QString answer = QStringLiteral("&Don't Undo");
    const auto answerQuestions = [&questions, &answer] {
        return answerWhenShown<QMessageBox>([&questions, &answer](QMessageBox *box) {
            ++questions;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
    };
    QPointer<QTimer> answering = answerQuestions();
    const auto stopAnswering = qScopeGuard([&answering] { delete answering.data(); });

    switch (way) {
    case Way::EditMenuByMouse:
        chooseInEditMenu(QStringLiteral("&Undo"));
        break;
    case Way::AltEU:
        m_typing.tapAlt();
        QTest::keyClick(window->windowHandle(), Qt::Key_E);
        QTRY_VERIFY(m_typing.menuBar()->editMenu()->isVisible());
        QTest::keyClick(window->windowHandle(), Qt::Key_U);
        QTRY_VERIFY(!m_typing.menuBar()->editMenu()->isVisible());
        break;
    case Way::CtrlZElsewhere:
        if (kind == FieldKind::TextBox) {
            QTest::keyClick(m_typing.keyWindow(), Qt::Key_Escape);
            QTRY_VERIFY(!m_typing.textBox()->editor());
        } else {
            m_typing.clickOnCanvas(QPointF(-200, 200));
            QTRY_COMPARE(QApplication::focusWidget(), window->canvasView());
        }
        QTest::keyClick(m_typing.keyWindow(), Qt::Key_Z, Qt::ControlModifier);
        break;
    }
    // Only what came after the save is undone: the saved text stays, shown
    // as well, and the title is clean. (A click on the canvas deselects the
    // node, whose page then shows no pitch list.)
    expectState(kind, savedText, true);
    if (QTest::currentTestFailed())
        return;
    if (way != Way::CtrlZElsewhere || kind != FieldKind::PitchList)
        QTRY_COMPARE(m_typing.fieldText(), savedText);
    QCOMPARE(questions, 0);
    QCOMPARE(m_typing.savedValue(kind), savedText);

    // Undo past the save asks; Don't Undo keeps the saved state.
    chooseInEditMenu(QStringLiteral("&Undo"));
    QTRY_COMPARE(questions, 1);
    expectState(kind, savedText, true);

    // Redo reaches what was typed after the save, and Undo the saved text
    // again, without a question.
    delete answering.data();
    answering = answerQuestions();
    chooseInEditMenu(QStringLiteral("&Redo"));
    expectState(kind, laterText, false);
    chooseInEditMenu(QStringLiteral("&Undo"));
    expectState(kind, savedText, true);
    QCOMPARE(questions, 1);

    // Undo answered Undo leaves the saved state for the one before; Redo
    // comes back to the saved state.
    answer = QStringLiteral("&Undo");
    chooseInEditMenu(QStringLiteral("&Undo"));
    QTRY_COMPARE(questions, 2);
    expectState(kind, stored, false);
    chooseInEditMenu(QStringLiteral("&Redo"));
    expectState(kind, savedText, true);
    QCOMPARE(m_typing.savedValue(kind), savedText);
}

void TestUndoAfterSave::cleanup()
{
    // A window a row left open goes without a question.
    m_typing.discard();
}

int main(int argc, char *argv[])
{
    return runWithApplication<TestUndoAfterSave>(argc, argv);
}

#include "tst_undoaftersave.moc"
