/*
 * Draws the lines of the edges handed to it as one item. add() and edgeChanged() copy each edge's
 * route, pen and stacking into a Line in scene coordinates through read(). remove() leaves a gap,
 * which compact() closes once many gaps pile up. paint() draws the unraised lines, then the raised
 * ones, within the exposed area. Each change repaints the line's old and new areas and grows the
 * layer's bounds to hold them.
 */
#include "edgelayer.h"

#include "graphicsedgeitem.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

EdgeLayer::EdgeLayer()
{
    // Beneath every element item; the grid is the scene's background.
    setZValue(-1.0);
    // Takes no presses, so clicks reach the edge items themselves.
    setAcceptedMouseButtons(Qt::NoButton);
    // The exposed area, to leave out the lines elsewhere.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
}

void EdgeLayer::add(GraphicsEdgeItem *edge)
{
    if (!edge || m_slots.contains(edge))
        return;
    // The slot is the index the new line takes at the back of m_lines.
    m_slots.insert(edge, int(m_lines.size()));
    m_lines.emplace_back();
    Line &line = m_lines.back();
    line.edge = edge;
    read(line);
    if (line.visible) {
        grow(line.bounds);
        update(line.bounds);
    }
}

void EdgeLayer::remove(GraphicsEdgeItem *edge)
{
    const auto slot = m_slots.constFind(edge);
    if (slot == m_slots.cend())
        return;
    Line &line = m_lines[size_t(*slot)];
    m_slots.erase(slot);
    // The old area is repainted before the line is reset, and the reset line's null edge marks it
    // as a gap for compact().
    if (line.visible)
        update(line.bounds);
    line = Line();
    line.visible = false;
    ++m_gaps;
    // Many edges removed at once (a deletion, a reset) are closed up once.
    if (m_gaps > 64 && m_gaps * 2 > int(m_lines.size()))
        compact();
}

void EdgeLayer::compact()
{
    // remove_if keeps the order of the kept lines, so stacking holds. The indices shift, so every
    // slot is rewritten: lines at 1 and 2 behind a gap at 0 become 0 and 1.
    const auto kept = std::remove_if(m_lines.begin(), m_lines.end(), [](const Line &line) { return !line.edge; });
    m_lines.erase(kept, m_lines.end());
    m_gaps = 0;
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_slots[m_lines[i].edge] = int(i);
}

void EdgeLayer::edgeChanged(GraphicsEdgeItem *edge)
{
    const auto slot = m_slots.constFind(edge);
    if (slot == m_slots.cend())
        return;
    Line &line = m_lines[size_t(*slot)];
    // The old place is repainted before read() replaces the bounds, so the line's previous trace
    // is cleared.
    if (line.visible)
        update(line.bounds);
    read(line);
    if (line.visible) {
        grow(line.bounds);
        update(line.bounds);
    }
}

void EdgeLayer::read(Line &line) const
{
    const GraphicsEdgeItem *edge = line.edge;
    const QPointF at = edge->pos();
    const QPainterPath &route = edge->path();
    // At most three points are kept: start, an optional corner and end. Fewer than two leaves the
    // line invisible.
    line.pointCount = std::min(route.elementCount(), 3);
    for (int i = 0; i < line.pointCount; ++i)
        line.points[i] = at + QPointF(route.elementAt(i));
    // The edge's bounding rectangle is in its own coordinates; moving it by pos gives scene
    // coordinates.
    line.bounds = edge->boundingRect().translated(at);
    line.pen = edge->pen();
    line.raised = edge->zValue() > 0;
    line.visible = edge->isVisible() && line.pointCount > 1;
}

void EdgeLayer::grow(const QRectF &area)
{
    if (m_bounds.contains(area))
        return;
    prepareGeometryChange();
    const QRectF needed = m_bounds.isEmpty() ? area : m_bounds.united(area);
    // A margin of a quarter of the size, at least 100: an 800×200 union gets dx 200 and dy 100 on
    // each side.
    const qreal dx = std::max<qreal>(needed.width() / 4, 100);
    const qreal dy = std::max<qreal>(needed.height() / 4, 100);
    m_bounds = needed.adjusted(-dx, -dy, dx, dy);
}

QRectF EdgeLayer::boundingRect() const
{
    return m_bounds;
}

QPainterPath EdgeLayer::shape() const
{
    return QPainterPath();
}

void EdgeLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // An empty exposed rectangle means the whole layer is drawn.
    const QRectF exposed = option->exposedRect.isEmpty() ? m_bounds : option->exposedRect;
    painter->setBrush(Qt::NoBrush);
    drawLines(painter, exposed, false);
    drawLines(painter, exposed, true);
}

void EdgeLayer::drawLines(QPainter *painter, const QRectF &exposed, bool raised) const
{
    for (const Line &line : m_lines) {
        if (!line.visible || line.raised != raised || !line.bounds.intersects(exposed))
            continue;
        // Equal pens share their data: most lines set nothing.
        painter->setPen(line.pen);
        painter->drawPolyline(line.points, line.pointCount);
    }
}
