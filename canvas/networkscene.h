#ifndef NETWORKSCENE_H
#define NETWORKSCENE_H

#include "contentsextent.h"
#include "dependentitems.h"
#include "flashend.h"
#include "qmdindex.h"
#include "qmdobserver.h"
#include "qmdtypes.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"

#include <QColor>
#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QMultiMap>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <vector>

class EdgeLayer;
class ElementItem;
class GraphicsEdgeItem;
class GraphicsTextBoxEdit;
class QTimer;

// The graphics scene of one network document. It holds one item per element
// and keeps them in step with the document: it is the only part of the canvas
// that listens to the controller's element and instrument signals, and it
// hands each notification to the items it concerns. It also keeps the
// rectangle that the nodes and text boxes cover, the grid and snapping state
// the view uses, the eight canvas colours (bound to the document's
// "Style...Color" keys) and the timer that shows playback on the nodes.
class NetworkScene : public QGraphicsScene, public QmdObserver<QmdVelkaController>
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor principalLinesColor READ principalLinesColor WRITE setPrincipalLinesColor)
    Q_PROPERTY(QColor principalPointsColor READ principalPointsColor WRITE setPrincipalPointsColor)
    Q_PROPERTY(QColor divisionLinesColor READ divisionLinesColor WRITE setDivisionLinesColor)
    Q_PROPERTY(QColor divisionPointsColor READ divisionPointsColor WRITE setDivisionPointsColor)
    Q_PROPERTY(QColor annotationColor READ annotationColor WRITE setAnnotationColor)
    Q_PROPERTY(QColor nodesColor READ nodesColor WRITE setNodesColor)
    Q_PROPERTY(QColor edgesColor READ edgesColor WRITE setEdgesColor)

