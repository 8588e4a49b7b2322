#include "applicationmidi.h"
#include "controllertest.h"
#include "engineplayerfactory.h"
#include "jacksink.h"
#include "latenessjudge.h"
#include "midiinstrument.h"
#include "privatejackserver.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>

#include <memory>
#include <vector>

// A playing document whose instrument plays into a sound module on a JACK
// server of this test's own, which the test stops (SIGSTOP) and resumes, and
// ends (SIGTERM) and starts again with the same module: the instrument's port
// follows the server, the notes reach the port the document names, and Velka
// lives on.
using ControllerTest::newId;
using ControllerTest::settle;
using QmdVelka::TickPos;

namespace {

constexpr qint64 P = 665280;
// The notes reach their port this soon after the port can be reached.
constexpr quint64 BackWithinMs = 2000;
// Server endings in a row: an ending that ended Velka once in ten would be
// met with a chance of nine in ten.
constexpr int Endings = 20;

int noteOns(const QList<JackSink::Arrival> &arrivals)
{
    int count = 0;
    for (const JackSink::Arrival &arrival : arrivals) {
        if (arrival.bytes.size() == 3 && (arrival.bytes[0] & 0xf0) == 0x90 && arrival.bytes[2] != 0)
            ++count;
    }
    return count;
}

// The time of the first note on that reaches the sink within `ms`; 0 when none.
quint64 firstNoteOn(JackSink &sink, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        for (const JackSink::Arrival &arrival : sink.takeArrivals()) {
            if (noteOns({arrival}) != 0)
                return arrival.time;
        }
        QTest::qWait(5);
    }
    return 0;
}

// A module whose server went away cannot be closed: the library would
// unregister its port on a server that is gone. It is kept unclosed.
void keepUnclosed(std::unique_ptr<JackSink> sink)
{
    static auto *kept = new std::vector<std::unique_ptr<JackSink>>;
    kept->push_back(std::move(sink));
}

} // namespace

class TestReturningMidiSystemJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void choiceMadeWhileStoppedIsPlayedOnResume();
    void serverThatEndsAndStartsAgainIsPlayedAgain();

private:
    // Waits until Velka lists the sink's port; false when it did not within 10 s.
    bool listed(const JackSink &sink);
    // Checks that a note on reaches `sink` within BackWithinMs from now, the
    // time Velka's and the server's threads waited for a processor excusing
    // more.
    void verifyPlayedFromNow(JackSink &sink, const QString &what);
    MidiInstrument *instrument() const;

    PrivateJackServer m_server{QStringLiteral("velka-midi-return-")};
    EnginePlayerFactory m_players;
    std::unique_ptr<ApplicationMidi> m_midi;
    std::unique_ptr<JackSink> m_first;
    std::unique_ptr<JackSink> m_second;
    QmdMemModel m_model;
    std::unique_ptr<QmdVelkaController> m_document;
    QmdItemId m_instrument = 0;
};

void TestReturningMidiSystemJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_first = std::make_unique<JackSink>("velka-return-first", "first");
    m_second = std::make_unique<JackSink>("velka-return-second", "second");
    m_midi = std::make_unique<ApplicationMidi>();
    m_midi->start();
    QVERIFY(listed(*m_first) && listed(*m_second));

    // Two nodes taking turns, a note every 250 ms, on the first module.
    QmdVelkaController::setPlayerFactory(&m_players);
    m_document = std::make_unique<QmdVelkaController>();
    m_document->setModel(&m_model);
    m_document->requestSetData(QStringLiteral("Tempo"), 240u);
    m_document->requestAddInstrument();
    settle();
    m_instrument = m_document->instrumentIds().value(0);
    QVERIFY(m_instrument != 0);
    m_document->requestSetData(QStringLiteral("MidiPort"), m_first->name(), m_document->instrumentIndex(m_instrument));
    QmdItemIdList before = m_document->elementIds();
    m_document->requestAddNode(TickPos(0, 0));
    settle();
    const QmdItemId a = newId(before, m_document->elementIds());
    before = m_document->elementIds();
    m_document->requestAddNode(TickPos(P, 0));
    settle();
    const QmdItemId b = newId(before, m_document->elementIds());
    m_document->requestAddEdge(m_document->elementIndex(a), m_document->elementIndex(b));
    m_document->requestAddEdge(m_document->elementIndex(b), m_document->elementIndex(a));
    m_document->requestAddVoiceGroup(m_document->elementIndex(a));
    settle();
    QVERIFY(instrument());
    QTRY_COMPARE(instrument()->portName(), m_first->name());
    m_document->requestPlay();
    QVERIFY(firstNoteOn(*m_first, 10000) != 0);
}

