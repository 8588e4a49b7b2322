#include "boundedmidicall.h"
#include "midiportwatcher.h"
#include "ownmidiports.h"
#include "privatejackserver.h"
#include "rtmidibackend.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

#include <atomic>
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

private:
    // Velka's clients on the server, by the semaphore each one has while it
    // is there.
    int velkaClients() const;
    void startWatcher();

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
    QTRY_COMPARE_WITH_TIMEOUT(velkaClients(), 0, SettledMs);
}

void TestUnansweringServerJack::cleanupTestCase()
{
    m_server.resume();
    m_server.end();
    if (!m_server.endedCleanly() && !(m_server.start() && m_server.end() && m_server.endedCleanly()))
        qWarning().noquote() << "The test's JACK server did not end cleanly:" << m_server.said().right(500);
}

int TestUnansweringServerJack::velkaClients() const
{
    const QString prefix = QStringLiteral("jack_sem.%1_%2_%3")
                               .arg(getuid())
                               .arg(m_server.name(), QString::fromUtf8(OwnMidiPorts::clientName()));
    return QDir(QStringLiteral("/dev/shm")).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System).size();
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
    QTRY_COMPARE_WITH_TIMEOUT(velkaClients(), 1, SettledMs);
}

void TestUnansweringServerJack::monitorWhoseServerStopsAnsweringIsLetGo()
{
    startWatcher();
    QTRY_COMPARE_WITH_TIMEOUT(velkaClients(), 1, SettledMs);
    QVERIFY(m_unreachable->isEmpty());
    m_server.pause();

    // A list read through a client of its own asks the port monitor's client
    // first whether the server is still there.
    auto listed = std::make_shared<std::atomic<int>>(-1);
    auto error = std::make_shared<QString>();
    std::thread reader([listed, error] {
        QStringList names;
        QString message;
        const bool read = RtMidiBackend().portNames(MidiDirection::Output, &names, &message);
        *error = message;
        listed->store(read ? 1 : 0);
    });
    const bool gaveUp = QTest::qWaitFor([&] { return listed->load() >= 0; }, 2 * GiveUpMs + ScheduledMs);
    if (!gaveUp)
        m_server.resume();
    reader.join();
    QVERIFY2(gaveUp, "A list read on a stopped server waited until the server answered");
    QCOMPARE(listed->load(), 0);
    QVERIFY2(error->contains(QLatin1String("does not answer")), qPrintable(*error));
    QTRY_VERIFY_WITH_TIMEOUT(!m_unreachable->isEmpty(), ScheduledMs);

    m_server.resume();
    QTRY_VERIFY_WITH_TIMEOUT(!m_reachable->isEmpty(), SettledMs);
    // The monitor's old client was closed when its question returned, and
    // the new monitor's is the only one left.
    QTRY_COMPARE_WITH_TIMEOUT(velkaClients(), 1, SettledMs);
}

} // namespace

QTEST_MAIN(TestUnansweringServerJack)
#include "tst_unansweringserver_jack.moc"
