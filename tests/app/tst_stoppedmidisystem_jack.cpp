#include "applicationmidi.h"
#include "engineplayerfactory.h"
#include "latenessjudge.h"
#include "midiclientlock.h"
#include "midiinstrument.h"
#include "midioutput.h"
#include "midisync.h"
#include "monotonicclock.h"
#include "privatejackserver.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "soundmodule.h"
#include "turntakingdocument.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <jack/jack.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <memory>
#include <vector>

// The application's MIDI objects against a JACK server of this test's own,
// which the test stops (SIGSTOP), resumes, and ends and starts again. Only
// this server is ever stopped or ended, and only with SIGTERM. The sound
// modules are programs of their own: what the JACK library does to the
// clients of this process touches them no more than it would a musician's
// synthesizer.

namespace {

const QString Pid = QString::number(QCoreApplication::applicationPid());

// A busy machine took 16 s to bring the ports back after the server resumed,
// and 13 s more to hear the last of the calls that waited: ports are waited
// for this long to be listed, opened or gone. Nothing here judges how soon
// they are; a port that never comes fails all the same.
constexpr int PortsWithinMs = 30000;

// The times the JACK library freed every client of this process, as it says
// through Velka's messages of it, which are not shown meanwhile.
class FreedClientsCount
{
public:
    FreedClientsCount()
    {
        s_count.store(0);
        QLoggingCategory::setFilterRules(QStringLiteral("velka.midi.jack.debug=true"));
        s_before = qInstallMessageHandler(&FreedClientsCount::handle);
    }
    ~FreedClientsCount()
    {
        qInstallMessageHandler(s_before);
        QLoggingCategory::setFilterRules(QString());
    }
    int count() const { return s_count.load(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (qstrcmp(context.category, "velka.midi.jack") != 0)
            return s_before(type, context, text);
        if (text.startsWith(QLatin1String("Jack server was closed but clients are still allocated")))
            s_count.fetch_add(1);
    }

    static inline std::atomic<int> s_count{0};
    static inline QtMessageHandler s_before = nullptr;
};

// A JACK client of this process whose connection for the server's
// notifications is cut, as the server cuts that of a new client it waited
// too long for (the server was stopped meanwhile, or the machine busy): the
// library then takes the server for gone, though it runs on, and its next
// open in this process frees every client of the process. The client is
// never called again.
class DroppedClient
{
public:
    // Opens the client with an input port, and returns the port's name;
    // empty when either did not open.
    QString open()
    {
        const QByteArray name = QStringLiteral("velka-stop-dropped-%1").arg(Pid).toUtf8();
        const MidiClientLock oneAtATime(MidiClientLock::Opening);
        m_client = jack_client_open(name.constData(), JackNoStartServer, nullptr);
        if (!m_client)
            return QString();
        jack_on_info_shutdown(m_client, &DroppedClient::heardOfCut, &m_heard);
        jack_port_t *port = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        return port ? QString::fromUtf8(jack_port_name(port)) : QString();
    }

    // Cuts the connection; false when the library did not hear of it within `ms`.
    bool cut(int ms)
    {
        // The socket the server's notifications come through bears the name
        // of the client's own, where the library accepted the server.
        const QByteArray own = QByteArray("jack_") + jack_get_client_name(m_client) + '_';
        const QStringList descriptors =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System);
        for (const QString &descriptor : descriptors) {
            const int fd = descriptor.toInt();
            sockaddr_un address{};
            socklen_t length = sizeof address;
            if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 && address.sun_family == AF_UNIX
                && QByteArray(address.sun_path).contains(own))
                ::shutdown(fd, SHUT_RDWR);
        }
        return QTest::qWaitFor([this] { return m_heard.load(); }, ms);
    }

private:
    static void heardOfCut(jack_status_t, const char *, void *heard)
    {
        static_cast<std::atomic<bool> *>(heard)->store(true);
    }

    jack_client_t *m_client = nullptr;
    std::atomic<bool> m_heard{false};
};

