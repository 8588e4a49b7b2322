/*
 * Tests NetworkScene's side of the document through CanvasFixture. Most tests use a
 * RecordingScene, whose items count the notifications, colour changes and editor openings they
 * get. The tests cover which items are made for which elements and where they sit, and the
 * selection that requests leave behind. They also cover snap spacing from DivsPerPrincipal, hit
 * counters, the contents rectangle and its change signal, style presets, and which notifications
 * follower items receive. The feedback timer and its flashes are tested too, as are the controller
 * and the scene being deleted in either order. The last tests check that the spatial index and the
 * view's repaints keep up with items. itemsTheIndexMisses probes the scene's index at each item's
 * corners to find items whose bounds moved without the index learning of it.
 */
#include "canvasfixture.h"
#include "elementindexes.h"
#include "paintedregions.h"
#include "qmdvelkakeys.h"
#include "recordingitems.h"
#include "sceneshot.h"
#include "stylepresets.h"

#include <QGraphicsRectItem>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTimer>

using QmdVelka::TickPos;

namespace {

// The expected positions show that one P maps to 160 scene units: TickPos(P, -P / 2) lands at
// (160, -80).
constexpr qint64 P = CanvasFixture::P;

RecordingScene *recordingScene(const CanvasFixture &f)
{
    // Valid only for fixtures built with a RecordingScene. Tests using a plain CanvasFixture must
    // not call it.
    return static_cast<RecordingScene *>(f.scene());
}

// The items whose bounds the scene's index does not find at one of their
// corners: an item whose bounds changed without its announcing it.
QStringList itemsTheIndexMisses(const QGraphicsScene &scene)
{
    QStringList missed;
    for (QGraphicsItem *item : scene.items()) {
        const QRectF bounds = item->sceneBoundingRect();
        // Hidden items and items with empty bounds are skipped, as there is no area to probe.
        if (!item->isVisible() || bounds.isEmpty())
            continue;
        // The rectangle is shrunk by a quarter unit on each side, so every probe falls inside the
        // bounds and not on an edge where rounding could put it outside.
        const QRectF inner = bounds.adjusted(0.25, 0.25, -0.25, -0.25);
        for (const QPointF &corner : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()}) {
            // A 0.1 by 0.1 square at the corner is asked for through the index. If the item is not
            // returned there, the index still holds its old bounds.
            if (!scene.items(QRectF(corner, QSizeF(0.1, 0.1)), Qt::IntersectsItemBoundingRect).contains(item)) {
                missed << QStringLiteral("type %1 at %2,%3").arg(item->type()).arg(corner.x()).arg(corner.y());
                // Stops at the first missed corner, so each item is listed at most once.
                break;
            }
        }
    }
    return missed;
}

} // namespace

class TestNetworkScene : public QObject
{
    Q_OBJECT

private slots:
    void itemsOfEveryKind();
    void isHiddenHidesTheItemAndItsChildren();
    void itemsTakeOnlyTheirOwnNotifications();
    void previewItemsAreUnbound();
    void resetSelectsNothing();
    void requestsSelectWhatTheyAdd();
    void divsPerPrincipalSetsTheSpacing_data();
    void divsPerPrincipalSetsTheSpacing();
    void hitCountersFollowTheStates();
    void contentsRectFollowsNodesAndTextBoxes();
    void contentsRectBecomesNullWhenEmpty();
    void stylePresetReachesEveryColour();
    void followersGetTheirNodesAndInstruments();
    void newTextBoxOpensItsEditorOnce();
    void resetDuringAFlash();
    void feedbackPassesOnlyWhilePlayingOrFlashing();
    void announcedIdsWithoutAnElementMakeNoItem();
    void removedNodeLeavesNoFlash();
    void controllerDeletedBeforeTheScene();
    void sceneDeletedBeforeTheController();
    void duplicateAddReplacesTheItem();
    void foreignItemsSurviveReset();
    void withoutControllerNothingHappens();
    void indexFindsEveryItemWhereItIs();
    void flashesRepaintTheirNodesAlone();
    void edgesDrawnTogetherAfterManyRemovals();
};

