/*
 * Keeps the union of per-item rectangles. update() and remove() adjust the cached edges in a
 * constant step. When a changed or removed rectangle touched the border, they only mark the edges
 * stale, and bounds() then rescans every rectangle once.
 */
#include "contentsextent.h"

#include <algorithm>

void ContentsExtent::update(const ElementItem *item, const QRectF &rect)
{
    const auto it = m_rects.find(item);
    if (it != m_rects.end()) {
        if (it.value() == rect)
            return;
        // An old rectangle on the border may have been what held an edge out, so only a rescan can
        // tell how far the union shrinks.
        if (!m_stale && onBorder(it.value()))
            m_stale = true;
        it.value() = rect;
    } else {
        m_rects.insert(item, rect);
        // The first rectangle sets the edges outright, so the zero defaults never enter the union:
        // (50,50)-(60,60) alone must not give a union from 0.
        if (m_rects.size() == 1) {
            m_left = rect.left();
            m_top = rect.top();
            m_right = rect.right();
            m_bottom = rect.bottom();
            m_stale = false;
            return;
        }
    }
    // While stale, growing is skipped, since bounds() rescans every rectangle anyway.
    if (!m_stale)
        grow(rect);
}

void ContentsExtent::remove(const ElementItem *item)
{
    const auto it = m_rects.find(item);
    if (it == m_rects.end())
        return;
    if (!m_stale && onBorder(it.value()))
        m_stale = true;
    m_rects.erase(it);
}

void ContentsExtent::clear()
{
    m_rects.clear();
    m_stale = false;
}

QRectF ContentsExtent::bounds() const
{
    if (m_rects.isEmpty())
        return QRectF();
    if (m_stale) {
        auto it = m_rects.cbegin();
        m_left = it->left();
        m_top = it->top();
        m_right = it->right();
        m_bottom = it->bottom();
        for (++it; it != m_rects.cend(); ++it) {
            m_left = std::min(m_left, it->left());
            m_top = std::min(m_top, it->top());
            m_right = std::max(m_right, it->right());
            m_bottom = std::max(m_bottom, it->bottom());
        }
        m_stale = false;
    }
    QRectF r;
    r.setLeft(m_left);
    r.setRight(m_right);
    r.setTop(m_top);
    r.setBottom(m_bottom);
    return r;
}

bool ContentsExtent::onBorder(const QRectF &rect) const
{
    // Uses <= and >=, so a rectangle lying exactly on an edge counts as holding it.
    return rect.left() <= m_left || rect.top() <= m_top || rect.right() >= m_right || rect.bottom() >= m_bottom;
}

void ContentsExtent::grow(const QRectF &rect)
{
    m_left = std::min(m_left, rect.left());
    m_top = std::min(m_top, rect.top());
    m_right = std::max(m_right, rect.right());
    m_bottom = std::max(m_bottom, rect.bottom());
}
