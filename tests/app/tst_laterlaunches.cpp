#include "applicationenvironment.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "velkaapplication.h"
#include "velkawindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// Memory given back is overwritten at once, as the allocator of a build
// without the sanitizer soon overwrites it: an object that Qt's own code
// (which the sanitizer does not watch) uses after it was deleted fails here
// as it fails for users, instead of reading its old contents.
extern "C" const char *__asan_default_options()
{
    return "max_free_fill_size=65536:free_fill_byte=255";
}
#endif

// The running application in this process; later launches are the real
// program, started with files as a file manager passes them: unreadable ones
// among them, each of whose messages is answered with Return.

namespace {

const QString Separator = QStringLiteral("; ");

// Runs later launches one after another, each once the one before has
// ended, and notes in order what the running application does with their
// files: "message <file>" when a message about the file shows, "opened
// <file>" when a window shows the file, "an untitled window shows" when a
// window that was not there before shows without a file. A message is
// answered with Return once every launch has ended, so that later launches
// send while it shows. With killWhileShown a launch still running is killed
// as a message shows.
class LaterLaunches : public QObject
{
public:
    LaterLaunches(const QString &folder, const QList<QStringList> &launches, bool killWhileShown)
        : m_folder(folder), m_launches(launches), m_killWhileShown(killWhileShown)
        , m_before(VelkaApplication::instance()->windows())
    {
        connect(&m_watch, &QTimer::timeout, this, &LaterLaunches::watch);
    }

    // What the launches asked for and the application did, in order.
    QStringList events() const { return m_events; }
    // The exit code of each launch; -1 for one killed.
    QList<int> exitCodes() const { return m_exitCodes; }
    bool isDone() const { return m_exitCodes.size() == m_launches.size() && !messageShown(); }

    void start()
    {
        m_watch.start(10);
        startNext();
    }

private:
    void startNext()
    {
        if (m_exitCodes.size() == m_launches.size())
            return;
        // Like this process, a launch touches no MIDI system: it may be killed.
        m_launch = std::make_unique<QProcess>();
        m_launch->setWorkingDirectory(m_folder);
        connect(m_launch.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            m_exitCodes << (status == QProcess::NormalExit && !m_killed ? code : -1);
            m_killed = false;
            // Out of the process's own signal before it goes.
            QTimer::singleShot(0, this, &LaterLaunches::startNext);
        });
        QStringList arguments;
        for (const QString &file : m_launches.at(m_exitCodes.size()))
            arguments << QDir(m_folder).filePath(file);
        m_launch->start(QStringLiteral(VELKA_EXECUTABLE), arguments);
    }

    void watch()
    {
        noteOpenedFiles();
        QMessageBox *box = messageShown();
        if (!box)
            return;
        if (box != m_noted) {
            m_noted = box;
            m_events << QStringLiteral("message ") + fileNamedIn(box->text());
            if (m_killWhileShown && m_launch && m_launch->state() != QProcess::NotRunning) {
                m_killed = true;
                m_launch->kill();
            }
        }
        if (m_exitCodes.size() < m_launches.size() || box == m_answered)
            return;
        // The user presses Return once the message has the keyboard: its
        // default button holds it.
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != box) {
            if (++m_waitsForKeyboard < KeyboardWaitTicks)
                return;
            m_events << QStringLiteral("keyboard not in the message but in %1")
                            .arg(focus ? focus->window()->metaObject()->className() : "nothing");
            focus = box;
        }
        m_answered = box;
        m_waitsForKeyboard = 0;
        QTest::keyClick(focus, Qt::Key_Return);
    }

    void noteOpenedFiles()
    {
        for (VelkaWindow *window : VelkaApplication::instance()->windows()) {
            if (!window->isVisible())
                continue;
            const QString file = QFileInfo(window->controller()->fileName()).fileName();
            if (!file.isEmpty() && !m_opened.contains(file)) {
                m_opened << file;
                m_events << QStringLiteral("opened ") + file;
            } else if (file.isEmpty() && !m_before.contains(window) && !m_untitled.contains(window)) {
                // One that could not take its file.
                m_untitled << window;
                m_events << QStringLiteral("an untitled window shows");
            }
        }
    }

    // A message about one of the files, shown.
    QMessageBox *messageShown() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && !fileNamedIn(box->text()).isEmpty())
                return box;
        }
        return nullptr;
    }

    QString fileNamedIn(const QString &text) const
    {
        const QStringList files = QDir(m_folder).entryList(QDir::Files);
        for (const QString &file : files) {
            if (text.contains(file))
                return file;
        }
        return QString();
    }

    static constexpr int KeyboardWaitTicks = 300;

    const QString m_folder;
    const QList<QStringList> m_launches;
    const bool m_killWhileShown;
    QTimer m_watch;
    std::unique_ptr<QProcess> m_launch;
    bool m_killed = false;
    QList<int> m_exitCodes;
    QStringList m_events;
    QStringList m_opened;
    const QList<VelkaWindow *> m_before;
    QList<VelkaWindow *> m_untitled;
    QPointer<QMessageBox> m_noted;
    QPointer<QMessageBox> m_answered;
    int m_waitsForKeyboard = 0;
};

} // namespace