// Each element kind gets its own item type: the node is QGraphicsItem::UserType + 2, the edge + 1,
// the voice group + 3 and the text box + 4.
void TestNetworkScene::itemsOfEveryKind()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(P, -P / 2));
    const QmdItemId b = f.addNode(TickPos(0, 0));
    const QmdItemId edge = f.addEdge(a, b);
    const QmdItemId group = f.addVoiceGroup(a);
    const QmdItemId text = f.addTextBox(TickPos(-P, 0));

    QGraphicsItem *node = f.scene()->elementItem(a)->graphicsItem();
    QCOMPARE(node->type(), 0x10002);
    QVERIFY(qgraphicsitem_cast<RecordingNodeItem *>(node));
    QCOMPARE(node->pos(), QPointF(160, -80));
    QCOMPARE(f.scene()->elementItem(edge)->graphicsItem()->type(), 0x10001);
    QVERIFY(qgraphicsitem_cast<RecordingEdgeItem *>(f.scene()->elementItem(edge)->graphicsItem()));
    QCOMPARE(f.scene()->elementItem(text)->graphicsItem()->type(), 0x10004);
    QCOMPARE(f.scene()->elementItem(group)->graphicsItem()->type(), 0x10003);
    // qgraphicsitem_cast goes by the type number, so the voice group's item is not taken for a
    // node.
    QVERIFY(!qgraphicsitem_cast<RecordingNodeItem *>(f.scene()->elementItem(group)->graphicsItem()));
    QCOMPARE(f.itemFor<RecordingItem>(a)->elementType(), 2);
    QCOMPARE(f.itemFor<RecordingItem>(text)->id(), text);
    QCOMPARE(f.itemFor<RecordingItem>(text)->networkScene(), f.scene());

    // Items are selectable and drawn without a cache.
    QVERIFY(node->flags() & QGraphicsItem::ItemIsSelectable);
    QCOMPARE(node->cacheMode(), QGraphicsItem::NoCache);

    f.set(a, QStringLiteral("TickPos"), QVariant(TickPos(-2 * P, P)));
    // The TickPos change moves the same item: (-2P, P) maps to (-320, 160).
    QCOMPARE(node->pos(), QPointF(-320, 160));
}

void TestNetworkScene::isHiddenHidesTheItemAndItsChildren()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    QGraphicsItem *node = f.scene()->elementItem(a)->graphicsItem();
    // A plain child item with no element. It shows that hiding the node also hides whatever hangs
    // below it.
    auto *child = new QGraphicsRectItem(0, 0, 5, 5, node);
    QVERIFY(node->isVisible());

    f.set(a, QStringLiteral("IsHidden"), true);
    QVERIFY(!node->isVisible());
    QVERIFY(!child->isVisible());
    f.set(a, QStringLiteral("IsHidden"), false);
    QVERIFY(node->isVisible());
    QVERIFY(child->isVisible());
}

void TestNetworkScene::itemsTakeOnlyTheirOwnNotifications()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    const QmdItemId b = f.addNode(TickPos(P, 0));
    auto *itemA = f.itemFor<RecordingItem>(a);
    // Clears what was recorded while a was added, so only the notifications about b count.
    itemA->elementNotifications.clear();

    f.set(b, QStringLiteral("TickPos"), QVariant(TickPos(2 * P, P)));
    f.set(b, QStringLiteral("IsHidden"), true);
    QVERIFY(itemA->elementNotifications.isEmpty());

    // An item handed another id's change ignores it.
    itemA->onElementDataChangedOrRemoved(b, {QStringLiteral("TickPos"), QStringLiteral("IsHidden")}, 1);
    QCOMPARE(itemA->graphicsItem()->pos(), QPointF(0, 0));
    QVERIFY(itemA->graphicsItem()->isVisible());
}

void TestNetworkScene::previewItemsAreUnbound()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    // Id 0 and no controller make a preview. It sits in the scene but is not one of the element
    // items.
    auto *preview = new RecordingNodeItem(0, nullptr, f.scene());
    QCOMPARE(preview->id(), QmdItemId(0));
    QVERIFY(!preview->controller());
    QCOMPARE(preview->elementType(), 0);
    QVERIFY(!f.scene()->elementItems().contains(preview));
    QCOMPARE(preview->graphicsItem()->scene(), f.scene());

    // A preview reads nothing: handed id 0 it stays where the view put it.
    preview->graphicsItem()->setPos(5, 5);
    preview->onElementDataChangedOrRemoved(0, {QStringLiteral("TickPos")}, 1);
    QCOMPARE(preview->graphicsItem()->pos(), QPointF(5, 5));

    preview->graphicsItem()->setSelected(true);
    // Selecting the preview adds no id. Only a, left selected by its addNode, is reported.
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({a}));
    delete preview;
}

void TestNetworkScene::resetSelectsNothing()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    const QmdItemId b = f.addNode(TickPos(P, 0));
    // Each addNode selects the node it added and nothing else.
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({b}));

    QSignalSpy selection(f.scene(), &QGraphicsScene::selectionChanged);
    // The reset rebuilds both items with nothing selected. Losing b's selection is announced once.
    f.controller()->reset();
    f.settle();
    QCOMPARE(f.scene()->elementItems().size(), 2);
    QVERIFY(f.scene()->selectedItems().isEmpty());
    QVERIFY(f.scene()->selectedElementIds().isEmpty());
    QCOMPARE(selection.count(), 1); // the selected node went away once
    QVERIFY(f.scene()->elementItem(a));
}

void TestNetworkScene::requestsSelectWhatTheyAdd()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({a}));
    const QmdItemId b = f.addNode(TickPos(P, 0));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({b}));

    // One request bringing two nodes back selects both, with one announcement.
    f.controller()->requestRemove(QmdItemIdList{a, b}, f.controller()->findElementsIndex());
    f.settle();
    QVERIFY(f.scene()->selectedElementIds().isEmpty());
    QSignalSpy selection(f.scene(), &QGraphicsScene::selectionChanged);
    f.controller()->requestUndo();
    f.settle();
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({a, b}));
    QCOMPARE(selection.count(), 1);

    // The next request selects only its own element.
    selection.clear();
    // A new request's selection replaces {a, b} entirely, with a single selectionChanged.
    const QmdItemId c = f.addNode(TickPos(2 * P, 0));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({c}));
    QCOMPARE(selection.count(), 1);
}

