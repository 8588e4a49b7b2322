#ifndef CONTENTSEXTENT_H
#define CONTENTSEXTENT_H

#include <QHash>
#include <QRectF>

class ElementItem;

// The rectangle that a set of items covers, kept up to date one item at a
// time. Each item's rectangle is remembered; a change that grows the union or
// leaves its border alone costs a constant step, and only an item that
// leaves the border has the union found again, once, when it is next asked
// for: a drag of many items costs one pass over them all, not one per item.
class ContentsExtent
{
public:
    // Records the item's current scene rectangle (replacing its last one).
    void update(const ElementItem *item, const QRectF &rect);
    void remove(const ElementItem *item);
    void clear();
    bool contains(const ElementItem *item) const { return m_rects.contains(item); }

    // The union of all recorded rectangles; the null rectangle when none.
    QRectF bounds() const;

private:
    // Whether the rectangle lies on the border of the union as it stands.
    bool onBorder(const QRectF &rect) const;
    void grow(const QRectF &rect);

    QHash<const ElementItem *, QRectF> m_rects;
    // Edges of the union: left, top, right, bottom.
    mutable qreal m_left = 0;
    mutable qreal m_top = 0;
    mutable qreal m_right = 0;
    mutable qreal m_bottom = 0;
    // Set when an item left the border: the union is found again on demand.
    mutable bool m_stale = false;
};

#endif // CONTENTSEXTENT_H
