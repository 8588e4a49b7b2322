/*
 * Drives NetworkView through a CanvasFixture the way a user would: it writes the document's Tool
 * and ZoomScale keys outside the undo history, picks entries in the zoom combo box, and sends
 * mouse and key events to the viewport. It then reads the results back from the controller's data
 * and undo stack, from the scene's items, selection and scene rectangle, and from the view's
 * transform and cursors. Positions are given either in ticks through TickPos or in scene units;
 * the numbers checked put 160 scene units to a principal at zoom 1. CanvasFixture::settle is
 * called between a request and the checks that read its result, so the change has reached the
 * scene and view by then.
 */
#include "canvasfixture.h"
#include "elementindexes.h"
#include "graphicsedgeitem.h"
#include "graphicsnodeitem.h"
#include "graphicstextboxitem.h"
#include "paintedregions.h"
#include "graphicsvoicegroupitem.h"
#include "qwpcombobox.h"
#include "recordingitems.h"
#include "sceneshot.h"
#include "zoomrules.h"

#include <QGraphicsSimpleTextItem>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

// The view's tools, zoom and scene rectangle, driven as a user drives them:
// the document's keys, the zoom combo box and mouse events on the viewport.
class TestNetworkView : public QObject
{
    Q_OBJECT

private slots:
    // Each slot whose name ends in _data fills the rows that Qt Test then runs the slot of the
    // same name with, one run per row.
    void zoomRules_data();
    void zoomRules();
    void toolsTakeTheirCursors_data();
    void toolsTakeTheirCursors();
    void toolOutsideTheRangeIsIgnored();
    void zoomToolStepsWithinTheLimitsWithoutUndo();
    void zoomToolNeitherSelectsNorStartsARubberBand();
    void storedZoomScale_data();
    void storedZoomScale();
    void comboBoxChangesTheZoomWithoutUndo();
    void sceneRectCoversContentsAndVisibleArea();
    void viewportCenterInTicks();
    void dragMovesTheSelectionAsOneStep();
    void dragOfASelectedTextBoxMovesIt();
    void dragCarriesEdgesAndVoiceGroups();
    void shiftClickTogglesSelection();
    void dragEndsWithItsElementsOrTheDocument_data();
    void dragEndsWithItsElementsOrTheDocument();
    void dragSkipsElementsWithoutPosition();
    void saveMidDragLeavesTheSavedPlaces();
    void releaseGoesWhereThePressWent();
    void resetAndControllerChanges();
    void sceneOrControllerDeletedFirst();
    void nodeToolClickMakesANode();
    void nodeToolDrawsAnEdgeBetweenNodes();
    void pressOnACounterLabelActsOnItsNode();
    void nodeToolDrawsANodeWithItsEdge();
    void nodeToolMakesNothingOnANode();
    void nodeToolReleaseWithShiftLeavesNoGrab();
    void voiceGroupToolNeedsANode();
    void gestureEndsWhenItsNodeGoes_data();
    void gestureEndsWhenItsNodeGoes();
    void newPressEndsAGestureWaitingForItsNode();
    void previewsAreNoElements();
    void sceneRectGrowsWhileDragging();
    void sceneDeletedDuringAGesture();
    void zoomToolKeepsTheClickedPointUnderTheMouse_data();
    void zoomToolKeepsTheClickedPointUnderTheMouse();
    void doubleClickLeavesNoMouseGrab();
    void editorOpenedByASecondClickEndsTheDrag();
    void toolsReachANodeUnderAnEdge_data();
    void toolsReachANodeUnderAnEdge();
    void selectionToolReachesANodeUnderItsOwnEdge();
    void clicksAtOneSpotStepThroughHiddenEdges();
    void zoomedFarOutTheEdgesAreDrawnTogether();
};

namespace {

// Keys of the document's root data that the view follows; the tests both write them and read them
// back from the controller.
const QString keyTool = QStringLiteral("Tool");
const QString keyZoomScale = QStringLiteral("ZoomScale");

// Writes a view key as the window does: outside the undo history.
void setViewKey(CanvasFixture &f, const QString &key, const QVariant &value)
{
    // An empty QmdIndex addresses the document's root, where the view keys live; NoUndoHistory
    // leaves the undo and redo texts as they were, which several tests compare afterwards.
    f.controller()->requestSetData(key, value, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    // settle lets the write reach the view before the caller checks the tool, transform, combo box
    // or cursor.
    CanvasFixture::settle();
}

// Turns the widget's cursor pixmap into an image so it can be compared pixel by pixel with the
// resource the tool should show.
QImage cursorImage(const QWidget *widget)
{
    return widget->cursor().pixmap().toImage();
}

// Loads a resource picture into a QImage, so both sides of a cursor comparison are QImage values
// made the same way.
QImage pictureImage(const QString &path)
{
    return QPixmap(path).toImage();
}

} // namespace

void TestNetworkView::zoomRules_data()
{
    // stored is the raw ZoomScale value as a document could hold it, usable is the factor
    // usableZoomScale must make of it, and inMode and outMode are zoomModeFor's result as an int
    // when zooming in and when zooming out at that factor.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("usable");
    QTest::addColumn<int>("inMode");
    QTest::addColumn<int>("outMode");

    // Values no zoom can use: NaN, infinity, zero, a negative number, a missing value and text
    // each fall back to 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Going by the zoom tool test, mode 0 is In, 1 is Out and 2 is None. Zooming in stops once
    // doubling would pass 8 and zooming out once halving would fall below 0.25: from 4 doubling
    // gives 8, still allowed; from 8 it gives 16, so the in-mode is 2.
    QTest::newRow("1") << QVariant(1.0) << 1.0 << 0 << 1;
    // 0.375 matches no combo box entry yet is kept as stored; halving it gives 0.1875, below 0.25,
    // so the out-mode is 2.
    QTest::newRow("0.375 kept") << QVariant(0.375) << 0.375 << 0 << 2;
    QTest::newRow("4 may double") << QVariant(4.0) << 4.0 << 0 << 1;
    QTest::newRow("8 may not") << QVariant(8.0) << 8.0 << 2 << 1;
    QTest::newRow("0.5 may halve") << QVariant(0.5) << 0.5 << 0 << 1;
    QTest::newRow("0.25 may not") << QVariant(0.25) << 0.25 << 0 << 2;
    QTest::newRow("0") << QVariant(0.0) << 1.0 << 0 << 1;
    QTest::newRow("negative") << QVariant(-2.0) << 1.0 << 0 << 1;
    QTest::newRow("NaN") << QVariant(nan) << 1.0 << 0 << 1;
    QTest::newRow("infinity") << QVariant(inf) << 1.0 << 0 << 1;
    // Out-of-range numbers are clamped rather than reset: 1e6 becomes the upper limit 8 and 1e-6
    // the lower limit 0.25, each then showing None in the direction of its own limit.
    QTest::newRow("1e6") << QVariant(1e6) << 8.0 << 2 << 1;
    QTest::newRow("tiny") << QVariant(1e-6) << 0.25 << 0 << 2;
    QTest::newRow("missing") << QVariant() << 1.0 << 0 << 1;
    QTest::newRow("text") << QVariant(QStringLiteral("big")) << 1.0 << 0 << 1;
    // An integer QVariant is taken as the number it holds.
    QTest::newRow("integer") << QVariant(2) << 2.0 << 0 << 1;
}

void TestNetworkView::zoomRules()
{
    QFETCH(QVariant, stored);
    QFETCH(double, usable);
    QFETCH(int, inMode);
    QFETCH(int, outMode);
    // The modes are worked out from the usable factor, not from the stored value, so the NaN row
    // checks the modes of 1.0.
    const double scale = usableZoomScale(stored);
    QCOMPARE(scale, usable);
    QCOMPARE(int(zoomModeFor(scale, false)), inMode);
    QCOMPARE(int(zoomModeFor(scale, true)), outMode);
}

void TestNetworkView::toolsTakeTheirCursors_data()
{
    // tool is the int written to the Tool key, shape is the Qt cursor shape both the view and its
    // viewport must take, and picture is the resource a bitmap cursor must show; an empty picture
    // skips the pixel comparison.
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("picture");

    // Selection keeps the arrow and the text box tool the I-beam; the zoom, node and edge and
    // voice group tools use bitmap cursors, and the last two share the crosshair picture.
    QTest::newRow("selection") << 0 << int(Qt::ArrowCursor) << QString();
    QTest::newRow("zoom") << 1 << int(Qt::BitmapCursor) << QStringLiteral(":/images/Cursors/ZoomIn.png");
    QTest::newRow("node and edge") << 2 << int(Qt::BitmapCursor) << QStringLiteral(":/images/Cursors/Crosshair.png");
    QTest::newRow("voice group") << 3 << int(Qt::BitmapCursor) << QStringLiteral(":/images/Cursors/Crosshair.png");
    QTest::newRow("text box") << 4 << int(Qt::IBeamCursor) << QString();
}

void TestNetworkView::toolsTakeTheirCursors()
{
    QFETCH(int, tool);
    QFETCH(int, shape);
    QFETCH(QString, picture);

    CanvasFixture f;
    NetworkView *view = f.view();
    QCOMPARE(view->tool(), NetworkView::NodeAndEdgeTool); // what a new document holds
    setViewKey(f, keyTool, tool);
    QCOMPARE(int(view->tool()), tool);
    // Mouse events land on the viewport, yet the view is a widget of its own, so the cursor is
    // checked on both.
    for (const QWidget *widget : {static_cast<QWidget *>(view), view->viewport()}) {
        QCOMPARE(int(widget->cursor().shape()), shape);
        if (!picture.isEmpty()) {
            // A resource that failed to load would give a null image on both sides, so the picture
            // must be shown to load before it is compared.
            QVERIFY(!pictureImage(picture).isNull());
            QCOMPARE(cursorImage(widget), pictureImage(picture));
            // Both bitmap cursors put their hot spot at (7, 7), the pixel of the picture where a
            // click acts.
            QCOMPARE(widget->cursor().hotSpot(), QPoint(7, 7));
        }
    }
}

void TestNetworkView::toolOutsideTheRangeIsIgnored()
{
    CanvasFixture f;
    NetworkView *view = f.view();
    // Starts from the voice group tool, 3, so an ignored write can be seen to leave that tool and
    // its crosshair in place.
    setViewKey(f, keyTool, 3);
    // 7 and -1 lie outside the tools 0 to 4, and the text is no number at all; none of them may
    // change the tool or its cursor.
    for (const QVariant &value : {QVariant(7), QVariant(-1), QVariant(QStringLiteral("zoom"))}) {
        setViewKey(f, keyTool, value);
        QCOMPARE(view->tool(), NetworkView::VoiceGroupTool);
        QCOMPARE(cursorImage(view->viewport()), pictureImage(QStringLiteral(":/images/Cursors/Crosshair.png")));
    }
}

void TestNetworkView::zoomToolStepsWithinTheLimitsWithoutUndo()
{
    CanvasFixture f;
    NetworkView *view = f.view();
    QmdVelkaController *c = f.controller();
    // The node goes in through the undo history, so the undo text read after the Tool write
    // belongs to the node, and the end of the test relies on that.
    const QmdItemId node = f.addNode(QmdVelka::TickPos(0, 0));
    QVERIFY(node);
    setViewKey(f, keyTool, NetworkView::ZoomTool);
    // The Tool write went outside the history, so here canUndo is true only because of the node's
    // step.
    QVERIFY(c->canUndo());
    const QString undoText = c->undoText();
    const QPointF somewhere(100, 60);

    // In In mode at 1.0 one click doubles the factor: the document, both axes of the transform and
    // the combo box text all show 2.
    f.click(somewhere);
    QCOMPARE(c->data(keyZoomScale).toDouble(), 2.0);
    QCOMPARE(view->transform().m11(), 2.0);
    QCOMPARE(view->transform().m22(), 2.0);
    QCOMPARE(view->zoomComboBox()->currentText(), QStringLiteral("200%"));

    // At the upper limit the tool shows that it can do nothing.
    setViewKey(f, keyZoomScale, 8.0);
    QCOMPARE(view->zoomMode(), ZoomMode::None);
    QCOMPARE(cursorImage(view->viewport()), pictureImage(QStringLiteral(":/images/Cursors/ZoomNone.png")));
    // A click in None mode writes nothing, so the document still holds 8.
    f.click(somewhere);
    QCOMPARE(c->data(keyZoomScale).toDouble(), 8.0);

    // Zooming out, as the Alt key sets it.
    view->updateZoomMode(true);
    QCOMPARE(view->zoomMode(), ZoomMode::Out);
    QCOMPARE(cursorImage(view->viewport()), pictureImage(QStringLiteral(":/images/Cursors/ZoomOut.png")));
    // Zooming out halves the factor: 8 goes to 4, and the transform follows.
    f.click(somewhere);
    QCOMPARE(c->data(keyZoomScale).toDouble(), 4.0);
    QCOMPARE(view->transform().m11(), 4.0);

    // 0.5 still allows one halving, down to the lower limit 0.25. After it the mode turns to None
    // by itself, and a further click keeps 0.25.
    setViewKey(f, keyZoomScale, 0.5);
    QCOMPARE(view->zoomMode(), ZoomMode::Out);
    f.click(somewhere);
    QCOMPARE(c->data(keyZoomScale).toDouble(), 0.25);
    QCOMPARE(view->zoomMode(), ZoomMode::None);
    f.click(somewhere);
    QCOMPARE(c->data(keyZoomScale).toDouble(), 0.25);
    QCOMPARE(view->transform().m11(), 0.25);

    // Back in: the mode follows the factor again.
    view->updateZoomMode(false);
    QCOMPARE(view->zoomMode(), ZoomMode::In);
    QCOMPARE(cursorImage(view->viewport()), pictureImage(QStringLiteral(":/images/Cursors/ZoomIn.png")));

    // None of the zoom clicks entered the undo history: the undo text is still the node's, and
    // undoing it removes the node while the factor stays at 0.25.
    QVERIFY(c->canUndo());
    QCOMPARE(c->undoText(), undoText);
    c->requestUndo();
    CanvasFixture::settle();
    QVERIFY(c->elementIds().isEmpty()); // the node went, the zoom stayed
    QCOMPARE(c->data(keyZoomScale).toDouble(), 0.25);
}

void TestNetworkView::zoomToolNeitherSelectsNorStartsARubberBand()
{
    CanvasFixture f(new RecordingScene);
    NetworkView *view = f.view();
    const QmdItemId node = f.addNode(QmdVelka::TickPos(CanvasFixture::P, CanvasFixture::P));
    // Cleared so that any selection afterwards can only come from the gesture.
    f.scene()->clearSelection();
    setViewKey(f, keyTool, NetworkView::ZoomTool);
    const QPointF nodePos = f.scene()->elementItem(node)->graphicsItem()->pos();

    // A press on the node and a drag up and to the left: with the zoom tool this must neither
    // start a rubber band nor select the node, yet the release still counts as one zoom click, to
    // 2.0.
    f.press(nodePos);
    f.move(nodePos + QPointF(-100, -100));
    QVERIFY(view->rubberBandRect().isNull());
    f.release(nodePos + QPointF(-100, -100));
    CanvasFixture::settle();
    QVERIFY(f.scene()->selectedItems().isEmpty());
    QCOMPARE(f.controller()->data(keyZoomScale).toDouble(), 2.0);

    // The same gesture with the selection tool does both.
    setViewKey(f, keyTool, NetworkView::SelectionTool);
    // The factor goes back to 1 so the scene offsets below cover the same viewport distances as
    // before.
    setViewKey(f, keyZoomScale, 1.0);
    // The band starts 60 units above and to the left of the node. The first move passes the drag
    // distance so the band begins, and the second stretches it 20 units past the node so it covers
    // it.
    const QPointF from = nodePos + QPointF(-60, -60);
    f.press(from);
    f.move(from + QPointF(30, 30));
    f.move(nodePos + QPointF(20, 20));
    QVERIFY(!view->rubberBandRect().isNull());
    f.release(nodePos + QPointF(20, 20));
    CanvasFixture::settle();
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({node}));
}

