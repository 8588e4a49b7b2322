/*
 * Runs the application on a 1600 x 1000 offscreen screen and checks window placement in two ways.
 * The pure functions windowGeometry and frameInside get tables of areas, active frames and
 * margins. The live slots open, activate and delete VelkaWindow documents and read their frames
 * and canvases. Those slots share one application whose first window starts maximised, and QtTest
 * runs them in declaration order, so each first puts that window in the state it needs and deletes
 * every window it opened. Deleting them keeps windows().first() the original window, and opening
 * then deleting a document leaves no focus window, which is the case without an active one.
 */
#include "applicationenvironment.h"
#include "elementitem.h"
#include "frameonscreen.h"
#include "networkscene.h"
#include "networkview.h"
#include "offscreenscreen.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "velkaapplication.h"
#include "velkawindow.h"
#include "windowplacement.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// Where and how large document windows open on a 1600 x 1000 screen: the
// first one maximised, and un-maximised large enough for a canvas of at
// least 800 x 600; later ones at the size of the window that was active,
// moved down and right of it, or, with none active, as large as the first;
// every frame inside the screen's available area; and a network drawn far
// from the origin shows when its file opens. The offscreen screen draws no
// frames: the rules are also tried with the frames of a window manager.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

public:
    explicit TestWindowPlacement(const QString &work) : m_work(work) {}

private slots:
    void initTestCase();
    void windowGeometryRule_data();
    void windowGeometryRule();
    void frameInsideRule_data();
    void frameInsideRule();
    void frameKeptOnScreenOnceShown_data();
    void frameKeptOnScreenOnceShown();
    void firstWindowUnmaximisedHasRoomyCanvas();
    void laterWindowTakesActiveWindowsSize();
    void laterWindowWithoutActiveOneHasRoomyCanvas();
    void farNetworkShowsWhenOpened();
    void examplesShowWhole_data();
    void examplesShowWhole();

private:
    // Folder for the files the tests write; farNetworkShowsWhenOpened saves far.vlk and far.png
    // here.
    QString m_work;
};

namespace {

VelkaApplication *app()
{
    return VelkaApplication::instance();
}

// Linear search by each controller's file name; it returns nullptr until a window for that file
// exists, so a QTRY_VERIFY can poll it until the document opens.
VelkaWindow *windowOf(const QString &fileName)
{
    for (VelkaWindow *window : std::as_const(app()->windows())) {
        if (window->controller()->fileName() == fileName)
            return window;
    }
    return nullptr;
}

// The canvas's visible part, without the scroll bars.
QSize canvasSize(VelkaWindow *window)
{
    auto *view = window->findChild<NetworkView *>();
    // An empty QSize when the window holds no NetworkView, so the size checks built on it fail
    // rather than dereference null.
    return view ? view->viewport()->size() : QSize();
}

} // namespace

void TestWindowPlacement::initTestCase()
{
    // The application opens exactly one window at start, and the later slots rely on it being
    // maximised on this screen size.
    QTRY_COMPARE(app()->windows().size(), 1);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1600, 1000));
    VelkaWindow *first = app()->windows().first();
    QTRY_VERIFY(first->isVisible());
    QVERIFY(first->isMaximized());
}

