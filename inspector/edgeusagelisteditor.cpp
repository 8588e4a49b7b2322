/*
 * Builds the strip's tiles from the node's stored list text and writes the strip back as new list
 * text when a gesture changes it. Controller signals about the node's keys, its element and model
 * resets lead to followDocument or syncAddMenu, while tile signals drive count editing, moving and
 * removal. m_changedDuringGesture joins the two paths: a document change seen during a drag or
 * count edit is only recorded, and the gesture's end then rebuilds instead of writing. Every read
 * and write of the stored text first checks hasNode.
 */
#include "edgeusagelisteditor.h"

#include "edgetilepixmap.h"
#include "edgeusagetile.h"
#include "palette.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"

#include <QAction>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace {

// This is the whole view's height, scroll bar included; tiles take whatever viewport height is
// left (see tileHeight).
const int editorHeight = 36;
const int tileWidth = 30;
const int menuIconWidth = 30;
const int menuIconHeight = 20;
const int spinBoxWidth = 40;
// This is the top of a tile's use count in the spin box, whose bottom value 0 is shown as the
// special text instead of a number.
const int maximumUses = 99;
const int scrollMargin = 50;
// This is the spin box's inset from the top-left corner of the tile it covers.
const QPoint spinBoxOffset(2, 2);

} // namespace

// The spin box is a child of the viewport, so it is placed in viewport coordinates, the ones
// mapFromScene returns.
EdgeUsageListEditor::EdgeUsageListEditor(QWidget *parent)
    : QGraphicsView(parent)
    , m_spinBox(new QSpinBox(viewport()))
    , m_addMenu(new QMenu(this))
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With the bar always shown, the viewport height, and with it tileHeight, stays the same when
    // tiles start to overflow.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(editorHeight);
    setScene(new QGraphicsScene(this));

    connect(m_addMenu, &QMenu::triggered, this, &EdgeUsageListEditor::onAddActionTriggered);
    // A tile keeps the keyboard while the strip has it elsewhere: the scene
    // gives it back when the strip has it again. A focus that goes within the
    // strip does not come back.
    connect(scene(), &QGraphicsScene::focusItemChanged, this, [this](QGraphicsItem *item) {
        // dynamic_cast gives null for any focus item that is not a tile, so focus on such an item
        // while the strip has the keyboard clears the chosen tile.
        if (item || hasFocus())
            m_focusedTile = dynamic_cast<EdgeUsageTile *>(item);
    });

    m_spinBox->setRange(0, maximumUses);
    // This text is shown in place of the number while the value sits at the minimum, 0.
    m_spinBox->setSpecialValueText(QStringLiteral("\u221E"));
    m_spinBox->setFrame(false);
    m_spinBox->resize(spinBoxWidth, tileHeight());
    m_spinBox->hide();
    connect(m_spinBox, &QSpinBox::editingFinished, this, &EdgeUsageListEditor::onEditingFinished);

    syncAddMenu();
}

EdgeUsageListEditor::~EdgeUsageListEditor()
{
    // The strip deletes its tiles itself, as syncTiles also does on each rebuild.
    qDeleteAll(m_tiles);
}

void EdgeUsageListEditor::setController(QmdVelkaController *newController)
{
    // The previous controller's signals are dropped first, so that a document no longer shown
    // cannot rebuild the strip.
    if (QmdVelkaController *old = controller())
        disconnect(old, nullptr, this, nullptr);
    QmdObserver<QmdVelkaController>::setController(newController);
    if (newController) {
        using IdsSignal = void (QmdController::*)(const QmdIndex &, const QmdItemIdList &, QmdRequestId);
        using KeysSignal = void (QmdController::*)(const QmdIndex &, const QStringList &, QmdRequestId);
        // Each signal name has two overloads, one with item ids and one with keys, and the casts
        // pick each of them; both reach onItemsChangedOrRemoved, which reads only the parent
        // index.
        for (IdsSignal signal : {IdsSignal(&QmdController::itemsChanged), IdsSignal(&QmdController::itemsRemoved)})
            connect(newController, signal, this, &EdgeUsageListEditor::onItemsChangedOrRemoved);
        for (KeysSignal signal : {KeysSignal(&QmdController::itemsChanged), KeysSignal(&QmdController::itemsRemoved)}) {
            connect(newController, signal, this, &EdgeUsageListEditor::onItemsChangedOrRemoved);
            // Only the key form names the changed keys, so only it can tell the usage list apart
            // from the edge identifiers.
            connect(newController, signal, this, &EdgeUsageListEditor::onKeysChangedOrRemoved);
        }
        connect(newController, &QmdElementDocController::elementsAdded, this,
                &EdgeUsageListEditor::onElementsAddedOrRemoved);
        connect(newController, &QmdElementDocController::elementsRemoved, this,
                &EdgeUsageListEditor::onElementsAddedOrRemoved);
        connect(newController, &QmdController::modelReset, this, &EdgeUsageListEditor::onModelReset);
    }
    // An index of the previous document names nothing here.
    m_nodeId = 0;
    m_nodeIndex = QmdIndex();
    // With no node set, sync leaves an empty strip and a menu holding only the disabled
    // placeholder.
    sync();
}

