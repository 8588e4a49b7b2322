#ifndef EDGELAYER_H
#define EDGELAYER_H

#include <QGraphicsItem>
#include <QHash>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <vector>

class GraphicsEdgeItem;

// The edges of a view zoomed out so far that they are bare lines (their arrow
// heads left out), drawn in one pass beneath the other items. Thousands of
// edges that each draw themselves cost the view a visit, a transform and a
// painter set-up apiece, several times the lines' own drawing; here the lines
// are drawn straight from a compact list in scene coordinates, each with its
// edge's own pen, so they come out as the edges would draw them.
//
// An edge handed to the layer paints nothing itself (it keeps its shape for
// hits and selection) and reports every change of its route, place, pen,
// stacking or visibility. The scene keeps the layer for as long as its view is
// zoomed out that far, and takes it out of the scene otherwise.
class EdgeLayer : public QGraphicsItem
{
public:
    EdgeLayer();

    // The edge's line as it is now; its area is repainted.
    void add(GraphicsEdgeItem *edge);
    void remove(GraphicsEdgeItem *edge);
    void edgeChanged(GraphicsEdgeItem *edge);

    QRectF boundingRect() const override;
    // Never hit: presses and hovers reach the edges themselves.
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;

private:
    // One edge's route in scene coordinates, as its item would stroke it.
    struct Line
    {
        QRectF bounds;
        QPointF points[3];
        int pointCount = 0;
        // Raised edges (above the others) are drawn after them.
        bool raised = false;
        bool visible = true;
        QPen pen;
        GraphicsEdgeItem *edge = nullptr;
    };

    void read(Line &line) const;
    void drawLines(QPainter *painter, const QRectF &exposed, bool raised) const;

    // Takes in the area; grows by more than asked, as a change of the
    // layer's bounds has the scene's index and the views go over it anew.
    void grow(const QRectF &area);
    // Closes the gaps that removed lines left, keeping the order.
    void compact();

    // In the order the edges were handed over, which is the order they stack
    // in; a removed edge leaves a gap (a line without edge) until compact().
    std::vector<Line> m_lines;
    int m_gaps = 0;
    QHash<const GraphicsEdgeItem *, int> m_slots;
    // Holds every line that was ever in the layer; never shrinks.
    QRectF m_bounds;
};

#endif // EDGELAYER_H
