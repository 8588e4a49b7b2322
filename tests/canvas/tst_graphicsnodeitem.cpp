/*
 * Tests the canvas item that draws a node as a circle. It checks the node's geometry and colours
 * under style presets, and the counter label child, which widens the item's bounds and shape. It
 * also checks the outline pens for muted and selected nodes, how pitch lists wrap into tool tips,
 * which data notifications the node reads, and which details drop out at small zoom. The remaining
 * tests compare cached and recorded drawings, check flash slices and label clicks, and build items
 * without a controller or scene. Most tests add a node through a CanvasFixture, fetch its item,
 * and call settle() after controller requests so the scene catches up before anything is checked.
 */
#include "canvasfixture.h"
#include "graphicsnodeitem.h"
#include "recordingpaintdevice.h"
#include "sceneshot.h"

#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPicture>

#include <algorithm>
#include <cstdlib>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

using QmdVelka::TickPos;

// Each private slot is one QtTest case; a slot ending in _data supplies the rows for the slot of
// the same name without the suffix.
class TestGraphicsNodeItem : public QObject
{
    Q_OBJECT

private slots:
    void circleInTheNodesColour();
    void counterLabel();
    void mutedDashesKeepTheirLength();
    void pitchListToolTip_data();
    void pitchListToolTip();
    void signallingMethodReadOnEveryNotification();
    void detailsLeftOutWhenTiny_data();
    void detailsLeftOutWhenTiny();
    void sharedPicturesDrawAsDirectDrawingDoes_data();
    void sharedPicturesDrawAsDirectDrawingDoes();
    void flashesShowOneSliceAVoice();
    void pressOnTheLabelSelectsTheNode();
    void preview();
};

namespace {

// The fixture's tick unit: the first test expects a node at TickPos(P, P / 2) to sit at scene
// point (160, 80).
constexpr qint64 P = CanvasFixture::P;

// The pens that paint() hands the painter, in order.
QList<QPen> paintedPens(GraphicsNodeItem *node)
{
    // Strokes are recorded rather than rasterized, so each stroke's pen can be read back; the
    // tests treat the first pen as the circle's outline.
    RecordingPaintDevice device;
    QPainter painter(&device);
    QStyleOptionGraphicsItem option;
    node->paint(&painter, &option);
    // Ending the painter finishes its work on the device before the strokes are read.
    painter.end();
    QList<QPen> pens;
    for (const auto &stroke : device.strokes())
        pens.append(stroke.pen);
    return pens;
}

} // namespace

void TestGraphicsNodeItem::circleInTheNodesColour()
{
    CanvasFixture f;
    auto *node = f.itemFor<GraphicsNodeItem>(f.addNode(TickPos(P, P / 2)));
    QVERIFY(node);
    QCOMPARE(node->type(), 0x10002);
    QCOMPARE(node->pos(), QPointF(160, 80));
    // The circle has radius 40/3 around the item's origin, so the rect is 80/3 square.
    QCOMPARE(node->rect(), QRectF(-40.0 / 3, -40.0 / 3, 80.0 / 3, 80.0 / 3));
    QCOMPARE(node->brush().color(), QColor(155, 158, 255, 40));
    QCOMPARE(node->pen().color(), QColor(155, 158, 255));
    QCOMPARE(node->pen().widthF(), 4.0 / 3);

    // Room for the thick outline on the upper left, for the glyph on the lower right.
    const QRectF bounds = node->boundingRect();
    // The outline is 4/3 wide, so two thirds of a unit of it fall outside rect on each side; the
    // bounds must reach beyond that.
    QVERIFY(bounds.left() < node->rect().left() - 2);
    // A quarter of the 80/3 width is 20/3 units of room past the right edge.
    QVERIFY(bounds.right() >= node->rect().right() + node->rect().width() / 4);

    // Loading a preset recolours a node that already exists, along with its label, once settle()
    // has run.
    QVERIFY(f.controller()->requestLoadStylePreset(QStringLiteral("Light")));
    f.settle();
    QCOMPARE(node->pen().color(), QColor(44, 101, 169));
    QCOMPARE(node->brush().color(), QColor(44, 101, 169, 40));
    QCOMPARE(node->counterLabel()->brush().color(), QColor(Qt::black));
}

