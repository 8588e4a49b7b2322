#include "abstractinstrument.h"
#include "abstractsync.h"
#include "controllertest.h"
#include "engineplayerfactory.h"
#include "handovertap.h"
#include "jacksink.h"
#include "midibackend.h"
#include "midioutput.h"
#include "monotonicclock.h"
#include "notenames.h"
#include "outputportnames.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "tickpos.h"

#include <QProcess>
#include <QtTest>

#include <memory>
#include <set>

#include <signal.h>
#include <sys/prctl.h>

// A document whose groups meet on every tick plays onto the ports of a JACK
// server in its default, asynchronous mode. The engine hands every note to the
// MIDI library whatever the load; on the wire every note arrives, in order,
// unless the server ran cycles late (then a receiving client may miss one of
// its cycles, and what was written in it is gone): such a run is played again.
namespace {

using Bytes = JackSink::Bytes;
using ControllerTest::newId;

constexpr qint64 Principal = AbstractSync::TicksPerPrincipal;
constexpr int Ports = 2;
constexpr int GroupsPerPort = 4;
constexpr int Principals = 6;
constexpr int Attempts = 4;
const QStringList Pitches{"C3", "D3", "E3", "F3"};

// Counts the note messages the engine hands to the MIDI library, per port.
class HandedOver : public HandOverTap
{
public:
    using HandOverTap::HandOverTap;

    int take(const QString &port)
    {
        QMutexLocker locker(&m_mutex);
        return m_notes.take(port);
    }

protected:
    void handedOver(const QString &port, const std::vector<unsigned char> &message) override
    {
        const int kind = message.empty() ? 0 : message[0] & 0xf0;
        if (kind == 0x80 || kind == 0x90) {
            QMutexLocker locker(&m_mutex);
            ++m_notes[port];
        }
    }

private:
    QMutex m_mutex;
    QHash<QString, int> m_notes;
};

// The note messages of one port in the order they arrived; false with the
// first difference when they are not, tick by tick, all note ons of the tick
// (one per pitch) and then all their note offs.
bool inOrder(const QList<Bytes> &arrived, QString *difference)
{
    int next = 0;
    for (int k = 0; k < Principals; ++k) {
        for (int kind : {0x90, 0x80}) {
            std::multiset<int> due;
            for (const QString &pitch : Pitches)
                due.insert(noteNameToNumber(pitch));
            for (; !due.empty(); ++next) {
                if (next >= arrived.size()) {
                    *difference = QStringLiteral("principal %1: %2 messages missing").arg(k).arg(due.size());
                    return false;
                }
                const Bytes &bytes = arrived.at(next);
                const bool on = (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0;
                const auto pitch = due.find(bytes[1]);
                if (on != (kind == 0x90) || pitch == due.end()) {
                    *difference = QStringLiteral("principal %1: message %2 (%3 %4) out of order")
                                      .arg(k)
                                      .arg(next)
                                      .arg(int(bytes[0]), 2, 16)
                                      .arg(int(bytes[1]));
                    return false;
                }
                due.erase(pitch);
            }
        }
    }
    if (next != arrived.size()) {
        *difference = QStringLiteral("%1 messages more than played").arg(arrived.size() - next);
        return false;
    }
    return true;
}

} // namespace

class TestPlaybackAsyncJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyNoteArrives();

private:
    // One play of the document; false when a note went missing on the wire in
    // a run the server reported late cycles in (the run is worth repeating).
    bool play(JackSink *sinks[Ports], bool *lateCycles);

    EnginePlayerFactory m_factory;
    QProcess m_server;
    std::unique_ptr<HandedOver> m_handedOver;
};

