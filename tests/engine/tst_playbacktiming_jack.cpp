#include "abstractinstrument.h"
#include "abstractsync.h"
#include "controllertest.h"
#include "engineplayerfactory.h"
#include "handovertap.h"
#include "jacksink.h"
#include "jackserverprocess.h"
#include "latenessjudge.h"
#include "midibackend.h"
#include "midioutput.h"
#include "midisync.h"
#include "monotonicclock.h"
#include "notenames.h"
#include "outputportnames.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "realtimescheduling.h"
#include "tickpos.h"

#include <QtTest>

#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

// A document played through the controller onto real JACK ports: every note and
// every Timing Clock arrives, in order, none extra, close to its time. A
// message later than that was late either in Velka, until its output thread
// handed it to the MIDI library, or in the MIDI system after; only the time
// the threads of that stage waited for a processor (or the machine stood
// still) excuses it, and the test says what it excused. Made late on purpose
// in its output thread, a message is caught however busy the machine is: a
// run whose held-back message only the machine's stalls excused tells
// nothing and is played again.
namespace {

using Arrival = JackSink::Arrival;
using Bytes = JackSink::Bytes;
using ControllerTest::newId;
using Threads = ThreadWaits::Threads;

constexpr quint64 Principal = AbstractSync::TicksPerPrincipal;
// Far above what the engine needs, so only a real fault fails: 20 ms plus one
// JACK period (the suite's server runs 64 frames at 48 kHz; up to 256 allowed).
constexpr quint64 BoundNanoseconds = 20000000 + 256 * quint64(1000000000) / 48000;
// Of the notes and Timing Clocks of a port, every DelayedEvery-th is held back
// in its output thread when the test makes Velka late.
constexpr int DelayedEvery = 4;
// How many times a playback that made Velka late is played while the machine's
// stalls leave it undecided.
constexpr int DelayedRuns = 5;

struct Expected
{
    Bytes bytes;
    double time;
};

// Whether Velka's players get the real-time rank they ask for on this system.
bool realtimeGranted()
{
    bool granted = false;
    std::thread([&granted] { granted = RealtimeScheduling::request(RealtimeScheduling::Output); }).join();
    return granted;
}

bool isPlayed(const Bytes &bytes)
{
    const int kind = bytes.front() & 0xf0;
    return kind == 0x80 || kind == 0x90 || bytes.front() == 0xf8;
}

// What the engine hands to the MIDI library: each note and Timing Clock with
// the time and thread it left Velka on, and how many messages in all. Told
// to, it holds every fourth note or clock of a port back in the thread that
// sends it, as an output thread that runs late.
class Handovers : public HandOverTap
{
public:
    struct Handover
    {
        Bytes bytes;
        quint64 time;
        qint64 thread;
        bool delayed;
    };

    using HandOverTap::HandOverTap;