void TestNetworkScene::divsPerPrincipalSetsTheSpacing_data()
{
    QTest::addColumn<QVariant>("divs");
    QTest::addColumn<qint64>("spacing");
    // The valid rows divide 665280 by the setting: 665280 / 4 = 166320 and 665280 / 3 = 221760.
    // Zero, negative and non-numeric values fall back to 665280. 1000000 gives a quotient below
    // one, which comes out as 1.
    QTest::newRow("4") << QVariant(4) << qint64(166320);
    QTest::newRow("0") << QVariant(0) << qint64(665280);
    QTest::newRow("3") << QVariant(3) << qint64(221760);
    QTest::newRow("-2") << QVariant(-2) << qint64(665280);
    QTest::newRow("1000000") << QVariant(1000000) << qint64(1);
    QTest::newRow("text") << QVariant(QStringLiteral("many")) << qint64(665280);
}

void TestNetworkScene::divsPerPrincipalSetsTheSpacing()
{
    QFETCH(QVariant, divs);
    QFETCH(qint64, spacing);
    CanvasFixture f(new RecordingScene);
    auto *scene = recordingScene(f);
    const int resets = scene->viewsCacheResets;
    f.setRoot(QStringLiteral("DivsPerPrincipal"), divs);
    QCOMPARE(scene->snapSpacing(), spacing);
    // Changing the spacing makes the views drop their caches.
    QVERIFY(scene->viewsCacheResets > resets);
    // A reset reads the document again.
    scene->reset();
    QCOMPARE(scene->snapSpacing(), spacing);
}

void TestNetworkScene::hitCountersFollowTheStates()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    auto *node = f.itemFor<RecordingItem>(a);
    QVERIFY(!node->counterVisible);
    // The node's state entry is where HitCount lives, outside the element's own data.
    const QmdIndex state = f.controller()->elementStateIndex(a);
    QVERIFY(f.controller()->exists(state));

    // Hidden counters are not updated.
    f.controller()->requestSetData(QStringLiteral("HitCount"), 2u, state, QmdRequestOptions(Qmd::NoUndoHistory));
    f.settle();
    QCOMPARE(node->counter, 0u);

    // Showing counters pulls in the current count, 2, and not only later changes.
    f.controller()->requestToggleShowNodeCounters();
    f.settle();
    QVERIFY(f.scene()->showNodeCounters());
    QVERIFY(node->counterVisible);
    QCOMPARE(node->counter, 2u);
    f.controller()->requestSetData(QStringLiteral("HitCount"), 3u, state, QmdRequestOptions(Qmd::NoUndoHistory));
    f.settle();
    QCOMPARE(node->counter, 3u);

    // A node added while counters show shows its counter.
    QVERIFY(f.itemFor<RecordingItem>(f.addNode(TickPos(P, 0)))->counterVisible);

    f.controller()->requestToggleShowNodeCounters();
    f.settle();
    QVERIFY(!node->counterVisible);
    // Once the counters are hidden again, the new count of 4 does not reach the item, which keeps
    // 3.
    f.controller()->requestSetData(QStringLiteral("HitCount"), 4u, state, QmdRequestOptions(Qmd::NoUndoHistory));
    f.settle();
    QCOMPARE(node->counter, 3u);
}