void TestNetworkView::storedZoomScale_data()
{
    // stored is written to ZoomScale, shown is the factor the transform must take, and comboIndex
    // is the combo box entry that must be current, -1 where none is.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("shown");
    QTest::addColumn<int>("comboIndex");

    // The combo box follows the stored value, not the usable one: 0 and NaN show at 1.0 and 1e6 at
    // 8, yet no entry is current, even though 1.0 has one at index 3.
    QTest::newRow("an item's factor") << QVariant(1.5) << 1.5 << 5;
    QTest::newRow("between items") << QVariant(0.375) << 0.375 << -1;
    QTest::newRow("0") << QVariant(0.0) << 1.0 << -1;
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 1.0 << -1;
    QTest::newRow("1e6") << QVariant(1e6) << 8.0 << -1;
}

void TestNetworkView::storedZoomScale()
{
    QFETCH(QVariant, stored);
    QFETCH(double, shown);
    QFETCH(int, comboIndex);

    CanvasFixture f;
    NetworkView *view = f.view();
    setViewKey(f, keyZoomScale, stored);
    QCOMPARE(view->transform().m11(), shown);
    QCOMPARE(view->transform().m22(), shown);
    QCOMPARE(view->zoomComboBox()->currentIndex(), comboIndex);

    // The view stays usable: its mappings, its scene rectangle and the tool.
    const QmdVelka::TickPos center = view->viewportCenterTickPos();
    QVERIFY(std::abs(center.x) < CanvasFixture::P && std::abs(center.y) < CanvasFixture::P);
    const QRectF rect = f.scene()->sceneRect();
    QVERIFY(std::isfinite(rect.width()) && rect.width() > 0);
    // With no contents the scene rectangle is the visible area alone, the viewport width divided
    // by the factor: a viewport 300 pixels wide at 0.375 gives 800 units.
    QCOMPARE(rect.width(), view->viewport()->width() / shown);
    setViewKey(f, keyTool, NetworkView::ZoomTool);
    // The zoom tool doubles the usable factor, not the stored one: from a stored 0 the document
    // goes to 2, and from 0.375 to 0.75.
    f.click(QPointF(0, 0));
    // At 8 the tool can do nothing, and the document keeps what it held.
    if (shown < 8.0)
        QCOMPARE(f.controller()->data(keyZoomScale).toDouble(), shown * 2);
    else
        QCOMPARE(f.controller()->data(keyZoomScale), stored);
}

void TestNetworkView::comboBoxChangesTheZoomWithoutUndo()
{
    CanvasFixture f;
    NetworkView *view = f.view();
    QmdVelkaController *c = f.controller();
    QwpComboBox *combo = view->zoomComboBox();
    // Eleven zoom entries, with 100% current for a new document; the box shares its parent with
    // the horizontal scroll bar and is 60 pixels wide.
    QCOMPARE(combo->count(), 11);
    QCOMPARE(combo->width(), 60);
    QCOMPARE(combo->currentText(), QStringLiteral("100%"));
    QCOMPARE(combo->parentWidget(), view->horizontalScrollBar()->parentWidget());
    const bool couldUndo = c->canUndo();

    // setCurrentIndex on its own does not emit activated, the signal of a user's pick, so the test
    // emits it by hand; entry 8 is 400%.
    combo->setCurrentIndex(8);
    emit combo->activated(8);
    CanvasFixture::settle();
    QCOMPARE(c->data(keyZoomScale).toDouble(), 4.0);
    QCOMPARE(view->transform().m11(), 4.0);
    // The pick wrote the zoom without an undo step, so canUndo is what it was before.
    QCOMPARE(c->canUndo(), couldUndo);

    // The document's value shows in the box.
    setViewKey(f, keyZoomScale, 0.25);
    QCOMPARE(combo->currentText(), QStringLiteral("25%"));
}

void TestNetworkView::sceneRectCoversContentsAndVisibleArea()
{
    CanvasFixture f(new RecordingScene);
    NetworkView *view = f.view();
    const QSizeF visible = view->viewport()->size();
    // A new document with no contents has a scene rectangle the size of the viewport, centred on
    // the origin: a 400 by 300 viewport gives (-200, -150, 400, 300).
    QCOMPARE(f.scene()->sceneRect(),
             QRectF(-visible.width() / 2, -visible.height() / 2, visible.width(), visible.height()));

    // A far node grows it, with a margin of 20 around the node's item.
    const QmdItemId far = f.addNode(QmdVelka::TickPos(20 * CanvasFixture::P, 0));
    QGraphicsItem *item = f.scene()->elementItem(far)->graphicsItem();
    const QRectF itemRect = item->sceneBoundingRect();
    // The right side lies 20 units past the item's bounding rectangle, not past the node's
    // position.
    QCOMPARE(f.scene()->sceneRect().right(), itemRect.right() + 20);

    // Zooming out makes the visible area the larger part.
    setViewKey(f, keyZoomScale, 0.25);
    // At 0.25 the visible area covers four times the viewport size in scene units; wantedSceneRect
    // joins it with the contents rectangle, so the test compares against that rather than working
    // the rectangle out by hand.
    QCOMPARE(f.scene()->sceneRect(), wantedSceneRect(visible * 4, f.scene()->sceneContentsRect()));

    // Removing the node shrinks it back.
    f.remove(far);
    // With the node gone the contents rectangle is empty, so only the visible area counts.
    QCOMPARE(f.scene()->sceneRect(), wantedSceneRect(visible * 4, QRectF()));

    // A resize follows the new visible area.
    view->resize(640, 480);
    // A resize alone, with no change to the document, gives a new scene rectangle for the new
    // viewport size at the same factor 0.25.
    QCOMPARE(f.scene()->sceneRect(), wantedSceneRect(QSizeF(view->viewport()->size()) * 4, QRectF()));
}