// A note on that `module` received after `since` (MonotonicClock
// nanoseconds), waited for `ms` at most.
bool playedSince(SoundModule &module, quint64 since, int ms)
{
    const QDeadlineTimer deadline(ms);
    do {
        for (const SoundModule::Message &message : module.take()) {
            if (message.time > since && SoundModule::noteOns({message}) != 0)
                return true;
        }
    } while (!deadline.hasExpired() && (QTest::qWait(5), true));
    return false;
}

// Gaps between timer events posted every 10 ms on the window's thread: the
// largest, and those longer than a limit, with when they were.
class GapMeter : public QObject
{
public:
    struct Gap
    {
        quint64 from;
        quint64 to;
    };

    explicit GapMeter(quint64 limit) : m_limit(limit)
    {
        m_last = ThreadWaits::now();
        m_timer = startTimer(10, Qt::PreciseTimer);
    }
    qint64 largestMs() const { return qint64(m_largest / 1000000); }
    const std::vector<Gap> &overLimit() const { return m_overLimit; }

protected:
    void timerEvent(QTimerEvent *) override
    {
        const quint64 now = ThreadWaits::now();
        m_largest = qMax(m_largest, now - m_last);
        if (now - m_last >= m_limit)
            m_overLimit.push_back({m_last, now});
        m_last = now;
    }

private:
    const quint64 m_limit;
    quint64 m_last = 0;
    quint64 m_largest = 0;
    std::vector<Gap> m_overLimit;
    int m_timer = 0;
};

// The window's thread, which must go on answering.
std::vector<ThreadWaits::Threads> windowThread()
{
    const qint64 self = QCoreApplication::applicationPid();
    return {ThreadWaits::Threads::one(self, self)};
}

bool lists(ApplicationMidi &midi, const QString &port)
{
    return midi.outputPortNames().contains(port);
}

const QString FirstModule = QStringLiteral("velka-stop-first");
const QString SecondModule = QStringLiteral("velka-stop-second");

} // namespace

class TestStoppedMidiSystemJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void stoppedServerLeavesTheWindowAnswering();
    void clientsFreedWhileTheServerRunsComeBack();
    void serverThatGoesAndComesBackBringsItsPortsBack();
    void quittingWhileTheServerIsStopped();

private:
    PrivateJackServer m_server{QStringLiteral("velka-midi-stop-")};
    std::unique_ptr<ApplicationMidi> m_midi;
    std::unique_ptr<SoundModule> m_first;
    std::unique_ptr<SoundModule> m_second;
    // Kept for the test's life: the library may call it back until it frees it.
    DroppedClient m_dropped;
};

void TestStoppedMidiSystemJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_first = std::make_unique<SoundModule>(FirstModule);
    m_second = std::make_unique<SoundModule>(SecondModule);
    QVERIFY(m_first->isReady() && m_second->isReady());
    m_midi = std::make_unique<ApplicationMidi>();
    m_midi->start();
    QTRY_VERIFY_WITH_TIMEOUT(lists(*m_midi, m_first->name()) && lists(*m_midi, m_second->name()), PortsWithinMs);
    m_midi->setThruChoice(true, m_first->name());
    QTRY_COMPARE_WITH_TIMEOUT(m_midi->thruInstrument()->portName(), m_first->name(), PortsWithinMs);
}

void TestStoppedMidiSystemJack::cleanupTestCase()
{
    m_server.resume();
    m_midi.reset();
    m_first.reset();
    m_second.reset();
    // A server started again under the same name takes back the entry the
    // last one left behind, and leaves the list when it ends with no clients.
    m_server.end();
    if (!m_server.endedCleanly() && !(m_server.start() && m_server.end() && m_server.endedCleanly()))
        qWarning().noquote() << "The test's JACK server did not end cleanly:" << m_server.said().right(500);
}