void TestNetworkScene::contentsRectFollowsNodesAndTextBoxes()
{
    CanvasFixture f(new RecordingScene);
    QSignalSpy changes(f.scene(), &NetworkScene::sceneContentsRectChanged);
    const QmdItemId left = f.addNode(TickPos(-P, 0));
    const QmdItemId inner = f.addNode(TickPos(0, 0));
    const QmdItemId right = f.addNode(TickPos(P, 0));
    const QmdItemId text = f.addTextBox(TickPos(P / 2, -P));
    // Each node or text box position is widened by 10 on every side. The nodes at x -160, 0 and
    // 160 give -170 to 170. The text box at y -160 and the nodes at y 0 give -170 to 10.
    QCOMPARE(f.scene()->sceneContentsRect(), QRectF(QPointF(-170, -170), QPointF(170, 10)));
    // Each announcement carries the rectangle as it now is.
    QCOMPARE(changes.last().first().toRectF(), f.scene()->sceneContentsRect());

    // A reset rebuilding the same document announces nothing.
    changes.clear();
    f.controller()->reset();
    f.settle();
    // The rectangle is unchanged after the rebuild, so no signal is sent.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(f.scene()->sceneContentsRect(), QRectF(QPointF(-170, -170), QPointF(170, 10)));

    // Edges and voice groups never count.
    changes.clear();
    f.addEdge(left, right);
    const QmdItemId group = f.addVoiceGroup(inner);
    // The group is moved ten P to the left, far outside the rectangle, and still changes nothing.
    f.set(group, QStringLiteral("TickPos"), QVariant(TickPos(-10 * P, 0)));
    QCOMPARE(changes.count(), 0);

    // An inner node going changes nothing; the leftmost going moves the edge.
    f.remove(inner);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(f.scene()->sceneContentsRect(), QRectF(QPointF(-170, -170), QPointF(170, 10)));
    f.remove(left);
    QCOMPARE(changes.count(), 1);
    // With the left node gone, the text box at x 80 sets the left side: 80 - 10 = 70.
    QCOMPARE(f.scene()->sceneContentsRect(), QRectF(QPointF(70, -170), QPointF(170, 10)));

    // Moving the node on an edge inwards pulls that edge in.
    f.set(right, QStringLiteral("TickPos"), QVariant(TickPos(P / 2, -P / 2)));
    // right now sits at (80, -80) and text at (80, -160), so x spans 70 to 90 and y spans -170 to
    // -70.
    QCOMPARE(f.scene()->sceneContentsRect(), QRectF(QPointF(70, -170), QPointF(90, -70)));
    f.set(text, QStringLiteral("TickPos"), QVariant(TickPos(P, 0)));
    // text at (160, 0) together with right at (80, -80) gives (70, -90) to (170, 10).
    QCOMPARE(f.scene()->sceneContentsRect(), QRectF(QPointF(70, -90), QPointF(170, 10)));

    // A drag moves all its items in one request: the rectangle is announced
    // once, when all of them have moved.
    changes.clear();
    QHash<QmdIndex, QVariant> moves;
    // The moves map is keyed by each element's TickPos entry, so one requestSetData carries both
    // positions.
    moves.insert(*existingElementEntry(f.controller(), right, QStringLiteral("TickPos")),
                 QVariant::fromValue(TickPos(3 * P / 2, P / 2)));
    moves.insert(*existingElementEntry(f.controller(), text, QStringLiteral("TickPos")),
                 QVariant::fromValue(TickPos(2 * P, P)));
    f.controller()->requestSetData(moves, QmdRequestOptions(QStringLiteral("Move")));
    f.settle();
    QCOMPARE(changes.count(), 1);
    // right at (240, 80) and text at (320, 160), each widened by 10.
    QCOMPARE(f.scene()->sceneContentsRect(), QRectF(QPointF(230, 70), QPointF(330, 170)));
}

void TestNetworkScene::contentsRectBecomesNullWhenEmpty()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    const QmdItemId b = f.addNode(TickPos(P, 0));
    f.addEdge(a, b);
    QSignalSpy changes(f.scene(), &NetworkScene::sceneContentsRectChanged);
    f.controller()->requestRemove(QmdItemIdList{a, b}, f.controller()->findElementsIndex());
    f.settle();
    // With no nodes or text boxes left, the rectangle is null, and that null rectangle is
    // announced once.
    QVERIFY(f.scene()->sceneContentsRect().isNull());
    QCOMPARE(changes.count(), 1);
    QVERIFY(changes.first().first().toRectF().isNull());
}

void TestNetworkScene::stylePresetReachesEveryColour()
{
    CanvasFixture f(new RecordingScene);
    auto *scene = recordingScene(f);
    auto *node = f.itemFor<RecordingItem>(f.addNode(TickPos(0, 0)));
    auto *edge = f.itemFor<RecordingItem>(f.addEdge(f.addNode(TickPos(P, 0)), node->id()));
    // Counts taken before the preset, so only the preset's own effects are compared.
    const int nodeColors = node->colorsApplied;
    const int edgeColors = edge->colorsApplied;
    const int resets = scene->viewsCacheResets;
    const int annotation = scene->annotationColorCalls;
    const int nodes = scene->nodesColorCalls;
    const int edges = scene->edgesColorCalls;

    QVERIFY(f.controller()->requestLoadStylePreset(QStringLiteral("Light")) != 0);
    f.settle();
    const StylePresets::Preset light = StylePresets::preset(QStringLiteral("Light"));
    const QList<QPair<const char *, QString>> properties = {
        {"backgroundColor", QStringLiteral("StyleBackgroundColor")},
        {"principalLinesColor", QStringLiteral("StylePrincipalLinesColor")},
        {"principalPointsColor", QStringLiteral("StylePrincipalPointsColor")},
        {"divisionLinesColor", QStringLiteral("StyleDivisionLinesColor")},
        {"divisionPointsColor", QStringLiteral("StyleDivisionPointsColor")},
        {"annotationColor", QStringLiteral("StyleAnnotationColor")},
        {"nodesColor", QStringLiteral("StyleNodesColor")},
        {"edgesColor", QStringLiteral("StyleEdgesColor")},
    };
    for (const auto &property : properties) {
        // Each preset colour must be valid, or the comparison below could pass with two invalid
        // colours.
        QVERIFY2(light.value(property.second).value<QColor>().isValid(), property.first);
        QCOMPARE(scene->property(property.first).value<QColor>(), light.value(property.second).value<QColor>());
    }
    // Five cache resets, while the annotation, nodes and edges colours each make exactly one call.
    QCOMPARE(scene->viewsCacheResets - resets, 5);
    QCOMPARE(scene->annotationColorCalls - annotation, 1);
    QCOMPARE(scene->nodesColorCalls - nodes, 1);
    QCOMPARE(scene->edgesColorCalls - edges, 1);
    QCOMPARE(node->colorsApplied - nodeColors, 2); // annotation and nodes colour
    QCOMPARE(edge->colorsApplied - edgeColors, 1);

    // Dropping the controller leaves the colours as they were.
    f.scene()->setController(nullptr);
    // Unbinding keeps the last colours instead of resetting them.
    QCOMPARE(scene->nodesColor(), light.value(QStringLiteral("StyleNodesColor")).value<QColor>());
}

