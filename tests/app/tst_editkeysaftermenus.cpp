#include "applicationenvironment.h"
#include "applicationwindow.h"
#include "networkscene.h"
#include "qmdvelkacontroller.h"
#include "velkaapplication.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QClipboard>
#include <QGraphicsView>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTest>

// The edit keys once the menu bar has had the keyboard: a tap on Alt leaves
// the focus with the menu bar, a menu opened with the mouse and closed with
// Escape gives it back to the canvas, and Delete, Backspace, Ctrl+A, Ctrl+C,
// Ctrl+X and Ctrl+V pressed then act on the canvas.
//
// The keys are pressed in the running application in a child process (this
// program again, with ChildVariable set): a command that reaches itself again
// ends that process, which fails here, naming the way to the menu bar and
// the key, and leaves the other rows to run.

namespace {

const char ChildVariable[] = "VELKA_EDIT_KEYS_CHILD";
const char ChildFunction[] = "editKeysReachTheCanvas";
const char StepMark[] = "Step: ";
constexpr int ChildLimitMs = 120000;

QStringList navigations()
{
    return {QStringLiteral("Alt"),         QStringLiteral("File menu"),    QStringLiteral("Edit menu"),
            QStringLiteral("View menu"),   QStringLiteral("Control menu"), QStringLiteral("Tool menu"),
            QStringLiteral("Help menu")};
}

bool clipboardHoldsElements()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QStringLiteral("text/velka-elements"));
}

} // namespace

// Runs in the child, under the application object.
class EditKeysInWindow : public QObject
{
    Q_OBJECT

public:
    explicit EditKeysInWindow(const QString &) {}

private slots:
    void initTestCase();
    void editKeysReachTheCanvas_data();
    void editKeysReachTheCanvas();

private:
    // Two nodes, selected or not, the clipboard holding both or nothing, and
    // the focus on the canvas, clicked.
    void prepare(bool selected, bool copied);
    // Hands the keyboard to the menu bar the way the row names.
    void navigate(const QString &navigation);
    int elementCount() const;

    VelkaWindow *m_window = nullptr;
    VelkaMenuBar *m_bar = nullptr;
    QGraphicsView *m_canvas = nullptr;
};

void EditKeysInWindow::initTestCase()
{
    prepareApplicationWindow(&m_window);
    if (QTest::currentTestFailed())
        return;
    m_bar = qobject_cast<VelkaMenuBar *>(m_window->menuBar());
    m_canvas = m_window->canvasView();
    QVERIFY(m_bar && m_canvas);
}

void EditKeysInWindow::editKeysReachTheCanvas_data()
{
    QTest::addColumn<QString>("navigation");
    for (const QString &navigation : navigations())
        QTest::newRow(qPrintable(navigation)) << navigation;
}

int EditKeysInWindow::elementCount() const
{
    QmdVelkaController *controller = m_window->controller();
    return controller->ids(controller->findElementsIndex()).size();
}

void EditKeysInWindow::prepare(bool selected, bool copied)
{
    QmdVelkaController *controller = m_window->controller();
    controller->requestRemove(controller->ids(controller->findElementsIndex()), controller->findElementsIndex());
    controller->requestAddNode(QmdVelka::TickPos(0, 0));
    controller->requestAddNode(QmdVelka::TickPos(665280, 0));
    QTRY_COMPARE(elementCount(), 2);
    // Once the canvas shows the two nodes, and only them.
    const QmdItemIdList ids = controller->ids(controller->findElementsIndex());
    const QmdItemIdSet nodes(ids.cbegin(), ids.cend());
    QTRY_VERIFY((m_window->selectAll(), m_window->selectedElements() == nodes));
    QGuiApplication::clipboard()->clear();
    if (copied)
        m_window->copy();
    QCOMPARE(clipboardHoldsElements(), copied);

    // An empty place of the canvas, clear of the nodes.
    QTest::mouseClick(m_canvas->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_canvas->viewport()->rect().bottomRight() - QPoint(20, 20));
    QTRY_COMPARE(QApplication::focusWidget(), m_canvas);
    if (selected)
        m_window->selectAll();
    else
        m_window->scene()->clearSelection();
    QCOMPARE(m_window->selectedElements().size(), selected ? 2 : 0);
}

