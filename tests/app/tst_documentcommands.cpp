/*
 * Drives the running application through its window list to check how documents are opened, how
 * the Help entries reach the desktop, and which keys reach focused widgets. initTestCase writes
 * a.vlk, b.vlk and c.vlk into the work folder and copies the examples beside the test program. The
 * slots then run in declared order and share the application's windows, so later tests depend on
 * what earlier ones left: openFileComesForward needs the window for a.vlk opened first. Paths
 * created beside the program are collected in m_placed, and cleanupTestCase removes them.
 */
#include "abstractsync.h"
#include "applicationenvironment.h"
#include "applicationwindow.h"
#include "dialoghelpers.h"
#include "instrumentsview.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "instrumentsmodel.h"
#include "velkaapplication.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

// The application's document commands and the keys of focused widgets, in
// the running application: files opened from names, menus and dialogs, the
// examples and the manual beside the program.

namespace {

// Collects the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Each call appends one entry, so the size counts how often the desktop was asked to open
    // something; the tests expect exactly one.
    QList<QUrl> urls;

public slots:
    // Declared as a slot because setUrlHandler names it by string and calls it through the
    // meta-object system.
    void openUrl(const QUrl &url) { urls << url; }
};

VelkaApplication *app()
{
    return VelkaApplication::instance();
}

// A window whose controller has no sync yet counts as not playing instead of being dereferenced.
bool isPlaying(VelkaWindow *window)
{
    AbstractSync *sync = window->controller()->sync();
    return sync && sync->isPlaying();
}

// Compares names as exact strings, so callers pass the absolute paths built by file(); returns
// null when no window holds the name, which lets QTRY_VERIFY wait for the window to appear.
VelkaWindow *windowOf(const QString &fileName)
{
    for (VelkaWindow *window : std::as_const(app()->windows())) {
        if (window->controller()->fileName() == fileName)
            return window;
    }
    return nullptr;
}

// Saves a document through a separate model and controller, outside every application window.
void writeDocument(const QString &fileName, int tempo)
{
    QmdMemModel model;
    QmdVelkaController controller;
    controller.setModel(&model);
    controller.requestSetData(QStringLiteral("Tempo"), tempo, QmdIndex(), QmdRequestOptions(QStringLiteral("Tempo")));
    // The spy is made before requestSave, so a fileSaved emitted during the call is still counted;
    // the check accepts that case or else waits for a later signal.
    QSignalSpy saved(&controller, &QmdDocController::fileSaved);
    controller.requestSave(fileName);
    QVERIFY(saved.count() == 1 || saved.wait());
    // Detaches the model before both objects go out of scope.
    controller.setModel(nullptr);
}

VelkaMenuBar *menuBarOf(VelkaWindow *window)
{
    // Gives null when the menu bar is of another class; callers use the result directly.
    return qobject_cast<VelkaMenuBar *>(window->menuBar());
}

// Keeps only the first window; the others close.
void keepOneWindow()
{
    // Re-reads the list after each deletion, and the loop ends only because a deleted window
    // leaves it: with four windows, three are deleted.
    while (app()->windows().size() > 1)
        delete app()->windows().last();
}

} // namespace

// The tests share one application and its windows; m_work is the folder the documents are written
// into.
class TestDocumentCommands : public QObject
{
    Q_OBJECT

public:
    explicit TestDocumentCommands(const QString &work) : m_work(work) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void untouchedStartupWindowTakesFirstFile();
    void sameFileTwiceOpensOneWindow();
    void openFileComesForward();
    void folderIsRefused();
    void cancelledOpenDialogKeepsItsState();
    void examplesOpen();
    void manualOpensBesideProgram();
    void helpLinksSayWhenNothingOpensThem_data();
    void helpLinksSayWhenNothingOpensThem();
    void focusedWidgetsKeepTheirKeys();
    void spaceOnCanvasTogglesOnce();
    void damagedFileAsOnlyWindowKeepsProgram();
    void exitAsksEveryChangedWindow();

private:
    // Joins a name onto the work folder, giving the spelling that the tests compare with
    // controller file names.
    QString file(const QString &name) const { return QDir(m_work).filePath(name); }

    QString m_work;
    // Paths created beside the test program; cleanup removes folders recursively and files one by
    // one.
    QStringList m_placed;
};

