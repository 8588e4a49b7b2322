#include "canvasfixture.h"
#include "qmdvelkakeys.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>

// The canvas on a screen of device pixel ratio 2: the whole process runs
// scaled by two.
class TestCanvasHighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cursorHotSpotsScaleWithTheirPictures_data();
    void cursorHotSpotsScaleWithTheirPictures();
};

void TestCanvasHighDpi::initTestCase()
{
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
}

void TestCanvasHighDpi::cursorHotSpotsScaleWithTheirPictures_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("picture");
    QTest::newRow("zoom") << int(NetworkView::ZoomTool) << QStringLiteral(":/images/Cursors/ZoomIn.png");
    QTest::newRow("node and edge") << int(NetworkView::NodeAndEdgeTool)
                                   << QStringLiteral(":/images/Cursors/Crosshair.png");
    QTest::newRow("voice group") << int(NetworkView::VoiceGroupTool)
                                 << QStringLiteral(":/images/Cursors/Crosshair.png");
}

void TestCanvasHighDpi::cursorHotSpotsScaleWithTheirPictures()
{
    QFETCH(int, tool);
    QFETCH(QString, picture);
    CanvasFixture f;
    NetworkView *view = f.view();
    f.setRoot(QmdVelkaKeys::Tool, tool);
    QCOMPARE(int(view->tool()), tool);

    // The window system takes a cursor's picture pixel for pixel, and its hot
    // spot in those pixels: the sharp picture's, twice as many.
    const QCursor cursor = view->viewport()->cursor();
    QCOMPARE(cursor.pixmap().devicePixelRatio(), 2.0);
    const QImage sharp = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(sharp.size(), QSize(32, 32));
    QCOMPARE(cursor.hotSpot(), QPoint(14, 14));
    // There it lies on the point of the drawing that (7, 7) is at ratio 1:
    // the cross's centre, the lens's.
    const QImage plain = QImage(picture).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(sharp.pixelColor(cursor.hotSpot()), plain.pixelColor(7, 7));
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestCanvasHighDpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_canvashighdpi.moc"
