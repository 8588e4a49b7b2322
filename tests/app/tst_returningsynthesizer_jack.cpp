#include "applicationmidi.h"
#include "engineplayerfactory.h"
#include "latenessjudge.h"
#include "midiinstrument.h"
#include "privatejackserver.h"
#include "referencepair.h"
#include "referenceplayer.h"
#include "soundmodule.h"
#include "turntakingdocument.h"

#include <QProcess>
#include <QtTest>

#include <signal.h>

#include <memory>

// A synthesizer that ends without closing its JACK client (SIGTERM, SIGKILL)
// and is started again under the same name, on a JACK server of this test's
// own, while two documents play to it. JACK keeps a client that went that way
// for seconds and takes the new one in the moment it lets the old one go, so
// the port is listed throughout: Velka's join to the old program went with it
// all the same, and must be made again with the new one. The process has the
// shape of one that ran a while: two documents share the port, and a program
// that started late was played before.
// A reference pair on the same server, its player started as Velka's note
// is waited for, tells how long the server takes to serve a client that
// comes to it, and that time is allowed as well.
namespace {

// The notes reach the program started again this soon after it started, with
// what the same server took for the reference's first note.
constexpr quint64 HeardWithinMs = 1000;
// A busy machine can take seconds to list a port, or start a program.
constexpr int ListedWithinMs = 30000;
// A synthesizer slow to start: it loads its sounds for a while after its port
// is there.
constexpr int LateStartMs = 10000;

} // namespace

class TestReturningSynthesizerJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void synthesizerStartedAgainIsJoinedAgain_data();
    void synthesizerStartedAgainIsJoinedAgain();
    void synthesizerStartingLateIsJoinedAsOtherProgramsAre_data();
    void synthesizerStartingLateIsJoinedAsOtherProgramsAre();
    void joinUndoneByAnotherProgramIsMadeAgain();

private:
    bool listed(const QString &port);
    // Checks that a note on reaches the synthesizer within HeardWithinMs of
    // `since`, the time the reference's first note took (its player
    // started here) and the time Velka's and the server's threads waited for
    // a processor excusing more.
    void verifyHeardWithin(LatenessJudge &judge, quint64 since, const QString &what);
    void openDocument(const QString &port);

    PrivateJackServer m_server{QStringLiteral("velka-synth-")};
    EnginePlayerFactory m_players;
    std::unique_ptr<ApplicationMidi> m_midi;
    std::unique_ptr<SoundModule> m_synthesizer;
    std::unique_ptr<ReferencePair> m_reference;
    std::vector<std::unique_ptr<TurnTakingDocument>> m_documents;
};

void TestReturningSynthesizerJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_midi = std::make_unique<ApplicationMidi>();
    m_midi->start();
    QmdVelkaController::setPlayerFactory(&m_players);

    // A program that started a while after its port was there, played before.
    {
        SoundModule slow(QStringLiteral("velka-synth-slow"), 1500);
        QVERIFY(slow.isReady());
        QVERIFY(listed(slow.name()));
        openDocument(slow.name());
        QVERIFY(slow.firstNoteOn(ListedWithinMs) != 0);
        m_documents.back()->controller().requestPause();
    }

    m_synthesizer = std::make_unique<SoundModule>(QStringLiteral("velka-synth-ghost"));
    QVERIFY(m_synthesizer->isReady());
    QVERIFY(listed(m_synthesizer->name()));
    openDocument(m_synthesizer->name());
    openDocument(m_synthesizer->name());
    QVERIFY(m_synthesizer->firstNoteOn(ListedWithinMs) != 0);
    m_reference = std::make_unique<ReferencePair>(QStringLiteral("velka-synth-pair"));
    QVERIFY(m_reference->isReady());
}

void TestReturningSynthesizerJack::cleanupTestCase()
{
    m_documents.clear();
    QmdVelkaController::setPlayerFactory(nullptr);
    m_midi.reset();
    m_synthesizer.reset();
    m_reference.reset();
    m_server.end();
}