void TestNetworkView::viewportCenterInTicks()
{
    CanvasFixture f;
    NetworkView *view = f.view();
    // Ticks per scene unit: 160 scene units make a principal, so P / 160 turns a scene coordinate
    // into ticks.
    const qint64 tickPerUnit = CanvasFixture::P / 160;
    // The far node, at (6400, 4800) in scene units, makes the scene large enough to centre on each
    // of the points below.
    f.addNode(QmdVelka::TickPos(40 * CanvasFixture::P, 30 * CanvasFixture::P));
    // 0.375 checks a factor that has no combo box entry and a pixel that spans a fraction of
    // units.
    for (double zoom : {1.0, 2.0, 0.375}) {
        setViewKey(f, keyZoomScale, zoom);
        for (const QPointF &center : {QPointF(0, 0), QPointF(1600, 1200), QPointF(800, 400)}) {
            // centerOn may not reach the exact point, so the centre is compared with what the view
            // really shows, not with the point it was asked for.
            view->centerOn(center);
            const QmdVelka::TickPos pos = view->viewportCenterTickPos();
            const QPointF shown = view->mapToScene(view->viewport()->rect().center());
            // Within a pixel of what the view shows in the middle.
            QVERIFY2(std::abs(pos.x - qint64(shown.x() * tickPerUnit)) <= 2 * tickPerUnit / zoom,
                     qPrintable(QStringLiteral("%1 %2").arg(pos.x).arg(shown.x())));
            // The tolerance is two pixels in ticks: one pixel spans 1/zoom scene units, so the
            // allowance is one scene unit at zoom 2 and about 5.3 at 0.375.
            QVERIFY(std::abs(pos.y - qint64(shown.y() * tickPerUnit)) <= 2 * tickPerUnit / zoom);
        }
    }
}

namespace {

// Key of the element data that holds an element's position in ticks.
const QString keyTickPos = QStringLiteral("TickPos");

// Reads an element's stored position from the controller, while itemPos reads where the scene
// shows it; the drag tests compare both.
QmdVelka::TickPos tickPos(CanvasFixture &f, QmdItemId id)
{
    // For an element without the key the QVariant is invalid and value gives a default-built
    // TickPos.
    return f.controller()->elementData(id, keyTickPos).value<QmdVelka::TickPos>();
}

QPointF itemPos(CanvasFixture &f, QmdItemId id)
{
    return f.scene()->elementItem(id)->graphicsItem()->pos();
}

// Two nodes a principal apart and a text box, with the selection tool.
struct DragDocument
{
    // f.view() is called for its effect of building the view before any element is added.
    explicit DragDocument(CanvasFixture &f)
    {
        f.view();
        // A at (P, P) and B at (2P, P) show at (160, 160) and (320, 160); the text box sits one
        // principal below A.
        a = f.addNode(QmdVelka::TickPos(CanvasFixture::P, CanvasFixture::P));
        b = f.addNode(QmdVelka::TickPos(2 * CanvasFixture::P, CanvasFixture::P));
        text = f.addTextBox(QmdVelka::TickPos(CanvasFixture::P, 2 * CanvasFixture::P));
        // The tool is set last; tests that need the new text box's editor closed close it
        // themselves.
        setViewKey(f, keyTool, NetworkView::SelectionTool);
    }
    QmdItemId a = 0;
    QmdItemId b = 0;
    QmdItemId text = 0;
};

} // namespace

void TestNetworkView::dragMovesTheSelectionAsOneStep()
{
    CanvasFixture f(new RecordingScene);
    const DragDocument d(f);
    QmdVelkaController *c = f.controller();
    // The three items are selected by hand, so the drag acts on a known set that includes the text
    // box.
    f.scene()->clearSelection();
    for (QmdItemId id : {d.a, d.b, d.text})
        f.scene()->elementItem(id)->graphicsItem()->setSelected(true);
    const QString undoBefore = c->undoText();

    // 80 scene units at 96 DPI are half a principal; 3 units more snap away.
    f.drag(itemPos(f, d.a) + QPointF(3, 2), itemPos(f, d.a) + QPointF(83, 2));
    // Each of the three moved by the same half principal, so B's item now shows at 320 + 80 = 400
    // on x.
    const qint64 half = CanvasFixture::P / 2;
    QCOMPARE(tickPos(f, d.a), QmdVelka::TickPos(CanvasFixture::P + half, CanvasFixture::P));
    QCOMPARE(tickPos(f, d.b), QmdVelka::TickPos(2 * CanvasFixture::P + half, CanvasFixture::P));
    QCOMPARE(tickPos(f, d.text), QmdVelka::TickPos(CanvasFixture::P + half, 2 * CanvasFixture::P));
    QCOMPARE(itemPos(f, d.b), QPointF(400, 160));
    // All three moves went in as one step named Move, so a single undo restores every position and
    // the previous undo text.
    QCOMPARE(c->undoText(), QStringLiteral("Move"));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.a, d.b, d.text}));

    c->requestUndo();
    CanvasFixture::settle();
    QCOMPARE(tickPos(f, d.a), QmdVelka::TickPos(CanvasFixture::P, CanvasFixture::P));
    QCOMPARE(tickPos(f, d.b), QmdVelka::TickPos(2 * CanvasFixture::P, CanvasFixture::P));
    QCOMPARE(tickPos(f, d.text), QmdVelka::TickPos(CanvasFixture::P, 2 * CanvasFixture::P));
    QCOMPARE(c->undoText(), undoBefore);
}

// A selected text box dragged by its text moves like any element, and the
// press that started the drag opens no editor.
void TestNetworkView::dragOfASelectedTextBoxMovesIt()
{
    CanvasFixture f;
    const DragDocument d(f);
    // The new box came with its editor open.
    f.itemFor<GraphicsTextBoxItem>(d.text)->closeEditor();
    // Focus may leave the closed editor only once events have run, so the check retries until no
    // item has focus.
    QTRY_VERIFY(!f.scene()->focusItem());
    f.scene()->clearSelection();
    f.scene()->elementItem(d.text)->graphicsItem()->setSelected(true);

    // 40 scene units are one division, a quarter principal.
    const QPointF grip = f.scene()->elementItem(d.text)->graphicsItem()->sceneBoundingRect().center();
    f.drag(grip, grip + QPointF(40, 0));
    // 40 units is one division: x becomes P + P/4 and y is unchanged.
    QCOMPARE(tickPos(f, d.text), QmdVelka::TickPos(CanvasFixture::P + CanvasFixture::P / 4, 2 * CanvasFixture::P));
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Move"));
    // The press that began the drag on a selected box left no editor open.
    QVERIFY(!f.itemFor<GraphicsTextBoxItem>(d.text)->editor());
}

void TestNetworkView::shiftClickTogglesSelection()
{
    CanvasFixture f(new RecordingScene);
    const DragDocument d(f);
    f.scene()->clearSelection();
    f.scene()->elementItem(d.a)->graphicsItem()->setSelected(true);
    f.scene()->elementItem(d.b)->graphicsItem()->setSelected(true);

    // With A and B selected, a Shift-click on A drops it and a second Shift-click adds it back; B
    // stays selected through both.
    f.click(itemPos(f, d.a), Qt::ShiftModifier);
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.b}));
    f.click(itemPos(f, d.a), Qt::ShiftModifier);
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.a, d.b}));
    // A plain click selects the one item.
    f.click(itemPos(f, d.a));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.a}));
}

void TestNetworkView::dragEndsWithItsElementsOrTheDocument_data()
{
    // how names the way the drag ends midway: removing the dragged node, undoing the drag's first
    // step, resetting the document, or pressing Escape in the view.
    QTest::addColumn<QString>("how");
    QTest::newRow("dragged node removed") << QStringLiteral("remove");
    QTest::newRow("undo") << QStringLiteral("undo");
    QTest::newRow("reset") << QStringLiteral("reset");
    QTest::newRow("escape") << QStringLiteral("escape");
}

// Whatever ends a drag midway, the rest of the mouse's path writes nothing:
// no step into a removed element, none that would clear the redo history.
void TestNetworkView::dragEndsWithItsElementsOrTheDocument()
{
    QFETCH(QString, how);
    CanvasFixture f(new RecordingScene);
    const DragDocument d(f);
    QmdVelkaController *c = f.controller();
    const QPointF start = itemPos(f, d.a);
    f.scene()->clearSelection();
    // A is not selected before the press; the press on it is enough for the move that follows to
    // carry it.
    f.press(start);
    // One division, 40 units, is enough for the drag to write its first Move step before anything
    // ends it.
    f.move(start + QPointF(40, 0));
    CanvasFixture::settle();
    QCOMPARE(c->undoText(), QStringLiteral("Move"));

    if (how == QLatin1String("remove"))
        f.remove(d.a);
    else if (how == QLatin1String("undo"))
        c->requestUndo();
    else if (how == QLatin1String("reset"))
        c->reset();
    else
        QTest::keyClick(f.view(), Qt::Key_Escape);
    CanvasFixture::settle();
    // The history and A's position after the drag has ended are recorded; the rest of the mouse
    // path must leave all of them as they are.
    const QString undoText = c->undoText();
    const QString redoText = c->redoText();
    const int steps = c->undoRedoCount();
    // Element type 2 is a node; after a removal or a reset A is no longer a node and has no
    // position to compare.
    const bool nodeLeft = c->elementType(d.a) == 2;
    const QmdVelka::TickPos position = nodeLeft ? tickPos(f, d.a) : QmdVelka::TickPos();

    // Another 80 units and the release, the part of the path that must write nothing now.
    f.move(start + QPointF(120, 0));
    f.release(start + QPointF(120, 0));
    CanvasFixture::settle();
    QCOMPARE(c->undoText(), undoText);
    QCOMPARE(c->redoText(), redoText);
    QCOMPARE(c->undoRedoCount(), steps);
    QCOMPARE(c->elementType(d.a) == 2, nodeLeft);
    if (nodeLeft)
        QCOMPARE(tickPos(f, d.a), position);
    // After the undo the Move step waits in the redo history and A is back at (P, P); any further
    // write would have cleared that redo.
    if (how == QLatin1String("undo")) {
        QCOMPARE(redoText, QStringLiteral("Move"));
        QCOMPARE(position, QmdVelka::TickPos(CanvasFixture::P, CanvasFixture::P));
    }
}

