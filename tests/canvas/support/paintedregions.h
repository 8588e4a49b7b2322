#ifndef PAINTEDREGIONS_H
#define PAINTEDREGIONS_H

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

// The regions a widget is painted in, gathered from its paint events.
class PaintedRegions : public QObject
{
public:
    explicit PaintedRegions(QWidget *widget) { widget->installEventFilter(this); }
    QRegion all;
    int paints = 0;

    // Starts gathering anew.
    void take()
    {
        all = QRegion();
        paints = 0;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            all += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

#endif // PAINTEDREGIONS_H