void TestDocumentCommands::initTestCase()
{
    QVERIFY(app());
    // Settings and the startup window appear only after events are processed, hence the waiting
    // checks, and exactly one window is expected.
    QTRY_VERIFY(app()->settings());
    QTRY_COMPARE(app()->windows().size(), 1);
    // A notice of a slow MIDI call would be taken for the message boxes the
    // tests answer.
    QVERIFY2(holdActivation(app()->windows().first()), "The window did not stay active.");
    // Three documents at tempo 100, used by the opening tests.
    for (const char *name : {"a", "b", "c"})
        writeDocument(file(QString::fromLatin1(name) + QStringLiteral(".vlk")), 100);

    // The examples and the manual as the build placed them beside the
    // program, copied beside this test.
    const QString programDir = QStringLiteral(VELKA_PROGRAM_DIR);
    const QString here = QCoreApplication::applicationDirPath();
    QDir(here).mkpath(QStringLiteral("Examples"));
    // Recorded before copying, so the folder and everything copied into it are removed even if a
    // copy fails.
    m_placed << here + QStringLiteral("/Examples");
    const QStringList examples = QDir(programDir + QStringLiteral("/Examples")).entryList({"*.vlk"}, QDir::Files);
    // At least one example must exist, or examplesOpen would have no entries to check.
    QVERIFY(!examples.isEmpty());
    for (const QString &example : examples)
        QVERIFY(QFile::copy(programDir + QStringLiteral("/Examples/") + example,
                            here + QStringLiteral("/Examples/") + example));
}

void TestDocumentCommands::cleanupTestCase()
{
    for (const QString &placed : std::as_const(m_placed)) {
        if (QFileInfo(placed).isDir())
            QDir(placed).removeRecursively();
        else
            QFile::remove(placed);
    }
}

void TestDocumentCommands::untouchedStartupWindowTakesFirstFile()
{
    VelkaWindow *startup = app()->windows().first();
    // A relative name: the window holds the absolute one.
    QDir::setCurrent(m_work);
    // The startup window is still untouched, so it takes this file instead of a new window being
    // created.
    app()->openDocument(QStringLiteral("a.vlk"));
    QCOMPARE(app()->windows().size(), 1);
    QTRY_COMPARE(startup->controller()->fileName(), file(QStringLiteral("a.vlk")));
    // The title keeps Qt's [*] placeholder, which windowTitle() returns as it was set.
    QTRY_COMPARE(startup->windowTitle(), QStringLiteral("a[*]"));

    // The startup window now holds a.vlk, so b.vlk needs a second window.
    app()->openDocument(file(QStringLiteral("b.vlk")));
    QCOMPARE(app()->windows().size(), 2);
    QTRY_VERIFY(windowOf(file(QStringLiteral("b.vlk"))));
    QCOMPARE(startup->controller()->fileName(), file(QStringLiteral("a.vlk")));
}

void TestDocumentCommands::sameFileTwiceOpensOneWindow()
{
    const int before = int(app()->windows().size());
    // Two spellings of one path: only one window is added, so names are compared after
    // normalisation. After the first test, before is 2 and the expected count is 3.
    app()->openDocuments({file(QStringLiteral("c.vlk")), QDir(m_work).filePath(QStringLiteral("./c.vlk"))});
    QCOMPARE(int(app()->windows().size()), before + 1);
    QTRY_VERIFY(windowOf(file(QStringLiteral("c.vlk"))));
}

void TestDocumentCommands::openFileComesForward()
{
    VelkaWindow *window = windowOf(file(QStringLiteral("a.vlk")));
    QVERIFY(window);
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    const int before = int(app()->windows().size());
    app()->openDocument(file(QStringLiteral("a.vlk")));
    QCOMPARE(int(app()->windows().size()), before);
    // Checked without waiting, so the window must already be restored when openDocument returns.
    QVERIFY(!window->isMinimized());
    QTRY_VERIFY(window->isActiveWindow());
}

void TestDocumentCommands::folderIsRefused()
{
    const int before = int(app()->windows().size());
    // A folder, not a file: a message box appears and no window is added.
    app()->openDocument(m_work);
    QMessageBox *box = shownTopLevel<QMessageBox>();
    QVERIFY(box);
    QVERIFY2(box->text().contains(QStringLiteral("is a folder")), qPrintable(box->text()));
    QCOMPARE(int(app()->windows().size()), before);
    clickButton(box, QMessageBox::Ok);
    QTRY_VERIFY(!shownTopLevel<QMessageBox>());
}