void TestNetworkView::dragSkipsElementsWithoutPosition()
{
    CanvasFixture f(new RecordingScene);
    const DragDocument d(f);
    QmdVelkaController *c = f.controller();
    // existingElementEntry gives the index of B's TickPos entry, if it has one; removing that
    // entry leaves B a node without a position.
    const std::optional<QmdIndex> entry = existingElementEntry(c, d.b, keyTickPos);
    QVERIFY(entry);
    c->requestRemove(*entry);
    CanvasFixture::settle();
    f.scene()->clearSelection();
    f.scene()->elementItem(d.a)->graphicsItem()->setSelected(true);
    f.scene()->elementItem(d.b)->graphicsItem()->setSelected(true);
    // The root's keys are recorded so the test can confirm the drag adds nothing at the root.
    const QStringList rootKeys = c->keys(QmdIndex());

    // A and B are both selected. A moves half a principal, while B, with no position, is passed
    // over: it gets no TickPos and stays a node.
    f.drag(itemPos(f, d.a), itemPos(f, d.a) + QPointF(80, 0));
    QCOMPARE(tickPos(f, d.a).x, CanvasFixture::P + CanvasFixture::P / 2);
    QVERIFY(!c->elementData(d.b, keyTickPos).isValid());
    QCOMPARE(c->keys(QmdIndex()), rootKeys);
    QCOMPARE(c->elementType(d.b), 2);
}

// A save while a drag goes on: the drag carries on to the release, and the
// places it saved are a state of their own, between the start of the drag
// and its end.
void TestNetworkView::saveMidDragLeavesTheSavedPlaces()
{
    CanvasFixture f(new RecordingScene);
    const DragDocument d(f);
    QmdVelkaController *c = f.controller();
    // The file goes into a temporary directory that QTemporaryDir removes when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    f.scene()->clearSelection();
    const QPointF start = itemPos(f, d.a);
    const QmdVelka::TickPos before = tickPos(f, d.a);
    // Two moves of 40 units carry A half a principal before the save.
    f.press(start);
    f.move(start + QPointF(40, 0));
    f.move(start + QPointF(80, 0));
    CanvasFixture::settle();
    QSignalSpy saved(c, &QmdDocController::fileSaved);
    c->requestSave(dir.filePath(QStringLiteral("drag.vlk")));
    // fileSaved may already have been emitted by the time the request returns, so the spy's count
    // is checked before waiting for the signal.
    QVERIFY(saved.count() == 1 || saved.wait());
    const QmdVelka::TickPos atSave = tickPos(f, d.a);
    QCOMPARE(atSave, QmdVelka::TickPos(CanvasFixture::P + CanvasFixture::P / 2, CanvasFixture::P));

    // Two more moves and the release take A a whole principal from where it began, to 2P.
    f.move(start + QPointF(120, 0));
    f.move(start + QPointF(160, 0));
    f.release(start + QPointF(160, 0));
    CanvasFixture::settle();
    const QmdVelka::TickPos after = tickPos(f, d.a);
    QCOMPARE(after, QmdVelka::TickPos(2 * CanvasFixture::P, CanvasFixture::P));
    // The save caught the halfway places, so the finished drag leaves the document away from its
    // clean state, with its last step named Move.
    QVERIFY(!c->isAtCleanState());
    QCOMPARE(c->undoText(), QStringLiteral("Move"));

    // The history now holds two Move steps split at the save: one undo returns to the saved
    // places, which count as clean, a second returns to the start, and two redos reach the end
    // again.
    c->requestUndo();
    CanvasFixture::settle();
    QCOMPARE(tickPos(f, d.a), atSave);
    QVERIFY(c->isAtCleanState());
    c->requestUndo();
    CanvasFixture::settle();
    QCOMPARE(tickPos(f, d.a), before);
    c->requestRedo();
    c->requestRedo();
    CanvasFixture::settle();
    QCOMPARE(tickPos(f, d.a), after);
}

void TestNetworkView::releaseGoesWhereThePressWent()
{
    CanvasFixture f(new RecordingScene);
    const DragDocument d(f);
    f.scene()->clearSelection();
    const QPointF a = itemPos(f, d.a);
    // The press goes in plain and the release with Shift; the grab must still end, so the next
    // click on B acts normally and selects B alone.
    f.press(a);
    f.release(a, Qt::ShiftModifier);
    CanvasFixture::settle();
    QVERIFY(!f.scene()->mouseGrabberItem());
    f.click(itemPos(f, d.b));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.b}));

    // A rubber band ended with Shift held ends too.
    f.scene()->clearSelection();
    // A rubber band with a move over A, so the band exists when the Shift release comes.
    f.press(a + QPointF(-60, -60));
    f.move(a + QPointF(20, 20));
    f.release(a + QPointF(20, 20), Qt::ShiftModifier);
    QVERIFY(f.view()->rubberBandRect().isNull());
}

void TestNetworkView::resetAndControllerChanges()
{
    CanvasFixture f;
    NetworkView *view = f.view();
    setViewKey(f, keyTool, NetworkView::SelectionTool);
    // The first document gets a tool and zoom that the second does not share, so the switch can be
    // seen.
    setViewKey(f, keyZoomScale, 2.0);

    // Another document: its tool and zoom, its combo box value.
    CanvasFixture other;
    // The other document holds 0.5, and its tool key stays as a new document has it: node and
    // edge.
    other.controller()->requestSetData(keyZoomScale, 0.5, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    CanvasFixture::settle();
    // Once both its scene and its controller are swapped, the view shows the new document's tool,
    // factor and combo box text.
    view->setNetworkScene(other.scene());
    view->setController(other.controller());
    QCOMPARE(view->tool(), NetworkView::NodeAndEdgeTool);
    QCOMPARE(view->transform().m11(), 0.5);
    QCOMPARE(view->zoomComboBox()->currentText(), QStringLiteral("50%"));
    // The first document no longer reaches the view.
    setViewKey(f, keyZoomScale, 4.0);
    QCOMPARE(view->transform().m11(), 0.5);
    // The combo box writes into the new document only.
    view->zoomComboBox()->setCurrentIndex(3);
    emit view->zoomComboBox()->activated(3);
    CanvasFixture::settle();
    QCOMPARE(other.controller()->data(keyZoomScale).toDouble(), 1.0);
    QCOMPARE(f.controller()->data(keyZoomScale).toDouble(), 4.0);

    // A document reset (a load) brings its keys.
    other.controller()->requestSetData(keyTool, 0, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    other.controller()->reset();
    CanvasFixture::settle();
    QCOMPARE(view->tool(), NetworkView::NodeAndEdgeTool); // a reset sets the node tool

    // With no controller and no scene, a click reaches no document; the factor stays at the 1 the
    // combo box last set.
    view->setController(nullptr);
    view->setNetworkScene(nullptr);
    f.press(QPointF(0, 0));
    f.release(QPointF(0, 0));
    QCOMPARE(view->transform().m11(), 1.0);
}

void TestNetworkView::sceneOrControllerDeletedFirst()
{
    {
        CanvasFixture f;
        NetworkView *view = f.view();
        setViewKey(f, keyTool, NetworkView::SelectionTool);
        f.addNode(QmdVelka::TickPos(0, 0));
        // The press begins a selection gesture on the node, and the scene is deleted under it; the
        // view must drop its pointer to the scene.
        f.press(QPointF(0, 0));
        f.deleteScene();
        QVERIFY(!view->networkScene());
        // The rest of the gesture and the two view calls then run with no scene at all.
        f.move(QPointF(100, 0));
        f.release(QPointF(100, 0));
        view->shrinkOrGrowSceneRect();
        view->reset();
    }
    {
        CanvasFixture f;
        NetworkView *view = f.view();
        // The same with the controller deleted first: a click and a reset with no controller
        // behind the view.
        f.deleteController();
        QVERIFY(!view->controller());
        f.click(QPointF(0, 0));
        view->reset();
    }
}

namespace {

// FromNode and ToNode hold node ids as numbers; Path holds an edge's route kind as an int.
const QString keyFromNode = QStringLiteral("FromNode");
const QString keyToNode = QStringLiteral("ToNode");
const QString keyPath = QStringLiteral("Path");
const QString keyType = QStringLiteral("Type");

// Two nodes on the grid, A at scene (160, 160) and B at (320, 160), at zoom 1
// with four divisions (40 scene units) and snapping on, with the tool set.
struct NodeDocument
{
    NodeDocument(CanvasFixture &f, NetworkView::Tool tool)
    {
        f.view();
        a = f.addNode(QmdVelka::TickPos(CanvasFixture::P, CanvasFixture::P));
        b = f.addNode(QmdVelka::TickPos(2 * CanvasFixture::P, CanvasFixture::P));
        setViewKey(f, keyTool, tool);
        f.scene()->clearSelection();
        // These checks pin down what the positions below depend on: four divisions of 40 units,
        // snapping on, and zoom 1.
        QCOMPARE(f.controller()->data(QStringLiteral("DivsPerPrincipal")).toInt(), 4);
        QVERIFY(f.scene()->snapToGrid());
        QCOMPARE(f.view()->transform().m11(), 1.0);
    }
    // Scene positions of A and B, matching their ticks at 160 units per principal.
    const QPointF posA{160, 160};
    const QPointF posB{320, 160};
    QmdItemId a = 0;
    QmdItemId b = 0;
};

// Ids of the elements of one type in the controller's order, which the tests read with the newest
// element last.
QmdItemIdList elementsOfType(CanvasFixture &f, int type)
{
    QmdItemIdList ids;
    for (QmdItemId id : f.controller()->elementIds()) {
        if (f.controller()->elementType(id) == type)
            ids.append(id);
    }
    return ids;
}

// The unbound items the view shows during a gesture.
int previewCount(CanvasFixture &f)
{
    // Previews are ElementItem objects bound to no element, with id 0; counting them shows whether
    // a gesture left any behind.
    int count = 0;
    for (QGraphicsItem *item : f.scene()->items()) {
        const ElementItem *element = dynamic_cast<ElementItem *>(item);
        if (element && element->id() == 0)
            ++count;
    }
    return count;
}

// Pen colour of the gesture's preview node, or an invalid QColor when there is no preview node.
QColor previewNodeColor(CanvasFixture &f)
{
    const GraphicsNodeItem *node = f.view()->creationGesture().previewNode();
    return node ? node->pen().color() : QColor();
}

} // namespace

void TestNetworkView::nodeToolClickMakesANode()
{
    CanvasFixture f;
    f.view();
    setViewKey(f, keyTool, NetworkView::NodeAndEdgeTool);
    // The click at (205, 118) snaps to the nearest division, (200, 120); at 831600 / 200 = 4158
    // ticks per unit that gives (831600, 498960).
    f.click(QPointF(205, 118));
    const QmdItemIdList nodes = elementsOfType(f, 2);
    QCOMPARE(nodes.size(), 1);
    QCOMPARE(tickPos(f, nodes.first()), QmdVelka::TickPos(831600, 498960));
    QCOMPARE(itemPos(f, nodes.first()), QPointF(200, 120));
    // A plain click makes one node in one step named Node, with no preview left over and no edge
    // beside it.
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Node"));
    QCOMPARE(previewCount(f), 0);
    QCOMPARE(f.controller()->elementIds().size(), 1);
}

void TestNetworkView::nodeToolDrawsAnEdgeBetweenNodes()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::NodeAndEdgeTool);
    QmdVelkaController *c = f.controller();

    // A press on A shows a preview edge at once.
    f.press(d.posA);
    QVERIFY(f.view()->creationGesture().previewEdge());
    // Over empty canvas the preview node takes the colour for free space.
    f.move(d.posA + QPointF(60, 5));
    QCOMPARE(previewNodeColor(f), QColor(155, 158, 255));
    // Within snapping reach of B the preview node turns green and snaps onto B, and the preview
    // edge ends there.
    f.move(d.posB + QPointF(4, -3));
    QCOMPARE(previewNodeColor(f), QColor(0, 255, 0));
    QCOMPARE(f.view()->creationGesture().previewNode()->pos(), d.posB);
    QCOMPARE(f.view()->creationGesture().previewEdge()->toPoint(), d.posB);
    f.release(d.posB + QPointF(4, -3));
    CanvasFixture::settle();

    QmdItemIdList edges = elementsOfType(f, 1);
    QCOMPARE(edges.size(), 1);
    // The edge runs from A to B with path kind 0, and no new node was made.
    QCOMPARE(c->elementData(edges.first(), keyFromNode).toUInt(), d.a);
    QCOMPARE(c->elementData(edges.first(), keyToNode).toUInt(), d.b);
    QCOMPARE(c->elementData(edges.first(), keyPath).toInt(), 0);
    QCOMPARE(c->undoText(), QStringLiteral("Edge"));
    QCOMPARE(elementsOfType(f, 2).size(), 2);
    QCOMPARE(previewCount(f), 0);

    // The route shown at release is the route made (Shift flips it).
    f.press(d.posB);
    f.move(d.posB + QPointF(-80, 40));
    // A path kind set during the gesture changes the preview, and the edge made at the release
    // takes that kind.
    f.view()->setPreviewEdgePathKind(1);
    QCOMPARE(f.view()->creationGesture().previewEdge()->pathKind(), 1);
    f.move(d.posA);
    f.release(d.posA);
    CanvasFixture::settle();
    edges = elementsOfType(f, 1);
    QCOMPARE(edges.size(), 2);
    QCOMPARE(c->elementData(edges.last(), keyFromNode).toUInt(), d.b);
    QCOMPARE(c->elementData(edges.last(), keyPath).toInt(), 1);

    // Leaving the node and coming back draws an edge from the node to itself.
    f.press(d.posA);
    f.move(d.posA + QPointF(0, 80));
    // Back within a few units of A's centre, the end snaps onto A itself.
    f.move(d.posA + QPointF(2, 1));
    f.release(d.posA + QPointF(2, 1));
    CanvasFixture::settle();
    edges = elementsOfType(f, 1);
    QCOMPARE(edges.size(), 3);
    QCOMPARE(c->elementData(edges.last(), keyFromNode).toUInt(), d.a);
    QCOMPARE(c->elementData(edges.last(), keyToNode).toUInt(), d.a);
    QCOMPARE(elementsOfType(f, 2).size(), 2);
}


