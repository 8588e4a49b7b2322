/*
 * Drives shown document windows on the offscreen platform to check the inspector in their dock: it
 * is bound to the window's own controller, and the dock's title follows the page it shows. The
 * second test first saves a two-instrument file from a throwaway window, then loads it into a
 * fresh one, so the list starts from saved data. main sets the platform, a 96 dpi scale and
 * test-mode standard paths before building the application.
 */
#include "displayscale.h"
#include "inspector.h"
#include "networkscene.h"
#include "qmdvelkacontroller.h"
#include "tickpos.h"
#include "velkawindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The inspector in the dock of a document window: it edits the window's
// document and follows the window's canvas selection.
class TestVelkaWindowInspector : public QObject
{
    Q_OBJECT

private slots:
    void dockHoldsTheInspectorOfTheDocument();
    void instrumentPageShowsTheFirstInstrument();
};

void TestVelkaWindowInspector::dockHoldsTheInspectorOfTheDocument()
{
    auto *window = new VelkaWindow;
    window->show();
    // qobject_cast gives null unless the dock's widget is an Inspector, so the QVERIFY stops the
    // test before any member call.
    auto *inspector = qobject_cast<Inspector *>(window->inspectorDock()->widget());
    QVERIFY(inspector);
    // The same controller object, so edits made in the inspector reach this window's document.
    QCOMPARE(inspector->controller(), window->controller());
    QVERIFY(!window->inspectorDock()->isFloating());
    QCOMPARE(window->inspectorDock()->windowTitle(), QStringLiteral("Document"));

    // A new node comes selected on the canvas: the inspector shows it.
    window->controller()->requestAddNode(QmdVelka::TickPos(0, 0));
    // QTRY_ runs the event loop while polling, since the added node and its selection may arrive
    // after the request returns.
    QTRY_COMPARE(window->selectedElements().size(), 1);
    QTRY_COMPARE(inspector->stack()->currentIndex(), int(Inspector::NodePage));
    // The dock's title follows the page: Node once the node page is up, Document before.
    QCOMPARE(window->inspectorDock()->windowTitle(), QStringLiteral("Node"));

    delete window;
}

void TestVelkaWindowInspector::instrumentPageShowsTheFirstInstrument()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("two instruments.vlk"));
    {
        // The writer lives only in this block, so its window is gone before the file is opened in
        // another.
        VelkaWindow writer;
        QmdVelkaController *controller = writer.controller();
        controller->requestAddInstrument();
        controller->requestAddInstrument();
        QTRY_COMPARE(controller->instrumentIds().size(), 2);
        // Labels the first instrument through its own index, so row 0 of the loaded list has a
        // known name.
        controller->requestSetData(QStringLiteral("Label"), QStringLiteral("Strings"),
                                   controller->instrumentIndex(controller->instrumentIds().first()));
        QSignalSpy saved(controller, &QmdDocController::fileSaved);
        controller->requestSave(fileName);
        // count() == 1 covers a save that signalled before wait() began; otherwise wait() runs the
        // event loop up to its five-second default.
        QVERIFY(saved.count() == 1 || saved.wait());
    }

    auto *window = new VelkaWindow;
    window->show();
    auto *inspector = qobject_cast<Inspector *>(window->inspectorDock()->widget());
    QVERIFY(inspector);
    QSignalSpy loaded(window->controller(), &QmdDocController::fileLoaded);
    window->controller()->requestLoad(fileName);
    QVERIFY(loaded.count() == 1 || loaded.wait());
    auto *list = inspector->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    QVERIFY(list);
    QTRY_COMPARE(list->model()->rowCount(), 2);

    // The page opens on the instrument at the top of the list, ready to edit.
    QTest::mouseClick(inspector->findChild<QPushButton *>(QStringLiteral("instrumentButton")), Qt::LeftButton);
    QTRY_COMPARE(inspector->stack()->currentIndex(), int(Inspector::InstrumentPage));
    auto *label = inspector->findChild<QLineEdit *>(QStringLiteral("labelEdit"));
    QVERIFY(label);
    QTRY_VERIFY(label->isEnabled());
    const QString first = list->model()->index(0, 0).data().toString();
    // Once the page opens, the label field shows the row-0 name and row 0 is selected.
    QCOMPARE(label->text(), first);
    QVERIFY(list->selectionModel()->isRowSelected(0));

    // Typed into, it renames that instrument.
    label->setFocus();
    // selectAll makes the typed text replace the old label; Return then commits it.
    label->selectAll();
    QTest::keyClicks(label, QStringLiteral("Brass"));
    QTest::keyClick(label, Qt::Key_Return);
    QTRY_COMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Brass"));

    // The chosen instrument gone, the one now at the top is shown.
    const QString second = list->model()->index(1, 0).data().toString();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QTRY_COMPARE(list->model()->rowCount(), 1);
    // Row 1's name was read before the delete; that instrument is now at the top and shown.
    QTRY_COMPARE(label->text(), second);
    QVERIFY(label->isEnabled());

    delete window;
}

int main(int argc, char *argv[])
{
    // The platform variable and the 96 dpi attribute take effect only if set before QApplication
    // is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    setDisplayScale(96, 96);
    TestVelkaWindowInspector test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_velkawindowinspector.moc"
