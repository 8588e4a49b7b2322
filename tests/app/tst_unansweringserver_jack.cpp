#include "boundedmidicall.h"
#include "midiportwatcher.h"
#include "ownmidiports.h"
#include "privatejackserver.h"
#include "rtmidibackend.h"
#include "testmidiclient.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <rtmidi/RtMidi.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Opens, closes and questions that a JACK server leaves unanswered are given
// up after a bounded time, against a server of this test's own that the test
// stops (SIGSTOP) and resumes: the port watcher says the system cannot be
// reached and opens afresh once the server answers again, and the clients
// whose calls returned late are closed then, leaving the server Velka's one
// client.

namespace {

// The bound the test sets, far below the program's own.
constexpr int GiveUpMs = 2000;
// What a loaded machine adds before a thread that gave up runs again.
constexpr int ScheduledMs = 8000;
// A server that was stopped for a while answers the calls that waited, and
// clients then come and go: they are waited for as long as a loaded server
// can take.
constexpr int SettledMs = 30000;

class TestUnansweringServerJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void watcherOpeningOnAStoppedServerGivesUp();
    void monitorWhoseServerStopsAnsweringIsLetGo();
    void portOpenedOnAStoppedServerGivesUp();

private:
    // Velka's clients on the server, by the semaphore each one has while it
    // is there.
    QStringList velkaClients() const;
    void startWatcher();
    // Runs `call` on a thread of its own while the server is stopped: false
    // when it had not returned by the time two calls into the library are
    // given up. The server is resumed then, so that the call can end.
    bool givesUp(const std::function<bool(QString *)> &call, QString *error);

    PrivateJackServer m_server{QStringLiteral("velka-unanswering-")};
    std::unique_ptr<MidiPortWatcher> m_watcher;
    std::unique_ptr<QSignalSpy> m_unreachable;
    std::unique_ptr<QSignalSpy> m_reachable;
};

void TestUnansweringServerJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    BoundedMidiCall::setBoundMs(GiveUpMs);
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
}

void TestUnansweringServerJack::cleanup()
{
    m_server.resume();
    m_watcher.reset();
    QTRY_VERIFY2_WITH_TIMEOUT(velkaClients().size() == 0, qPrintable(velkaClients().join(QStringLiteral(", "))), SettledMs);
}

void TestUnansweringServerJack::cleanupTestCase()
{
    m_server.resume();
    m_server.end();
    if (!m_server.endedCleanly() && !(m_server.start() && m_server.end() && m_server.endedCleanly()))
        qWarning().noquote() << "The test's JACK server did not end cleanly:" << m_server.said().right(500);
}

QStringList TestUnansweringServerJack::velkaClients() const
{
    const QString prefix = QStringLiteral("jack_sem.%1_%2_%3")
                               .arg(getuid())
                               .arg(m_server.name(), QString::fromUtf8(OwnMidiPorts::clientName()));
    return QDir(QStringLiteral("/dev/shm")).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System | QDir::CaseSensitive);
}

void TestUnansweringServerJack::startWatcher()
{
    m_watcher = std::make_unique<MidiPortWatcher>();
    m_unreachable = std::make_unique<QSignalSpy>(m_watcher.get(), &MidiPortWatcher::unreachable);
    m_reachable = std::make_unique<QSignalSpy>(m_watcher.get(), &MidiPortWatcher::reachable);
    m_watcher->start();
}

void TestUnansweringServerJack::watcherOpeningOnAStoppedServerGivesUp()
{
    m_server.pause();
    startWatcher();
    QTRY_VERIFY_WITH_TIMEOUT(!m_unreachable->isEmpty(), GiveUpMs + ScheduledMs);
    QVERIFY2(m_unreachable->first().first().toString().contains(QLatin1String("does not answer")),
             qPrintable(m_unreachable->first().first().toString()));

    m_server.resume();
    QTRY_VERIFY_WITH_TIMEOUT(!m_reachable->isEmpty(), SettledMs);
    // Every open given up while the server was stopped returned once it
    // answered, and closed the client it made.
    QTRY_VERIFY2_WITH_TIMEOUT(velkaClients().size() == 1, qPrintable(velkaClients().join(QStringLiteral(", "))), SettledMs);
}

void TestUnansweringServerJack::monitorWhoseServerStopsAnsweringIsLetGo()
{
    startWatcher();
    QTRY_VERIFY2_WITH_TIMEOUT(velkaClients().size() == 1, qPrintable(velkaClients().join(QStringLiteral(", "))), SettledMs);
    QVERIFY(m_unreachable->isEmpty());
    m_server.pause();

    // A list read through a client of its own asks the port monitor's client
    // first whether the server is still there.
    QString error;
    QVERIFY2(givesUp(
                 [](QString *message) {
                     QStringList names;
                     return RtMidiBackend().portNames(MidiDirection::Output, &names, message);
                 },
                 &error),
             "A list read on a stopped server waited until the server answered");
    QVERIFY2(error.contains(QLatin1String("does not answer")), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!m_unreachable->isEmpty(), ScheduledMs);

    m_server.resume();
    QTRY_VERIFY_WITH_TIMEOUT(!m_reachable->isEmpty(), SettledMs);
    // The monitor's old client was closed when its question returned, and
    // the new monitor's is the only one left.
    QTRY_VERIFY2_WITH_TIMEOUT(velkaClients().size() == 1, qPrintable(velkaClients().join(QStringLiteral(", "))), SettledMs);
}

void TestUnansweringServerJack::portOpenedOnAStoppedServerGivesUp()
{
    const std::string client = "velka-unanswered-" + std::to_string(QCoreApplication::applicationPid());
    TestMidiClient<RtMidiIn> sink(RtMidi::UNIX_JACK, client);
    sink->openVirtualPort("in");
    const QString port = QString::fromStdString(client) + QStringLiteral(":in");
    startWatcher();
    QTRY_VERIFY2_WITH_TIMEOUT(velkaClients().size() == 1, qPrintable(velkaClients().join(QStringLiteral(", "))), SettledMs);
    std::shared_ptr<MidiPortMonitor> connection;
    QTRY_VERIFY(MidiPortWatcher::publishedConnection(&connection) && connection);
    m_server.pause();

    QString error;
    QVERIFY2(givesUp(
                 [connection, port](QString *message) {
                     return connection->openPort(MidiDirection::Output, port, message) != nullptr;
                 },
                 &error),
             "A port opened on a stopped server waited until the server answered");
    QVERIFY2(error.contains(QLatin1String("does not answer")), qPrintable(error));
    connection.reset();

    m_server.resume();
    QTRY_VERIFY_WITH_TIMEOUT(!m_reachable->isEmpty(), SettledMs);
    QTRY_VERIFY2_WITH_TIMEOUT(velkaClients().size() == 1, qPrintable(velkaClients().join(QStringLiteral(", "))), SettledMs);
}

bool TestUnansweringServerJack::givesUp(const std::function<bool(QString *)> &call, QString *error)
{
    auto outcome = std::make_shared<std::atomic<int>>(-1);
    auto message = std::make_shared<QString>();
    std::thread caller([call, outcome, message] {
        QString said;
        const bool done = call(&said);
        *message = said;
        outcome->store(done ? 1 : 0);
    });
    const bool returned = QTest::qWaitFor([&] { return outcome->load() >= 0; }, 2 * GiveUpMs + ScheduledMs);
    if (!returned)
        m_server.resume();
    caller.join();
    *error = *message;
    return returned && outcome->load() == 0;
}

} // namespace

QTEST_MAIN(TestUnansweringServerJack)
#include "tst_unansweringserver_jack.moc"