public:
    // The request id under which a reset rebuilds the items: elements it
    // brings are not selected and open no editor.
    static constexpr QmdRequestId ResetRequestId = 4294967295u;
    // Interval of the playback feedback timer while the document plays or a
    // flash is still to end.
    static constexpr int FeedbackIntervalMs = 16;
    // Its interval while nothing plays and nothing flashes: the window then
    // wakes only seldom. Playback started through the controller brings the
    // short interval back at once; a clock started without its word is still
    // noticed at the next pass.
    static constexpr int IdleFeedbackIntervalMs = 1000;
    // Played-node records shown per pass of the timer at most; the rest wait
    // for the next pass.
    static constexpr int FeedbackRecordsPerPass = 32;
    // How long a muted node flashes, whatever the length of its note.
    static constexpr quint64 MutedFlashNanoseconds = 100000000;

    explicit NetworkScene(QObject *parent = nullptr);
    ~NetworkScene() override;

    // Drops the old controller's connections and colour bindings, follows the
    // new one (null allowed) and rebuilds every item.
    void setController(QmdVelkaController *controller) override;

    // The united scene rectangles of all node and text-box items; the null
    // rectangle when there are none.
    const QRectF &sceneContentsRect() const { return m_sceneContentsRect; }

    // The view tells whether it is zoomed out so far that the edges' arrow
    // heads are left out. Then the edges are drawn together, and the scene
    // keeps no spatial index: such a view shows most of the network, and an
    // index that finds nearly every item costs more than a walk over all of
    // them (it sorts what it finds). Zoomed in, the index finds the few items
    // in view.
    void setViewZoomedFarOut(bool farOut);

    // Whether the edges are drawn as bare lines in one pass beneath the other
    // items (see EdgeLayer) instead of each by itself. Printing draws them by
    // themselves, whatever the view shows.
    bool edgesDrawnTogether() const { return m_edgeLayer != nullptr; }
    void setEdgesDrawnTogether(bool together);

    bool snapToGrid() const { return m_snapToGrid; }
    // Grid spacing in ticks: 665280 / "DivsPerPrincipal".
    qint64 snapSpacing() const { return m_snapSpacing; }
    bool showNodeCounters() const { return m_showNodeCounters; }

    // Has every view repaint the whole scene.
    void updateAllViews();

    // The element ids of the selected items (never 0).
    const QmdItemIdSet &selectedElementIds();

    // The item of an element; null when it has none.
    ElementItem *elementItem(QmdItemId id) const { return m_items.value(id); }
    // Every item of an element, in no particular order.
    QList<ElementItem *> elementItems() const { return m_items.values(); }
    // The editor of the text box being edited; null when none is. The editor
    // stays open while a menu has the keyboard, when the scene has no focus
    // item, and takes the keyboard back with the scene.
    GraphicsTextBoxEdit *textBoxEdit() const;
    // The text box being edited writes its text into the document now, as
    // part of its editing's one undo step; the editing goes on.
    void writeEditedText();

    // Makes the item of one element and brings it up to date (see createItem).
    void createElementItem(QmdItemId id, QmdRequestId rid);
    // The edge's nodes moved: it follows them once the notifications queued
    // with the move have all arrived, so that an edge between two moved nodes
    // shifts once instead of bending and straightening.
    void followMovedNodesLater(GraphicsEdgeItem *edge);
    // Brings the contents rectangle up to date after the item was made or
    // changed; only nodes and text boxes of the scene's elements count.
    void growSceneContentsRect(ElementItem *item);

    QColor backgroundColor() const { return m_backgroundColor.color; }
    QColor principalLinesColor() const { return m_principalLinesColor.color; }
    QColor principalPointsColor() const { return m_principalPointsColor.color; }
    QColor divisionLinesColor() const { return m_divisionLinesColor.color; }
    QColor divisionPointsColor() const { return m_divisionPointsColor.color; }
    QColor annotationColor() const { return m_annotationColor.color; }
    QColor nodesColor() const { return m_nodesColor.color; }
    QColor edgesColor() const { return m_edgesColor.color; }
    // Each writer stores the colour and then always runs the colour's callback.
    void setBackgroundColor(const QColor &color) { setColor(m_backgroundColor, color); }
    void setPrincipalLinesColor(const QColor &color) { setColor(m_principalLinesColor, color); }
    void setPrincipalPointsColor(const QColor &color) { setColor(m_principalPointsColor, color); }
    void setDivisionLinesColor(const QColor &color) { setColor(m_divisionLinesColor, color); }
    void setDivisionPointsColor(const QColor &color) { setColor(m_divisionPointsColor, color); }
    void setAnnotationColor(const QColor &color) { setColor(m_annotationColor, color); }
    void setNodesColor(const QColor &color) { setColor(m_nodesColor, color); }
    void setEdgesColor(const QColor &color) { setColor(m_edgesColor, color); }

signals:
    void sceneContentsRectChanged(const QRectF &rect);

public slots:
    void reset();
    void setSceneContentsRect(const QRectF &rect);
    void onSelectionChanged();
    void onElementsAdded(const QmdItemIdList &idList, QmdRequestId rid);
    void onElementsRemoved(const QmdItemIdList &idList, QmdRequestId rid);
    void onElementDataChangedOrRemoved(QmdItemId id, const QStringList &keys, QmdRequestId rid);
    void onInstrumentDataChangedOrRemoved(QmdItemId id, const QStringList &keys, QmdRequestId rid);
    // The items that show a removed instrument's colour and label drop them.
    void onInstrumentsRemoved(const QmdItemIdList &idList, QmdRequestId rid);
    void onItemsChanged(const QmdIndex &parent, const QStringList &keys);
    // The pass of the playback feedback timer, every 16 ms while the scene
    // has a controller.
    void checkFeedbackPipe();
    // Playback started or stopped: the next pass comes at the short interval.
    void onPlaybackStateChanged(bool playing);

    // The colour a played node flashes in: the instrument's hue and
    // brightness, saturation from 0.3 at velocity 0 to 1.0 at 127, and 60 % of
    // its opacity. An instrument without a valid colour flashes in fallback.
    static QColor flashColor(const QColor &instrumentColor, quint8 velocity, const QColor &fallback);

