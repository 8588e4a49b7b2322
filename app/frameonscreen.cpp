/*
 * Moves and shrinks a top-level widget so that its frame, title bar included, lies within its
 * screen's available area once the window manager has framed it. The helper, a child of the
 * widget, filters the widget's first Show to reach its platform window, then filters that window's
 * Expose events. At the first expose while the widget is neither maximised, full screen nor
 * minimised, it fits the geometry once and deletes itself.
 */
#include "frameonscreen.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// Example: area (0,0) 1920x1080, least 400x300, frame at (1800,50) 800x600. The x is clamped to at
// most 1920-400=1520 and y stays 50, which leaves 400x1030 of room, so the result is (1520,50)
// 400x600.
QRect frameInside(const QRect &frame, const QRect &area, const QSize &leastFrame)
{
    // Bounding the least size by the area keeps each clamp's upper end at or above its lower end,
    // as std::clamp requires.
    const QSize least = leastFrame.boundedTo(area.size());
    const QPoint corner(std::clamp(frame.left(), area.left(), area.right() + 1 - least.width()),
                        std::clamp(frame.top(), area.top(), area.bottom() + 1 - least.height()));
    const QSize room(area.right() + 1 - corner.x(), area.bottom() + 1 - corner.y());
    return QRect(corner, frame.size().boundedTo(room));
}

FrameOnScreen::FrameOnScreen(QWidget *window) : QObject(window), m_window(window)
{
    // The window's platform window exists from its first showing.
    window->installEventFilter(this);
}

bool FrameOnScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show && !m_handle) {
        m_handle = m_window->windowHandle();
        if (m_handle)
            m_handle->installEventFilter(this);
    } else if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()
               && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        // Exposed un-maximised, the window carries its frame: the window
        // manager frames a window before it maps it.
        fit();
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}

void FrameOnScreen::fit()
{
    const QScreen *screen = m_window->screen();
    if (!screen)
        return;
    const QMargins frame = m_handle->frameMargins();
    const QRect framed = m_window->geometry().marginsAdded(frame);
    // Frame margins are added so that the least size compares with the framed rectangle.
    const QSize least = m_window->minimumSizeHint().expandedTo(m_window->minimumSize())
                        + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect inside = frameInside(framed, screen->availableGeometry(), least);
    // Only a rectangle that had to change is set back, less its margins.
    if (inside != framed)
        m_window->setGeometry(inside.marginsRemoved(frame));
}