// A node's counter label is part of its node: an edge drawn from the label
// starts at the node.
void TestNetworkView::pressOnACounterLabelActsOnItsNode()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::NodeAndEdgeTool);
    // Counters are shown through a document toggle; the label must be visible and lie outside the
    // node's rectangle, so the press lands on the label and not on the node's body.
    f.controller()->requestToggleShowNodeCounters();
    CanvasFixture::settle();
    auto *nodeA = f.itemFor<GraphicsNodeItem>(d.a);
    QVERIFY(nodeA && nodeA->counterLabel()->isVisible());
    const QPointF label = nodeA->counterLabel()->sceneBoundingRect().center();
    QVERIFY(!nodeA->mapRectToScene(nodeA->rect()).contains(label));

    // The gesture runs as if from A: a press on the label, a move through free space, and a
    // release near B.
    f.press(label);
    f.move(label + QPointF(60, 5));
    f.move(d.posB + QPointF(4, -3));
    f.release(d.posB + QPointF(4, -3));
    CanvasFixture::settle();
    const QmdItemIdList edges = elementsOfType(f, 1);
    QCOMPARE(edges.size(), 1);
    QCOMPARE(f.controller()->elementData(edges.first(), keyFromNode).toUInt(), d.a);
    QCOMPARE(f.controller()->elementData(edges.first(), keyToNode).toUInt(), d.b);
    QCOMPARE(elementsOfType(f, 2).size(), 2);
}

void TestNetworkView::nodeToolDrawsANodeWithItsEdge()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::NodeAndEdgeTool);
    QmdVelkaController *c = f.controller();
    const int steps = c->undoRedoCount();

    f.drag(QPointF(200, 120), QPointF(365, 118)); // from A's side: nothing
    // The press at (200, 120) is off A, so this drag makes only a new node; it is undone so the
    // next drag starts again from two nodes.
    QCOMPARE(elementsOfType(f, 2).size(), 3);
    c->requestUndo();
    CanvasFixture::settle();

    // From A's centre to (365, 118), which snaps to (360, 120) in free space: a new node there and
    // an edge from A to it.
    f.drag(d.posA, QPointF(365, 118));
    const QmdItemIdList nodes = elementsOfType(f, 2);
    QCOMPARE(nodes.size(), 3);
    const QmdItemId added = nodes.last();
    QCOMPARE(itemPos(f, added), QPointF(360, 120));
    const QmdItemIdList edges = elementsOfType(f, 1);
    QCOMPARE(edges.size(), 1);
    QCOMPARE(c->elementData(edges.first(), keyFromNode).toUInt(), d.a);
    QCOMPARE(c->elementData(edges.first(), keyToNode).toUInt(), added);
    // Both go in one step; the && in the text is an escaped ampersand, as Qt writes one in a menu
    // text.
    QCOMPARE(c->undoText(), QStringLiteral("Node && Edge"));
    QCOMPARE(previewCount(f), 0);
    QVERIFY(!f.view()->creationGesture().isWaitingForNode());

    // One undo removes both the node and the edge.
    c->requestUndo();
    CanvasFixture::settle();
    QCOMPARE(c->elementIds(), QmdItemIdList({d.a, d.b}));
    QCOMPARE(c->undoRedoCount(), steps + 1);
}

void TestNetworkView::nodeToolMakesNothingOnANode()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::NodeAndEdgeTool);
    QmdVelkaController *c = f.controller();
    const QString undoText = c->undoText();

    // From empty canvas onto B: the preview turns red and nothing is made.
    f.press(QPointF(240, 240));
    f.move(QPointF(280, 200));
    QCOMPARE(previewNodeColor(f), QColor(155, 158, 255));
    f.move(d.posB + QPointF(3, 3));
    // Over B, with the gesture not started on a node, the preview turns red and the release makes
    // nothing.
    QCOMPARE(previewNodeColor(f), QColor(255, 0, 0));
    f.release(d.posB + QPointF(3, 3));
    CanvasFixture::settle();
    QCOMPARE(c->elementIds(), QmdItemIdList({d.a, d.b}));
    QCOMPARE(previewCount(f), 0);

    // A click on A, even one that wobbles within the drag distance.
    const QPointF wobble(QApplication::startDragDistance() / 2, 0);
    // A clean click on A and a wobbling one both make nothing and write no step.
    f.click(d.posA);
    f.press(d.posA);
    f.move(d.posA + wobble);
    f.release(d.posA + wobble);
    CanvasFixture::settle();
    QCOMPARE(c->elementIds(), QmdItemIdList({d.a, d.b}));
    QCOMPARE(c->undoText(), undoText);
    QCOMPARE(previewCount(f), 0);
}

void TestNetworkView::nodeToolReleaseWithShiftLeavesNoGrab()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::NodeAndEdgeTool);
    // The Shift-release check again, with the node tool: the grab must end, so the next click
    // selects B and makes no element.
    f.press(d.posA);
    f.release(d.posA, Qt::ShiftModifier);
    CanvasFixture::settle();
    QVERIFY(!f.scene()->mouseGrabberItem());
    f.click(d.posB);
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.b}));
    QCOMPARE(f.controller()->elementIds(), QmdItemIdList({d.a, d.b}));
}

void TestNetworkView::voiceGroupToolNeedsANode()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::VoiceGroupTool);
    QmdVelkaController *c = f.controller();

    // A press near B puts the preview voice group on B's position.
    f.press(d.posB + QPointF(2, 2));
    QCOMPARE(f.view()->creationGesture().previewVoiceGroup()->pos(), d.posB);
    f.release(d.posB + QPointF(2, 2));
    CanvasFixture::settle();
    // Type 4 is the voice group, and its ToNode is the node it was placed on.
    const QmdItemIdList groups = elementsOfType(f, 4);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(c->elementData(groups.first(), keyToNode).toUInt(), d.b);
    QCOMPARE(c->undoText(), QStringLiteral("Voice Group"));
    QCOMPARE(previewCount(f), 0);

    // A click on empty canvas makes no voice group, because the tool needs a node under the press.
    f.click(QPointF(240, 240));
    QCOMPARE(elementsOfType(f, 4).size(), 1);
    QCOMPARE(c->undoText(), QStringLiteral("Voice Group"));
    QCOMPARE(previewCount(f), 0);
}

void TestNetworkView::gestureEndsWhenItsNodeGoes_data()
{
    // tool is 2 for node and edge or 3 for voice group; how is the way the gesture's start node
    // goes.
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("how");

    QTest::newRow("edge, start node removed") << 2 << QStringLiteral("remove");
    // remove unsettled requests the removal without running settle, so the mouse reaches the view
    // before the notice of the removal.
    QTest::newRow("edge, start node removed, no notice yet") << 2 << QStringLiteral("remove unsettled");
    QTest::newRow("edge, undo of the start node") << 2 << QStringLiteral("undo");
    QTest::newRow("edge, document reset") << 2 << QStringLiteral("reset");
    QTest::newRow("edge, cleared") << 2 << QStringLiteral("clear");
    QTest::newRow("voice group, node removed") << 3 << QStringLiteral("remove");
    QTest::newRow("voice group, node removed, no notice yet") << 3 << QStringLiteral("remove unsettled");
    QTest::newRow("voice group, document reset") << 3 << QStringLiteral("reset");
}