void TestGraphicsNodeItem::counterLabel()
{
    CanvasFixture f;
    const QmdItemId id = f.addNode(TickPos(0, 0));
    auto *node = f.itemFor<GraphicsNodeItem>(id);
    QGraphicsSimpleTextItem *label = node->counterLabel();
    QCOMPARE(label->parentItem(), node);
    // The label ignores mouse buttons, so a press on it goes to the node, as
    // pressOnTheLabelSelectsTheNode shows.
    QVERIFY(!label->isVisible());
    QCOMPARE(label->brush().color(), QColor(255, 255, 255, 128));
    QCOMPARE(label->acceptedMouseButtons(), Qt::NoButton);
    // Just above and right of the circle's upper-right point.
    QCOMPARE(label->pos().x(), 40.0 / 3 * std::cos(M_PI / 4));
    QVERIFY(label->pos().y() < -40.0 / 3 * std::sin(M_PI / 4) - 10);

    // Sets the hit count without an undo step; the label appears only after counters are toggled
    // on.
    f.controller()->requestSetData(QStringLiteral("HitCount"), 12u, f.controller()->elementStateIndex(id),
                                   QmdRequestOptions(Qmd::NoUndoHistory));
    f.controller()->requestToggleShowNodeCounters();
    f.settle();
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("12"));
    QCOMPARE(node->counter(), 12u);
    const QRectF shown = node->boundingRect();
    QVERIFY(shown.contains(node->mapRectFromItem(label, label->boundingRect())));
    // A ten-digit value near the top of the unsigned 32-bit range makes the label wider than "12".
    node->setCounter(4000000000u);
    QCOMPARE(label->text(), QStringLiteral("4000000000"));
    // The node's bounds and shape follow the label as it grows and goes.
    QVERIFY(node->boundingRect().contains(node->mapRectFromItem(label, label->boundingRect())));
    QVERIFY(node->boundingRect().width() > shown.width());
    // The label's centre lies in shape(), so hit tests on the label find the node.
    QVERIFY(node->shape().contains(node->mapFromItem(label, label->boundingRect().center())));
    f.controller()->requestToggleShowNodeCounters();
    f.settle();
    QVERIFY(!label->isVisible());
    // With the label hidden, the bounds still reach below the circle (room for the glyph), but
    // their top drops back below where the label had reached.
    QVERIFY(node->boundingRect().bottom() > node->rect().bottom());
    QVERIFY(node->boundingRect().top() > shown.top());
}

void TestGraphicsNodeItem::mutedDashesKeepTheirLength()
{
    CanvasFixture f;
    const QmdItemId id = f.addNode(TickPos(0, 0));
    auto *node = f.itemFor<GraphicsNodeItem>(id);
    f.scene()->clearSelection();
    // Selection was cleared above so that the unselected pen is measured first.
    QList<QPen> pens = paintedPens(node);
    QVERIFY(!pens.isEmpty());
    QCOMPARE(pens.first().style(), Qt::SolidLine);
    QCOMPARE(pens.first().widthF(), 4.0 / 3);

    f.set(id, QStringLiteral("DontPlayNote"), true);
    QVERIFY(node->isMuted());
    pens = paintedPens(node);
    // Muting keeps the 4/3 width and dashes with a pattern of 3 on, 3 off.
    QCOMPARE(pens.first().style(), Qt::CustomDashLine);
    QCOMPARE(pens.first().widthF(), 4.0 / 3);
    QCOMPARE(pens.first().dashPattern(), QList<qreal>({3.0, 3.0}));

    // QPen dash patterns count in pen widths, so 3 × 4/3 unselected and 1 × 4 selected both give
    // dashes and gaps of 4 units.
    node->setSelected(true);
    pens = paintedPens(node);
    QCOMPARE(pens.first().widthF(), 4.0);
    QCOMPARE(pens.first().dashPattern(), QList<qreal>({1.0, 1.0}));
    QCOMPARE(pens.first().capStyle(), Qt::RoundCap);
}