void TestReturningSynthesizerJack::openDocument(const QString &port)
{
    m_documents.push_back(std::make_unique<TurnTakingDocument>(port));
    QVERIFY(m_documents.back()->isReady());
    m_documents.back()->controller().requestPlay();
}

bool TestReturningSynthesizerJack::listed(const QString &port)
{
    const QDeadlineTimer deadline(ListedWithinMs);
    while (!deadline.hasExpired()) {
        if (m_midi->outputPortNames().contains(port))
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestReturningSynthesizerJack::verifyHeardWithin(LatenessJudge &judge, quint64 since, const QString &what)
{
    m_reference->play();
    QString told;
    const quint64 heard = m_reference->firstNoteOnBeside(*m_synthesizer, since, HeardWithinMs * 1000000, judge, &told);
    judge.stop();
    QVERIFY2(heard != 0, qPrintable(what + QStringLiteral(": ") + told + QStringLiteral("; joined to the synthesizer: ")
                                    + SoundModule::sourcesOf(m_synthesizer->name()).join(QStringLiteral(", "))));
    const std::vector<LatenessJudge::Stage> stages{
        {QStringLiteral("the first note came after"), since, heard,
         {ThreadWaits::Threads::all(QCoreApplication::applicationPid()),
          ThreadWaits::Threads::all(m_server.processId())}}};
    QVERIFY2(judge.onTime(stages), qPrintable(what + QStringLiteral(": ") + judge.account(stages) + QStringLiteral("; ")
                                              + told));
}

void TestReturningSynthesizerJack::synthesizerStartedAgainIsJoinedAgain_data()
{
    QTest::addColumn<int>("signal");
    // How long after the ending the program is started again; -1: once
    // Velka no longer lists its port.
    QTest::addColumn<int>("pauseMs");
    // How long after its port is there the program starts.
    QTest::addColumn<int>("startAfterMs");
    QTest::newRow("SIGTERM, at once") << SIGTERM << 0 << 0;
    QTest::newRow("SIGKILL, at once") << SIGKILL << 0 << 0;
    QTest::newRow("SIGTERM, at once, starting 2 s later") << SIGTERM << 0 << 2000;
    QTest::newRow("SIGTERM, after 1 s") << SIGTERM << 1000 << 0;
    QTest::newRow("SIGKILL, after 2 s, starting 2 s later") << SIGKILL << 2000 << 2000;
    QTest::newRow("SIGTERM, once its port went") << SIGTERM << -1 << 0;
}

void TestReturningSynthesizerJack::synthesizerStartedAgainIsJoinedAgain()
{
    QFETCH(int, signal);
    QFETCH(int, pauseMs);
    QFETCH(int, startAfterMs);
    const QString port = m_synthesizer->name();
    m_synthesizer->end(signal);
    if (pauseMs < 0)
        QTRY_VERIFY_WITH_TIMEOUT(!m_midi->outputPortNames().contains(port), ListedWithinMs);
    else
        QTest::qWait(pauseMs);
    m_synthesizer = std::make_unique<SoundModule>(QStringLiteral("velka-synth-ghost"), startAfterMs);
    QVERIFY(m_synthesizer->isReady());
    QCOMPARE(m_synthesizer->name(), port);

    LatenessJudge judge(HeardWithinMs * 1000000);
    judge.start({QCoreApplication::applicationPid(), m_server.processId()});
    QTRY_VERIFY_WITH_TIMEOUT(m_synthesizer->startedAt() != 0, ListedWithinMs);
    verifyHeardWithin(judge, m_synthesizer->startedAt(), QStringLiteral("the synthesizer started again"));
    if (QTest::currentTestFailed())
        return;
    for (size_t n = 1; n < m_documents.size(); ++n) {
        QCOMPARE(m_documents[n]->recordPort(), port);
        QCOMPARE(m_documents[n]->player()->portName(), port);
    }
}

void TestReturningSynthesizerJack::synthesizerStartingLateIsJoinedAsOtherProgramsAre_data()
{
    QTest::addColumn<int>("signal");
    // How long after the ending the program is started again; -1: once
    // Velka no longer lists its port.
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("SIGKILL, at once") << SIGKILL << 0;
    QTest::newRow("SIGTERM, once its port went") << SIGTERM << -1;
}

// A synthesizer started again that starts LateStartMs after its port is
// there. Its notes come as soon as those of a reference player, another
// program that joins the synthesizer the moment JACK lets it: a busy server
// that joins late or delivers late does so for both.
void TestReturningSynthesizerJack::synthesizerStartingLateIsJoinedAsOtherProgramsAre()
{
    QFETCH(int, signal);
    QFETCH(int, pauseMs);
    const QString port = m_synthesizer->name();
    m_synthesizer->end(signal);
    if (pauseMs < 0)
        QTRY_VERIFY_WITH_TIMEOUT(!m_midi->outputPortNames().contains(port), ListedWithinMs);
    else
        QTest::qWait(pauseMs);
    m_synthesizer = std::make_unique<SoundModule>(QStringLiteral("velka-synth-ghost"), LateStartMs);
    QVERIFY(m_synthesizer->isReady());
    QCOMPARE(m_synthesizer->name(), port);
    ReferencePlayer reference(QStringLiteral("velka-synth-reference"), port);
    QVERIFY2(reference.isReady(), qPrintable(QStringLiteral("the reference player: ") + reference.failure()));
    QTRY_VERIFY_WITH_TIMEOUT(m_synthesizer->startedAt() != 0, LateStartMs + ListedWithinMs);
    const quint64 started = m_synthesizer->startedAt();

    // The first note of each, Velka's on channel 1.
    quint64 velka = 0;
    quint64 others = 0;
    const QDeadlineTimer deadline(ListedWithinMs);
    while ((velka == 0 || others == 0) && !deadline.hasExpired()) {
        for (const SoundModule::Message &message : m_synthesizer->take()) {
            quint64 &first = ReferencePlayer::played(message) ? others : velka;
            if (first == 0 && SoundModule::noteOns({message}) != 0)
                first = message.time;
        }
        QTest::qWait(5);
    }
    const auto after = [started](quint64 time) {
        return time == 0 ? QStringLiteral("never")
                         : QStringLiteral("%1 ms").arg((double(time) - double(started)) / 1e6, 0, 'f', 1);
    };
    QVERIFY2(others != 0, "the server joined no program to the synthesizer within 30 s of its start");
    const QString times = QStringLiteral("after the synthesizer started, the reference player was joined %1 and "
                                         "heard %2, Velka heard %3")
                              .arg(after(reference.joinedAt()), after(others), after(velka));
    QVERIFY2(velka != 0, qPrintable(times + QStringLiteral("; joined to the synthesizer: ")
                                    + SoundModule::sourcesOf(port).join(QStringLiteral(", "))));
    QVERIFY2(velka <= others + HeardWithinMs * 1000000, qPrintable(times));
}

void TestReturningSynthesizerJack::joinUndoneByAnotherProgramIsMadeAgain()
{
    const QStringList sources = SoundModule::sourcesOf(m_synthesizer->name());
    QVERIFY(!sources.isEmpty());
    LatenessJudge judge(HeardWithinMs * 1000000);
    judge.start({QCoreApplication::applicationPid(), m_server.processId()});
    const quint64 since = ThreadWaits::now();
    for (const QString &source : sources)
        QCOMPARE(QProcess::execute(QStringLiteral("jack_disconnect"), {source, m_synthesizer->name()}), 0);
    // What arrived before the join was undone is printed by now.
    QTest::qWait(100);
    m_synthesizer->take();
    verifyHeardWithin(judge, since, QStringLiteral("the join undone"));
}

QTEST_MAIN(TestReturningSynthesizerJack)
#include "tst_returningsynthesizer_jack.moc"