void TestNetworkView::gestureEndsWhenItsNodeGoes()
{
    QFETCH(int, tool);
    QFETCH(QString, how);

    CanvasFixture f;
    const NodeDocument d(f, NetworkView::Tool(tool));
    QmdVelkaController *c = f.controller();
    // A third node at (P, 2P), scene (160, 320), where the gesture begins.
    const QmdItemId start = f.addNode(QmdVelka::TickPos(CanvasFixture::P, 2 * CanvasFixture::P));
    const QPointF startPos(160, 320);
    // An edge gesture heads for B; a voice group gesture stays on its start node.
    const QPointF end = tool == 2 ? d.posB : startPos;

    f.press(startPos);
    // Halfway along, previews exist, so the ending below has something to clear.
    f.move(startPos + (end - startPos) / 2);
    QVERIFY(previewCount(f) > 0);
    if (how == QLatin1String("remove")) {
        f.remove(start);
    } else if (how == QLatin1String("remove unsettled")) {
        c->requestRemove(QmdItemIdList{start}, c->findElementsIndex());
    } else if (how == QLatin1String("undo")) {
        c->requestUndo();
        CanvasFixture::settle();
    } else if (how == QLatin1String("reset")) {
        c->reset();
        CanvasFixture::settle();
    } else {
        f.view()->clearPreviews();
    }
    // Without settle the notice may not have come yet, so the previews are only checked after the
    // release.
    if (how != QLatin1String("remove unsettled"))
        QCOMPARE(previewCount(f), 0);
    f.move(end);
    f.release(end);
    CanvasFixture::settle();
    QCOMPARE(previewCount(f), 0);
    // No edge or voice group came of the gesture; at most the three nodes remain, and none has id
    // 0.
    QCOMPARE(elementsOfType(f, 1).size(), 0);
    QCOMPARE(elementsOfType(f, 4).size(), 0);
    QVERIFY(elementsOfType(f, 2).size() <= 3);
    QVERIFY(!elementsOfType(f, 2).contains(0));
}

void TestNetworkView::newPressEndsAGestureWaitingForItsNode()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::NodeAndEdgeTool);
    QmdVelkaController *c = f.controller();

    // The node of a node-with-edge gesture is requested; its notice is still
    // on its way when the next press comes.
    f.press(d.posA);
    // From A to (440, 160), empty canvas: a new node and an edge are requested, and the gesture
    // waits for the node's notice before it adds the edge.
    f.move(QPointF(440, 160));
    f.release(QPointF(440, 160));
    QVERIFY(f.view()->creationGesture().isWaitingForNode());
    // The new press gives up the wait, so the first gesture's edge is never made.
    f.press(QPointF(440, 400));
    QVERIFY(!f.view()->creationGesture().isWaitingForNode());
    QCOMPARE(previewCount(f), 1); // the new press's own preview node
    f.release(QPointF(440, 400));
    CanvasFixture::settle();
    // Four nodes: A, B, the node from the first gesture and the one from the second press.
    QCOMPARE(elementsOfType(f, 2).size(), 4);
    QCOMPARE(elementsOfType(f, 1).size(), 0);
    QCOMPARE(previewCount(f), 0);

    // The start node removed before the new node arrives: no edge to a node
    // that is gone.
    f.press(d.posA);
    f.move(QPointF(440, 560));
    f.release(QPointF(440, 560));
    // A's removal is requested before settle runs, while the gesture still waits for its new node;
    // afterwards no edge exists and the wait is over.
    c->requestRemove(QmdItemIdList{d.a}, c->findElementsIndex());
    CanvasFixture::settle();
    QCOMPARE(elementsOfType(f, 1).size(), 0);
    QCOMPARE(previewCount(f), 0);
    QVERIFY(!f.view()->creationGesture().isWaitingForNode());
}

void TestNetworkView::previewsAreNoElements()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::NodeAndEdgeTool);
    f.press(d.posA);
    f.move(QPointF(400, 320));
    const CreationGesture &gesture = f.view()->creationGesture();
    // The preview node and the preview edge must take neither clicks nor selection, and the same
    // holds for any child item such as a label.
    const QList<QGraphicsItem *> previews{gesture.previewNode(), gesture.previewEdge()};
    for (QGraphicsItem *preview : previews) {
        QVERIFY(preview);
        QVERIFY(!(preview->flags() & QGraphicsItem::ItemIsSelectable));
        QCOMPARE(preview->acceptedMouseButtons(), Qt::NoButton);
        for (const QGraphicsItem *child : preview->childItems())
            QCOMPARE(child->acceptedMouseButtons(), Qt::NoButton);
    }
    QCOMPARE(gesture.previewNode()->opacity(), 0.6);
    QCOMPARE(gesture.previewEdge()->opacity(), 0.6);
    QCOMPARE(gesture.previewNode()->zValue(), 10.0);

    // Selecting everything selects the elements only.
    QPainterPath everything;
    // A selection area over the whole scene rectangle takes in the previews too, yet only A and B
    // become selected.
    everything.addRect(f.scene()->sceneRect());
    f.scene()->setSelectionArea(everything);
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.a, d.b}));
    for (QGraphicsItem *preview : previews)
        QVERIFY(!preview->isSelected());
    f.release(QPointF(400, 320));
    CanvasFixture::settle();
    // After the release no id 0 has entered the selection.
    QVERIFY(!f.scene()->selectedElementIds().contains(0));
}

void TestNetworkView::dragCarriesEdgesAndVoiceGroups()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::SelectionTool);
    QmdVelkaController *c = f.controller();
    // An edge from A to B and a voice group on B, both of which must follow their nodes.
    const QmdItemId edge = f.addEdge(d.a, d.b);
    const QmdItemId group = f.addVoiceGroup(d.b);
    f.scene()->clearSelection();
    f.scene()->elementItem(d.a)->graphicsItem()->setSelected(true);
    f.scene()->elementItem(d.b)->graphicsItem()->setSelected(true);

    // Dragging B moves both selected nodes by 80 units, half a principal or 332640 ticks; the
    // edge's ends and the group follow.
    f.drag(d.posB, d.posB + QPointF(80, 0));
    QCOMPARE(tickPos(f, d.a).x, CanvasFixture::P + 332640);
    QCOMPARE(tickPos(f, d.b).x, 2 * CanvasFixture::P + 332640);
    QCOMPARE(tickPos(f, d.b).y, CanvasFixture::P);
    const auto *edgeItem = f.itemFor<GraphicsEdgeItem>(edge);
    QVERIFY(edgeItem);
    QCOMPARE(edgeItem->fromPoint(), d.posA + QPointF(80, 0));
    QCOMPARE(edgeItem->toPoint(), d.posB + QPointF(80, 0));
    QCOMPARE(itemPos(f, group), d.posB + QPointF(80, 0));
    QCOMPARE(c->undoText(), QStringLiteral("Move"));

    c->requestUndo();
    CanvasFixture::settle();
    QCOMPARE(itemPos(f, d.a), d.posA);
    QCOMPARE(edgeItem->fromPoint(), d.posA);
    QCOMPARE(itemPos(f, group), d.posB);
    // The undo text is the voice group's again, so the move was a single step.
    QCOMPARE(c->undoText(), QStringLiteral("Voice Group"));
}

void TestNetworkView::sceneRectGrowsWhileDragging()
{
    CanvasFixture f;
    const NodeDocument d(f, NetworkView::SelectionTool);
    // The far point lies 200 units past the right side of the scene rectangle.
    const QRectF before = f.scene()->sceneRect();
    const QPointF far(before.right() + 200, 160);

    f.press(d.posA);
    // Four moves of a quarter of the way each, with settle between them, so the scene rectangle
    // can grow while the drag goes on.
    for (int i = 1; i <= 4; ++i) {
        f.move(d.posA + (far - d.posA) * i / 4);
        CanvasFixture::settle();
    }
    const QRectF itemRect = f.scene()->elementItem(d.a)->graphicsItem()->sceneBoundingRect();
    QVERIFY(itemRect.left() > before.right());
    // The moved item lies past the old rectangle yet inside the new one.
    QVERIFY(f.scene()->sceneRect().contains(itemRect));
    f.release(far);
    CanvasFixture::settle();
    const QSizeF visible = f.view()->viewport()->size();
    // After the release the rectangle is the one the contents and the visible area at zoom 1 call
    // for.
    QCOMPARE(f.scene()->sceneRect(), wantedSceneRect(visible, f.scene()->sceneContentsRect()));
}

void TestNetworkView::sceneDeletedDuringAGesture()
{
    // The node, voice group and text box tools each start a gesture whose previews or placement
    // must go away together with the scene.
    for (int tool : {2, 3, 4}) {
        CanvasFixture f;
        const NodeDocument d(f, NetworkView::Tool(tool));
        NetworkView *view = f.view();
        f.press(d.posA);
        f.move(QPointF(400, 320));
        // Only the text box tool, 4, has a placement in progress.
        QCOMPARE(view->textBoxPlacement().isActive(), tool == 4);
        f.deleteScene();
        QVERIFY(!view->creationGesture().hasPreviews());
        QVERIFY(!view->textBoxPlacement().isActive());
        // The rest of the gesture and the calls that touch previews run on with no scene and make
        // nothing.
        f.move(QPointF(440, 320));
        view->setPreviewEdgePathKind(1);
        f.release(QPointF(440, 320));
        CanvasFixture::settle();
        view->clearPreviews();
        QCOMPARE(f.controller()->elementIds(), QmdItemIdList({d.a, d.b}));
    }
}

