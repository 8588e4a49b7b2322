#ifndef FRAMEONSCREEN_H
#define FRAMEONSCREEN_H

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;
class QWindow;

// Keeps a window's frame inside its screen's available area the first time
// the window shows un-maximised: a window is placed before the window
// manager frames it, so its frame can only be guessed then. Watches the
// window until that showing (a maximised window until it is un-maximised),
// moves and shrinks it if need be, and goes.
class FrameOnScreen : public QObject
{
    Q_OBJECT

public:
    // A child of the window.
    explicit FrameOnScreen(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    QWidget *m_window;
    QPointer<QWindow> m_handle;
};

// The rule behind FrameOnScreen, in screen coordinates: the frame keeps its
// top left corner where the least frame fits from there (else moves just
// enough) and gives up what would reach past the area.
QRect frameInside(const QRect &frame, const QRect &area, const QSize &leastFrame);

#endif // FRAMEONSCREEN_H
