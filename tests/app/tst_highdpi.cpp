/*
 * Checks the main window when the whole process runs at a scale factor of two on an offscreen
 * screen. main sets up that screen and QT_SCALE_FACTOR before the QApplication is built, and
 * initTestCase stops at once if the ratio did not take. Each test builds its own VelkaWindow and
 * waits for it to be exposed before reading pixmaps, cursors or geometry. The maximised test saves
 * grabs of the window into m_pictures, once as opened and once after scrolling the inspector.
 */
#include "displayscale.h"
#include "inspector.h"
#include "networkscene.h"
#include "networkview.h"
#include "offscreenscreen.h"
#include "qwpcombobox.h"
#include "velkawindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

// A window on a screen of device pixel ratio 2 (the whole process runs
// scaled by two, a 1600 x 1000 screen of 800 x 500 logical pixels): pictures
// come from their "@2x" files, with twice the pixels at the same logical
// size, and a maximised window fits the screen.
class TestHighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void positionDisplayUsesSharpGlyphs();
    void canvasCursorsUseSharpPictures_data();
    void canvasCursorsUseSharpPictures();
    void maximisedWindowFitsTheScreen_data();
    void maximisedWindowFitsTheScreen();

private:
    // Holds the pictures when VELKA_PICTURES_DIR is unset; by QTemporaryDir's default, the folder
    // is removed along with the test object.
    QTemporaryDir m_temporary;
    // Where the pictures go: VELKA_PICTURES_DIR when set, to be looked at.
    QString m_pictures;
};

namespace {

// Gives failure messages a compact form, such as "10,20 800x500" for a rectangle at 10,20 that is
// 800 wide and 500 high.
QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

void TestHighDpi::initTestCase()
{
    // Every size checked below assumes a ratio of 2, so a run without that scaling fails here
    // rather than on a confusing size.
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    setDisplayScale(96, 96);
    m_pictures = qEnvironmentVariableIsSet("VELKA_PICTURES_DIR") ? qEnvironmentVariable("VELKA_PICTURES_DIR")
                                                                 : m_temporary.path();
}

void TestHighDpi::positionDisplayUsesSharpGlyphs()
{
    VelkaWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const LcdGlyphs *glyphs : {&window.solidLcdChars(), &window.dimLcdChars()}) {
        const QPixmap zero = glyphs->glyph(QLatin1Char('0'));
        // At ratio 2, a glyph of 20 x 36 device pixels is the 10 x 18 logical size checked two
        // lines below.
        QCOMPARE(zero.size(), QSize(20, 36));
        QCOMPARE(zero.devicePixelRatio(), 2.0);
        QCOMPARE(zero.deviceIndependentSize(), QSizeF(10, 18));
    }
    const QVector<QLabel *> labels = window.displayLabels(window.playbackPosDisplayMode());
    QVERIFY(!labels.isEmpty());
    QCOMPARE(labels.last()->pixmap().size(), QSize(20, 36));
    // The label is 10 x 24 logical, taller than the glyph's 18, while its pixmap keeps the full 20
    // x 36 device pixels.
    QCOMPARE(labels.last()->size(), QSize(10, 24));
}

void TestHighDpi::canvasCursorsUseSharpPictures_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("zoom") << QStringLiteral("zoomTool");
    QTest::newRow("node and edge") << QStringLiteral("nodeAndEdgeTool");
    QTest::newRow("voice group") << QStringLiteral("voiceGroupTool");
}

void TestHighDpi::canvasCursorsUseSharpPictures()
{
    QFETCH(QString, tool);
    VelkaWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *button = window.findChild<QToolButton *>(tool);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    auto *view = window.findChild<NetworkView *>();
    QVERIFY(view);
    // Polled, because the cursor changes only after the click has gone through the event loop;
    // BitmapCursor means a picture cursor rather than a standard shape.
    QTRY_COMPARE(view->viewport()->cursor().shape(), Qt::BitmapCursor);
    const QPixmap picture = view->viewport()->cursor().pixmap();
    QCOMPARE(picture.size(), QSize(32, 32));
    // A 32 x 32 picture at ratio 2 draws as a 16 x 16 logical cursor.
    QCOMPARE(picture.devicePixelRatio(), 2.0);
}

void TestHighDpi::maximisedWindowFitsTheScreen_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("document") << int(Inspector::DocumentPage);
    QTest::newRow("instrument") << int(Inspector::InstrumentPage);
    QTest::newRow("edge") << int(Inspector::EdgePage);
    QTest::newRow("node") << int(Inspector::NodePage);
    QTest::newRow("voice group") << int(Inspector::VoiceGroupPage);
}

