#include "networkprinting.h"

#include "networkscene.h"

namespace {

// Scene units left around the outermost drawing.
constexpr qreal printMargin = 20.0;

} // namespace

QRectF printedSceneRect(const QGraphicsScene &scene)
{
    const QRectF drawn = scene.itemsBoundingRect();
    if (drawn.isNull())
        return scene.sceneRect();
    return scene.sceneRect().united(drawn.adjusted(-printMargin, -printMargin, printMargin, printMargin));
}

void renderNetwork(QPainter &painter, NetworkScene &scene)
{
    // Every edge draws itself at the print's own scale, arrow heads and all,
    // whatever the view shows.
    const bool together = scene.edgesDrawnTogether();
    scene.setEdgesDrawnTogether(false);
    scene.render(&painter, QRectF(), printedSceneRect(scene), Qt::KeepAspectRatio);
    scene.setEdgesDrawnTogether(together);
}