void TestNetworkView::zoomToolKeepsTheClickedPointUnderTheMouse_data()
{
    QTest::addColumn<QList<QPointF>>("nodes"); // in principals
    QTest::addColumn<int>("clickedNode");
    QTest::addColumn<bool>("zoomOut");

    // Node positions are in principals and clickedNode indexes into them; the two square rows
    // click different corners of the same network.
    const QList<QPointF> square{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    QTest::newRow("square first node") << square << 3 << false;
    QTest::newRow("square another node") << square << 0 << false;
    QTest::newRow("one node") << QList<QPointF>{{2, 1.5}} << 0 << false;
    QTest::newRow("two nodes") << QList<QPointF>{{-3, -2}, {3, 2}} << 1 << false;
    QTest::newRow("far network") << QList<QPointF>{{-20, -12}, {20, 12}, {18, -10}} << 2 << false;
    // Zooming out starts at 8, so three halvings reach 1 without hitting the lower limit.
    QTest::newRow("zooming out") << QList<QPointF>{{3, 2}, {-1, 0}} << 0 << true;
}

void TestNetworkView::zoomToolKeepsTheClickedPointUnderTheMouse()
{
    QFETCH(QList<QPointF>, nodes);
    QFETCH(int, clickedNode);
    QFETCH(bool, zoomOut);
    CanvasFixture f;
    NetworkView *view = f.view();
    QmdItemIdList ids;
    for (const QPointF &p : nodes)
        ids.append(f.addNode(QmdVelka::TickPos(qint64(p.x() * CanvasFixture::P), qint64(p.y() * CanvasFixture::P))));
    if (zoomOut)
        setViewKey(f, keyZoomScale, 8.0);
    setViewKey(f, keyTool, NetworkView::ZoomTool);
    // The mode is set directly, as the Alt key would set it.
    view->updateZoomMode(zoomOut);
    // The node must be in view to be clicked: the view looks at it first.
    const QPointF target = itemPos(f, ids.at(clickedNode));
    view->centerOn(target);
    // The clicked pixel is 17 right of and 11 above the node's centre, so the point to keep is not
    // simply where the view already looks.
    const QPoint clicked = f.viewportPoint(target) + QPoint(17, -11);
    QVERIFY(view->viewport()->rect().contains(clicked));
    // The scene point under the click, which every zoom step must keep under the same pixel.
    const QPointF anchor = view->mapToScene(clicked);

    // The picture before the clicks, kept by keepPicture together with the one after.
    const QImage before = view->grab().toImage();
    double expected = zoomOut ? 8.0 : 1.0;
    for (int i = 0; i < 3; ++i) {
        // The events are sent by hand to the viewport, so settle can run between the press, where
        // the zoom happens, and the release.
        QMouseEvent press(QEvent::MouseButtonPress, clicked, view->viewport()->mapToGlobal(clicked),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        CanvasFixture::settle();
        // The release comes after the zoom, as a user's does.
        QMouseEvent release(QEvent::MouseButtonRelease, clicked, view->viewport()->mapToGlobal(clicked),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
        CanvasFixture::settle();
        // Zooming in goes 1, 2, 4, 8 over the three clicks; zooming out goes 8, 4, 2, 1.
        expected *= zoomOut ? 0.5 : 2.0;
        QCOMPARE(f.controller()->data(keyZoomScale).toDouble(), expected);
        const QPointF now = view->mapFromScene(anchor);
        // Scroll bar positions are whole pixels, so the point may drift by up to 1.5 pixels.
        QVERIFY2(QLineF(now, clicked).length() <= 1.5,
                 qPrintable(QStringLiteral("click %1: the point went from (%2, %3) to (%4, %5)")
                                .arg(i + 1)
                                .arg(clicked.x())
                                .arg(clicked.y())
                                .arg(now.x())
                                .arg(now.y())));
        // Everything the network covers can still be scrolled to.
        QVERIFY(f.scene()->sceneRect().contains(f.scene()->sceneContentsRect()));
    }
    // The data tag, with its spaces turned into dashes, names the pictures, such as
    // zoom-tool-square-first-node-before.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    keepPicture(before, QStringLiteral("zoom-tool-") + tag + QStringLiteral("-before"));
    keepPicture(view->grab().toImage(), QStringLiteral("zoom-tool-") + tag + QStringLiteral("-after"));
}

void TestNetworkView::doubleClickLeavesNoMouseGrab()
{
    CanvasFixture f;
    const DragDocument d(f);
    f.itemFor<GraphicsTextBoxItem>(d.text)->closeEditor();
    QTRY_VERIFY(!f.scene()->focusItem());
    f.scene()->clearSelection();
    // Positions of A and B before the double-click.
    const QmdVelka::TickPos a = tickPos(f, d.a);
    const QmdVelka::TickPos b = tickPos(f, d.b);

    // After a double-click on node A, a drag of node B moves B alone.
    f.doubleClick(itemPos(f, d.a));
    QVERIFY(!f.scene()->mouseGrabberItem());
    f.drag(itemPos(f, d.b), itemPos(f, d.b) + QPointF(40, 40));
    QCOMPARE(tickPos(f, d.a), a);
    // A quarter principal on both axes for the 40-unit drag; A stays where it was, and only B ends
    // up selected.
    QCOMPARE(tickPos(f, d.b), b + QmdVelka::TickPos(CanvasFixture::P / 4, CanvasFixture::P / 4));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.b}));

    // After a double-click on the text box, a click on empty canvas opens no
    // editor and selects nothing.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(f.scene(), &activate);
    auto *box = f.itemFor<GraphicsTextBoxItem>(d.text);
    const QPointF boxCentre = box->sceneBoundingRect().center();
    f.scene()->clearSelection();
    f.doubleClick(boxCentre);
    QVERIFY(!f.scene()->mouseGrabberItem());
    // The double-click may open the box's editor; it is closed so the click below starts with no
    // focus.
    if (box->editor()) {
        box->closeEditor();
        QTRY_VERIFY(!f.scene()->focusItem());
    }
    // A click far from every element must neither reopen the editor nor select anything.
    f.click(QPointF(-300, -200));
    QVERIFY(!box->editor());
    QVERIFY(!f.scene()->focusItem());
    QVERIFY(f.scene()->selectedElementIds().isEmpty());
}

void TestNetworkView::editorOpenedByASecondClickEndsTheDrag()
{
    CanvasFixture f;
    const DragDocument d(f);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(f.scene(), &activate);
    auto *box = f.itemFor<GraphicsTextBoxItem>(d.text);
    box->closeEditor();
    QTRY_VERIFY(!f.scene()->focusItem());
    f.scene()->clearSelection();
    // Off the centre by (7, 3), an offset that must not carry over into the later drag of B.
    const QPointF boxCentre = box->sceneBoundingRect().center() + QPointF(7, 3);

    // The first click selects the box, the second opens its editor.
    f.click(boxCentre);
    QVERIFY(!box->editor());
    f.click(boxCentre);
    QVERIFY(box->editor());
    // While the editor is open the view stays in rubber band mode.
    QCOMPARE(f.view()->dragMode(), QGraphicsView::RubberBandDrag);

    // A press on node B ends the editing and selects B; that press belongs
    // to the editing and moves nothing. The next drag moves B by the
    // mouse's way, without any offset of the box's click.
    const QmdVelka::TickPos b = tickPos(f, d.b);
    const QPointF posB = itemPos(f, d.b);
    // The first drag only ends the editing and selects B, so B's ticks stay the same.
    f.drag(posB, posB + QPointF(40, 0));
    QTRY_VERIFY(!box->editor());
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.b}));
    QCOMPARE(tickPos(f, d.b), b);
    // The next 40-unit drag moves B by one division.
    f.drag(posB, posB + QPointF(40, 0));
    QCOMPARE(tickPos(f, d.b), b + QmdVelka::TickPos(CanvasFixture::P / 4, 0));

    // Once more, and a rubber band from empty canvas ends the editing and
    // selects node A.
    f.scene()->clearSelection();
    // Two clicks again: the first selects the box, the second opens its editor.
    f.click(boxCentre);
    f.click(boxCentre);
    QVERIFY(box->editor());
    const QPointF posA = itemPos(f, d.a);
    // A rubber band from 60 units above and to the left of A to 20 units past it covers A alone.
    f.press(posA + QPointF(-60, -60));
    f.move(posA + QPointF(-30, -30));
    f.move(posA + QPointF(20, 20));
    QVERIFY(!f.view()->rubberBandRect().isNull());
    f.release(posA + QPointF(20, 20));
    CanvasFixture::settle();
    QTRY_VERIFY(!box->editor());
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.a}));
}

namespace {

// Node A at the origin. "own edge" runs from A to a node B 24 scene units
// right of and above it: too short a vertical leg for the arrow, so the
// route's corner falls left of A and the horizontal leg crosses A's centre. "other edge" runs from a node C left of A to a node D right of
// and below A: its horizontal leg passes over A.
struct CoveredNode
{
    CoveredNode(CanvasFixture &f, const QString &cover)
    {
        f.view();
        a = f.addNode(QmdVelka::TickPos(0, 0));
        if (cover == QLatin1String("own edge")) {
            const qint64 unit = CanvasFixture::P / 160; // one scene unit
            b = f.addNode(QmdVelka::TickPos(24 * unit, -24 * unit));
            edge = f.addEdge(a, b, QmdVelka::CityBlock);
        } else {
            // C lies two principals left of A on A's row, and D two right of and one below A.
            b = f.addNode(QmdVelka::TickPos(-2 * CanvasFixture::P, 0));
            const QmdItemId d = f.addNode(QmdVelka::TickPos(2 * CanvasFixture::P, CanvasFixture::P));
            edge = f.addEdge(b, d, QmdVelka::CityBlock);
        }
        f.scene()->clearSelection();
        // Lifted as when its from-node alone was selected.
        f.scene()->elementItem(edge)->graphicsItem()->setZValue(1.0);
    }
    QmdItemId a = 0;
    QmdItemId b = 0;
    QmdItemId edge = 0;
};

// The edge's drawn route passes over the scene point.
bool edgeDrawnOver(CanvasFixture &f, QmdItemId edge, const QPointF &scenePos)
{
    // The hit test uses the stroke of the edge's path at its pen width, mapped into the item's
    // coordinates, so it follows the drawn line rather than the item's bounding box.
    const auto *item = f.itemFor<GraphicsEdgeItem>(edge);
    QPainterPathStroker stroker;
    stroker.setWidth(item->pen().widthF());
    return stroker.createStroke(item->path()).contains(item->mapFromScene(scenePos));
}

// Edges whose FromNode is the given node.
QmdItemIdList edgesFrom(CanvasFixture &f, QmdItemId node)
{
    QmdItemIdList ids;
    for (QmdItemId id : f.controller()->elementIds()) {
        if (f.controller()->elementType(id) == QmdVelka::Edge
            && f.controller()->elementData(id, QStringLiteral("FromNode")).toUInt() == node)
            ids.append(id);
    }
    return ids;
}

} // namespace

void TestNetworkView::toolsReachANodeUnderAnEdge_data()
{
    QTest::addColumn<QString>("cover");
    QTest::addColumn<int>("tool");
    // Four rows, each cover with the node tool and with the voice group tool, tagged like "own
    // edge, tool 2".
    for (const char *cover : {"own edge", "other edge"}) {
        for (int tool : {int(NetworkView::NodeAndEdgeTool), int(NetworkView::VoiceGroupTool)})
            QTest::addRow("%s, tool %d", cover, tool) << QString::fromLatin1(cover) << tool;
    }
}

void TestNetworkView::toolsReachANodeUnderAnEdge()
{
    QFETCH(QString, cover);
    QFETCH(int, tool);
    CanvasFixture f;
    const CoveredNode d(f, cover);
    const QPointF centre = itemPos(f, d.a);
    QCOMPARE(centre, QPointF(0, 0));
    // The row is only meaningful if the edge's stroke really covers A's centre.
    QVERIFY(edgeDrawnOver(f, d.edge, centre));
    setViewKey(f, keyTool, tool);

    // The voice group tool must place the group on A and not act on the edge.
    if (tool == NetworkView::VoiceGroupTool) {
        f.click(centre);
        const QmdItemIdList groups = elementsOfType(f, QmdVelka::VoiceGroup);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(f.controller()->elementData(groups.first(), QStringLiteral("ToNode")).toUInt(), d.a);
    } else {
        // A drag from the node draws an edge from it.
        f.drag(centre, QPointF(0, 320));
        // The own-edge row already had one edge from A, so there are two now; the other row had
        // none, so there is one.
        QCOMPARE(edgesFrom(f, d.a).size(), cover == QLatin1String("own edge") ? 2 : 1);
        QCOMPARE(f.controller()->undoText(), QStringLiteral("Node && Edge"));
    }
}