    void setDelay(quint64 nanoseconds)
    {
        QMutexLocker locker(&m_mutex);
        m_delay = nanoseconds;
    }
    QList<Handover> take(const QString &port)
    {
        QMutexLocker locker(&m_mutex);
        return m_handovers.take(port);
    }
    int count(const QString &port)
    {
        QMutexLocker locker(&m_mutex);
        return m_all.value(port);
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_handovers.clear();
        m_played.clear();
        m_all.clear();
    }

protected:
    void handingOver(const QString &port, const std::vector<unsigned char> &message) override
    {
        if (!isPlayed(message))
            return;
        quint64 delay = 0;
        {
            QMutexLocker locker(&m_mutex);
            if (++m_played[port] % DelayedEvery == 0)
                delay = m_delay;
        }
        if (delay != 0)
            QThread::usleep(delay / 1000);
    }
    void handedOver(const QString &port, const std::vector<unsigned char> &message) override
    {
        const quint64 time = MonotonicClock::nanoseconds();
        QMutexLocker locker(&m_mutex);
        ++m_all[port];
        if (isPlayed(message)) {
            const bool delayed = m_delay != 0 && m_played.value(port) % DelayedEvery == 0;
            m_handovers[port].append({message, time, ThreadWaits::currentThread(), delayed});
        }
    }

private:
    QMutex m_mutex;
    quint64 m_delay = 0;
    QHash<QString, int> m_played;
    QHash<QString, int> m_all;
    QHash<QString, QList<Handover>> m_handovers;
};

// Judges the messages a playback was due to send on one port by the pause:
// each was handed over in order and arrived, no later than the bound but
// for what the machine explains. Until its output thread handed it to the
// MIDI library Velka carried it, on that thread and the ones it waited for;
// after it the MIDI system did: the server, and the MIDI library's threads
// in this process, which share its locks (the allocator's, Qt's) with every
// other thread here. Where the system grants Velka's threads no real-time rank,
// any of them (or the window's thread) that holds a lock the sender needs can
// keep it waiting for a processor. A message not handed over by the pause was
// late until then. With a delay, only the messages held back are judged, and
// they must not be excused: the messages after one may be late in turn. One
// that only the machine's stalls excuse leaves the run undecided.
class PortJudge
{
public:
    PortJudge(const LatenessJudge &judge, qint64 server, bool realtime, bool delaying, quint64 pausedAt)
        : m_judge(judge), m_server(server), m_realtime(realtime), m_delaying(delaying), m_pausedAt(pausedAt)
    {
    }

    // `before(e)`: the threads message e waited for before its sender.
    void check(const QString &port, const QList<Expected> &expected, const QList<Handovers::Handover> &handed,
               const QList<Arrival> &arrived, const std::function<std::vector<Threads>(int)> &before)
    {
        QVERIFY2(handed.size() <= expected.size(),
                 qPrintable(QStringLiteral("%1: %2 messages more than due")
                                .arg(port)
                                .arg(handed.size() - expected.size())));
        QCOMPARE(arrived.size(), handed.size());
        for (int e = 0; e < expected.size(); ++e) {
            const QString what = QStringLiteral("%1, message %2").arg(port).arg(e);
            const quint64 due = quint64(std::max(expected.at(e).time, 0.0));
            if (e >= handed.size()) {
                judge(what, {{QStringLiteral("in Velka, unsent at the pause"), due, m_pausedAt, velka(before(e), 0)}},
                      false);
            } else {
                QCOMPARE(handed.at(e).bytes, expected.at(e).bytes);
                QCOMPARE(arrived.at(e).bytes, expected.at(e).bytes);
                QVERIFY2(double(arrived.at(e).time) > expected.at(e).time - double(BoundNanoseconds),
                         qPrintable(what + QStringLiteral(" arrived early")));
                const qint64 self = QCoreApplication::applicationPid();
                judge(what,
                      {{QStringLiteral("in Velka"), due, handed.at(e).time, velka(before(e), handed.at(e).thread)},
                       {QStringLiteral("in the MIDI system"), handed.at(e).time, arrived.at(e).time,
                        {Threads::all(m_server), Threads::all(self)}}},
                      handed.at(e).delayed);
            }
            if (QTest::currentTestFailed())
                return;
        }
    }

    int caught() const { return m_caught; }
    bool undecided() const { return m_undecided; }

private:
    std::vector<Threads> velka(std::vector<Threads> before, qint64 sender) const
    {
        const qint64 self = QCoreApplication::applicationPid();
        if (!m_realtime || sender == 0)
            return {Threads::renamed(self), Threads::one(self, self)};
        before.push_back(Threads::one(self, sender));
        return before;
    }