// The canvas's scroll bar and zoom box lie on the screen, and the
// inspector's page, taller than the room beside the canvas, scrolls to its
// last field.
void TestHighDpi::maximisedWindowFitsTheScreen()
{
    QFETCH(int, page);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The 1600 x 1000 screen divided by two; the window and all rectangles below are checked
    // against this area.
    QCOMPARE(area.size(), QSize(800, 500));
    VelkaWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(area.contains(window.frameGeometry()), qPrintable(rectText(window.frameGeometry())));
    // The smallest size the layout accepts; if it were larger than 800 x 500, a maximised window
    // could not fit the screen.
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    QVERIFY2(least.width() <= area.width() && least.height() <= area.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));

    auto *view = window.findChild<NetworkView *>();
    QVERIFY(view);
    for (QWidget *shown : {static_cast<QWidget *>(view->horizontalScrollBar()),
                           static_cast<QWidget *>(view->zoomComboBox())}) {
        // The rectangle starts at the widget's own origin mapped to global coordinates, so it is
        // comparable with the screen area.
        const QRect onScreen(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        QVERIFY2(shown->isVisible() && area.contains(onScreen),
                 qPrintable(QStringLiteral("%1 at %2").arg(shown->metaObject()->className(), rectText(onScreen))));
    }

    auto *inspector = qobject_cast<Inspector *>(window.inspectorDock()->widget());
    QVERIFY(inspector);
    QTest::mouseClick(inspector->findChild<QButtonGroup *>()->button(page), Qt::LeftButton);
    // The button's id in the group is used directly as the page number and must equal the stack's
    // index for that page.
    QTRY_COMPARE(inspector->stack()->currentIndex(), page);
    QWidget *shownPage = inspector->stack()->currentWidget();
    auto *scroller = inspector->findChild<QScrollArea *>();
    QVERIFY(scroller);
    const QRect panel(inspector->mapToGlobal(QPoint(0, 0)), inspector->size());
    QVERIFY2(area.contains(panel), qPrintable(rectText(panel)));
    window.grab().save(QStringLiteral("%1/highdpi-window-%2.png").arg(m_pictures).arg(page));

    // The field lowest on the page comes into view as the user scrolls.
    const auto bottom = [shownPage](QWidget *field) { return field->mapTo(shownPage, QPoint(0, field->height())).y(); };
    // Counts only innermost widgets: a widget with any visible child is skipped, so only the parts
    // inside a composite field are checked.
    const auto isField = [shownPage](QWidget *widget) {
        const QList<QWidget *> parts = widget->findChildren<QWidget *>();
        return widget->isVisibleTo(shownPage)
               && std::none_of(parts.cbegin(), parts.cend(), [widget](QWidget *part) { return part->isVisibleTo(widget); });
    };
    QScrollBar *bar = scroller->verticalScrollBar();
    // The scroll bar takes no width from the page: the page is never cut.
    QTRY_VERIFY(shownPage->width() <= scroller->viewport()->width());
    // The scroll bar is required only when the page's preferred height exceeds the viewport's
    // height.
    if (shownPage->sizeHint().height() > scroller->viewport()->height())
        QVERIFY(bar->isVisible());
    for (int click = 0; click < 50 && bar->value() < bar->maximum(); ++click)
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - bar->width() - 4));
    QWidget *lowest = nullptr;
    const QRect seen = scroller->viewport()->rect();
    for (QWidget *widget : shownPage->findChildren<QWidget *>()) {
        if (!isField(widget))
            continue;
        if (!lowest || bottom(widget) > bottom(lowest))
            lowest = widget;
        // Every field's left and right edges must lie inside the viewport, so no field is cut off
        // at the side.
        const int left = widget->mapTo(scroller->viewport(), QPoint(0, 0)).x();
        QVERIFY2(left >= 0 && left + widget->width() <= seen.width(),
                 qPrintable(QStringLiteral("%1 from %2 to %3 of %4").arg(widget->objectName()).arg(left)
                                .arg(left + widget->width()).arg(seen.width())));
    }
    QVERIFY(lowest);
    const QRect field(lowest->mapTo(scroller->viewport(), QPoint(0, 0)), lowest->size());
    // After scrolling, the lowest field must lie wholly inside the visible viewport.
    QVERIFY2(seen.contains(field), qPrintable(QStringLiteral("%1 at %2 outside %3")
                                                  .arg(lowest->objectName(), rectText(field), rectText(seen))));
    window.grab().save(QStringLiteral("%1/highdpi-window-%2-scrolled.png").arg(m_pictures).arg(page));
}

int main(int argc, char *argv[])
{
    // Scaled by two, the 1600 x 1000 screen is 800 x 500.
    QTemporaryDir config;
    // Returns 1 and runs no test when the offscreen screen cannot be set up.
    if (!useOffscreenScreen(config, QSize(1600, 1000)))
        return 1;
    // Set before the QApplication is constructed, since the scale factor is read at start-up.
    qputenv("QT_SCALE_FACTOR", "2");
    // Test mode sends settings and data to test folders, away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestHighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
