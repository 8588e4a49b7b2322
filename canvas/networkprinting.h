#ifndef NETWORKPRINTING_H
#define NETWORKPRINTING_H

#include <QRectF>

class NetworkScene;
class QGraphicsScene;
class QPainter;

// What a print of a network shows. The scene rectangle counts only nodes and
// text boxes (and the area around the origin); markers, arrow heads and thick
// outlines reach past it, so a print takes in every item's whole drawing too.

// The scene rectangle united with the bounding rectangles of all items, with
// a margin, so that nothing drawn meets the page edge.
QRectF printedSceneRect(const QGraphicsScene &scene);

// Renders that part of the scene into the whole of the painter's device,
// keeping the aspect ratio, every edge drawn by itself.
void renderNetwork(QPainter &painter, NetworkScene &scene);

#endif // NETWORKPRINTING_H
