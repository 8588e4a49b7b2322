#include "jacksink.h"
#include "midiclientlock.h"
#include "midiinput.h"
#include "midioutput.h"
#include "midiportwatcher.h"
#include "ownmidiports.h"
#include "refusedports.h"
#include "uncancellable.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QtTest>

#include <jack/jack.h>

#include <atomic>
#include <thread>

// Port lists and port opening over a running JACK server while another
// program keeps coming and going with its ports: a list holds only names of
// ports that exist or existed, and an open either reaches the port asked for
// or fails with a message, leaving nothing open. While a port watcher runs,
// Velka opens no client of its own to list ports.
namespace {

constexpr int ChurnPorts = 8;
constexpr int ChurnMs = 3000;
// A JACK server starved by a busy machine answers its clients late.
constexpr int StarvedServerMs = 30000;

// A program that comes and goes: a JACK client of its own that registers a
// handful of MIDI ports in each direction and closes, taking them all away at
// once, over and over until it is destroyed. Its client opens and closes under
// Velka's client lock, as Velka's own do.
class PortChurn
{
public:
    PortChurn()
        : m_clientName("velka-churn-" + QByteArray::number(QCoreApplication::applicationPid()))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~PortChurn()
    {
        m_stop.store(true);
        m_thread.join();
    }