void TestDocumentCommands::cancelledOpenDialogKeepsItsState()
{
    // Cleared first, so the non-empty values checked below can only have been written by this
    // cancelled dialog.
    app()->settings()->remove(QStringLiteral("OpenDialogGeometry"));
    app()->settings()->remove(QStringLiteral("OpenDialogState"));
    bool nativeRefused = false;
    answerWhenShown<QFileDialog>([&](QFileDialog *dialog) {
        // The dialog must be Qt's own, not the platform's.
        nativeRefused = dialog->testOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Velka Network ( *.vlk)")});
        dialog->reject();
    });
    const int before = int(app()->windows().size());
    VelkaWindow *window = app()->windows().first();
    // The handler registered above answers the dialog when the menu entry shows it.
    menuEntry(menuBarOf(window)->fileMenu(), QStringLiteral("&Open..."))->trigger();
    QVERIFY(nativeRefused);
    QVERIFY(!app()->settings()->value(QStringLiteral("OpenDialogGeometry")).toByteArray().isEmpty());
    QVERIFY(!app()->settings()->value(QStringLiteral("OpenDialogState")).toByteArray().isEmpty());
    QCOMPARE(int(app()->windows().size()), before);
}

void TestDocumentCommands::examplesOpen()
{
    VelkaMenuBar *bar = menuBarOf(app()->windows().first());
    // The entries are rebuilt from the examples folder before they are read.
    bar->updateOpenExampleMenu();
    const QList<QAction *> entries = bar->openExampleMenu()->actions();
    QVERIFY(!entries.isEmpty());
    QString refused;
    // The returned timer is deleted when the test ends, so the handler stops answering boxes after
    // that point; any text it records is a refused example.
    std::unique_ptr<QTimer> watch(answerWhenShown<QMessageBox>([&](QMessageBox *box) {
        refused = box->text();
        clickButton(box, QMessageBox::Ok);
    }));
    QStringList names;
    for (QAction *entry : entries) {
        names << entry->text();
        entry->trigger();
        QTRY_VERIFY(windowOf(entry->data().toString()));
        // Each entry holds the file path in its data and shows the file's base name.
        QCOMPARE(QFileInfo(entry->data().toString()).baseName(), entry->text());
    }
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    // The menu lists examples case-insensitively sorted.
    QCOMPARE(names, sorted);
    // Gives a late message box time to appear before refused is checked.
    QTest::qWait(50);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    keepOneWindow();
}

void TestDocumentCommands::manualOpensBesideProgram()
{
    UrlCatcher catcher;
    // Routes file URLs to the catcher, so no viewer opens and the requested path can be read.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
    const QString manual = QCoreApplication::applicationDirPath() + QStringLiteral("/Velka Manual.pdf");
    QVERIFY(QFile::copy(QStringLiteral(VELKA_PROGRAM_DIR "/Velka Manual.pdf"), manual));
    // Recorded so cleanup deletes the copy if the test stops early.
    m_placed << manual;

    QAction *entry = menuEntry(menuBarOf(app()->windows().first())->helpMenu(), QStringLiteral("Velka &Manual"));
    QVERIFY(entry);
    entry->trigger();
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toLocalFile(), manual);
    QVERIFY(!shownTopLevel<QMessageBox>());

    // Gone: a message names where it was looked for.
    QFile::remove(manual);
    entry->trigger();
    // Still one URL: with the file gone the desktop is not asked at all, and a message appears
    // instead.
    QCOMPARE(catcher.urls.size(), 1);
    QMessageBox *box = shownTopLevel<QMessageBox>();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("The manual could not be opened."));
    QVERIFY(box->informativeText().endsWith(QStringLiteral("Velka Manual.pdf")));
    clickButton(box, QMessageBox::Ok);
    // Unset so later tests see the platform's own handling of file URLs.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestDocumentCommands::helpLinksSayWhenNothingOpensThem_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("message");

    const QString page = QStringLiteral("The web page could not be opened.");
    // Each row gives a Help entry, the URL scheme it opens, and the message shown when nothing
    // opens it.
    QTest::newRow("website") << QStringLiteral("Velka &Website") << QStringLiteral("https") << page;
    QTest::newRow("community") << QStringLiteral("Velka &Community") << QStringLiteral("https") << page;
    QTest::newRow("support") << QStringLiteral("Contact &Support") << QStringLiteral("mailto")
                             << QStringLiteral("No mail program could be started.");
}