void TestNetworkScene::followersGetTheirNodesAndInstruments()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    const QmdItemId b = f.addNode(TickPos(P, 0));
    const QmdItemId c = f.addNode(TickPos(0, P));
    const QmdItemId edge = f.addEdge(a, b);
    const QmdItemId group = f.addVoiceGroup(c);
    f.controller()->requestAddInstrument();
    f.controller()->requestAddInstrument();
    f.settle();
    const QmdItemIdList instruments = f.controller()->instrumentIds();
    QCOMPARE(instruments.size(), 2);
    // The group now refers to the first instrument, which is all it should hear about below.
    f.set(group, QStringLiteral("InitialInstrument"), instruments.first());

    auto *edgeItem = f.itemFor<RecordingItem>(edge);
    auto *groupItem = f.itemFor<RecordingItem>(group);
    // Collects only the ids, so the number and order of notifications per node do not matter.
    const auto notifiedIds = [](const RecordingItem *item) {
        QmdItemIdSet ids;
        for (const auto &n : item->elementNotifications)
            ids.insert(n.id);
        return ids;
    };
    edgeItem->elementNotifications.clear();
    groupItem->elementNotifications.clear();
    for (QmdItemId node : {a, b, c})
        f.set(node, QStringLiteral("TickPos"), QVariant(TickPos(2 * P, 2 * P)));
    // An edge hears from its two end nodes and a group from the node it hangs on. No item hears
    // from the others.
    QCOMPARE(notifiedIds(edgeItem), QmdItemIdSet({a, b}));
    QCOMPARE(notifiedIds(groupItem), QmdItemIdSet({c}));

    // Re-pointed edges and groups follow their new nodes.
    f.set(edge, QStringLiteral("FromNode"), c);
    f.set(group, QStringLiteral("ToNode"), a);
    edgeItem->elementNotifications.clear();
    groupItem->elementNotifications.clear();
    for (QmdItemId node : {a, b, c})
        f.set(node, QStringLiteral("TickPos"), QVariant(TickPos(3 * P, 3 * P)));
    // After FromNode moves from a to c, the edge hears from b and c. The group, now on a, hears
    // only from a.
    QCOMPARE(notifiedIds(edgeItem), QmdItemIdSet({b, c}));
    QCOMPARE(notifiedIds(groupItem), QmdItemIdSet({a}));

    // A voice group hears of its initial instrument only.
    f.controller()->requestSetData(QStringLiteral("Label"), QStringLiteral("Other"),
                                   f.controller()->instrumentIndex(instruments.last()));
    f.settle();
    QVERIFY(groupItem->instrumentNotifications.isEmpty());
    f.controller()->requestSetData(QStringLiteral("Label"), QStringLiteral("Lead"),
                                   f.controller()->instrumentIndex(instruments.first()));
    f.settle();
    QCOMPARE(groupItem->instrumentNotifications.size(), 1);
    QCOMPARE(groupItem->instrumentNotifications.first().id, instruments.first());
    // Edges take no instrument notifications at all.
    QVERIFY(edgeItem->instrumentNotifications.isEmpty());
}

void TestNetworkScene::newTextBoxOpensItsEditorOnce()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId text = f.addTextBox(TickPos(0, 0));
    // A text box added by its own request opens its editor once.
    QCOMPARE(f.itemFor<RecordingItem>(text)->editorsOpened, 1);

    f.controller()->requestUndo();
    f.settle();
    QVERIFY(!f.itemFor<RecordingItem>(text));
    f.controller()->requestRedo();
    f.settle();
    // The redo makes a new item, and that item does not open the editor.
    QCOMPARE(f.itemFor<RecordingItem>(text)->editorsOpened, 0);

    // A document holding one text box opens no editor when it is (re)loaded.
    f.controller()->reset();
    f.settle();
    QCOMPARE(f.itemFor<RecordingItem>(text)->editorsOpened, 0);

    // Other elements open nothing.
    f.addNode(TickPos(P, 0));
    QCOMPARE(f.itemFor<RecordingItem>(text)->editorsOpened, 0);
}

void TestNetworkScene::resetDuringAFlash()
{
    CanvasFixture f(new RecordingScene);
    auto *scene = recordingScene(f);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    // A flash entry for a under key 100 stands in for a flash still lit when the reset comes.
    scene->flashEnds().insert(100, FlashEnd{f.scene()->elementItem(a), 1, 1});
    f.controller()->reset();
    f.settle();
    QVERIFY(scene->flashEnds().isEmpty());
    scene->checkFeedbackPipe();
    // Emptying the flashes does not stop the timer. The next pass still leaves it running.
    QVERIFY(scene->feedbackTimer()->isActive());
}