class TestLaterLaunches : public QObject
{
    Q_OBJECT

public:
    explicit TestLaterLaunches(const QString &work) : m_work(work) {}

private slots:
    void initTestCase();
    // Runs first: the start-up window is still untouched.
    void unreadableFileThenReadableOneWithOnlyTheStartupWindow();
    void everyFileOpensOrIsToldAndTheChangesStay_data();
    void everyFileOpensOrIsToldAndTheChangesStay();
    void filesAskedForWhileAListOpensWaitTheirTurn();
    // Every window but the changed one closes.
    void cleanup();

private:
    VelkaApplication *app() const { return VelkaApplication::instance(); }
    void saveDocument(const QString &file);
    // Runs the launches until each has ended and no message shows.
    QStringList run(LaterLaunches &launches);
    // Waits for launches already started, and gives what happened.
    QStringList finish(LaterLaunches &launches);

    QString m_work;
    QPointer<VelkaWindow> m_changed;
};

void TestLaterLaunches::saveDocument(const QString &file)
{
    QmdMemModel model;
    QmdVelkaController document;
    document.setModel(&model);
    QSignalSpy saved(&document, &QmdDocController::fileSaved);
    document.requestSave(QDir(m_work).filePath(file));
    QVERIFY(saved.count() == 1 || saved.wait());
    document.setModel(nullptr);
}