void EditKeysInWindow::navigate(const QString &navigation)
{
    QWindow *handle = m_window->windowHandle();
    if (navigation == QLatin1String("Alt")) {
        QTest::keyPress(handle, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(handle, Qt::Key_Alt);
    } else {
        QMenu *menu = nullptr;
        for (QAction *title : m_bar->actions()) {
            if (title->menu() && title->text().remove(QLatin1Char('&')) + QStringLiteral(" menu") == navigation)
                menu = title->menu();
        }
        QVERIFY2(menu, qPrintable(navigation));
        openMenuWithTheMouse(m_window, menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        activateAgain(m_window);
    }
    // The menu bar holding the keyboard is where the keys used to go round in
    // a circle.
    QTRY_COMPARE(QApplication::focusWidget(),
                 navigation == QLatin1String("Alt") ? static_cast<QWidget *>(m_bar) : m_canvas);
}

void EditKeysInWindow::editKeysReachTheCanvas()
{
    QFETCH(QString, navigation);
    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool selected;
        bool copied;
        int elementsAfter;
        int selectedAfter;
        bool clipboardAfter;
    } keys[] = {
        {"Delete", Qt::Key_Delete, Qt::NoModifier, true, false, 0, 0, false},
        // No menu entry's key, but it does what Delete does.
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, true, false, 0, 0, false},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, false, false, 2, 2, false},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, true, false, 2, 2, true},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, true, false, 0, 0, true},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, false, true, 4, 2, true},
    };
    for (const auto &key : keys) {
        const QByteArray step = (navigation + QStringLiteral(", then ")).toUtf8() + key.name;
        // Printed first: a child that dies names what it was doing.
        qInfo("%s%s", StepMark, step.constData());
        prepare(key.selected, key.copied);
        if (QTest::currentTestFailed())
            return;
        navigate(navigation);
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(m_window->windowHandle(), key.key, key.modifiers);
        QTRY_VERIFY2(elementCount() == key.elementsAfter, step.constData());
        QTRY_VERIFY2(m_window->selectedElements().size() == key.selectedAfter, step.constData());
        QVERIFY2(clipboardHoldsElements() == key.clipboardAfter, step.constData());
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    }
}

// Runs in this process, without the application object.
class TestEditKeysAfterMenus : public QObject
{
    Q_OBJECT

private slots:
    void programStaysUp_data();
    void programStaysUp();
};

void TestEditKeysAfterMenus::programStaysUp_data()
{
    QTest::addColumn<QString>("navigation");
    for (const QString &navigation : navigations())
        QTest::newRow(qPrintable(navigation)) << navigation;
}

void TestEditKeysAfterMenus::programStaysUp()
{
    QFETCH(QString, navigation);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    // A command going round in a circle fills the stack: a dump of it would
    // take minutes and bury the step printed before it.
    environment.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(ChildFunction) + QLatin1Char(':') + navigation});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(ChildLimitMs);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    if (ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return;

    // The step the child began last, and what it said after.
    const QStringList lines = QString::fromLocal8Bit(child.readAll()).split(QLatin1Char('\n'));
    QString lastStep;
    int stepLine = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const int at = lines.at(i).indexOf(QLatin1String(StepMark));
        if (at >= 0) {
            lastStep = lines.at(i).mid(at + qstrlen(StepMark));
            stepLine = i;
        }
    }
    const QString ending = !ended ? QStringLiteral("no end within %1 ms").arg(ChildLimitMs)
                           : child.exitStatus() == QProcess::NormalExit
                               ? QStringLiteral("exit code %1").arg(child.exitCode())
                               : QStringLiteral("a crash");
    QFAIL(qPrintable(QStringLiteral("The program ended with %1 at \"%2\":\n%3")
                         .arg(ending, lastStep, lines.mid(stepLine + 1, 20).join(QLatin1Char('\n')))));
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(ChildVariable))
        return runWithApplication<EditKeysInWindow>(argc, argv);
    QCoreApplication app(argc, argv);
    TestEditKeysAfterMenus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editkeysaftermenus.moc"