void TestWindowPlacement::windowGeometryRule_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("activeFrame");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 0, 1600, 1000);
    // A panel along the top of the screen.
    const QRect belowPanel(0, 30, 1600, 970);
    const QMargins bordered(1, 20, 1, 5);
    // With margins (1, 20, 1, 5), the active frame (399, 280, 802, 593) moves 28 each way to (427,
    // 308) and keeps its size; removing the margins gives 427 + 1 = 428, 308 + 20 = 328, 802 - 2 =
    // 800 and 593 - 25 = 568.
    QTest::newRow("beside a window, the frame a step down and right")
        << screen << QRect(399, 280, 802, 593) << bordered << QRect(428, 328, 800, 568);
    // The frame steps to (28, 28) and stops at the area's edges, 1572 x 972; without the margins
    // that is (29, 48, 1570, 947).
    QTest::newRow("beside a maximised window, the frame fills the rest of the area")
        << screen << screen << bordered << QRect(29, 48, 1570, 947);
    // The step is taken from the panel's lower edge: the frame starts at (28, 58) and is 1572 x
    // 942.
    QTest::newRow("beside a maximised window below a panel")
        << belowPanel << belowPanel << bordered << QRect(29, 78, 1570, 917);
    // The active frame starts at x 900, right of the middle at 800, so the new frame keeps its 600
    // x 500 but goes to the area's top left (0, 30), giving (1, 50, 598, 475).
    QTest::newRow("past the middle, back to the top left")
        << belowPanel << QRect(900, 200, 600, 500) << bordered << QRect(1, 50, 598, 475);
    // A step below y 250 would put the frame at y 278, leaving 322 rows of the 600-row area, fewer
    // than the least height of 400; the frame goes to (0, 0) at the active window's size instead.
    QTest::newRow("no room below for the least window, back to the top left")
        << QRect(0, 0, 1024, 600) << QRect(100, 250, 600, 400) << bordered << QRect(1, 20, 598, 375);
    // An empty active frame selects the roomy size: plus margins it is 1110 x 640, and centred in
    // 1600 x 1000 it starts at (245, 180), which puts the window at (246, 200).
    QTest::newRow("no active window, the roomy window centred")
        << screen << QRect() << bordered << QRect(246, 200, 1108, 615);
    // The roomy frame of 1110 x 640 does not fit in 1024 x 600, so the frame takes the whole area.
    QTest::newRow("no active window on a small screen, the frame fills the area")
        << QRect(0, 0, 1024, 600) << QRect() << bordered << QRect(1, 20, 1022, 575);
    // Without margins the window and its frame coincide, and only the 28 step shows: 399 + 28 =
    // 427, 280 + 28 = 308.
    QTest::newRow("no frame") << screen << QRect(399, 280, 802, 593) << QMargins() << QRect(427, 308, 802, 593);
}

// The window lies where the rule says, its frame inside the area.
void TestWindowPlacement::windowGeometryRule()
{
    QFETCH(QRect, area);
    QFETCH(QRect, activeFrame);
    QFETCH(QMargins, frame);
    QFETCH(QRect, expected);
    // These are the sizes the expected rects of every row were worked out with; changing them
    // changes those rects.
    const QSize least(620, 400);
    const QSize roomy(1108, 615);
    const QRect placed = windowGeometry(area, activeFrame, frame, least, roomy);
    QCOMPARE(placed, expected);
    // For every row, the placed window plus its margins stays inside the area.
    QVERIFY(area.contains(placed.marginsAdded(frame)));
}

void TestWindowPlacement::frameInsideRule_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("inside") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
    // Only the far edges are pulled in: 27 + 1573 = 1600 and 27 + 973 = 1000.
    QTest::newRow("past the lower right, shrunk") << QRect(27, 27, 1574, 978) << QRect(27, 27, 1573, 973);
    // Shrinking this frame to the area would leave 300 x 200, under the least size of 620 x 420,
    // so it takes the least size against the lower right: 1600 - 620 = 980 and 1000 - 420 = 580.
    QTest::newRow("too far for the least frame, moved") << QRect(1300, 800, 800, 600) << QRect(980, 580, 620, 420);
    QTest::newRow("above and left, moved") << QRect(-40, -10, 800, 600) << QRect(0, 0, 800, 600);
    // A frame larger than the area in both directions becomes the area itself.
    QTest::newRow("larger than the area") << QRect(-5, -5, 1700, 1100) << QRect(0, 0, 1600, 1000);
}