void TestLaterLaunches::initTestCase()
{
    QTRY_COMPARE(app()->windows().size(), 1);
    QDir work(m_work);
    QFile empty(work.filePath(QStringLiteral("empty.vlk")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile text(work.filePath(QStringLiteral("text.vlk")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("Notes for the next rehearsal.\n");
    text.close();
    saveDocument(QStringLiteral("good.vlk"));
    saveDocument(QStringLiteral("other.vlk"));
}

QStringList TestLaterLaunches::run(LaterLaunches &launches)
{
    QTimer::singleShot(0, &launches, &LaterLaunches::start);
    return finish(launches);
}

QStringList TestLaterLaunches::finish(LaterLaunches &launches)
{
    // Each launch of a sanitizer build takes a few seconds on a busy machine.
    if (!QTest::qWaitFor([&launches] { return launches.isDone(); }, 120000))
        return launches.events() << QStringLiteral("launches or messages still going");
    // The windows of files opened after the last message, in the order they came.
    QStringList events = launches.events();
    for (VelkaWindow *window : app()->windows()) {
        const QString file = QFileInfo(window->controller()->fileName()).fileName();
        if (!file.isEmpty() && !events.contains(QStringLiteral("opened ") + file))
            events << QStringLiteral("opened ") + file;
    }
    return events;
}

void TestLaterLaunches::cleanup()
{
    const QList<VelkaWindow *> windows = app()->windows();
    for (VelkaWindow *window : windows) {
        if (window != m_changed)
            window->close();
    }
    QTRY_COMPARE(app()->windows().size(), 1);
}

void TestLaterLaunches::unreadableFileThenReadableOneWithOnlyTheStartupWindow()
{
    QPointer<VelkaWindow> startup = app()->windows().first();
    LaterLaunches launches(m_work, {{QStringLiteral("empty.vlk"), QStringLiteral("good.vlk")}}, false);
    QCOMPARE(run(launches).join(Separator), QStringLiteral("message empty.vlk; opened good.vlk"));
    QCOMPARE(launches.exitCodes(), QList<int>{0});
    // The start-up window that could not take its file stays, untitled.
    QVERIFY(startup);
    QVERIFY(startup->isVisible());
    QVERIFY(startup->controller()->fileName().isEmpty());
    QTRY_COMPARE(app()->windows().size(), 2);

    // The rest of the cases run with a change in it that was never saved.
    m_changed = startup;
    m_changed->controller()->requestSetData(QStringLiteral("Tempo"), 90, QmdIndex(),
                                            QmdRequestOptions(QStringLiteral("Tempo")));
    QTRY_VERIFY(!m_changed->controller()->isAtCleanState());
}

void TestLaterLaunches::everyFileOpensOrIsToldAndTheChangesStay_data()
{
    QTest::addColumn<QList<QStringList>>("launchedFiles");
    QTest::addColumn<bool>("killWhileShown");
    QTest::addColumn<QStringList>("expected");

    const QString empty = QStringLiteral("empty.vlk");
    const QString text = QStringLiteral("text.vlk");
    const QString good = QStringLiteral("good.vlk");
    const QString other = QStringLiteral("other.vlk");
    const auto message = [](const QString &file) { return QStringLiteral("message ") + file; };
    const auto opened = [](const QString &file) { return QStringLiteral("opened ") + file; };

    QTest::newRow("unreadable before readable")
        << QList<QStringList>{{empty, good}} << false << QStringList{message(empty), opened(good)};
    QTest::newRow("two unreadable")
        << QList<QStringList>{{empty, text}} << false << QStringList{message(empty), message(text)};
    QTest::newRow("readable before unreadable")
        << QList<QStringList>{{good, empty, text}} << false
        << QStringList{opened(good), message(empty), message(text)};
    QTest::newRow("several launches in a row")
        << QList<QStringList>{{empty}, {text, good}, {other, empty}} << false
        << QStringList{message(empty), message(text), opened(good), opened(other), message(empty)};
    QTest::newRow("one launch per file")
        << QList<QStringList>{{text}, {good}, {empty}, {other}} << false
        << QStringList{message(text), opened(good), message(empty), opened(other)};
    QTest::newRow("a file named twice")
        << QList<QStringList>{{good, empty, good}} << false << QStringList{opened(good), message(empty)};
    QTest::newRow("killed while its message shows")
        << QList<QStringList>{{empty, good}} << true << QStringList{message(empty), opened(good)};
    QTest::newRow("killed while its message shows, two unreadable")
        << QList<QStringList>{{empty, text}} << true << QStringList{message(empty), message(text)};
}

void TestLaterLaunches::everyFileOpensOrIsToldAndTheChangesStay()
{
    QFETCH(QList<QStringList>, launchedFiles);
    QFETCH(bool, killWhileShown);
    QFETCH(QStringList, expected);
    QVERIFY(m_changed);

    LaterLaunches launches(m_work, launchedFiles, killWhileShown);
    QCOMPARE(run(launches).join(Separator), expected.join(Separator));
    if (!killWhileShown)
        QCOMPARE(launches.exitCodes(), QList<int>(launchedFiles.size(), 0));

    // One window for each file opened, and the change never saved is still there.
    QTRY_COMPARE(app()->windows().size(), 1 + expected.filter(QStringLiteral("opened ")).size());
    QVERIFY(m_changed);
    QCOMPARE(m_changed->controller()->data(QStringLiteral("Tempo")).toInt(), 90);
    QVERIFY(!m_changed->controller()->isAtCleanState());
    QVERIFY(m_changed->isVisible());
}

void TestLaterLaunches::filesAskedForWhileAListOpensWaitTheirTurn()
{
    QVERIFY(m_changed);
    // The list chosen in the Open dialog shows a message for its first file;
    // a later launch sends meanwhile.
    LaterLaunches launches(m_work, {{QStringLiteral("other.vlk")}}, false);
    QTimer::singleShot(0, &launches, &LaterLaunches::start);
    app()->openDocuments({QDir(m_work).filePath(QStringLiteral("empty.vlk")),
                          QDir(m_work).filePath(QStringLiteral("good.vlk"))});
    QCOMPARE(finish(launches).join(Separator),
             QStringLiteral("message empty.vlk; opened good.vlk; opened other.vlk"));
    QTRY_COMPARE(app()->windows().size(), 3);
    QCOMPARE(m_changed->controller()->data(QStringLiteral("Tempo")).toInt(), 90);
}

int main(int argc, char *argv[])
{
    ApplicationEnvironment environment;
    if (!environment.isValid())
        return 1;
    // The running instance, like its launches, touches no MIDI system: a
    // test that fails may end it anywhere, and no notice of a slow MIDI
    // call takes the keyboard from the messages.
    qputenv("VELKA_MIDI_API", "none");
    QByteArray program(argv[0]);
    int appArgc = 1;
    char *appArgv[] = {program.data(), nullptr};
    VelkaApplication app(appArgc, appArgv);
    TestLaterLaunches test(environment.workPath());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_laterlaunches.moc"