void TestReturningMidiSystemJack::cleanupTestCase()
{
    m_server.resume();
    m_document.reset();
    QmdVelkaController::setPlayerFactory(nullptr);
    m_midi.reset();
    m_first.reset();
    m_second.reset();
    m_server.end();
}

bool TestReturningMidiSystemJack::listed(const JackSink &sink)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QString name = sink.name();
        if (!name.isEmpty() && m_midi->outputPortNames().contains(name))
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestReturningMidiSystemJack::verifyPlayedFromNow(JackSink &sink, const QString &what)
{
    LatenessJudge judge(BackWithinMs * 1000000);
    judge.start({QCoreApplication::applicationPid(), m_server.processId()});
    const quint64 since = ThreadWaits::now();
    const quint64 played = firstNoteOn(sink, 10000);
    judge.stop();
    QVERIFY2(played != 0, qPrintable(what + QStringLiteral(": no note within 10 s")));
    const std::vector<LatenessJudge::Stage> stages{
        {QStringLiteral("the first note came after"), since, played,
         {ThreadWaits::Threads::all(QCoreApplication::applicationPid()),
          ThreadWaits::Threads::all(m_server.processId())}}};
    QVERIFY2(judge.onTime(stages), qPrintable(what + QStringLiteral(": ") + judge.account(stages)));
}

MidiInstrument *TestReturningMidiSystemJack::instrument() const
{
    return dynamic_cast<MidiInstrument *>(m_document->instrumentThreads().value(m_instrument));
}

void TestReturningMidiSystemJack::choiceMadeWhileStoppedIsPlayedOnResume()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The JACK MIDI system does not answer"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The JACK MIDI system answers again"));
    m_server.pause();
    m_document->requestSetData(QStringLiteral("MidiPort"), m_second->name(),
                               m_document->instrumentIndex(m_instrument));
    // The choice waits on the silent server, and says so.
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->silenceNotice() && m_midi->silenceNotice()->isVisible(), 10000);

    m_server.resume();
    verifyPlayedFromNow(*m_second, QStringLiteral("the port chosen while the server was stopped"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(!m_midi->silenceNotice());
    QCOMPARE(instrument()->portName(), m_second->name());
    QCOMPARE(m_document->instrumentData(m_instrument, QStringLiteral("MidiPort")).toString(), m_second->name());
    // What the first port had queued while the server stood still may come
    // out when it resumes; nothing played after the choice goes there.
    QTest::qWait(1000);
    m_first->takeArrivals();
    QTest::qWait(1000);
    QCOMPARE(noteOns(m_first->takeArrivals()), 0);
    QVERIFY(noteOns(m_second->takeArrivals()) > 0);
}

void TestReturningMidiSystemJack::serverThatEndsAndStartsAgainIsPlayedAgain()
{
    const QString port = m_second->name();
    m_document->requestSetData(QStringLiteral("MidiPort"), port, m_document->instrumentIndex(m_instrument));
    QTRY_COMPARE(instrument()->portName(), port);
    for (int ending = 1; ending <= Endings; ++ending) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot list MIDI ports"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MIDI ports can be listed again"));
        const bool ended = m_server.end();
        keepUnclosed(std::move(m_first));
        keepUnclosed(std::move(m_second));
        QVERIFY2(ended, qPrintable(QStringLiteral("the server did not end: ") + m_server.said().right(500)));
        // Velka hears of the ending when its port watcher loses its connection,
        // which a loaded machine can hold up for seconds. Ports still listed
        // after that mean the watcher is stuck, and the message names them.
        // Every other time the server starts again at once, before Velka may
        // have heard of the ending: the port on the server that went must
        // not stay in use all the same.
        if (ending % 2 == 1)
            QTRY_VERIFY2_WITH_TIMEOUT(m_midi->outputPortNames().isEmpty(),
                                      qPrintable(QStringLiteral("ending %1: still listed: %2")
                                                     .arg(ending)
                                                     .arg(m_midi->outputPortNames().values().join(
                                                         QStringLiteral(", ")))),
                                      30000);

        QVERIFY2(m_server.start(), qPrintable(m_server.said()));
        m_second = std::make_unique<JackSink>("velka-return-second", "second");
        QVERIFY2(listed(*m_second), qPrintable(QStringLiteral("ending %1").arg(ending)));
        QCOMPARE(m_second->name(), port);
        verifyPlayedFromNow(*m_second, QStringLiteral("ending %1").arg(ending));
        if (QTest::currentTestFailed())
            return;
        // The document still names the port, and it is the port in use.
        QCOMPARE(m_document->instrumentData(m_instrument, QStringLiteral("MidiPort")).toString(), port);
        QCOMPARE(instrument()->portName(), port);
    }
}

QTEST_MAIN(TestReturningMidiSystemJack)
#include "tst_returningmidisystem_jack.moc"