    void judge(const QString &what, const std::vector<LatenessJudge::Stage> &stages, bool delayed)
    {
        const bool onTime = m_judge.onTime(stages);
        const auto account = [&] {
            return what + QStringLiteral(": ") + m_judge.account(stages) + QStringLiteral("; ") + m_judge.summary();
        };
        if (!m_delaying)
            QVERIFY2(onTime, qPrintable(account()));
        if (delayed && onTime && m_judge.excusedByStalls(stages)) {
            if (!m_undecided)
                qInfo("undecided, the machine's stalls excused it: %s", qPrintable(account()));
            m_undecided = true;
        } else if (delayed) {
            QVERIFY2(!onTime, qPrintable(QStringLiteral("excused although its output thread was late: ") + account()));
            ++m_caught;
        }
    }

    const LatenessJudge &m_judge;
    const qint64 m_server;
    const bool m_realtime;
    const bool m_delaying;
    const quint64 m_pausedAt;
    int m_caught = 0;
    bool m_undecided = false;
};

} // namespace

class TestPlaybackTimingJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playedDocumentArrivesOnTime_data();
    void playedDocumentArrivesOnTime();

private:
    // Plays the document once with the output thread late by `delay` and
    // judges what arrived; `undecided` when the stalls left a held-back
    // message undecided.
    void playAndJudge(quint64 delay, bool realtime, bool *undecided);

    EnginePlayerFactory m_factory;
    std::unique_ptr<Handovers> m_handovers;
    qint64 m_server = 0;
};

void TestPlaybackTimingJack::initTestCase()
{
    if (qgetenv("VELKA_MIDI_API") != "jack")
        QSKIP("needs VELKA_MIDI_API=jack and a running JACK server");
    m_server = jackServerProcess();
    QVERIFY2(m_server != 0, "the JACK server's process was not found");
    m_handovers = std::make_unique<Handovers>(MidiBackend::instance());
    MidiBackend::setInstance(m_handovers.get());
    OutputPortNames::setSource([] { return MidiOutput::availablePortNames(); });
    QmdVelkaController::setPlayerFactory(&m_factory);
}

void TestPlaybackTimingJack::cleanupTestCase()
{
    QmdVelkaController::setPlayerFactory(nullptr);
    MidiBackend::setInstance(nullptr);
}

void TestPlaybackTimingJack::playedDocumentArrivesOnTime_data()
{
    QTest::addColumn<quint64>("delay");
    QTest::newRow("as Velka plays") << quint64(0);
    // Well past the bound, and what the messages between have time to catch up.
    QTest::newRow("output thread late by 60 ms") << quint64(60000000);
}

void TestPlaybackTimingJack::playedDocumentArrivesOnTime()
{
    QFETCH(quint64, delay);
    const bool realtime = realtimeGranted();
    if (delay != 0 && !realtime) {
        QSKIP("Velka's threads get no real-time rank on this system: a busy machine can keep any of them waiting "
              "as long as the delay, so a late output thread cannot be told from a busy machine");
    }
    for (int run = 1;; ++run) {
        bool undecided = false;
        playAndJudge(delay, realtime, &undecided);
        if (QTest::currentTestFailed() || !undecided)
            return;
        QVERIFY2(run < DelayedRuns,
                 qPrintable(QStringLiteral("the machine's stalls left %1 runs undecided").arg(DelayedRuns)));
    }
}