void TestDocumentCommands::helpLinksSayWhenNothingOpensThem()
{
    QFETCH(QString, entry);
    QFETCH(QString, scheme);
    QFETCH(QString, message);

    QAction *action = menuEntry(menuBarOf(app()->windows().first())->helpMenu(), entry);
    QVERIFY(action);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(scheme, &catcher, "openUrl");
    action->trigger();
    // Removed at once, so the second trigger finds no handler for the scheme.
    QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    QCOMPARE(url.scheme(), scheme);
    QVERIFY(!shownTopLevel<QMessageBox>());

    // No handler at all, as on a desktop without a browser or mail program
    // (the offscreen platform opens nothing): a message names the address.
    action->trigger();
    QMessageBox *box = shownTopLevel<QMessageBox>();
    QVERIFY(box);
    QCOMPARE(box->text(), message);
    // For mailto the address is the URL path, for example someone@host from mailto:someone@host;
    // web links are compared in full.
    const QString address = scheme == QLatin1String("mailto") ? url.path() : url.toString();
    QVERIFY2(box->informativeText().contains(address), qPrintable(box->informativeText()));
    clickButton(box, QMessageBox::Ok);
    QTRY_VERIFY(!shownTopLevel<QMessageBox>());
}

void TestDocumentCommands::focusedWidgetsKeepTheirKeys()
{
    VelkaWindow *window = app()->windows().first();
    QmdVelkaController *controller = window->controller();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // Two instruments and one node: Delete in the list must remove the instruments and leave the
    // node.
    controller->requestAddInstrument();
    controller->requestAddInstrument();
    controller->requestAddNode(QmdVelka::TickPos(0, 0));
    QTRY_COMPARE(controller->ids(controller->instrumentsIndex()).size(), 2);
    QTRY_COMPARE(controller->ids(controller->findElementsIndex()).size(), 1);
    // The node's item comes after the document's change.
    QTRY_VERIFY((window->selectAll(), window->selectedElements().size() == 1));

    // Stand-ins for the inspector's fields.
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    auto *author = new QLineEdit;
    auto *check = new QCheckBox(QStringLiteral("Muted"));
    auto *instruments = new InstrumentsView;
    instruments->setModel(controller->instrumentsModel());
    instruments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    instruments->setController(controller);
    layout->addWidget(author);
    layout->addWidget(check);
    layout->addWidget(instruments);
    // Kept so that the inspector's own widget returns before the substitute panel is deleted.
    QWidget *previous = window->inspectorDock()->widget();
    window->inspectorDock()->setWidget(panel);
    // Counts playback changes; any at the end would mean a key went to the play toggle instead of
    // the focused field.
    QSignalSpy playback(controller, &QmdVelkaController::playbackStateChanged);

    author->setFocus();
    QTRY_VERIFY(author->hasFocus());
    // The space must reach the line edit as text.
    QTest::keyClicks(author, QStringLiteral("J S"));
    QCOMPARE(author->text(), QStringLiteral("J S"));

    check->setFocus();
    QTRY_VERIFY(check->hasFocus());
    // Space toggles the check box.
    QTest::keyClick(check, Qt::Key_Space);
    QVERIFY(check->isChecked());

    instruments->setFocus();
    QTRY_VERIFY(instruments->hasFocus());
    instruments->selectAll();
    QTest::keyClick(instruments, Qt::Key_Delete);
    QTRY_COMPARE(controller->ids(controller->instrumentsIndex()).size(), 0);
    // Gives a late removal of the node time to happen before the count is checked.
    QTest::qWait(50);
    QCOMPARE(controller->ids(controller->findElementsIndex()).size(), 1);

    QCOMPARE(playback.count(), 0);
    QVERIFY(!isPlaying(window));
    window->inspectorDock()->setWidget(previous);
    delete panel;
}

