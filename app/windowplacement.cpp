#include "windowplacement.h"

#include "frameonscreen.h"
#include "velkawindow.h"

#include <QGraphicsView>
#include <QLayout>
#include <QScreen>
#include <QWindow>

namespace {

const QSize RoomyCanvas(800, 600);
// About one title bar: each later window shows the title of the one below.
constexpr int CascadeStep = 28;

// The window's size with the given visible canvas: what the menu bar, tool
// bar, inspector and scroll bars take is measured on the laid-out window.
// A window not shown yet lays out its children only on request, its own and
// its central widget's layout each.
QSize sizeForCanvas(VelkaWindow *window, const QSize &canvas)
{
    QGraphicsView *view = window->canvasView();
    if (!view || !window->layout())
        return window->size();
    window->resize(window->size().expandedTo(canvas * 2));
    window->layout()->activate();
    if (QWidget *central = window->centralWidget(); central && central->layout())
        central->layout()->activate();
    return canvas + (window->size() - view->maximumViewportSize());
}

QSize grownBy(const QSize &size, const QMargins &frame)
{
    return size + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

} // namespace

QRect windowGeometry(const QRect &area, const QRect &activeFrame, const QMargins &frame, const QSize &least,
                     const QSize &roomy)
{
    const QSize leastFrame = grownBy(least, frame);
    // The room from a frame's top left corner to the area's lower right.
    const auto room = [&area](const QPoint &corner) {
        return QSize(area.right() - corner.x() + 1, area.bottom() - corner.y() + 1);
    };

    QRect placed;
    if (activeFrame.isNull()) {
        const QSize size = grownBy(roomy, frame).boundedTo(area.size());
        placed = QRect(area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
                       size);
    } else {
        QPoint corner = activeFrame.topLeft() + QPoint(CascadeStep, CascadeStep);
        // Past the middle of the area, or where not even the smallest window
        // fits, the cascade starts again at the area's top left; otherwise a
        // window too large for the rest of the area (one beside a maximised
        // window) gives up the difference.
        const QSize left = room(corner);
        if (corner.x() > area.center().x() || corner.y() > area.center().y() || left.width() < leastFrame.width()
            || left.height() < leastFrame.height())
            corner = area.topLeft();
        placed = QRect(corner, activeFrame.size().boundedTo(room(corner)));
    }
    return placed.marginsRemoved(frame);
}

void placeWindow(VelkaWindow *window, const QWidget *active)
{
    const QScreen *screen = active ? active->screen() : window->screen();
    if (!screen)
        return;
    // The frame a window manager adds is known only once it has framed a
    // window: the active window's is the best guess. A maximised one may
    // lack the borders; the frame is checked once this window is framed.
    const QWindow *activeHandle = active ? active->windowHandle() : nullptr;
    const QMargins frame = activeHandle ? activeHandle->frameMargins() : QMargins();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    const QSize roomy = active ? QSize() : sizeForCanvas(window, RoomyCanvas);
    window->setGeometry(windowGeometry(screen->availableGeometry(), active ? active->frameGeometry() : QRect(), frame,
                                       least, roomy));
    new FrameOnScreen(window);
}