void TestGraphicsNodeItem::pitchListToolTip_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("tip");
    // Four characters per repeat, the comma last, so commas fall at indices 3, 7, 11 and so on.
    const QString c = QStringLiteral("C#3,");
    // 70 characters with a comma every 4: lines break after the commas at 31 and 63.
    const QString seventy = c.repeated(17) + QStringLiteral("C#");
    QTest::newRow("70 characters") << seventy
                                   << c.repeated(8) + QStringLiteral("\n") + c.repeated(8) + QStringLiteral("\n")
                                          + c + QStringLiteral("C#");
    QTest::newRow("empty") << QString() << QString();
    // Thirty characters with no comma stay on one line.
    QTest::newRow("30 characters") << QStringLiteral("x").repeated(30) << QStringLiteral("x").repeated(30);
    // Text running past 30 with no comma after that point is never broken.
    QTest::newRow("no comma after 30") << QStringLiteral("C3,") + QStringLiteral("x").repeated(40)
                                       << QStringLiteral("C3,") + QStringLiteral("x").repeated(40);
    // Taken together, the rows expect a break after the first comma at or past index 30 of a line;
    // here that comma is at exactly 30.
    QTest::newRow("comma at 30") << QStringLiteral("x").repeated(30) + QStringLiteral(",y")
                                 << QStringLiteral("x").repeated(30) + QStringLiteral(",\ny");
    // A comma at the very end still gets its newline, so the tip ends in "\n".
    QTest::newRow("ends in comma") << QStringLiteral("x").repeated(31) + QStringLiteral(",")
                                   << QStringLiteral("x").repeated(31) + QStringLiteral(",\n");
}

void TestGraphicsNodeItem::pitchListToolTip()
{
    QFETCH(QString, list);
    QFETCH(QString, tip);
    // A static function, so no item or fixture is needed.
    QCOMPARE(GraphicsNodeItem::pitchListToolTip(list), tip);
}

void TestGraphicsNodeItem::signallingMethodReadOnEveryNotification()
{
    CanvasFixture f;
    const QmdItemId id = f.addNode(TickPos(0, 0));
    auto *node = f.itemFor<GraphicsNodeItem>(id);
    const QString list = QStringLiteral("C#3,").repeated(17) + QStringLiteral("C#");
    f.set(id, QStringLiteral("PitchList"), list);
    // The 70-character list wraps into three lines, as in the tool-tip rows.
    QCOMPARE(node->toolTip().count(QLatin1Char('\n')), 2);

    f.set(id, QStringLiteral("SignallingMethod"), 2);
    QCOMPARE(node->signallingMethod(), 2);
    // The value is overwritten locally; the next notification names only PitchList, yet the node
    // reads SignallingMethod back from the element data and gets 2.
    node->setSignallingMethod(0);
    node->onElementDataChangedOrRemoved(id, {QStringLiteral("PitchList")}, 99);
    QCOMPARE(node->signallingMethod(), 2);
    // Another node's notification is not this node's.
    node->setSignallingMethod(1);
    // An id that is not this node's leaves the locally set 1 untouched.
    node->onElementDataChangedOrRemoved(id + 1000, {QStringLiteral("PitchList")}, 99);
    QCOMPARE(node->signallingMethod(), 1);
}

void TestGraphicsNodeItem::detailsLeftOutWhenTiny_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("glyphStrokes");
    QTest::addColumn<bool>("counterDrawn");
    // The parallel strokes are 40/9 units apart, 1.1 device pixels at 25 %;
    // the counter's line is about 16 units high, the bars of its digits a third of that apart.
    QTest::newRow("25 %") << 0.25 << 0 << false;
    // At 50 % the strokes are 40/9 · 0.5 ≈ 2.2 device pixels apart, so both are drawn, and so is
    // the counter.
    QTest::newRow("50 %") << 0.5 << 2 << true;
    QTest::newRow("100 %") << 1.0 << 2 << true;
}

void TestGraphicsNodeItem::detailsLeftOutWhenTiny()
{
    QFETCH(qreal, zoom);
    QFETCH(int, glyphStrokes);
    QFETCH(bool, counterDrawn);
    CanvasFixture f;
    const QmdItemId id = f.addNode(TickPos(0, 0));
    // Method 1 gives the glyph with two parallel strokes counted by the data rows.
    f.set(id, QStringLiteral("SignallingMethod"), 1);
    f.controller()->requestToggleShowNodeCounters();
    f.settle();
    auto *node = f.itemFor<GraphicsNodeItem>(id);
    QVERIFY(node->isCounterVisible());

    RecordingPaintDevice device;
    QPainter painter(&device);
    // paint() sees the zoom only through the painter's transform.
    painter.scale(zoom, zoom);
    QStyleOptionGraphicsItem option;
    node->paint(&painter, &option);
    // The circle, then the glyph's strokes.
    painter.end();
    QCOMPARE(device.strokes().size(), 1 + glyphStrokes);

    // The label is painted into a transparent image; any pixel with nonzero alpha means it drew
    // something.
    QImage label(64, 64, QImage::Format_ARGB32_Premultiplied);
    label.fill(Qt::transparent);
    QPainter labelPainter(&label);
    labelPainter.scale(zoom, zoom);
    node->counterLabel()->paint(&labelPainter, &option, nullptr);
    labelPainter.end();
    bool drawn = false;
    for (int y = 0; y < label.height() && !drawn; ++y) {
        for (int x = 0; x < label.width() && !drawn; ++x)
            drawn = qAlpha(label.pixel(x, y)) != 0;
    }
    QCOMPARE(drawn, counterDrawn);
}