    QString clientName() const { return QString::fromUtf8(m_clientName); }
    // Rounds in which the client came with its ports and went again.
    int rounds() const { return m_rounds.load(); }

private:
    void run()
    {
        while (!m_stop.load()) {
            jack_client_t *client = nullptr;
            {
                const MidiClientLock oneAtATime(MidiClientLock::Opening);
                client = jack_client_open(m_clientName.constData(), JackOptions(JackNoStartServer | JackUseExactName),
                                          nullptr);
            }
            if (!client)
                continue;
            for (int n = 0; n < ChurnPorts; ++n) {
                const QByteArray out = "out" + QByteArray::number(n);
                const QByteArray in = "in" + QByteArray::number(n);
                jack_port_register(client, out.constData(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
                jack_port_register(client, in.constData(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
            }
            {
                const MidiClientLock oneAtATime(MidiClientLock::Closing);
                jack_client_close(client);
            }
            m_rounds.fetch_add(1);
        }
    }

    const QByteArray m_clientName;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rounds{0};
    std::thread m_thread;
};

// Counts the clients of Velka's name that join the server, from a client of
// its own.
class OwnClientsJoining
{
public:
    OwnClientsJoining()
    {
        const QByteArray name = "velka-count-" + QByteArray::number(QCoreApplication::applicationPid());
        const MidiClientLock oneAtATime(MidiClientLock::Opening);
        m_client = jack_client_open(name.constData(), JackNoStartServer, nullptr);
        if (!m_client)
            return;
        jack_set_client_registration_callback(m_client, &OwnClientsJoining::clientRegistered, this);
        jack_set_port_registration_callback(m_client, &OwnClientsJoining::portRegistered, this);
        jack_activate(m_client);
    }

    ~OwnClientsJoining()
    {
        const MidiClientLock oneAtATime(MidiClientLock::Closing);
        if (m_client)
            jack_client_close(m_client);
    }

    bool isOpen() const { return m_client; }

    // The clients that joined so far, once the server told of all of them:
    // it tells in order, so a port of this client's own registered now is
    // told after them. -1 when that port was not told of.
    int joined()
    {
        const int marks = m_marks.load();
        jack_port_t *mark = jack_port_register(m_client, "mark", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        const QDeadlineTimer deadline(10000);
        while (m_marks.load() == marks && !deadline.hasExpired())
            QThread::msleep(1);
        jack_port_unregister(m_client, mark);
        return m_marks.load() > marks ? m_joined.load() : -1;
    }

private:
    // On JACK's thread, which the library cancels: held off while the name
    // is allocated.
    static void clientRegistered(const char *name, int registered, void *self)
    {
        runUncancellable([name, registered, self] {
            if (registered && OwnMidiPorts::contains(QString::fromUtf8(name) + QLatin1Char(':')))
                ++static_cast<OwnClientsJoining *>(self)->m_joined;
        });
    }
    static void portRegistered(jack_port_id_t, int registered, void *self)
    {
        if (registered)
            ++static_cast<OwnClientsJoining *>(self)->m_marks;
    }

    jack_client_t *m_client = nullptr;
    std::atomic<int> m_joined{0};
    std::atomic<int> m_marks{0};
};

// A program that registers its port and starts once Velka's port for it is
// there, or never: JACK joins no port to it before it started.
class ProgramStartingLate
{
public:
    ProgramStartingLate()
    {
        const QByteArray name = "velka-late-" + QByteArray::number(QCoreApplication::applicationPid());
        {
            const MidiClientLock oneAtATime(MidiClientLock::Opening);
            m_client = jack_client_open(name.constData(), JackOptions(JackNoStartServer | JackUseExactName), nullptr);
        }
        if (m_client)
            m_port = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    }

    ~ProgramStartingLate()
    {
        m_stop.store(true);
        if (m_starter.joinable())
            m_starter.join();
        const MidiClientLock oneAtATime(MidiClientLock::Closing);
        if (m_client)
            jack_client_close(m_client);
    }

    QString portName() const { return m_port ? QString::fromUtf8(jack_port_name(m_port)) : QString(); }
    bool joined() const { return jack_port_connected(m_port) > 0; }

    // Starts a moment after a port of Velka's appeared, once Velka tried to
    // join it.
    void startWhenVelkaComes()
    {
        m_starter = std::thread([this] {
            while (!m_stop.load() && !velkaPortThere())
                QThread::msleep(1);
            QThread::msleep(100);
            jack_activate(m_client);
        });
    }

private:
    bool velkaPortThere() const
    {
        const char **ports = jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        bool there = false;
        for (const char **port = ports; port && *port && !there; ++port)
            there = OwnMidiPorts::contains(QString::fromUtf8(*port));
        jack_free(ports);
        return there;
    }

    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_starter;
};

// Names the churning client may have listed, the others a list may hold.
bool expected(const QString &name, const QString &churnClient, const QSet<QString> &others)
{
    return others.contains(name) || name.startsWith(churnClient + QLatin1Char(':'));
}

} // namespace

class TestPortListsJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsHoldOnlyPortsThatExisted();
    void portOpensWhileOthersChange();
    void portOpensThroughTheWatchersClient();
    void portJoinsOnlyAProgramThatStarted_data();
    void portJoinsOnlyAProgramThatStarted();
};

void TestPortListsJack::initTestCase()
{
    if (qgetenv("VELKA_MIDI_API") != "jack")
        QSKIP("needs VELKA_MIDI_API=jack and a running JACK server");
}

void TestPortListsJack::listsHoldOnlyPortsThatExisted()
{
    const QSet<QString> inputsBefore = MidiInput::availablePortNames();
    const QSet<QString> outputsBefore = MidiOutput::availablePortNames();
    PortChurn churn;

    int lists = 0;
    const QDeadlineTimer deadline(ChurnMs);
    const QDeadlineTimer starved(StarvedServerMs);
    while (!deadline.hasExpired() || (churn.rounds() < 2 && !starved.hasExpired())) {
        for (const QString &name : MidiInput::availablePortNames())
            QVERIFY2(expected(name, churn.clientName(), inputsBefore), qPrintable(name));
        for (const QString &name : MidiOutput::availablePortNames())
            QVERIFY2(expected(name, churn.clientName(), outputsBefore), qPrintable(name));
        ++lists;
    }
    QVERIFY2(churn.rounds() > 1, "the ports did not change while they were listed");
    qInfo("%d lists over %d rounds of port changes", lists, churn.rounds());
}

void TestPortListsJack::portOpensWhileOthersChange()
{
    JackSink sink("velka-sink", "churn");
    QString name;
    QTRY_VERIFY_WITH_TIMEOUT(!(name = sink.name()).isEmpty(), StarvedServerMs);
    PortChurn churn;

    int opened = 0;
    const QDeadlineTimer deadline(ChurnMs);
    while (!deadline.hasExpired()) {
        MidiOutput output;
        // An open whose ports kept moving fails with a message and leaves
        // nothing open; an open that succeeded reaches the port asked for.
        if (!output.open(name)) {
            QVERIFY(!output.isOpen());
            continue;
        }
        QVERIFY(sink.connected(output));
        QVERIFY(output.close());
        ++opened;
    }
    qInfo("%d opens over %d rounds of port changes", opened, churn.rounds());
}

void TestPortListsJack::portOpensThroughTheWatchersClient()
{
    JackSink sink("velka-sink", "watched");
    QString name;
    QTRY_VERIFY_WITH_TIMEOUT(!(name = sink.name()).isEmpty(), StarvedServerMs);
    MidiPortWatcher watcher;
    QSignalSpy listed(&watcher, &MidiPortWatcher::portsChanged);
    watcher.start();
    QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty() && listed.last().at(1).toStringList().contains(name), StarvedServerMs);

    OwnClientsJoining clients;
    QVERIFY(clients.isOpen());
    MidiOutput output;
    QVERIFY(output.open(name));
    QVERIFY(sink.connected(output));
    QVERIFY(MidiOutput::availablePortNames().contains(name));
    // The port's own client, and none opened to list ports.
    QCOMPARE(clients.joined(), 1);
    QVERIFY(output.close());
}

void TestPortListsJack::portJoinsOnlyAProgramThatStarted_data()
{
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("watched");
    QTest::newRow("never starts") << false << false;
    QTest::newRow("never starts, watched") << false << true;
    QTest::newRow("starts while Velka joins") << true << true;
}

// JACK refuses to join a port whose program has not started, and the MIDI
// library opens the port all the same. Without the port watcher nothing would
// try the join again: the open must not count until the port was joined.
// Through the watcher the port stays open, waiting on the program, and the
// watcher joins it once the program started.
void TestPortListsJack::portJoinsOnlyAProgramThatStarted()
{
    QFETCH(bool, starts);
    QFETCH(bool, watched);
    ProgramStartingLate program;
    const QString name = program.portName();
    QVERIFY(!name.isEmpty());
    MidiPortWatcher watcher;
    if (watched) {
        QSignalSpy listed(&watcher, &MidiPortWatcher::portsChanged);
        watcher.start();
        QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty() && listed.last().at(1).toStringList().contains(name),
                                 StarvedServerMs);
    }
    if (starts)
        program.startWhenVelkaComes();
    else if (!watched)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot open MIDI port .*would not connect"));

    MidiOutput output;
    const bool opened = output.open(name);
    QCOMPARE(output.isOpen(), opened);
    QCOMPARE(opened, watched);
    if (!watched) {
        QVERIFY(!program.joined());
        return;
    }
    if (starts) {
        QTRY_VERIFY_WITH_TIMEOUT(program.joined(), StarvedServerMs);
        QTRY_VERIFY(!RefusedPorts::contains(MidiDirection::Output, name));
        return;
    }
    QVERIFY(RefusedPorts::contains(MidiDirection::Output, name));
    QTest::qWait(2 * MidiPortWatcher::RefusedRetryMs);
    QVERIFY(!program.joined());
    QVERIFY(RefusedPorts::contains(MidiDirection::Output, name));
}

QTEST_GUILESS_MAIN(TestPortListsJack)
#include "tst_portlists_jack.moc"