void TestNetworkView::selectionToolReachesANodeUnderItsOwnEdge()
{
    CanvasFixture f;
    const CoveredNode d(f, QStringLiteral("own edge"));
    setViewKey(f, keyTool, NetworkView::SelectionTool);
    // With the selection tool, a click on A's centre selects A even though A's own edge lies over
    // it.
    QVERIFY(edgeDrawnOver(f, d.edge, itemPos(f, d.a)));
    f.click(itemPos(f, d.a));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.a}));
    // Outside its nodes the edge is hit as before.
    const QPointF leg = f.scene()->elementItem(d.edge)->graphicsItem()->mapToScene(
        f.itemFor<GraphicsEdgeItem>(d.edge)->path().pointAtPercent(0.85));
    // pointAtPercent(0.85) lies on the edge's route away from both nodes, mapped from the edge
    // item into the scene.
    f.click(leg);
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({d.edge}));
}

void TestNetworkView::clicksAtOneSpotStepThroughHiddenEdges()
{
    CanvasFixture f;
    f.view();
    // P ticks make 160 scene units, so the spot (160, 0) lies one principal along the shared leg.
    const qint64 P = CanvasFixture::P;
    // Three edges from A share their first leg along the x axis.
    const QmdItemId a = f.addNode(QmdVelka::TickPos(0, 0));
    QmdItemIdList edges;
    // Nodes at (2P, P), (2P, -P) and (2P, 2P), each joined to A by a city-block edge.
    for (qint64 y : {P, -P, 2 * P})
        edges.append(f.addEdge(a, f.addNode(QmdVelka::TickPos(2 * P, y)), QmdVelka::CityBlock));
    // The lone edge from (0, 3P) to (2P, 3P) runs along scene y 480 with nothing under it.
    const QmdItemId lone = f.addEdge(f.addNode(QmdVelka::TickPos(0, 3 * P)), f.addNode(QmdVelka::TickPos(2 * P, 3 * P)));
    setViewKey(f, keyTool, NetworkView::SelectionTool);
    f.scene()->clearSelection();
    const QPointF spot(160, 0);

    // Each click at the same spot selects the next edge below, round again.
    QmdItemIdList selected;
    // Four clicks: the first three select three different edges of the shared leg, and the fourth
    // comes back to the first.
    for (int i = 0; i < 4; ++i) {
        f.click(spot);
        const QmdItemIdSet now = f.scene()->selectedElementIds();
        QCOMPARE(now.size(), 1);
        QVERIFY(edges.contains(*now.begin()));
        selected.append(*now.begin());
    }
    // The first three form a set of three only if no edge came up twice.
    QCOMPARE(QSet<QmdItemId>(selected.begin(), selected.begin() + 3).size(), 3);
    QCOMPARE(selected.at(3), selected.at(0));

    // A lone edge stays selected click after click.
    for (int i = 0; i < 2; ++i) {
        f.click(QPointF(160, 480));
        QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({lone}));
    }
}

namespace {

// How many view pixels along the middle of a scene segment (its ends, near
// nodes, left out) are not the colour given.
int pixelsAlongNotOf(const QImage &image, const QGraphicsView *view, const QLineF &segment, const QColor &color)
{
    // Samples 61 points, from 20 % to 80 % along the segment, each read through colorAt.
    int count = 0;
    for (int i = 20; i <= 80; ++i)
        count += colorAt(image, view, segment.pointAt(i / 100.0)) != color;
    return count;
}

int differingPixels(const QImage &a, const QImage &b)
{
    // Counts the positions where the images differ, walking the size of a.
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

} // namespace

void TestNetworkView::zoomedFarOutTheEdgesAreDrawnTogether()
{
    // Zoomed out until arrow heads are left out, the edges are drawn as one
    // layer of lines: the picture is the one the edges draw themselves, and
    // every change of an edge repaints where it was and where it is.
    CanvasFixture f;
    const qint64 P = CanvasFixture::P;
    // The grid is turned off so the background is a single colour and any other pixel belongs to a
    // drawn line or node.
    f.setRoot(QStringLiteral("ShowGrid"), false);
    const QmdItemId a = f.addNode(QmdVelka::TickPos(0, 0));
    const QmdItemId b = f.addNode(QmdVelka::TickPos(3 * P, 0));
    const QmdItemId c = f.addNode(QmdVelka::TickPos(0, 2 * P));
    const QmdItemId ab = f.addEdge(a, b);
    const QmdItemId ac = f.addEdge(a, c, QmdVelka::CityBlock);
    // A-to-B is made a wormhole and A-to-C is city block, so two drawing styles go into the
    // combined layer.
    f.set(ab, QStringLiteral("IsWormhole"), true);
    f.scene()->clearSelection();
    // A view of the fixture's scene and controller, sized and shown so its pictures can be
    // grabbed.
    NetworkView view;
    view.resize(640, 480);
    view.setNetworkScene(f.scene());
    view.setController(f.controller());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *abItem = f.itemFor<GraphicsEdgeItem>(ab);

    // At 0.34 the edges still draw themselves. At 0.25 they are drawn together, the scene drops
    // its item index, and each edge item reports no contents of its own.
    setViewKey(f, keyZoomScale, 0.34);
    QVERIFY(!f.scene()->edgesDrawnTogether());
    setViewKey(f, keyZoomScale, 0.25);
    // Centred on (160, 160) so that A, the whole of A-to-B and the A-to-C route are all in view.
    view.centerOn(QPointF(160, 160));
    QVERIFY(f.scene()->edgesDrawnTogether());
    QCOMPARE(f.scene()->itemIndexMethod(), QGraphicsScene::NoIndex);
    QVERIFY(abItem->flags() & QGraphicsItem::ItemHasNoContents);

    const auto picture = [&] { return grabView(&view); };
    // The picture of the edges drawn together, and how many of its pixels
    // differ from the edges drawing themselves: a few, where the lines,
    // beneath the nodes now, touch them.
    int differing = 0;
    // Grabs the combined picture, switches the scene to edges drawing themselves for a second
    // grab, switches back, keeps both pictures and counts how many pixels differ.
    const auto same = [&](const QString &name) {
        const QImage together = picture();
        f.scene()->setEdgesDrawnTogether(false);
        const QImage apart = picture();
        f.scene()->setEdgesDrawnTogether(true);
        keepPicture(together, QStringLiteral("far-out-together-") + name);
        keepPicture(apart, QStringLiteral("far-out-apart-") + name);
        differing = differingPixels(together, apart);
        return together;
    };
    // At most 16 pixels may differ between the two ways of drawing.
    const int fewPixels = 16;
    const QLineF abLine(0, 0, 480, 0);
    const QPointF abMiddle = abLine.center();
    const QPointF acMiddle(0, 160);
    QImage shown = same(QStringLiteral("start"));
    QVERIFY2(differing <= fewPixels, qPrintable(QString::number(differing)));
    // (240, 160) lies clear of every edge and node at the start, so its colour is the background.
    const QColor background = colorAt(shown, &view, QPointF(240, 160));
    QVERIFY(pixelsAlongNotOf(shown, &view, abLine, background) > 0);
    // A-to-B shows somewhere along its middle, and A-to-C shows at its midpoint (0, 160).
    QVERIFY(colorAt(shown, &view, acMiddle) != background);

    // The edge's hit shape is its own: a click selects it.
    setViewKey(f, keyTool, NetworkView::SelectionTool);
    // The click goes straight to the viewport at A-to-C's midpoint; the edge item paints nothing
    // itself, yet it is still hit.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(acMiddle));
    CanvasFixture::settle();
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({ac}));
    f.scene()->clearSelection();

    // startWatching waits 50 ms and calls take, so the waits that follow look only at paints made
    // after it.
    PaintedRegions painted(view.viewport());
    // Paints still owed to what went before are let through first.
    const auto startWatching = [&] {
        QTest::qWait(50);
        painted.take();
    };
    startWatching();
    const auto repaintedAt = [&](const QPointF &scenePoint) {
        const QPoint point = view.mapFromScene(scenePoint);
        // Waits up to two seconds for a paint that covers the view point.
        return QTest::qWaitFor([&] { return painted.all.contains(point); }, 2000);
    };
    // A node moves: its edge turns a corner elsewhere.
    const QPointF acCorner(160, 160);
    // C moves to (P, 2P), scene (160, 320): A-to-C's route now turns its corner at (160, 160) and
    // leaves (0, 160).
    f.set(c, QStringLiteral("TickPos"), QVariant::fromValue(QmdVelka::TickPos(P, 2 * P)));
    QVERIFY(repaintedAt(acMiddle));
    QVERIFY(repaintedAt(acCorner));
    shown = same(QStringLiteral("moved"));
    QVERIFY2(differing <= fewPixels, qPrintable(QString::number(differing)));
    QCOMPARE(colorAt(shown, &view, acMiddle), background);
    QVERIFY(colorAt(shown, &view, acCorner) != background);

    // The from-node alone selected lifts and recolours its edges.
    startWatching();
    // Selecting A alone lifts and recolours its edges, so A-to-B's middle is repainted and the
    // combined picture changes.
    f.scene()->elementItem(a)->graphicsItem()->setSelected(true);
    QVERIFY(repaintedAt(abMiddle));
    QVERIFY(same(QStringLiteral("highlighted")) != shown);
    QVERIFY2(differing <= fewPixels, qPrintable(QString::number(differing)));
    f.scene()->clearSelection();

    // Hidden and removed edges leave their place empty.
    startWatching();
    // Hiding A-to-B and removing A-to-C must each repaint the place where the edge was.
    f.set(ab, QStringLiteral("IsHidden"), true);
    QVERIFY(repaintedAt(abMiddle));
    startWatching();
    f.remove(ac);
    QVERIFY(repaintedAt(acCorner));
    shown = same(QStringLiteral("gone"));
    QVERIFY2(differing <= fewPixels, qPrintable(QString::number(differing)));
    // Afterwards no sample along A-to-B, and not the old corner, differs from the background.
    QCOMPARE(pixelsAlongNotOf(shown, &view, abLine, background), 0);
    QCOMPARE(colorAt(shown, &view, acCorner), background);

    // Zoomed in again, the edge draws itself, arrow head and all.
    f.set(ab, QStringLiteral("IsHidden"), false);
    // Back at 1, each edge draws itself again, the BSP tree index returns and the edge item has
    // contents again.
    setViewKey(f, keyZoomScale, 1.0);
    QVERIFY(!f.scene()->edgesDrawnTogether());
    QCOMPARE(f.scene()->itemIndexMethod(), QGraphicsScene::BspTreeIndex);
    QVERIFY(!(abItem->flags() & QGraphicsItem::ItemHasNoContents));
    // The view centres on the arrow head so its point (8, 2) is in the picture; the colour there
    // must be near the edge's current colour.
    view.centerOn(abItem->arrowHead()->mapToScene(QPointF(8, 0)));
    QVERIFY(colorNear(picture(), &view, abItem->arrowHead()->mapToScene(QPointF(8, 2)), abItem->currentColor()));
}

CANVAS_TEST_MAIN(TestNetworkView)
#include "tst_networkview.moc"