void TestNetworkScene::feedbackPassesOnlyWhilePlayingOrFlashing()
{
    // An open document that does not play must not wake the window 60 times a second.
    CanvasFixture f(new RecordingScene);
    auto *scene = recordingScene(f);
    QTimer *timer = scene->feedbackTimer();
    const QmdItemId a = f.addNode(TickPos(0, 0));
    QVERIFY(timer->isActive());
    // Idle, the timer keeps running at the slower IdleFeedbackIntervalMs.
    QCOMPARE(timer->interval(), NetworkScene::IdleFeedbackIntervalMs);

    f.controller()->requestPlay();
    QVERIFY(timer->isActive());
    // requestPlay switches the timer to the fast interval at once, without waiting for a pass.
    QCOMPARE(timer->interval(), NetworkScene::FeedbackIntervalMs);
    scene->checkFeedbackPipe();
    QCOMPARE(timer->interval(), NetworkScene::FeedbackIntervalMs);

    // Stopped with a flash still lit: the next pass ends it, the one after goes idle.
    scene->flashEnds().insert(100, FlashEnd{f.scene()->elementItem(a), 1, 1});
    f.controller()->requestPause();
    // Pausing alone keeps the fast interval while a flash is lit.
    QCOMPARE(timer->interval(), NetworkScene::FeedbackIntervalMs);
    scene->checkFeedbackPipe();
    QVERIFY(scene->flashEnds().isEmpty());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), NetworkScene::IdleFeedbackIntervalMs);

    // A clock started without the controller's word is caught by the next pass.
    f.sync()->setPlaying(true);
    // Each pass checks the clock itself, so playing started through sync alone switches back to
    // the fast interval.
    scene->checkFeedbackPipe();
    QCOMPARE(timer->interval(), NetworkScene::FeedbackIntervalMs);
}

void TestNetworkScene::removedNodeLeavesNoFlash()
{
    CanvasFixture f(new RecordingScene);
    auto *scene = recordingScene(f);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    const QmdItemId b = f.addNode(TickPos(P, 0));
    scene->flashEnds().insert(100, FlashEnd{f.scene()->elementItem(a), 1, 1});
    scene->flashEnds().insert(100, FlashEnd{f.scene()->elementItem(b), 1, 2});
    // Three entries: two for a under keys 100 and 200, and one for b under 100. Removing a must
    // drop both of a's entries.
    scene->flashEnds().insert(200, FlashEnd{f.scene()->elementItem(a), 2, 1});
    f.remove(a);
    QCOMPARE(scene->flashEnds().size(), 1);
    QCOMPARE(scene->flashEnds().first().node, f.scene()->elementItem(b));
}

void TestNetworkScene::controllerDeletedBeforeTheScene()
{
    CanvasFixture f(new RecordingScene);
    auto *scene = recordingScene(f);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    f.addEdge(a, f.addNode(TickPos(P, 0)));
    QVERIFY(scene->feedbackTimer()->isActive());
    f.deleteController();
    // Deleting the controller stops the timer and empties the scene.
    QVERIFY(!scene->feedbackTimer()->isActive());
    QVERIFY(scene->items().isEmpty());
    f.settle();
    scene->checkFeedbackPipe();
    QVERIFY(!scene->feedbackTimer()->isActive());
    // With no controller left, every handler, the feedback pass and reset do nothing, and the
    // timer stays stopped.
    scene->onElementsAdded({a}, 7);
    scene->onElementDataChangedOrRemoved(a, {QStringLiteral("TickPos")}, 7);
    scene->onItemsChanged(QmdIndex(), {QStringLiteral("ShowNodeCounters")});
    scene->reset();
    QVERIFY(scene->elementItems().isEmpty());
    QVERIFY(scene->selectedElementIds().isEmpty());
}

void TestNetworkScene::sceneDeletedBeforeTheController()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    // Kept only to compare against the binding table. It is never dereferenced after deleteScene.
    const QObject *scene = f.scene();
    QVERIFY(f.controller()->bindingTable().contains(const_cast<QObject *>(scene)));
    f.deleteScene();
    // Bound colours and element signals find no scene any more.
    f.controller()->requestLoadStylePreset(QStringLiteral("Light"));
    f.set(a, QStringLiteral("TickPos"), QVariant(TickPos(P, P)));
    f.addNode(TickPos(P, 0));
    f.controller()->reset();
    f.settle();
    // The deleted scene's bindings are gone, and the requests above ran without reaching it.
    QVERIFY(!f.controller()->bindingTable().contains(const_cast<QObject *>(scene)));
}

