#ifndef WINDOWPLACEMENT_H
#define WINDOWPLACEMENT_H

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;
class VelkaWindow;

// Size and place of a document window about to be shown, frames included.
// Beside the window that was active it takes that window's size, a step
// down and right of it (the same step both ways), less what would reach
// past the screen's available area (beside a maximised window); a step past
// the middle of the area starts again at its top left. With no active
// window (the first window, whose size this is once un-maximised) it gets a
// size whose canvas shows at least 800 x 600 pixels where the area allows,
// centred in the area. Once the window manager has framed the window, the
// frame is kept inside the area (see FrameOnScreen).
void placeWindow(VelkaWindow *window, const QWidget *active);

// The rule behind placeWindow, in screen coordinates: the window's geometry
// without its frame, from the available area, the frame of the active
// window (a null rectangle for none), the frame the window manager is
// expected to add, and the least and the roomy sizes without the frame.
QRect windowGeometry(const QRect &area, const QRect &activeFrame, const QMargins &frame, const QSize &least,
                     const QSize &roomy);

#endif // WINDOWPLACEMENT_H