bool EdgeUsageListEditor::isRemoveKey(const QKeyEvent *event)
{
    // The keypad flag is masked off, so Delete on the keypad still counts while any other modifier
    // rules the key out.
    return (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void EdgeUsageListEditor::removeChosenEntries()
{
    // When no tile is chosen, the keys do nothing.
    if (m_focusedTile)
        onRemoveTriggered(m_focusedTile);
}

void EdgeUsageListEditor::setNode(QmdItemId node)
{
    m_nodeId = node;
    // An id of 0 means no node and is never looked up.
    m_nodeIndex = controller() && node != 0 ? controller()->elementIndex(node) : QmdIndex();
    sync();
}

void EdgeUsageListEditor::sync()
{
    syncTiles();
    syncAddMenu();
}

void EdgeUsageListEditor::onEditTriggered(EdgeUsageTile *tile)
{
    m_editedTile = tile;
    // The spin box starts from the tile's count and covers the tile until editingFinished.
    m_spinBox->setValue(tile->uses());
    m_spinBox->resize(spinBoxWidth, tileHeight());
    // The tile's position is in scene coordinates, and mapFromScene turns it into the viewport
    // coordinates the spin box uses.
    m_spinBox->move(mapFromScene(tile->pos()) + spinBoxOffset);
    m_spinBox->show();
    // With the keyboard in the spin box, leaving it by Enter or a click elsewhere ends the edit.
    m_spinBox->setFocus();
}

void EdgeUsageListEditor::onEditingFinished()
{
    if (m_spinBox->isVisible()) {
        // Hiding the spin box moves the keyboard away, and that focus loss could emit
        // editingFinished a second time; with signals blocked, this slot runs once per edit.
        const QSignalBlocker blocker(m_spinBox);
        m_spinBox->hide();
    }
    // m_editedTile is cleared before any return, so isGestureRunning stops counting this edit;
    // being a QPointer, it is already null if the tile was deleted.
    EdgeUsageTile *tile = m_editedTile;
    m_editedTile = nullptr;
    if (!tile)
        return;
    // The document replaced the list during the edit, so the typed count is dropped and the strip
    // is rebuilt from the stored list.
    if (m_changedDuringGesture) {
        followDocument();
        return;
    }
    // writeList sends nothing when the count did not change, for example a count of 3 confirmed as
    // 3.
    tile->setUses(m_spinBox->value());
    writeList();
}

void EdgeUsageListEditor::onVisualizeTileMove(EdgeUsageTile *tile, int to)
{
    const int from = int(m_tiles.indexOf(tile));
    // A target outside the strip is ignored and the list order stays as it is.
    if (from < 0 || to < 0 || to >= m_tiles.size())
        return;
    // Only the list order changes here: moving index 0 to 2 in [A, B, C] gives [B, C, A].
    m_tiles.move(from, to);
    for (EdgeUsageTile *other : std::as_const(m_tiles)) {
        // The dragged tile is skipped, since the drag is still placing it; every other tile goes
        // to the slot of its new index.
        if (other != tile)
            other->moveToSlot(true);
    }
}

void EdgeUsageListEditor::onTileMoveFinished(EdgeUsageTile *tile)
{
    if (m_changedDuringGesture) {
        // The tile is still delivering its mouse release: rebuild once it is done.
        QTimer::singleShot(0, this, &EdgeUsageListEditor::followDocument);
        return;
    }
    // Without a node nothing is written, and the reordered strip stays until the next rebuild.
    if (!hasNode())
        return;
    // The dropped tile now takes its own slot, with the flag set the other way from the one given
    // to the tiles that moved aside during the drag.
    tile->moveToSlot(false);
    // This keeps the dropped tile in view with a margin of 50 pixels.
    ensureVisible(tile, scrollMargin, scrollMargin);
    updateSceneRect();
    // A tile dropped back at its own index leaves the list equal to the stored one, so no request
    // is made.
    writeList();
}

void EdgeUsageListEditor::onRemoveTriggered(EdgeUsageTile *tile)
{
    // Nothing is removed during a drag or count edit, and a tile that a rebuild has already
    // dropped from the strip is ignored.
    if (!hasNode() || isGestureRunning() || !m_tiles.contains(tile))
        return;
    // The tile may be the sender still emitting removeTriggered, so it is deleted only once
    // control returns to the event loop.
    tile->deleteLater();
    m_tiles.removeOne(tile);
    for (EdgeUsageTile *other : std::as_const(m_tiles))
        other->moveToSlot(true);
    updateSceneRect();
    writeList();
    viewport()->update();
}

void EdgeUsageListEditor::onItemsChangedOrRemoved(const QmdIndex &parent)
{
    // The menu lists the children of ArcIdentifiers, so any change below that key rebuilds it.
    if (parent.key() == QmdVelkaKeys::ArcIdentifiers)
        syncAddMenu();
}

void EdgeUsageListEditor::onAddActionTriggered(QAction *action)
{
    if (!action || !hasNode())
        return;
    bool ok = false;
    // syncAddMenu stores the edge id in the action's data; the placeholder action has no data, so
    // toUInt fails and nothing is added.
    const QmdItemId edge = action->data().toUInt(&ok);
    if (!ok || edge == 0)
        return;
    EdgeUsageList entries = parseEdgeUsageList(storedText());
    // A new entry starts at one use and is appended to the stored list, not to the strip.
    entries.append({edge, 1});
    controller()->requestSetData(QmdVelkaKeys::ArcUsageList, edgeUsageListText(entries), m_nodeIndex,
                                 QmdRequestOptions(tr("Edge Usage")));
    // The strip is rebuilt from the stored text right after the request.
    syncTiles();
}

void EdgeUsageListEditor::onKeysChangedOrRemoved(const QmdIndex &parent, const QStringList &keys)
{
    // A default index has no model and would stand for the root, so it is never taken as the node.
    if (m_nodeIndex.model() == nullptr || parent != m_nodeIndex)
        return;
    if (keys.contains(QmdVelkaKeys::ArcUsageList))
        followDocument();
    if (keys.contains(QmdVelkaKeys::ArcIdentifiers))
        syncAddMenu();
}

void EdgeUsageListEditor::onElementsAddedOrRemoved(const QmdItemIdList &elements)
{
    // Only the node's own arrival or removal matters, and hasNode then tells which one happened.
    if (m_nodeId == 0 || !elements.contains(m_nodeId))
        return;
    followDocument();
    syncAddMenu();
}

void EdgeUsageListEditor::onModelReset()
{
    // The node's entry belongs to the replaced document; find it again by its id.
    m_nodeIndex = controller() && m_nodeId != 0 ? controller()->elementIndex(m_nodeId) : QmdIndex();
    // A reset during a gesture marks the gesture's list as stale, and the gesture's end then
    // rebuilds the strip.
    if (isGestureRunning())
        m_changedDuringGesture = true;
    else
        syncTiles();
    syncAddMenu();
}

bool EdgeUsageListEditor::event(QEvent *event)
{
    // Delete and Backspace remove the focused tile: a window-wide shortcut on the
    // same key (deleting the canvas selection) must not take them.
    if (event->type() == QEvent::ShortcutOverride && isRemoveKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QGraphicsView::event(event);
}

void EdgeUsageListEditor::keyPressEvent(QKeyEvent *event)
{
    // The base class hands the key to the focused tile first; accepting afterwards keeps Delete
    // and Backspace from reaching parent widgets even when no tile used them.
    QGraphicsView::keyPressEvent(event);
    if (isRemoveKey(event))
        event->accept();
}

void EdgeUsageListEditor::syncTiles()
{
    // Any running count edit ends without writing, because its tile is about to be deleted.
    m_editedTile = nullptr;
    {
        const QSignalBlocker blocker(m_spinBox);
        // With signals blocked, hiding the spin box does not run onEditingFinished on the state
        // being cleared.
        m_spinBox->hide();
    }
    // The rebuild reads the stored list, so a change recorded during a gesture is consumed here.
    m_changedDuringGesture = false;
    qDeleteAll(m_tiles);
    m_tiles.clear();

    if (hasNode()) {
        const int height = tileHeight();
        // Tiles are created in list order, each labelled with the node's identifier for its edge.
        for (const EdgeUsageEntry &entry : parseEdgeUsageList(storedText())) {
            auto *tile = new EdgeUsageTile(this, entry.edgeId, controller()->arcIdentifier(m_nodeId, entry.edgeId),
                                           tileWidth, height);
            m_tiles.append(tile);
            connect(tile, &EdgeUsageTile::editTriggered, this, &EdgeUsageListEditor::onEditTriggered);
            connect(tile, &EdgeUsageTile::visualizeMove, this, &EdgeUsageListEditor::onVisualizeTileMove);
            connect(tile, &EdgeUsageTile::moveFinished, this, &EdgeUsageListEditor::onTileMoveFinished);
            connect(tile, &EdgeUsageTile::removeTriggered, this, &EdgeUsageListEditor::onRemoveTriggered);
            // The tile was just appended, so it goes straight into the slot of its index.
            tile->moveToSlot(false);
            tile->setUses(entry.uses);
        }
    }
    viewport()->update();
    updateSceneRect();
}

void EdgeUsageListEditor::syncAddMenu()
{
    m_addMenu->clear();
    if (hasNode()) {
        // Each child of the node's ArcIdentifiers entry is one edge, and its data is a palette
        // index that sets the entry's icon colour and name.
        const QmdIndex arcs = controller()->index(QmdVelkaKeys::ArcIdentifiers, m_nodeIndex);
        if (arcs.isValid()) {
            for (const QmdIndex &arc : controller()->childIndexes(arcs)) {
                const int paletteIndex = controller()->data(arc).toInt();
                QAction *action = m_addMenu->addAction(
                    QIcon(edgeTilePixmap(paletteIndex, menuIconWidth, menuIconHeight)), paletteColorName(paletteIndex));
                // The arc's id is the edge id that onAddActionTriggered reads back.
                action->setData(uint(arc.id()));
            }
        }
    }
    // An empty menu would open as nothing at all, so a disabled entry is added instead.
    if (m_addMenu->isEmpty())
        m_addMenu->addAction(tr("(no edges)"))->setEnabled(false);
}

void EdgeUsageListEditor::updateSceneRect()
{
    const int count = int(m_tiles.size());
    // Slots are slotWidth apart and the last pixel is left out: three tiles with a slot width of
    // 32 give 3 × 32 − 1 = 95, and no tiles give 0.
    const qreal width = count > 0 ? EdgeUsageTile::slotWidth * count - 1 : 0;
    // The scene is exactly as tall as a tile, so the view never scrolls vertically.
    scene()->setSceneRect(0, 0, width, tileHeight());
}

void EdgeUsageListEditor::followDocument()
{
    if (isGestureRunning()) {
        m_changedDuringGesture = true;
        return;
    }
    // After a gesture the flag forces a rebuild even when the lists compare equal, and the rebuild
    // clears the flag.
    if (m_changedDuringGesture || parseEdgeUsageList(storedText()) != stripEntries())
        syncTiles();
}

bool EdgeUsageListEditor::isGestureRunning() const
{
    if (m_editedTile)
        return true;
    const QGraphicsItem *grabber = scene()->mouseGrabberItem();
    // Only a tile holding the mouse counts; another item grabbing the mouse is not a gesture of
    // this strip.
    return grabber && std::any_of(m_tiles.cbegin(), m_tiles.cend(),
                                  [grabber](const EdgeUsageTile *tile) { return tile == grabber; });
}

void EdgeUsageListEditor::writeList()
{
    if (!hasNode())
        return;
    const EdgeUsageList entries = stripEntries();
    // Parsed lists are compared rather than text, so an equal list written differently makes no
    // request.
    if (entries == parseEdgeUsageList(storedText()))
        return;
    controller()->requestSetData(QmdVelkaKeys::ArcUsageList, edgeUsageListText(entries), m_nodeIndex,
                                 QmdRequestOptions(tr("Edge Usage")));
}

bool EdgeUsageListEditor::hasNode() const
{
    // An index stays valid after its entry was removed: ask whether the node is there.
    return controller() && m_nodeIndex.isValid() && controller()->exists(m_nodeIndex);
}

QString EdgeUsageListEditor::storedText() const
{
    return hasNode() ? controller()->data(QmdVelkaKeys::ArcUsageList, m_nodeIndex).toString() : QString();
}

EdgeUsageList EdgeUsageListEditor::stripEntries() const
{
    EdgeUsageList entries;
    for (const EdgeUsageTile *tile : m_tiles)
        entries.append({tile->edgeId(), tile->uses()});
    return entries;
}

int EdgeUsageListEditor::tileHeight() const
{
    // Unlike the viewport's current height, maximumViewportSize does not depend on the scroll
    // range, and it already leaves out the always-shown bar, so the value is the same before and
    // after tiles are added.
    return maximumViewportSize().height() - 1;
}