void TestStoppedMidiSystemJack::stoppedServerLeavesTheWindowAnswering()
{
    QLineEdit field;
    field.show();
    field.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&field));
    QMenu menu;
    menu.addAction(QStringLiteral("Save"));
    // A gap longer than 100 ms only where the window's thread waited for a
    // processor meanwhile: a thread blocked on the MIDI system does not. An
    // instrument's change of port waits for the MIDI system on the thread
    // that makes it, the window's here, for OpenWaitMs at most, and goes on
    // without the port: that wait is allowed as well.
    constexpr quint64 GapLimit = 100000000 + quint64(MidiInstrument::OpenWaitMs) * 1000000;
    LatenessJudge judge(GapLimit);
    judge.start({QCoreApplication::applicationPid()});
    GapMeter gaps(GapLimit);

    // A document with an instrument playing on the first port.
    EnginePlayerFactory players;
    QmdVelkaController::setPlayerFactory(&players);
    QmdMemModel model;
    QmdVelkaController document;
    document.setModel(&model);
    document.requestAddInstrument();
    QTRY_COMPARE(document.instrumentIds().size(), 1);
    const QmdItemId id = document.instrumentIds().first();
    document.requestSetData(QStringLiteral("MidiPort"), m_first->name(), document.instrumentIndex(id));
    MidiInstrument *instrument = nullptr;
    QTRY_VERIFY(instrument = dynamic_cast<MidiInstrument *>(document.instrumentThreads().value(id)));
    QTRY_COMPARE_WITH_TIMEOUT(instrument->portName(), m_first->name(), PortsWithinMs);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The JACK MIDI system does not answer"));
    m_server.pause();
    QElapsedTimer stopped;
    stopped.start();
    // What asks the MIDI system: another thru port, the lists read again, a
    // document's clock sent to a port, its instrument moved to another.
    m_midi->setThruChoice(true, m_second->name());
    m_midi->pollMidiPorts();
    document.requestSetData(QStringLiteral("MidiPort"), m_second->name(), document.instrumentIndex(id));
    MidiSync clock;
    clock.setController(&document);
    const QString clockPort = m_first->name();
    const QmdRequestOptions options(Qmd::NoUndoHistory);
    document.requestSetType(clockPort, Qmd::StrDict, document.syncMidiOutputsIndex(), options);
    document.requestSetData(QStringLiteral("MidiSync"), true,
                            document.index(clockPort, document.syncMidiOutputsIndex()), options);
    while (stopped.elapsed() < 10000) {
        QTest::keyClicks(&field, QStringLiteral("C4,"));
        menu.popup(QPoint(10, 10));
        QTest::qWait(200);
        menu.hide();
        QTest::qWait(300);
    }
    QVERIFY(m_midi->silenceNotice());
    QVERIFY(m_midi->silenceNotice()->isVisible());
    QVERIFY(!m_midi->silenceNotice()->isModal());
    QVERIFY(field.text().startsWith(QStringLiteral("C4,C4,C4,")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The JACK MIDI system answers again"));
    m_server.resume();
    QTRY_COMPARE_WITH_TIMEOUT(m_midi->thruInstrument()->portName(), m_second->name(), PortsWithinMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_midi->silenceNotice(), PortsWithinMs);
    QTRY_COMPARE_WITH_TIMEOUT(clock.syncOutputPortNames(), QStringList{clockPort}, PortsWithinMs);
    QTRY_COMPARE_WITH_TIMEOUT(instrument->portName(), m_second->name(), PortsWithinMs);
    QmdVelkaController::setPlayerFactory(nullptr);
    judge.stop();
    for (const GapMeter::Gap &gap : gaps.overLimit()) {
        const std::vector<LatenessJudge::Stage> stages{{QStringLiteral("a gap of"), gap.from, gap.to, windowThread()}};
        QVERIFY2(judge.onTime(stages), qPrintable(judge.account(stages) + QStringLiteral("; ") + judge.summary()));
    }
    qInfo("largest gap %lld ms; %s", gaps.largestMs(), qPrintable(judge.summary()));
}

void TestStoppedMidiSystemJack::clientsFreedWhileTheServerRunsComeBack()
{
    // A document playing on the first module; the thru port closed.
    EnginePlayerFactory players;
    QmdVelkaController::setPlayerFactory(&players);
    TurnTakingDocument playing(m_first->name());
    QVERIFY(playing.isReady());
    QTRY_VERIFY(playing.player());
    QTRY_COMPARE_WITH_TIMEOUT(playing.player()->portName(), m_first->name(), PortsWithinMs);
    m_midi->setThruChoice(false, m_second->name());
    QTRY_VERIFY_WITH_TIMEOUT(!m_midi->thruInstrument()->isOpen(), PortsWithinMs);
    playing.controller().requestPlay();
    QVERIFY(playedSince(*m_first, 0, PortsWithinMs));

    // Another client of this process, whose port the port monitor has
    // heard of before its connection is cut: no news reaches the monitor
    // after that.
    const QString droppedPort = m_dropped.open();
    QVERIFY(!droppedPort.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(lists(*m_midi, droppedPort), PortsWithinMs);
    FreedClientsCount freed;
    QVERIFY(m_dropped.cut(PortsWithinMs));
    // The thru port's open frees every client of this process: the port
    // monitor's and the instrument's with them.
    m_midi->setThruChoice(true, m_second->name());
    QTRY_VERIFY_WITH_TIMEOUT(freed.count() > 0, PortsWithinMs);
    const quint64 gone = MonotonicClock::nanoseconds();

    QTRY_COMPARE_WITH_TIMEOUT(m_midi->thruInstrument()->portName(), m_second->name(), PortsWithinMs);
    QTRY_COMPARE_WITH_TIMEOUT(playing.player()->portName(), m_first->name(), PortsWithinMs);
    QVERIFY2(playedSince(*m_first, gone, PortsWithinMs), "the instrument did not play again");
    QVERIFY(lists(*m_midi, m_first->name()) && lists(*m_midi, m_second->name()));
    QTRY_VERIFY_WITH_TIMEOUT(!lists(*m_midi, droppedPort), PortsWithinMs);
    playing.controller().requestPause();
    QmdVelkaController::setPlayerFactory(nullptr);
}

void TestStoppedMidiSystemJack::serverThatGoesAndComesBackBringsItsPortsBack()
{
    // Ended while the thru port is open on it; the modules end with it.
    QVERIFY(m_midi->thruInstrument()->isOpen());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot list MIDI ports"));
    const bool ended = m_server.end();
    m_first.reset();
    m_second.reset();
    QVERIFY2(ended, qPrintable(QStringLiteral("the server did not end: ") + m_server.said().right(500)));
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->outputPortNames().isEmpty(), PortsWithinMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_midi->thruInstrument()->isOpen(), PortsWithinMs);
    QVERIFY(m_midi->waitForPorts(PortsWithinMs));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MIDI ports can be listed again"));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_first = std::make_unique<SoundModule>(FirstModule);
    m_second = std::make_unique<SoundModule>(SecondModule);
    QVERIFY(m_first->isReady() && m_second->isReady());
    QTRY_VERIFY_WITH_TIMEOUT(lists(*m_midi, m_second->name()), PortsWithinMs);
    // The stored choice opens again by itself.
    QTRY_COMPARE_WITH_TIMEOUT(m_midi->thruInstrument()->portName(), m_second->name(), PortsWithinMs);
}

void TestStoppedMidiSystemJack::quittingWhileTheServerIsStopped()
{
    QVERIFY2(m_first, "the server did not come back");
    m_server.pause();
    m_midi->setThruChoice(true, m_first->name());
    m_midi->pollMidiPorts();
    QTest::qWait(200);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("quitting without closing its ports"));
    // Within 2 s, but for the time the window's thread waited for a processor.
    LatenessJudge judge(2000000000);
    judge.start({QCoreApplication::applicationPid()});
    const quint64 quitting = ThreadWaits::now();
    m_midi.reset();
    const std::vector<LatenessJudge::Stage> stages{
        {QStringLiteral("quitting took"), quitting, ThreadWaits::now(), windowThread()}};
    judge.stop();
    QVERIFY2(judge.onTime(stages), qPrintable(judge.account(stages)));
    m_server.resume();
}

QTEST_MAIN(TestStoppedMidiSystemJack)
#include "tst_stoppedmidisystem_jack.moc"