void TestWindowPlacement::frameInsideRule()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);
    QCOMPARE(frameInside(frame, QRect(0, 0, 1600, 1000), QSize(620, 420)), expected);
}

void TestWindowPlacement::frameKeptOnScreenOnceShown_data()
{
    // Whether the window is first shown maximised and then restored, or shown plainly.
    QTest::addColumn<bool>("maximisedFirst");
    QTest::newRow("shown") << false;
    QTest::newRow("un-maximised") << true;
}

// A window whose place reaches past the screen is fitted to it, moved as
// little as its least size needs, when it first shows un-maximised.
void TestWindowPlacement::frameKeptOnScreenOnceShown()
{
    QFETCH(bool, maximisedFirst);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setMinimumSize(500, 400);
    // The minimum is 500 x 400 and the place reaches 1800 x 1200, past the screen's lower right.
    window.setGeometry(1200, 700, 600, 500);
    // The FrameOnScreen child gets the window as its parent; the test later waits until no such
    // child is left before it reads the geometry.
    new FrameOnScreen(&window);
    if (maximisedFirst) {
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.frameGeometry(), screen);
        window.showNormal();
    } else {
        window.show();
    }
    QTRY_VERIFY(!window.findChild<FrameOnScreen *>());
    // The window shrinks to its minimum, and its frame's lower right meets the screen's, so it
    // moved only as far as that size needs.
    QCOMPARE(window.size(), QSize(500, 400));
    QCOMPARE(window.frameGeometry().bottomRight(), screen.bottomRight());
}

void TestWindowPlacement::firstWindowUnmaximisedHasRoomyCanvas()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    VelkaWindow *first = app()->windows().first();
    // The first window was left maximised, and restoring it gives the un-maximised size under
    // test; QTRY waits until its frame no longer equals the area.
    first->showNormal();
    QTRY_VERIFY(first->frameGeometry() != area);
    const QSize canvas = canvasSize(first);
    QVERIFY2(canvas.width() >= 800 && canvas.height() >= 600,
             qPrintable(QStringLiteral("%1 x %2").arg(canvas.width()).arg(canvas.height())));
    QVERIFY(area.contains(first->frameGeometry()));

    // A later window opened from it takes that size, a step down and right.
    first->activateWindow();
    QTRY_COMPARE(app()->focusWindow(), first);
    VelkaWindow *second = app()->newDocument();
    QTRY_COMPARE(app()->focusWindow(), second);
    QCOMPARE(second->size(), first->size());
    // The offset between the two frames' corners must be positive and equal in x and y.
    const QPoint step = second->frameGeometry().topLeft() - first->frameGeometry().topLeft();
    QVERIFY(step.x() > 0);
    QCOMPARE(step.y(), step.x());
    QVERIFY(area.contains(second->frameGeometry()));
    // Deleting the second window leaves only the first one for the next slot.
    delete second;
}

void TestWindowPlacement::laterWindowTakesActiveWindowsSize()
{
    VelkaWindow *first = app()->windows().first();
    first->showNormal();
    // This place fits on screen and differs from the roomy size, so a second window taking it
    // shows that the active window's size was used.
    first->setGeometry(120, 90, 1100, 760);
    first->activateWindow();
    QTRY_COMPARE(app()->focusWindow(), first);
    // Waits for the geometry to take effect before newDocument reads the active window.
    QTRY_COMPARE(first->geometry(), QRect(120, 90, 1100, 760));

    VelkaWindow *second = app()->newDocument();
    QVERIFY(second != first);
    QVERIFY(!second->isMaximized());
    QTRY_COMPARE(second->size(), first->size());
    QVERIFY(second->pos().x() > first->pos().x());
    QVERIFY(second->pos().y() > first->pos().y());
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(second->frameGeometry()));

    // Cascading never leaves the screen.
    QTRY_COMPARE(app()->focusWindow(), second);
    // Thirty cascaded windows, each stepping from the one before; the rule's return to the top
    // left keeps every frame in the available area.
    for (int i = 0; i < 30; ++i) {
        VelkaWindow *next = app()->newDocument();
        QTRY_COMPARE(app()->focusWindow(), next);
        const QRect frame = next->frameGeometry();
        QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().contains(frame),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    }
    // Deletes from the end until only windows().first(), the original window, is left for later
    // slots.
    while (app()->windows().size() > 1)
        delete app()->windows().last();

    // Beside a maximised window: a step down and right, smaller by the step.
    first->showMaximized();
    first->activateWindow();
    QTRY_COMPARE(app()->focusWindow(), first);
    QTRY_VERIFY(first->isMaximized());
    VelkaWindow *beside = app()->newDocument();
    QTRY_COMPARE(app()->focusWindow(), beside);
    QVERIFY(!beside->isMaximized());
    QVERIFY(beside->pos().x() > first->pos().x());
    QVERIFY(beside->pos().y() > first->pos().y());
    QVERIFY(beside->width() >= first->width() - 100);
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(beside->frameGeometry()));
    delete beside;
}