void TestPlaybackTimingJack::playAndJudge(quint64 delay, bool realtime, bool *undecided)
{
    const qint64 self = QCoreApplication::applicationPid();
    LatenessJudge judge(BoundNanoseconds);
    JackSink firstNotes("velka-timing", "notes-1");
    JackSink secondNotes("velka-timing", "notes-2");
    JackSink *notes[2] = {&firstNotes, &secondNotes};
    JackSink clockSink("velka-timing", "clock");
    // Each name is a listing of the server's ports: asked once.
    const QString noteNames[2] = {notes[0]->name(), notes[1]->name()};
    const QString clockName = clockSink.name();
    QVERIFY(!noteNames[0].isEmpty() && !noteNames[1].isEmpty() && !clockName.isEmpty());

    QmdMemModel model;
    QmdVelkaController controller;
    controller.setModel(&model);

    // A ring of four nodes around one square principal, each playing its own
    // pitch for a quarter of the edge; one group starts at node 0, one at node 2,
    // each on its own instrument and port; MIDI clock goes to a third port.
    const QStringList pitches{"C3", "D3", "E3", "F3"};
    const QList<QmdVelka::TickPos> corners{{0, 0}, {qint64(Principal), 0}, {qint64(Principal), qint64(Principal)},
                                           {0, qint64(Principal)}};
    QmdItemIdList nodes;
    for (int n = 0; n < 4; ++n) {
        const QmdItemIdList before = controller.elementIds();
        controller.requestAddNode(corners.at(n));
        nodes << newId(before, controller.elementIds());
        controller.requestSetData("PitchList", pitches.at(n), controller.elementIndex(nodes.last()));
        controller.requestSetData("DurationList", "25%", controller.elementIndex(nodes.last()));
    }
    for (int n = 0; n < 4; ++n)
        controller.requestAddEdge(controller.elementIndex(nodes.at(n)), controller.elementIndex(nodes.at((n + 1) % 4)));
    QmdItemIdList instruments;
    for (int i = 0; i < 2; ++i) {
        QBitArray firstChannel(16);
        firstChannel.setBit(0);
        const QmdItemIdList before = controller.instrumentIds();
        controller.requestAddInstrument(QStringLiteral("Timing %1").arg(i + 1), Qt::blue, firstChannel);
        instruments << newId(before, controller.instrumentIds());
        controller.requestSetData("MidiPort", noteNames[i], controller.instrumentIndex(instruments.last()));
        const QmdItemIdList groupsBefore = controller.elementIds();
        controller.requestAddVoiceGroup(controller.elementIndex(nodes.at(2 * i)));
        controller.requestSetData("InitialInstrument", instruments.last(),
                                  controller.elementIndex(newId(groupsBefore, controller.elementIds())));
    }
    const QmdRequestOptions noUndo(Qmd::NoUndoHistory);
    controller.requestSetType(clockName, Qmd::StrDict, controller.syncMidiOutputsIndex(), noUndo);
    controller.requestSetData("MidiSync", true, controller.index(clockName, controller.syncMidiOutputsIndex()),
                              noUndo);

    // A busy machine opens ports slowly.
    constexpr int PortWaitMs = 20000;
    QTRY_COMPARE_WITH_TIMEOUT(controller.voiceGroups().size(), 2, PortWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(controller.instrumentThreads().size(), 2, PortWaitMs);
    auto *clock = qobject_cast<MidiSync *>(controller.sync());
    QVERIFY(clock);
    QTRY_COMPARE_WITH_TIMEOUT(clock->syncOutputPortNames(), QStringList{clockName}, PortWaitMs);

    // JACK connects ports a little after they open: wait until a probe sent by
    // each instrument arrives, then give the clock port as long again.
    for (int i = 0; i < 2; ++i) {
        auto *instrument = dynamic_cast<AbstractInstrument *>(controller.instrumentThreads().value(instruments.at(i)));
        QVERIFY(instrument);
        QVERIFY(notes[i]->reachedBy(*instrument));
    }
    QTest::qWait(200);
    for (JackSink *sink : notes)
        sink->clear();
    clockSink.clear();
    m_handovers->clear();
    m_handovers->setDelay(delay);
    judge.start({self, m_server});

    // Play four and a half principals: the pause falls between a note off and
    // the next note on, far from both.
    controller.requestPlay();
    QVERIFY(clock->isPlaying());
    const quint64 anchor = clock->counterNanosecondsAtTick(0);
    const quint64 stopTick = 4 * Principal + Principal / 2;
    const quint64 stopAt = clock->counterNanosecondsAtTick(stopTick);
    QTRY_VERIFY_WITH_TIMEOUT(MonotonicClock::nanoseconds() >= stopAt, 10000);
    controller.requestPause();
    const quint64 pausedAt = MonotonicClock::nanoseconds();
    const quint64 stoppedTick = clock->currentTick();
    const quint64 stoppedBeatTick = clock->currentBeatTick();
    // A busy server may deliver a message long after it was handed over; then
    // a while for any message more than was handed over.
    const auto delivered = [&] {
        for (int i = 0; i < 2; ++i) {
            if (notes[i]->messages().size() < m_handovers->count(noteNames[i]))
                return false;
        }
        return clockSink.messages().size() >= m_handovers->count(clockName);
    };
    QTRY_VERIFY_WITH_TIMEOUT(delivered(), 20000);
    QTest::qWait(300);
    judge.stop();
    m_handovers->setDelay(0);

    PortJudge ports(judge, m_server, realtime, delay != 0, pausedAt);
    const double nsPerTick = 60e9 / (120.0 * Principal);
    for (int i = 0; i < 2; ++i) {
        QList<Expected> expected;
        for (quint64 k = 0; k * Principal <= stoppedTick; ++k) {
            const auto pitch = static_cast<unsigned char>(noteNameToNumber(pitches.at((2 * i + k) % 4)));
            const double on = double(anchor) + double(k * Principal) * nsPerTick;
            expected.append({Bytes{0x90, pitch, 64}, on});
            if (k * Principal + Principal / 4 <= stoppedTick)
                expected.append({Bytes{0x80, pitch, 0}, on + double(Principal / 4) * nsPerTick});
        }
        QList<Arrival> arrived;
        for (const Arrival &arrival : notes[i]->takeArrivals()) {
            if ((arrival.bytes.front() & 0xf0) != 0xb0) // the pause silences the channels
                arrived.append(arrival);
        }
        // The voice steps queue the notes; the first waits for the window's
        // thread to start playback.
        const auto before = [self](int e) {
            std::vector<Threads> threads{Threads::named(self, QStringLiteral("voice steps"))};
            if (e == 0)
                threads.push_back(Threads::one(self, self));
            return threads;
        };
        ports.check(QStringLiteral("port %1").arg(i), expected, m_handovers->take(noteNames[i]), arrived, before);
        if (QTest::currentTestFailed())
            return;
    }

    // Start, one Timing Clock per 27720 beat ticks up to the stop, Stop.
    QList<Arrival> clockMessages;
    for (const Arrival &arrival : clockSink.takeArrivals()) {
        if (arrival.bytes.front() != 0xf2) // the clock's reset repositions the receiver
            clockMessages.append(arrival);
    }
    QVERIFY(clockMessages.size() >= 2);
    QCOMPARE(clockMessages.takeFirst().bytes, Bytes{0xfa});
    QCOMPARE(clockMessages.takeLast().bytes, Bytes{0xfc});
    const double clockInterval = 60e9 / (120.0 * 24);
    QList<Expected> clocks;
    for (quint64 k = 0; k * AbstractSync::BeatTicksPerMidiClock <= stoppedBeatTick; ++k)
        clocks.append({Bytes{0xf8}, double(anchor) + double(k) * clockInterval});
    // The clock sender times its clocks itself once the window's thread
    // started it.
    const auto before = [self](int k) {
        return k == 0 ? std::vector<Threads>{Threads::one(self, self)} : std::vector<Threads>{};
    };
    ports.check(QStringLiteral("Timing Clock port"), clocks, m_handovers->take(clockName), clockMessages, before);
    if (QTest::currentTestFailed())
        return;
    *undecided = ports.undecided();
    if (delay != 0 && !*undecided)
        QVERIFY2(ports.caught() > clocks.size() / DelayedEvery, "too few messages were held back to tell");
    qInfo("%s", qPrintable(judge.summary()));
}

QTEST_GUILESS_MAIN(TestPlaybackTimingJack)
#include "tst_playbacktiming_jack.moc"
