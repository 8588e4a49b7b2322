#include "abstractsync.h"
#include "applicationenvironment.h"
#include "applicationwindow.h"
#include "graphicstextboxitem.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "typingwindow.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QDir>
#include <QGraphicsView>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Typing goes on in the field or the text box being edited after a menu of
// the window, in a window of the running application:
// - a menu opened and closed in any way gives the keyboard back, and a text
//   box's editing ends with Escape and is one undo step, menus or not;
// - Space while a field has the keyboard, also after Alt or a closed menu,
//   never starts playback;
// - an Edit command given from the menu bar meets the selection the user
//   made, also once a menu has been walked with the arrow keys.

namespace {

enum class Way { AltEEscape, AltFEscape, MouseMenuEscape, ToolEntryByKeys, TwoMenus };

const struct
{
    Way way;
    const char *name;
} ways[] = {
    {Way::AltEEscape, "Alt+E, Escape"},
    {Way::AltFEscape, "Alt+F, Escape"},
    {Way::MouseMenuEscape, "Edit menu opened with the mouse, Escape"},
    {Way::ToolEntryByKeys, "Alt+T, T"},
    {Way::TwoMenus, "Alt+E, Escape, then View menu opened with the mouse, Escape"},
};

// Typed after the first text, and what the field shows of it: the pitch list
// refuses the blank.
QString moreTyped(FieldKind kind)
{
    switch (kind) {
    case FieldKind::PitchList:
        return QStringLiteral(" ,E5");
    case FieldKind::Tempo:
        return QStringLiteral("9");
    default:
        return QStringLiteral(" more");
    }
}

QString moreShown(FieldKind kind)
{
    return kind == FieldKind::PitchList ? QStringLiteral(",E5") : moreTyped(kind);
}

bool isPlaying(VelkaWindow *window)
{
    const AbstractSync *sync = window->controller()->sync();
    return sync && sync->isPlaying();
}

} // namespace

Q_DECLARE_METATYPE(FieldKind)
Q_DECLARE_METATYPE(Way)

// Runs under the application object.
class TestTypingAfterMenus : public QObject
{
    Q_OBJECT

public:
    explicit TestTypingAfterMenus(const QString &workPath)
        : m_dir(workPath)
    {
    }

private slots:
    void initTestCase();
    void typingGoesOnAfterMenu_data();
    void typingGoesOnAfterMenu();
    void spaceAfterAltStartsNoPlayback_data();
    void spaceAfterAltStartsNoPlayback();
    void deleteAfterWalkingTheMenuBar_data();
    void deleteAfterWalkingTheMenuBar();
    void cleanup();

private:
    // A window of its own, for the row.
    void open();
    // Closes a menu of the window and comes back to the field the way the row
    // names.
    void take(Way way);

    QDir m_dir;
    TypingWindow m_typing;
};

void TestTypingAfterMenus::initTestCase()
{
    // Once the application has started up.
    VelkaWindow *first = nullptr;
    prepareApplicationWindow(&first);
}

void TestTypingAfterMenus::open()
{
    const QString name = QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("\\W")));
    m_typing.open(m_dir.filePath(name + QStringLiteral(".vlk")));
}