void TestWindowPlacement::laterWindowWithoutActiveOneHasRoomyCanvas()
{
    VelkaWindow *first = app()->windows().first();
    // Opening a window and deleting it leaves no focus window, which is the case the roomy size is
    // for.
    VelkaWindow *gone = app()->newDocument();
    QTRY_COMPARE(app()->focusWindow(), gone);
    delete gone;
    QCOMPARE(app()->focusWindow(), nullptr);

    VelkaWindow *window = app()->newDocument();
    QVERIFY(window != first);
    QVERIFY(!window->isMaximized());
    QTRY_VERIFY(window->isVisible());
    const QSize canvas = canvasSize(window);
    // The canvas viewport, without scroll bars, must reach 800 x 600; the message prints the size
    // that was found.
    QVERIFY2(canvas.width() >= 800 && canvas.height() >= 600,
             qPrintable(QStringLiteral("%1 x %2").arg(canvas.width()).arg(canvas.height())));
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window->frameGeometry()));
    delete window;
}

void TestWindowPlacement::farNetworkShowsWhenOpened()
{
    // P is the tick unit for node positions; the nodes lie 60 to 62 units from the origin in x and
    // 40 to 42 in y.
    constexpr qint64 P = 665280;
    const QString fileName = QDir(m_work).filePath(QStringLiteral("far.vlk"));
    {
        QmdMemModel model;
        QmdVelkaController controller;
        controller.setModel(&model);
        for (const QPoint &at : {QPoint(60, 40), QPoint(62, 40), QPoint(61, 42)})
            controller.requestAddNode(QmdVelka::TickPos(at.x() * P, at.y() * P));
        controller.requestSetData(QStringLiteral("ZoomScale"), 1.0, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
        QSignalSpy saved(&controller, &QmdDocController::fileSaved);
        controller.requestSave(fileName);
        // The save may finish before the spy is checked or later: a count of 1 passes at once,
        // otherwise the spy waits for fileSaved.
        QVERIFY(saved.count() == 1 || saved.wait());
        // The controller lets go of the model before both leave the block.
        controller.setModel(nullptr);
    }

    app()->openDocument(fileName);
    VelkaWindow *window = nullptr;
    // Polls until the window of the opened file exists; the extra parentheses mark the assignment
    // inside the condition as meant.
    QTRY_VERIFY((window = windowOf(fileName)));
    auto *view = window->findChild<NetworkView *>();
    QVERIFY(view);
    // Waits until all three nodes have items in the scene before visibility is judged.
    QTRY_COMPARE(window->scene()->elementItems().size(), 3);
    const auto someNodeShows = [view, window] {
        // The viewport's rect mapped into the scene; a node counts as shown if its drawn rect
        // touches it at all.
        const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
        for (ElementItem *item : window->scene()->elementItems()) {
            if (item->graphicsItem()->sceneBoundingRect().intersects(visible))
                return true;
        }
        return false;
    };
    QTRY_VERIFY(someNodeShows());
    // The view's picture is kept in the work folder to look at.
    view->grab().save(QDir(m_work).filePath(QStringLiteral("far.png")));
}

void TestWindowPlacement::examplesShowWhole_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("maximised");

    // VELKA_PROGRAM_DIR comes from the build and names the folder whose Examples subfolder holds
    // the .vlk files.
    const QDir examples(QStringLiteral(VELKA_PROGRAM_DIR "/Examples"));
    const QStringList names = examples.entryList({QStringLiteral("*.vlk")}, QDir::Files, QDir::Name);
    // Exactly seven examples are expected; adding or removing one fails here until the count
    // changes.
    QCOMPARE(names.size(), 7);
    for (const QString &name : names) {
        // Each example gets two rows, one for the maximised first window and one for a later
        // window.
        QTest::addRow("%s, maximised", qPrintable(name)) << examples.filePath(name) << true;
        QTest::addRow("%s, later window", qPrintable(name)) << examples.filePath(name) << false;
    }
}