void TestNetworkScene::announcedIdsWithoutAnElementMakeNoItem()
{
    // A notification may name an id that is gone by the time it arrives, or
    // none the elements ever had: only the ids of elements get items.
    CanvasFixture f;
    const QmdItemId node = f.addNode(TickPos(0, 0));
    const QmdItemId removed = f.addNode(TickPos(P, 0));
    f.remove(removed);
    // An id the fixture never handed out.
    const QmdItemId never = 999999;
    for (QmdItemId id : {QmdItemId(0), removed, never}) {
        // The signal is emitted directly with a made-up request id, as a stale or unknown
        // notification would arrive.
        emit f.controller()->elementsAdded({id}, 4242);
        QVERIFY2(!f.scene()->elementItem(id), qPrintable(QString::number(id)));
    }
    emit f.controller()->elementsAdded({never, node, removed}, 4243);
    // In a mixed list only node gets an item. The unknown ids around it are skipped, not the whole
    // list.
    QCOMPARE(f.scene()->elementItems().size(), 1);
    QVERIFY(f.scene()->elementItem(node));
}

void TestNetworkScene::duplicateAddReplacesTheItem()
{
    CanvasFixture f(new RecordingScene);
    const QmdItemId a = f.addNode(TickPos(P, 0));
    const int sceneItems = f.scene()->items().size();
    // The same id announced again, once alone and then twice in one list.
    emit f.controller()->elementsAdded({a}, 4242);
    emit f.controller()->elementsAdded({a, a}, 4243);
    // The old item is replaced, not kept beside a new one, so the scene's item count stays the
    // same.
    QCOMPARE(f.scene()->items().size(), sceneItems);
    QCOMPARE(f.scene()->elementItems().size(), 1);
    QCOMPARE(f.scene()->elementItem(a)->graphicsItem()->pos(), QPointF(160, 0));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({a}));
    f.remove(a);
    // Removing a leaves no stray item behind.
    QVERIFY(f.scene()->items().isEmpty());
}

void TestNetworkScene::foreignItemsSurviveReset()
{
    CanvasFixture f(new RecordingScene);
    f.addNode(TickPos(0, 0));
    // A rectangle and a preview that belong to no element.
    QGraphicsRectItem *foreign = f.scene()->addRect(0, 0, 10, 10);
    auto *preview = new RecordingNodeItem(0, nullptr, f.scene());
    f.controller()->reset();
    f.settle();
    QVERIFY(f.scene()->items().contains(foreign));
    QVERIFY(f.scene()->items().contains(preview));
    // The reset rebuilds only element items and leaves the foreign ones in place.
    QCOMPARE(f.scene()->elementItems().size(), 1);
    delete preview;
}

void TestNetworkScene::withoutControllerNothingHappens()
{
    RecordingScene scene;
    QSignalSpy contents(&scene, &NetworkScene::sceneContentsRectChanged);
    // A scene that was never given a controller: each handler returns without making items or
    // starting the timer.
    scene.onElementsAdded({1, 2}, 5);
    scene.onElementsRemoved({1}, 6);
    scene.onElementDataChangedOrRemoved(1, {QStringLiteral("TickPos")}, 7);
    scene.onInstrumentDataChangedOrRemoved(1, {QStringLiteral("Color")}, 8);
    scene.onItemsChanged(QmdIndex(), {QStringLiteral("DivsPerPrincipal")});
    scene.checkFeedbackPipe();
    QVERIFY(scene.items().isEmpty());
    QVERIFY(!scene.feedbackTimer()->isActive());
    QVERIFY(scene.snapToGrid());
    // The defaults are snapping on with spacing 665280, the same value the invalid
    // DivsPerPrincipal rows fall back to.
    QCOMPARE(scene.snapSpacing(), qint64(665280));
    QVERIFY(scene.sceneContentsRect().isNull());
    QCOMPARE(contents.count(), 0);
}

void TestNetworkScene::indexFindsEveryItemWhereItIs()
{
    // Every change of an item's bounds reaches the scene's spatial index, or
    // the item is missed where it now is: not painted there, not hit there.
    // The index is split finely enough that a few units of growth reach
    // parts of it where the item was not, over a fixed rectangle, as the view
    // gives it (a growing one has the index built anew each time).
    CanvasFixture f;
    // A fixed rectangle and a deep index, so that small growth reaches index cells the old bounds
    // did not cover.
    f.scene()->setSceneRect(-2000, -2000, 4000, 4000);
    f.scene()->setBspTreeDepth(16);
    const QmdItemId a = f.addNode(TickPos(0, 0));
    const QmdItemId b = f.addNode(TickPos(P, 0));
    const QmdItemId c = f.addNode(TickPos(P, P));
    const QmdItemId ab = f.addEdge(a, b);
    const QmdItemId bc = f.addEdge(b, c, 1);
    f.addVoiceGroup(a);
    f.addTextBox(TickPos(-P, -P));
    QCOMPARE(itemsTheIndexMisses(*f.scene()), QStringList());

    f.set(a, QmdVelkaKeys::TickPos, QVariant(TickPos(-3 * P, 2 * P)));
    QCOMPARE(itemsTheIndexMisses(*f.scene()), QStringList());
    // A new path and the wormhole flag both change the edge's drawn shape.
    f.set(bc, QmdVelkaKeys::Path, 2);
    f.set(ab, QmdVelkaKeys::IsWormhole, true);
    QCOMPARE(itemsTheIndexMisses(*f.scene()), QStringList());

    // A selected edge draws its arrow head larger; a selected node recolours its edges.
    f.scene()->elementItem(ab)->graphicsItem()->setSelected(true);
    f.settle();
    QCOMPARE(itemsTheIndexMisses(*f.scene()), QStringList());
    f.scene()->clearSelection();
    f.scene()->elementItem(b)->graphicsItem()->setSelected(true);
    f.settle();
    QCOMPARE(itemsTheIndexMisses(*f.scene()), QStringList());

    // A counter label that shows, then grows, widens its node.
    f.controller()->requestToggleShowNodeCounters();
    f.settle();
    // A seven-digit count widens the counter label, and with it the node's bounds.
    f.controller()->requestSetData(QmdVelkaKeys::HitCount, 1234567u, f.controller()->elementStateIndex(c),
                                   QmdRequestOptions(Qmd::NoUndoHistory));
    f.settle();
    QCOMPARE(itemsTheIndexMisses(*f.scene()), QStringList());

    // Dragged with the mouse, the nodes and their edges move as one.
    f.scene()->clearSelection();
    const QPointF from = f.scene()->elementItem(c)->graphicsItem()->scenePos();
    // The mouse drag starts on c's position and moves 400 right and 300 up.
    f.drag(from, from + QPointF(400, -300));
    QCOMPARE(itemsTheIndexMisses(*f.scene()), QStringList());
}