protected:
    // The grid (see GridBackground) in the document's colours and divisions;
    // nothing without a controller.
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    // Gives the keyboard back to the text box being edited, however the view
    // lost it: Qt's scene forgets its focus item when it loses the focus
    // twice in a row, as it does when a menu opened by its mnemonic takes
    // the keyboard first for its menu and then for the menu bar.
    void focusInEvent(QFocusEvent *event) override;

    // The item of an element of the given "Type" (1 edge, 2 node, 3 text box,
    // 4 voice group), added to this scene; null for a type that has no item.
    // Edges start above the nodes (z 1); the first selection change of the
    // scene settles them.
    virtual ElementItem *createItem(int type, QmdItemId id);

    // Colour callbacks: the grid colours reset the views' cached background,
    // the others let the items of their kind take the new colour.
    virtual void resetViewsCachedContent();
    virtual void applyAnnotationColor();
    virtual void applyNodesColor();
    virtual void applyEdgesColor();

    QTimer *feedbackTimer() const { return m_feedbackTimer; }
    // End tick of every running node flash; several entries per tick.
    QMultiMap<quint64, FlashEnd> &flashEnds() { return m_flashEnds; }

private:
    struct ColorMember
    {
        QColor color;
        std::function<void()> changed;
    };

    void setColor(ColorMember &member, const QColor &color);
    void applyColorToItems(int itemType);
    void bindColors(QmdVelkaController *controller);
    // Deletes items of the registry with everything that refers to them.
    void removeElementItems(const QList<ElementItem *> &items);
    // The elements and instruments the item follows, read from its record.
    void followReferences(ElementItem *item, int elementType, const QmdIndex &record);
    // createElementItem with the elements' container looked up by the caller.
    void createElementItem(QmdItemId id, QmdRequestId rid, const QmdIndex &elements);
    void selectNewItems(bool clearFirst);
    void announceSelectionChange();
    // Announces the contents rectangle when it changed, unless a batch is open.
    void updateSceneContentsRect();
    // Repaints a flashing node's area in every view at once.
    void updateFlashedArea(const QRectF &rect);
    // Moves settle once the notifications queued with them have arrived.
    void postMoveSettling();
    // The edges of moved nodes follow them, and the contents rectangle is
    // announced.
    void settleMoves();

    ColorMember m_backgroundColor;
    ColorMember m_principalLinesColor;
    ColorMember m_principalPointsColor;
    ColorMember m_divisionLinesColor;
    ColorMember m_divisionPointsColor;
    ColorMember m_annotationColor;
    ColorMember m_nodesColor;
    ColorMember m_edgesColor;

    QHash<QmdItemId, ElementItem *> m_items;
    // Draws the edges while they are drawn together; in the scene only then.
    EdgeLayer *m_edgeLayer = nullptr;
    bool m_viewZoomedFarOut = false;
    // Items that follow other elements (edges, voice groups) and instruments.
    DependentItems m_elementFollowers;
    DependentItems m_instrumentFollowers;
    QTimer *m_feedbackTimer = nullptr;
    QMultiMap<quint64, FlashEnd> m_flashEnds;
    // Edges whose nodes moved, waiting for settleMoves(); each once (see
    // GraphicsEdgeItem::isAwaitingNodes). Its room is kept from drag step to step.
    std::vector<QmdItemId> m_movedEdges;
    bool m_moveSettlingPosted = false;
    QRectF m_sceneContentsRect;
    ContentsExtent m_contentsExtent;
    // While set, the contents rectangle is announced once at the end of the
    // handler instead of after every item.
    int m_contentsBatch = 0;
    QmdRequestId m_lastAddRequest = 0;
    bool m_selectionDirty = true;
    QmdItemIdSet m_selectedElementIds;
    // New items to select at the end of the current handler.
    QList<ElementItem *> m_itemsToSelect;
    int m_addBatch = 0;
    // Selection changes made with the scene's signals blocked, announced
    // once per handler.
    bool m_selectionTouched = false;
    bool m_snapToGrid = true;
    qint64 m_snapSpacing = qint64(QmdVelka::TicksPerPrincipal);
    bool m_showNodeCounters = false;
};

#endif // NETWORKSCENE_H