void TestGraphicsNodeItem::sharedPicturesDrawAsDirectDrawingDoes_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("method");
    QTest::newRow("plain") << 1.0 << QPointF(30, 30) << false << false << 0;
    // The fractional offsets place the node between pixel centres, where a copied picture and
    // direct drawing round differently.
    QTest::newRow("between pixels") << 1.0 << QPointF(30.3, 29.6) << false << false << 0;
    QTest::newRow("selected") << 1.0 << QPointF(30.5, 30.5) << true << false << 0;
    QTest::newRow("muted, parallel") << 1.0 << QPointF(30, 30.25) << false << true << 1;
    QTest::newRow("selected, muted, random") << 1.0 << QPointF(30.75, 30) << true << true << 2;
    QTest::newRow("zoomed in") << 2.5 << QPointF(50.2, 50.9) << true << false << 1;
    QTest::newRow("zoomed out") << 0.5 << QPointF(20.4, 20.1) << false << true << 2;
}

void TestGraphicsNodeItem::sharedPicturesDrawAsDirectDrawingDoes()
{
    // A node is copied from a picture of its look only where the painter
    // rasterizes; a recorded picture replays its drawing directly. Both must
    // give the same pixels but for rounding where strokes blend into the
    // translucent fill: a level for each stroke laid over another layer
    // (the outline, a glyph's stroke where it crosses the outline).
    QFETCH(qreal, zoom);
    QFETCH(QPointF, offset);
    QFETCH(bool, selected);
    QFETCH(bool, muted);
    QFETCH(int, method);
    CanvasFixture f;
    const QmdItemId id = f.addNode(TickPos(0, 0));
    f.set(id, QStringLiteral("SignallingMethod"), method);
    f.set(id, QStringLiteral("DontPlayNote"), muted);
    auto *node = f.itemFor<GraphicsNodeItem>(id);
    f.scene()->clearSelection();
    node->setSelected(selected);
    QStyleOptionGraphicsItem option;
    // The image and the picture get the same hints, offset and scale, so only the way of drawing
    // differs.
    const auto paintInto = [&](QPaintDevice *device) {
        QPainter painter(device);
        painter.setRenderHints(QPainter::Antialiasing);
        painter.translate(offset);
        painter.scale(zoom, zoom);
        node->paint(&painter, &option);
    };
    const QColor background(37, 38, 48);
    QImage copied(120, 120, QImage::Format_ARGB32_Premultiplied);
    copied.fill(background);
    // Twice, so that the second copy comes from the picture the first made.
    paintInto(&copied);
    copied.fill(background);
    paintInto(&copied);

    // The QPicture keeps the painter commands, and play() repeats them onto the image.
    QPicture recorded;
    paintInto(&recorded);
    QImage direct(copied.size(), QImage::Format_ARGB32_Premultiplied);
    direct.fill(background);
    QPainter replay(&direct);
    recorded.play(&replay);
    replay.end();

    // Only the colour channels are compared; the widest channel gap is kept for the failure
    // message.
    int differing = 0;
    int largest = 0;
    for (int y = 0; y < direct.height(); ++y) {
        for (int x = 0; x < direct.width(); ++x) {
            const QRgb a = copied.pixel(x, y);
            const QRgb b = direct.pixel(x, y);
            if (a == b)
                continue;
            ++differing;
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        }
    }
    QVERIFY2(largest <= 2, qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(differing).arg(largest)));
    // The node was drawn at all.
    QVERIFY(copied.pixel(int(offset.x()), int(offset.y())) != QColor(background).rgba());
}

