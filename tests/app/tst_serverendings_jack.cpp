#include "midioutput.h"
#include "midiportwatcher.h"
#include "privatejackserver.h"
#include "soundmodule.h"

#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Ports that keep opening and closing, as instruments do when their choices
// change and when they follow their server, on a JACK server of this test's
// own that ends (SIGTERM) and starts again, over and over. The JACK library
// frees every client of a server that went at the process's next open: no
// port may be closed, listed or opened on such a client after that, and
// Velka lives through every ending. The sound module is a program of its own,
// as a musician's is.
namespace {

// An ending that ended Velka once in five is met with a chance of 99 in 100.
constexpr int Endings = 20;
constexpr int Followers = 4;
// A busy machine can take seconds to start a server and list its ports.
constexpr int ListedWithinMs = 30000;

// A port choice on a thread of its own, as an instrument's: it opens the
// module's port while the port is listed, closes it when it is not or leads
// nowhere, and besides closes and opens it again now and then.
class PortFollower
{
public:
    PortFollower() : m_thread([this] { run(); }) {}
    ~PortFollower()
    {
        m_stop.store(true);
        m_thread.join();
    }

    void setPort(const QString &name)
    {
        QMutexLocker locker(&m_mutex);
        m_port = name;
    }
    int opens() const { return m_opens.load(); }

private:
    void run()
    {
        MidiOutput output;
        QRandomGenerator random(quint32(reinterpret_cast<quintptr>(this)));
        while (!m_stop.load()) {
            QString port;
            {
                QMutexLocker locker(&m_mutex);
                port = m_port;
            }
            QStringList listed;
            MidiIO::currentPortNames(MidiDirection::Output, &listed);
            const bool wanted = !port.isEmpty() && listed.contains(port);
            if (output.isOpen() && (!wanted || !output.isConnected() || random.bounded(4) == 0))
                output.close();
            if (wanted && !output.isOpen() && output.open(port))
                m_opens.fetch_add(1);
            QThread::msleep(random.bounded(1, 30));
        }
        output.close();
    }

    std::atomic<bool> m_stop{false};
    QMutex m_mutex;
    QString m_port;
    std::atomic<int> m_opens{0};
    std::thread m_thread;
};

} // namespace

class TestServerEndingsJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void portsOpeningAndClosingLiveThroughServerEndings();

private:
    bool listed(const SoundModule &module);

    PrivateJackServer m_server{QStringLiteral("velka-ends-")};
    std::unique_ptr<MidiPortWatcher> m_watcher;
    std::unique_ptr<SoundModule> m_module;
};

void TestServerEndingsJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_watcher = std::make_unique<MidiPortWatcher>();
    m_watcher->start();
}

void TestServerEndingsJack::cleanupTestCase()
{
    m_watcher.reset();
    m_module.reset();
    m_server.end();
}

bool TestServerEndingsJack::listed(const SoundModule &module)
{
    const QDeadlineTimer deadline(ListedWithinMs);
    while (!deadline.hasExpired()) {
        QStringList names;
        if (module.isReady() && MidiIO::currentPortNames(MidiDirection::Output, &names)
            && names.contains(module.name()))
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestServerEndingsJack::portsOpeningAndClosingLiveThroughServerEndings()
{
    std::vector<std::unique_ptr<PortFollower>> followers;
    QRandomGenerator random(20261213);
    for (int ending = 0; ending <= Endings && !QTest::currentTestFailed(); ++ending) {
        if (ending > 0) {
            const bool ended = m_server.end();
            m_module.reset();
            QVERIFY2(ended, qPrintable(QStringLiteral("ending %1: the server did not end: %2")
                                           .arg(ending)
                                           .arg(m_server.said().right(500))));
            // Started again at once or after a pause, while the ports are
            // still closing or already opening again.
            QTest::qWait(int(random.bounded(500)));
            QVERIFY2(m_server.start(), qPrintable(m_server.said()));
        }
        m_module = std::make_unique<SoundModule>(QStringLiteral("velka-endings"));
        QVERIFY2(listed(*m_module), qPrintable(QStringLiteral("ending %1: the module was not listed").arg(ending)));
        if (followers.empty()) {
            for (int n = 0; n < Followers; ++n)
                followers.push_back(std::make_unique<PortFollower>());
        }
        for (const std::unique_ptr<PortFollower> &follower : followers)
            follower->setPort(m_module->name());
        // A port opened now is joined to the module: an open counts only then.
        // (Whether JACK then delivers is the returning MIDI system's test.)
        MidiOutput output;
        QVERIFY2(output.open(m_module->name()), qPrintable(QStringLiteral("ending %1").arg(ending)));
        output.close();
        // The followers open and close while the server runs a little.
        QTest::qWait(int(random.bounded(100, 600)));
    }
    int opens = 0;
    for (const std::unique_ptr<PortFollower> &follower : followers)
        opens += follower->opens();
    followers.clear();
    qInfo("%d opens by the followers over %d server endings", opens, Endings);
}

QTEST_MAIN(TestServerEndingsJack)
#include "tst_serverendings_jack.moc"