void TestDocumentCommands::spaceOnCanvasTogglesOnce()
{
    VelkaWindow *window = app()->windows().first();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Waits for the sync, since isPlaying reports false without one.
    QTRY_VERIFY(window->controller()->sync());
    auto *canvas = window->findChild<QGraphicsView *>(QStringLiteral("networkView"));
    QVERIFY(canvas);
    canvas->setFocus();
    QTRY_VERIFY(canvas->hasFocus());
    QSignalSpy playback(window->controller(), &QmdVelkaController::playbackStateChanged);
    QTest::keyClick(canvas, Qt::Key_Space);
    // One press gives exactly one change; the pause then shows that no second toggle follows.
    QTRY_COMPARE(playback.count(), 1);
    QVERIFY(isPlaying(window));
    QTest::qWait(50);
    QCOMPARE(playback.count(), 1);
    QTest::keyClick(canvas, Qt::Key_Space);
    QTRY_COMPARE(playback.count(), 2);
    QVERIFY(!isPlaying(window));
}

void TestDocumentCommands::damagedFileAsOnlyWindowKeepsProgram()
{
    const QString damaged = file(QStringLiteral("damaged.vlk"));
    QFile bytes(damaged);
    QVERIFY(bytes.open(QIODevice::WriteOnly));
    // The XML stops inside the dict, so loading fails.
    bytes.write("<?xml version=\"1.0\"?><plist><dict><key>Tempo</key>");
    bytes.close();

    // Every window closes; the damaged file then comes as the only one.
    keepOneWindow();
    // Removes the last window, leaving none open before the damaged file comes.
    delete app()->windows().first();
    QVERIFY(app()->windows().isEmpty());

    QString text;
    answerWhenShown<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        clickButton(box, QMessageBox::Ok);
    });
    app()->openDocument(damaged);
    QTRY_VERIFY(!text.isEmpty());
    QVERIFY(text.startsWith(QStringLiteral("The network “damaged.vlk” could not be opened.")));
    QTest::qWait(50);
    // After the failure, one new untitled window keeps the program open.
    QCOMPARE(app()->windows().size(), 1);
    VelkaWindow *window = app()->windows().first();
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Untitled"));
    QVERIFY(window->controller()->fileName().isEmpty());

    // Still running: the event loop ends only when told to.
    QTimer::singleShot(50, app(), [] { QCoreApplication::exit(5); });
    // The exit code 5 comes from the timer, so the loop was still running and did not end with the
    // failed document.
    QCOMPARE(app()->exec(), 5);
    QCOMPARE(app()->windows().size(), 1);
}

void TestDocumentCommands::exitAsksEveryChangedWindow()
{
    // QPointer becomes null once its window is deleted, which shows whether Exit closed it.
    QPointer<VelkaWindow> changed = app()->windows().first();
    QPointer<VelkaWindow> unchanged = app()->newDocument();
    changed->controller()->requestSetData(QStringLiteral("Tempo"), 95, QmdIndex(),
                                          QmdRequestOptions(QStringLiteral("Tempo")));
    // The tempo change leaves the window changed, so Exit has to ask about it.
    QTRY_VERIFY(!changed->controller()->isAtCleanState());

    // Cancelled: the changed window keeps the program running.
    int questions = 0;
    answerWhenShown<QMessageBox>([&](QMessageBox *box) {
        ++questions;
        clickButton(box, QMessageBox::Cancel);
    });
    QAction *exit = menuEntry(menuBarOf(changed)->fileMenu(), QStringLiteral("E&xit"));
    QVERIFY(exit);
    exit->trigger();
    // The unchanged window closes without a question; only the changed one asks, and Cancel keeps
    // it.
    QTRY_VERIFY(unchanged.isNull());
    QCOMPARE(questions, 1);
    QVERIFY(changed);
    QCOMPARE(app()->windows().size(), 1);

    // Discarded: the last window goes and the program ends.
    answerWhenShown<QMessageBox>([&](QMessageBox *box) {
        ++questions;
        clickButton(box, QMessageBox::Discard);
    });
    // Queued so that Exit runs inside exec below; the ten-second timer ends the loop with 7 if the
    // program never quits, so a hang fails the comparison with 0.
    QTimer::singleShot(0, exit, &QAction::trigger);
    QTimer::singleShot(10000, app(), [] { QCoreApplication::exit(7); });
    QCOMPARE(app()->exec(), 0);
    QCOMPARE(questions, 2);
    QVERIFY(changed.isNull());
}

int main(int argc, char *argv[])
{
    // Builds the application and runs the tests under it.
    return runWithApplication<TestDocumentCommands>(argc, argv);
}

#include "tst_documentcommands.moc"