void TestPlaybackAsyncJack::initTestCase()
{
    if (qgetenv("VELKA_MIDI_API") != "jack")
        QSKIP("needs VELKA_MIDI_API=jack and the jackd program");
    // A server of its own: the suite's runs synchronously. Its name differs
    // from every client's, whose sockets are named the same way, and stays
    // under 24 characters: JACK's clients overrun their memory on a server
    // with a longer name.
    const QByteArray name = "velka-asyncd-" + QByteArray::number(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", name);
    qputenv("JACK_NO_START_SERVER", "1");
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Ends with the test, even when the test is killed.
    m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.start(QStringLiteral("jackd"), {"--no-realtime", "-n", QString::fromLatin1(name), "-d", "dummy", "-r",
                                             "48000", "-p", "256"});
    QVERIFY(m_server.waitForStarted(5000));
    // Up once a client can reach it.
    const auto reached = [&name] {
        QProcess lister;
        lister.setStandardOutputFile(QProcess::nullDevice());
        lister.setStandardErrorFile(QProcess::nullDevice());
        lister.start(QStringLiteral("jack_lsp"), {"-s", QString::fromLatin1(name)});
        return lister.waitForFinished(5000) && lister.exitStatus() == QProcess::NormalExit && lister.exitCode() == 0;
    };
    // A loaded machine (the suite runs beside it) may take a while to bring it up.
    QDeadlineTimer patience(30000);
    while (!reached() && m_server.state() == QProcess::Running && !patience.hasExpired())
        QTest::qWait(100);
    if (m_server.state() != QProcess::Running || !reached()) {
        const QByteArray log = m_server.readAll();
        qInfo("jackd: %s", log.constData());
        // JACK allows a handful of servers on a machine, and other programs may hold them.
        if (log.contains("Too many servers") || m_server.state() == QProcess::Running)
            QSKIP("no asynchronous JACK server of its own could be reached on this machine");
        QFAIL("jackd ended");
    }
    m_handedOver = std::make_unique<HandedOver>(MidiBackend::instance());
    MidiBackend::setInstance(m_handedOver.get());
    OutputPortNames::setSource([] { return MidiOutput::availablePortNames(); });
    QmdVelkaController::setPlayerFactory(&m_factory);
}

void TestPlaybackAsyncJack::cleanupTestCase()
{
    QmdVelkaController::setPlayerFactory(nullptr);
    MidiBackend::setInstance(nullptr);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
}

void TestPlaybackAsyncJack::everyNoteArrives()
{
    JackSink first("velka-async", "notes-1");
    JackSink second("velka-async", "notes-2");
    JackSink *sinks[Ports] = {&first, &second};
    QTRY_VERIFY(!first.name().isEmpty() && !second.name().isEmpty());
    for (int attempt = 1;; ++attempt) {
        bool lateCycles = false;
        const bool arrived = play(sinks, &lateCycles);
        if (QTest::currentTestFailed() || arrived)
            return;
        QVERIFY2(lateCycles, "notes went missing on the wire while the server kept time");
        QVERIFY2(attempt < Attempts, "notes went missing in every run: the server ran late in each");
        qInfo("the server ran cycles late and notes went missing on the wire; playing again");
    }
}

bool TestPlaybackAsyncJack::play(JackSink *sinks[Ports], bool *lateCycles)
{
    QmdMemModel model;
    QmdVelkaController controller;
    controller.setModel(&model);
    // 240 beats a minute, a principal a beat: a principal lasts 250 ms.
    controller.requestSetData("Tempo", 240u);

    // A ring of four nodes one principal apart, each with its own pitch; on
    // each port four groups, one starting on each node, so the four pitches
    // leave together on every tick.
    const QList<QmdVelka::TickPos> corners{{0, 0}, {Principal, 0}, {Principal, Principal}, {0, Principal}};
    QmdItemIdList nodes;
    for (int n = 0; n < 4; ++n) {
        const QmdItemIdList before = controller.elementIds();
        controller.requestAddNode(corners.at(n));
        nodes << newId(before, controller.elementIds());
        controller.requestSetData("PitchList", Pitches.at(n), controller.elementIndex(nodes.last()));
        controller.requestSetData("DurationList", "25%", controller.elementIndex(nodes.last()));
    }
    for (int n = 0; n < 4; ++n)
        controller.requestAddEdge(controller.elementIndex(nodes.at(n)), controller.elementIndex(nodes.at((n + 1) % 4)));
    QmdItemIdList instruments;
    for (int p = 0; p < Ports; ++p) {
        QBitArray firstChannel(16);
        firstChannel.setBit(0);
        const QmdItemIdList before = controller.instrumentIds();
        controller.requestAddInstrument(QStringLiteral("Async %1").arg(p + 1), Qt::blue, firstChannel);
        instruments << newId(before, controller.instrumentIds());
        controller.requestSetData("MidiPort", sinks[p]->name(), controller.instrumentIndex(instruments.last()));
        for (int g = 0; g < GroupsPerPort; ++g) {
            const QmdItemIdList groupsBefore = controller.elementIds();
            controller.requestAddVoiceGroup(controller.elementIndex(nodes.at(g)));
            controller.requestSetData("InitialInstrument", instruments.last(),
                                      controller.elementIndex(newId(groupsBefore, controller.elementIds())));
        }
    }
    [&] {
        QTRY_COMPARE(controller.voiceGroups().size(), Ports * GroupsPerPort);
        QTRY_COMPARE(controller.instrumentThreads().size(), Ports);
        for (int p = 0; p < Ports; ++p) {
            auto *instrument = dynamic_cast<AbstractInstrument *>(controller.instrumentThreads().value(instruments.at(p)));
            QVERIFY(instrument);
            QVERIFY(sinks[p]->reachedBy(*instrument));
        }
    }();
    if (QTest::currentTestFailed())
        return false;
    QTest::qWait(100);
    for (int p = 0; p < Ports; ++p) {
        sinks[p]->clear();
        m_handedOver->take(sinks[p]->name());
    }
    m_server.readAll();

    // Pause halfway between a note off and the next note on.
    controller.requestPlay();
    AbstractSync *clock = controller.sync();
    const quint64 stopAt = clock->counterNanosecondsAtTick(quint64(Principals - 1) * Principal + Principal / 2 + Principal / 8);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(MonotonicClock::nanoseconds() >= stopAt, 10000); }();
    controller.requestPause();
    QTest::qWait(300);
    // The server's own reports of cycles it ran late.
    const QByteArray log = m_server.readAll();
    *lateCycles = log.contains("XRun") || log.contains("not finished");

    bool complete = true;
    for (int p = 0; p < Ports; ++p) {
        // Handed over: every note on and note off played, whatever the load.
        [&] { QCOMPARE(m_handedOver->take(sinks[p]->name()), 2 * GroupsPerPort * Principals); }();
        QList<Bytes> notes;
        for (const Bytes &bytes : sinks[p]->take()) {
            if ((bytes[0] & 0xf0) != 0xb0) // the pause silences the channels
                notes << bytes;
        }
        QString difference;
        if (!inOrder(notes, &difference)) {
            qInfo("port %d: %s", p + 1, qPrintable(difference));
            complete = false;
        }
    }
    return complete;
}

QTEST_GUILESS_MAIN(TestPlaybackAsyncJack)
#include "tst_playbackasync_jack.moc"
