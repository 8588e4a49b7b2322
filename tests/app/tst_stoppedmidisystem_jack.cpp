#include "applicationmidi.h"
#include "engineplayerfactory.h"
#include "latenessjudge.h"
#include "midiinstrument.h"
#include "midioutput.h"
#include "midisync.h"
#include "privatejackserver.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "testmidiclient.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <rtmidi/RtMidi.h>

#include <memory>
#include <vector>

// The application's MIDI objects against a JACK server of this test's own,
// which the test stops (SIGSTOP), resumes, and ends and starts again. Only
// this server is ever stopped or ended, and only with SIGTERM.

namespace {

const QString Pid = QString::number(QCoreApplication::applicationPid());

// A busy machine took 16 s to bring the ports back after the server resumed,
// and 13 s more to hear the last of the calls that waited: ports are waited
// for this long to be listed, opened or gone. Nothing here judges how soon
// they are; a port that never comes fails all the same.
constexpr int PortsWithinMs = 30000;

// A sound module on the server: a virtual JACK input.
class Sink
{
public:
    explicit Sink(const char *port)
        : m_client((QStringLiteral("velka-stop-%1-").arg(QLatin1String(port)) + Pid).toStdString()),
          m_in(RtMidi::UNIX_JACK, m_client)
    {
        m_in->openVirtualPort(port);
        m_port = QString::fromStdString(m_client) + QLatin1Char(':') + QLatin1String(port);
    }
    QString name() const { return m_port; }

private:
    std::string m_client;
    TestMidiClient<RtMidiIn> m_in;
    QString m_port;
};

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

} // namespace

class TestStoppedMidiSystemJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void stoppedServerLeavesTheWindowAnswering();
    void serverThatGoesAndComesBackBringsItsPortsBack();
    void quittingWhileTheServerIsStopped();

private:
    PrivateJackServer m_server{QStringLiteral("velka-midi-stop-")};
    std::unique_ptr<ApplicationMidi> m_midi;
    std::unique_ptr<Sink> m_first;
    std::unique_ptr<Sink> m_second;
};

void TestStoppedMidiSystemJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_first = std::make_unique<Sink>("first");
    m_second = std::make_unique<Sink>("second");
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
    // processor meanwhile: a thread blocked on the MIDI system does not.
    constexpr quint64 GapLimit = 100000000;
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

void TestStoppedMidiSystemJack::serverThatGoesAndComesBackBringsItsPortsBack()
{
    // Ended while the thru port is open on it.
    QVERIFY(m_midi->thruInstrument()->isOpen());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot list MIDI ports"));
    const bool ended = m_server.end();
    // The library cannot close a port of a server that is gone: the test's
    // own sinks are kept unclosed.
    static auto *unclosed = new std::vector<std::unique_ptr<Sink>>;
    unclosed->push_back(std::move(m_first));
    unclosed->push_back(std::move(m_second));
    QVERIFY2(ended, qPrintable(QStringLiteral("the server did not end: ") + m_server.said().right(500)));
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->outputPortNames().isEmpty(), PortsWithinMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_midi->thruInstrument()->isOpen(), PortsWithinMs);
    QVERIFY(m_midi->waitForPorts(PortsWithinMs));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MIDI ports can be listed again"));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_first = std::make_unique<Sink>("first");
    m_second = std::make_unique<Sink>("second");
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