// Every element of an example, its text included, lies in the canvas as
// the example opens, in a maximised window and in a later one.
void TestWindowPlacement::examplesShowWhole()
{
    QFETCH(QString, fileName);
    QFETCH(bool, maximised);
    VelkaWindow *first = app()->windows().first();
    // Every row starts from the first window maximised and focused, whatever an earlier row left.
    first->showMaximized();
    first->activateWindow();
    QTRY_COMPARE(app()->focusWindow(), first);
    VelkaWindow *window = first;
    if (!maximised) {
        // No window active: the later window gets the default size.
        VelkaWindow *gone = app()->newDocument();
        QTRY_COMPARE(app()->focusWindow(), gone);
        delete gone;
        window = app()->newDocument();
        QVERIFY(!window->isMaximized());
    }
    QSignalSpy loaded(window->controller(), &QmdDocController::fileLoaded);
    window->controller()->requestLoad(fileName);
    // The load may finish at once or later; the spy waits for fileLoaded only when it has not
    // fired yet.
    QVERIFY(loaded.count() == 1 || loaded.wait());
    auto *view = window->findChild<NetworkView *>();
    QVERIFY(view);
    QTRY_VERIFY(!window->scene()->elementItems().isEmpty());
    QTest::qWait(50);
    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
    // The picture's name joins the example's base name, with spaces turned into dashes, and the
    // row's kind; its path goes into any failure message.
    const QString picture = QStringLiteral("/tmp/velka-example-%1-%2.png")
                                .arg(QFileInfo(fileName).baseName().replace(QLatin1Char(' '), QLatin1Char('-')),
                                     maximised ? QStringLiteral("maximised") : QStringLiteral("later"));
    window->grab().save(picture);
    for (ElementItem *item : window->scene()->elementItems()) {
        const QRectF drawn = item->graphicsItem()->sceneBoundingRect();
        // Each element's whole drawn rect, its text included, must lie inside the visible rect,
        // not merely touch it.
        QVERIFY2(visible.contains(drawn),
                 qPrintable(QStringLiteral("element %1 at %2,%3 %4x%5 outside %6,%7 %8x%9 (%10)")
                                .arg(item->id())
                                .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                                .arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height())
                                .arg(picture)));
    }
    // The first window is kept for later rows; only a later window is deleted.
    if (window != first)
        delete window;
}

int main(int argc, char *argv[])
{
    QTemporaryDir config;
    // The offscreen screen is set up with a temporary configuration folder before the application
    // starts; if that fails the run ends with 1.
    if (!useOffscreenScreen(config, QSize(1600, 1000)))
        return 1;
    return runWithApplication<TestWindowPlacement>(argc, argv);
}

#include "tst_windowplacement.moc"