void TestTypingAfterMenus::take(Way way)
{
    VelkaWindow *window = m_typing.window();
    QWindow *handle = window->windowHandle();
    VelkaMenuBar *bar = m_typing.menuBar();
    const auto byKeys = [handle](Qt::Key title, QMenu *menu) {
        QTest::keyClick(handle, title, Qt::AltModifier);
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
    };
    const auto byMouse = [window](QMenu *menu) {
        openMenuWithTheMouse(window, menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        activateAgain(window);
    };
    switch (way) {
    case Way::AltEEscape:
        byKeys(Qt::Key_E, bar->editMenu());
        break;
    case Way::AltFEscape:
        byKeys(Qt::Key_F, bar->fileMenu());
        break;
    case Way::MouseMenuEscape:
        byMouse(bar->editMenu());
        break;
    case Way::ToolEntryByKeys:
        QTest::keyClick(handle, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(bar->toolMenu()->isVisible());
        QTest::keyClick(bar->toolMenu(), Qt::Key_T);
        QTRY_VERIFY(!bar->toolMenu()->isVisible());
        QTRY_COMPARE(window->controller()->data(QmdVelkaKeys::Tool).toInt(), 4);
        break;
    case Way::TwoMenus:
        byKeys(Qt::Key_E, bar->editMenu());
        byMouse(bar->viewMenu());
        break;
    }
}

void TestTypingAfterMenus::typingGoesOnAfterMenu_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<Way>("way");
    for (const FieldRow &field : TypingFields) {
        for (const auto &way : ways)
            QTest::addRow("%s, %s", field.name, way.name) << field.kind << way.way;
    }
}

void TestTypingAfterMenus::typingGoesOnAfterMenu()
{
    QFETCH(FieldKind, kind);
    QFETCH(Way, way);
    open();
    if (QTest::currentTestFailed())
        return;
    QString typed;
    m_typing.typeInto(kind, &typed);
    if (QTest::currentTestFailed())
        return;
    VelkaWindow *window = m_typing.window();
    QSignalSpy playback(window->controller(), &QmdVelkaController::playbackStateChanged);

    take(way);
    if (QTest::currentTestFailed())
        return;
    m_typing.type(moreTyped(kind));
    const QString expected = typed + moreShown(kind);
    QTRY_COMPARE(m_typing.fieldText(), expected);
    QCOMPARE(playback.count(), 0);

    if (kind == FieldKind::TextBox) {
        // Escape ends the editing and keeps the text, as one undo step.
        GraphicsTextBoxItem *box = m_typing.textBox();
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!box->editor());
        QCOMPARE(box->toPlainText(), expected);
        QmdVelkaController *controller = window->controller();
        QTRY_COMPARE(controller->undoText(), QStringLiteral("Text"));
        controller->requestUndo();
        QTRY_COMPARE(box->toPlainText(), TypingWindow::StoredBoxText);
        controller->requestRedo();
        QTRY_COMPARE(box->toPlainText(), expected);
    }
    QSignalSpy saved(window->controller(), &QmdDocController::fileSaved);
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(saved.count() > 0);
    QCOMPARE(m_typing.savedValue(kind), expected);
    QVERIFY(!isPlaying(window));
}

void TestTypingAfterMenus::spaceAfterAltStartsNoPlayback_data()
{
    QTest::addColumn<FieldKind>("kind");
    for (const FieldRow &field : TypingFields)
        QTest::addRow("%s", field.name) << field.kind;
}

void TestTypingAfterMenus::spaceAfterAltStartsNoPlayback()
{
    QFETCH(FieldKind, kind);
    open();
    if (QTest::currentTestFailed())
        return;
    QString typed;
    m_typing.typeInto(kind, &typed);
    if (QTest::currentTestFailed())
        return;
    VelkaWindow *window = m_typing.window();
    QSignalSpy playback(window->controller(), &QmdVelkaController::playbackStateChanged);

    m_typing.tapAlt();
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    QTest::qWait(100);
    QCOMPARE(playback.count(), 0);
    QVERIFY(!isPlaying(window));
    // Space typed nothing, or a blank.
    const QString shown = m_typing.fieldText();
    QVERIFY2(shown == typed || shown == typed + QLatin1Char(' '), qPrintable(shown));
}

void TestTypingAfterMenus::deleteAfterWalkingTheMenuBar_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addRow("Tempo") << FieldKind::Tempo;
    QTest::addRow("Pitch List") << FieldKind::PitchList;
}

void TestTypingAfterMenus::deleteAfterWalkingTheMenuBar()
{
    QFETCH(FieldKind, kind);
    open();
    if (QTest::currentTestFailed())
        return;
    VelkaWindow *window = m_typing.window();
    QWindow *handle = window->windowHandle();
    // The menu bar walked with the arrow keys into the Edit menu and down its
    // entries, the menu closed with Escape, and the canvas clicked.
    m_typing.clickOnCanvas(QPointF(-200, 200));
    m_typing.tapAlt();
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Escape})
        QTest::keyClick(handle, key);
    QTRY_VERIFY(!m_typing.menuBar()->editMenu()->isVisible());
    activateAgain(window);
    m_typing.clickOnCanvas(QPointF(-200, 200));
    QTRY_COMPARE(QApplication::focusWidget(), window->canvasView());

    // Then the field's text selected, and Alt, E, D pressed one after the
    // other.
    QString typed;
    m_typing.typeInto(kind, &typed);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(handle, Qt::Key_A, Qt::ControlModifier);
    m_typing.tapAlt();
    QTest::keyClick(handle, Qt::Key_E);
    QTRY_VERIFY(m_typing.menuBar()->editMenu()->isVisible());
    QTest::keyClick(handle, Qt::Key_D);
    QTRY_VERIFY(!m_typing.menuBar()->editMenu()->isVisible());
    QTRY_COMPARE(m_typing.fieldText(), QString());
}

void TestTypingAfterMenus::cleanup()
{
    m_typing.discard();
}

int main(int argc, char *argv[])
{
    return runWithApplication<TestTypingAfterMenus>(argc, argv);
}

#include "tst_typingaftermenus.moc"