void TestNetworkScene::flashesRepaintTheirNodesAlone()
{
    // Two nodes flash at opposite corners of the view: their areas are
    // repainted, not the canvas between them, as they would be gathered into
    // one rectangle with the view's other changes.
    CanvasFixture f;
    // At (-480, -320) and (480, 320), opposite corners around the centre.
    const QmdItemId a = f.addNode(TickPos(-3 * P, -2 * P));
    const QmdItemId b = f.addNode(TickPos(3 * P, 2 * P));
    NetworkView *view = f.view();
    view->centerOn(0, 0);
    // Playing puts the feedback timer on the fast interval. The wait lets the view settle before
    // paints are recorded.
    f.controller()->requestPlay();
    QTest::qWait(50);
    PaintedRegions painted(view->viewport());
    for (QmdItemId node : {a, b})
        QVERIFY(f.controller()->feedbackPipe().insert(FeedbackEvent(0, 0, 1, 1, node, 0, 60, 100, quint64(P))));
    f.scene()->checkFeedbackPipe();
    // Waits until at least one paint has been recorded.
    QTRY_VERIFY(painted.paints > 0);
    for (QmdItemId node : {a, b}) {
        const QRectF area = f.scene()->elementItem(node)->graphicsItem()->sceneBoundingRect();
        QVERIFY(painted.all.contains(view->mapFromScene(area.center())));
    }
    // The scene origin between the two nodes lies outside every repainted area.
    QVERIFY(!painted.all.contains(view->mapFromScene(QPointF(0, 0))));
}

void TestNetworkScene::edgesDrawnTogetherAfterManyRemovals()
{
    // Zoomed far out, the view has the edges drawn together. Most of them
    // deleted at once, the rest still draw, where their nodes are, exactly as
    // they draw themselves (the nodes are hidden, so only edges show).
    CanvasFixture f;
    // No grid, so the picture holds only the edges.
    f.setRoot(QStringLiteral("ShowGrid"), false);
    f.scene()->setViewZoomedFarOut(true);
    QmdItemIdList edges;
    QmdItemIdList starts;
    for (int i = 0; i < 100; ++i) {
        // One hundred pairs in rows P / 4 apart, which is 40 scene units. Both ends are hidden.
        const QmdItemId a = f.addNode(TickPos(0, i * P / 4));
        const QmdItemId b = f.addNode(TickPos(2 * P, i * P / 4));
        f.set(a, QStringLiteral("IsHidden"), true);
        f.set(b, QStringLiteral("IsHidden"), true);
        edges.append(f.addEdge(a, b));
        starts.append(a);
    }
    QVERIFY(f.scene()->edgesDrawnTogether());
    // The first 80 edges go in one request, leaving rows 80 to 99.
    f.controller()->requestRemove(edges.mid(0, 80), f.controller()->findElementsIndex());
    f.settle();
    // Row 90's start node moves from x 0 to x -160, at the same height.
    f.set(starts.at(90), QStringLiteral("TickPos"), QVariant::fromValue(TickPos(-P, 90 * P / 4)));

    // The 0.25 scale matches the far-out zoom set above.
    auto view = makeSceneView(f.scene(), QRectF(-200, -20, 600, 4000), 0.25);
    const QImage together = grabView(view.get(), QStringLiteral("together-after-removals"));
    f.scene()->setEdgesDrawnTogether(false);
    const QImage apart = grabView(view.get(), QStringLiteral("apart-after-removals"));
    QVERIFY(together == apart);
    // The moved edge shows where its node went.
    QVERIFY(colorAt(together, view.get(), QPointF(-80, 90 * 40)) != colorAt(together, view.get(), QPointF(-80, 10)));
}

CANVAS_TEST_MAIN(TestNetworkScene)
#include "tst_networkscene.moc"