void TestGraphicsNodeItem::flashesShowOneSliceAVoice()
{
    CanvasFixture f;
    auto *node = f.itemFor<GraphicsNodeItem>(f.addNode(TickPos(0, 0)));
    f.scene()->clearSelection();
    // A view of the 40 × 40 scene area around the node at four times zoom.
    auto view = makeSceneView(f.scene(), QRectF(-20, -20, 40, 40), 4.0);
    const qreal r = 8; // inside the circle, off the outline
    const auto at = [&](qreal degrees) {
        // The y is negated because scene y grows downward, so angles turn anticlockwise on screen.
        return QPointF(r * std::cos(degrees * M_PI / 180), -r * std::sin(degrees * M_PI / 180));
    };
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);

    // Slices go by ascending group, then voice, from 0 degrees anticlockwise.
    node->startFlash(2, 1, blue, false);
    node->startFlash(1, 2, green, false);
    node->startFlash(1, 1, red, false);
    QCOMPARE(node->flashCount(), 3);
    QImage image = grabView(view.get(), QStringLiteral("node-three-voices"));
    QCOMPARE(colorAt(image, view.get(), at(60)), red);
    QCOMPARE(colorAt(image, view.get(), at(180)), green);
    QCOMPARE(colorAt(image, view.get(), at(300)), blue);

    // Two halves from 45 degrees; one voice fills the circle.
    node->endFlash(1, 2, false);
    QCOMPARE(node->flashCount(), 2);
    image = grabView(view.get(), QStringLiteral("node-two-voices"));
    QCOMPARE(colorAt(image, view.get(), at(135)), red);
    QCOMPARE(colorAt(image, view.get(), at(315)), blue);
    QCOMPARE(colorAt(image, view.get(), at(30)), blue);
    node->endFlash(2, 1, false);
    // Same group and voice as the remaining flash, so the count stays at 1.
    node->startFlash(1, 1, green, false); // the voice's new note replaces its colour
    QCOMPARE(node->flashCount(), 1);
    image = grabView(view.get());
    for (qreal degrees : {0, 90, 180, 270})
        QCOMPARE(colorAt(image, view.get(), at(degrees)), green);

    // Ending flashes that are not there changes nothing.
    node->endFlash(1, 7, false);
    node->endFlash(9, 1, false);
    QCOMPARE(node->flashCount(), 1);
    node->endFlash(1, 1, false);
    QCOMPARE(node->flashCount(), 0);
    QVERIFY(node->flashes().isEmpty());
}

void TestGraphicsNodeItem::pressOnTheLabelSelectsTheNode()
{
    CanvasFixture f;
    const QmdItemId id = f.addNode(TickPos(0, 0));
    auto *node = f.itemFor<GraphicsNodeItem>(id);
    f.controller()->requestToggleShowNodeCounters();
    f.settle();
    f.scene()->clearSelection();
    auto view = makeSceneView(f.scene(), QRectF(-40, -40, 80, 80), 2.0);
    const QPointF label = node->counterLabel()->sceneBoundingRect().center();
    // The label lies outside the circle, so a click there selects the node only because the label
    // passes the press on.
    QVERIFY(!node->rect().contains(label));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(label));
    QCOMPARE(f.scene()->selectedElementIds(), QmdItemIdSet({id}));
}

void TestGraphicsNodeItem::preview()
{
    CanvasFixture f;
    // An item made with just a scene has id 0, no controller, and is not among the scene's element
    // items.
    auto *preview = new GraphicsNodeItem(f.scene());
    QCOMPARE(preview->id(), QmdItemId(0));
    QVERIFY(!preview->controller());
    QCOMPARE(preview->scene(), f.scene());
    QVERIFY(!f.scene()->elementItems().contains(preview));
    QCOMPARE(preview->pen().color(), QColor(155, 158, 255));
    // A notification for id 0 leaves the signalling method at 0, since there is no controller to
    // read it from.
    preview->onElementDataChangedOrRemoved(0, {QStringLiteral("SignallingMethod")}, 1);
    QCOMPARE(preview->signallingMethod(), 0);
    delete preview;

    // Without a scene it still draws, in black.
    GraphicsNodeItem loose(nullptr);
    QCOMPARE(loose.pen().color(), QColor(Qt::black));
    QVERIFY(!paintedPens(&loose).isEmpty());
}

CANVAS_TEST_MAIN(TestGraphicsNodeItem)
#include "tst_graphicsnodeitem.moc"
