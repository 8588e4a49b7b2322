#include "applicationmidi.h"
#include "engineplayerfactory.h"
#include "latenessjudge.h"
#include "midicallwatch.h"
#include "midioutput.h"
#include "outputportnames.h"
#include "privatejackserver.h"
#include "referencepair.h"
#include "serveranswers.h"
#include "silencenotices.h"
#include "soundmodule.h"
#include "turntakingdocument.h"

#include <QMessageBox>
#include <QtTest>

#include <memory>

// An instrument plays whenever its port can hear it, on a JACK server of this
// test's own that starts with no MIDI port at all: a port that appears after
// the document opened, and the port of a program that registers it long
// before it starts (JACK joins no port to a program that has not started).
// Another program's port there meanwhile changes nothing: the document keeps
// its port and the other program hears nothing. The programs are sound
// modules of their own, as a musician's are. A reference pair on the same
// server, its player started as Velka's note is waited for, tells how long
// the server takes to serve a client that comes to it, and that time is
// allowed as well. While the program has not started JACK answers all the
// while: Velka's notice that it does not answer is a fault unless the same
// server kept another program's questions waiting as well.
namespace {

// Notes reach a port this soon after it can hear them, or after Play, with
// what the same server took for the reference's first note.
constexpr quint64 HeardWithinMs = 1000;
// A busy machine can take seconds to list a port.
constexpr int ListedWithinMs = 30000;

} // namespace

class TestLateMidiPortsJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void portThatAppearsAfterTheDocumentOpenedIsPlayed_data();
    void portThatAppearsAfterTheDocumentOpenedIsPlayed();
    void programThatStartsLateIsPlayedOnceItStarts_data();
    void programThatStartsLateIsPlayedOnceItStarts();

private:
    // Opens a TurnTakingDocument on `port` and plays it.
    void openDocument(const QString &port);
    // Another program's port, listed, when `wanted`; null otherwise.
    std::unique_ptr<SoundModule> otherProgram(bool wanted);
    bool listed(const QString &port);
    // Checks that the server kept the reference's questions waiting for at
    // least half of the time each of Velka's notices that it does not answer
    // tells of: from SilenceMs before the notice was shown until it closed.
    void verifyAnsweredAsOthersWere(const SilenceNotices &notices, ServerAnswers &answers);
    // Checks that the first note on at `module` came within HeardWithinMs of
    // `since`, the time the reference's first note took from play() and the
    // time Velka's and the server's threads waited for a processor excusing
    // more.
    void verifyHeardWithin(LatenessJudge &judge, quint64 since, SoundModule &module, ReferencePair &reference,
                           const QString &what);

    PrivateJackServer m_server{QStringLiteral("velka-late-")};
    EnginePlayerFactory m_players;
    std::unique_ptr<ApplicationMidi> m_midi;
    std::unique_ptr<TurnTakingDocument> m_document;
    // Set by a case that judges Velka's notices, until the end of its cleanup.
    std::unique_ptr<ServerAnswers> m_answers;
    std::unique_ptr<SilenceNotices> m_notices;
};

void TestLateMidiPortsJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_midi = std::make_unique<ApplicationMidi>();
    m_midi->start();
    QTRY_VERIFY(m_midi->outputPortNames().isEmpty());
    OutputPortNames::setSource([] { return MidiOutput::availablePortNames(); });
    QmdVelkaController::setPlayerFactory(&m_players);
}

void TestLateMidiPortsJack::cleanupTestCase()
{
    QmdVelkaController::setPlayerFactory(nullptr);
    OutputPortNames::setSource({});
    m_midi.reset();
    m_server.end();
}

void TestLateMidiPortsJack::cleanup()
{
    m_document.reset();
    {
        // Gone with the case however it ends.
        const std::unique_ptr<SilenceNotices> notices = std::move(m_notices);
        const std::unique_ptr<ServerAnswers> answers = std::move(m_answers);
        if (notices) {
            // What the case set off is heard of until its ports went, a notice too.
            QTRY_COMPARE_WITH_TIMEOUT(m_midi->outputPortNames(), QSet<QString>{answers->portName()}, ListedWithinMs);
            verifyAnsweredAsOthersWere(*notices, *answers);
        }
    }
    // Each case starts with no port at all.
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->outputPortNames().isEmpty(), ListedWithinMs);
}

void TestLateMidiPortsJack::openDocument(const QString &port)
{
    m_document = std::make_unique<TurnTakingDocument>(port);
    QVERIFY(m_document->isReady());
    m_document->controller().requestPlay();
}

std::unique_ptr<SoundModule> TestLateMidiPortsJack::otherProgram(bool wanted)
{
    if (!wanted)
        return nullptr;
    auto other = std::make_unique<SoundModule>(QStringLiteral("velka-late-other"));
    if (!other->isReady() || !listed(other->name()))
        return nullptr;
    return other;
}

bool TestLateMidiPortsJack::listed(const QString &port)
{
    const QDeadlineTimer deadline(ListedWithinMs);
    while (!deadline.hasExpired()) {
        if (!port.isEmpty() && m_midi->outputPortNames().contains(port))
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestLateMidiPortsJack::verifyAnsweredAsOthersWere(const SilenceNotices &notices, ServerAnswers &answers)
{
    const quint64 now = ThreadWaits::now();
    QVERIFY2(answers.asking(), "the reference player that asks the server ended");
    for (const SilenceNotices::Notice &notice : notices.notices()) {
        const quint64 from = notice.shown - quint64(MidiCallWatch::SilenceMs) * 1000000;
        const quint64 to = notice.closed != 0 ? notice.closed : now;
        const quint64 unanswered = answers.unansweredWithin(from, to);
        const auto seconds = [](quint64 nanoseconds) { return QString::number(double(nanoseconds) / 1e9, 'f', 1); };
        const QString account =
            QStringLiteral("Velka's calls waited on the JACK MIDI system for %1 s, from %2 s before its notice that "
                           "the system does not answer until the notice %3, and the same server kept another "
                           "program's questions waiting %4 s of that")
                .arg(seconds(to - from), seconds(notice.shown - from),
                     notice.closed != 0 ? QStringLiteral("closed") : QStringLiteral("was judged"),
                     seconds(unanswered));
        QVERIFY2(2 * unanswered >= to - from, qPrintable(account));
        qInfo().noquote() << account;
    }
}

void TestLateMidiPortsJack::verifyHeardWithin(LatenessJudge &judge, quint64 since, SoundModule &module,
                                              ReferencePair &reference, const QString &what)
{
    QString told;
    const quint64 heard = reference.firstNoteOnBeside(module, since, HeardWithinMs * 1000000, judge, &told);
    judge.stop();
    QVERIFY2(heard != 0, qPrintable(what + QStringLiteral(": ") + told));
    const std::vector<LatenessJudge::Stage> stages{
        {QStringLiteral("the first note came after"), since, heard,
         {ThreadWaits::Threads::all(QCoreApplication::applicationPid()),
          ThreadWaits::Threads::all(m_server.processId())}}};
    QVERIFY2(judge.onTime(stages), qPrintable(what + QStringLiteral(": ") + judge.account(stages) + QStringLiteral("; ")
                                              + told));
}

void TestLateMidiPortsJack::portThatAppearsAfterTheDocumentOpenedIsPlayed_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("other"); // another program's port is there all the while
    // The record names the module's port, which is not there yet: it keeps
    // the name, whether or not there is another port.
    QTest::newRow("the record names the port") << true << false;
    QTest::newRow("the record names the port, another port there") << true << true;
    // The record names no port: the first port to come is the default.
    QTest::newRow("the record names no port") << false << false;
}

void TestLateMidiPortsJack::portThatAppearsAfterTheDocumentOpenedIsPlayed()
{
    QFETCH(bool, named);
    QFETCH(bool, other);
    const std::unique_ptr<SoundModule> otherModule = otherProgram(other);
    QVERIFY(otherModule || !other);
    const QString port = QStringLiteral("velka-late-module-%1:in").arg(QCoreApplication::applicationPid());
    openDocument(named ? port : QString());
    QCOMPARE(m_document->recordPort(), named ? port : QString());
    // Played a while with nobody to hear it.
    QTest::qWait(1000);
    QCOMPARE(m_document->recordPort(), named ? port : QString());

    SoundModule module(QStringLiteral("velka-late-module"));
    QVERIFY(module.isReady());
    QCOMPARE(module.name(), port);
    QVERIFY(listed(port));
    // Not there before: the record that names no port would take it.
    std::unique_ptr<ReferencePair> reference;
    {
        LatenessJudge judge(HeardWithinMs * 1000000);
        judge.start({QCoreApplication::applicationPid(), m_server.processId()});
        const quint64 since = ThreadWaits::now();
        reference = std::make_unique<ReferencePair>(QStringLiteral("velka-late-reference"));
        QVERIFY(reference->isReady());
        reference->play();
        verifyHeardWithin(judge, since, module, *reference, QStringLiteral("the port that appeared"));
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(m_document->recordPort(), port);
    if (otherModule)
        QCOMPARE(SoundModule::noteOns(otherModule->take()), 0);

    m_document->controller().requestPause();
    QTest::qWait(300);
    module.take();
    LatenessJudge judge(HeardWithinMs * 1000000);
    judge.start({QCoreApplication::applicationPid(), m_server.processId()});
    const quint64 since = ThreadWaits::now();
    m_document->controller().requestPlay();
    reference->play();
    verifyHeardWithin(judge, since, module, *reference, QStringLiteral("after Play"));
}

void TestLateMidiPortsJack::programThatStartsLateIsPlayedOnceItStarts_data()
{
    QTest::addColumn<bool>("other"); // another program's port is there all the while
    QTest::newRow("no other port") << false;
    QTest::newRow("another port there") << true;
}

void TestLateMidiPortsJack::programThatStartsLateIsPlayedOnceItStarts()
{
    QFETCH(bool, other);
    // JACK answers all the while: it is the program that keeps the port.
    // Velka's notices that JACK does not answer are judged against what the
    // server answered others, through the cleanup.
    m_answers = std::make_unique<ServerAnswers>(QStringLiteral("velka-late-answers"));
    QVERIFY2(m_answers->isReady(), qPrintable(QStringLiteral("the reference that asks the server: ")
                                              + m_answers->failure()));
    m_notices = std::make_unique<SilenceNotices>();
    const std::unique_ptr<SoundModule> otherModule = otherProgram(other);
    QVERIFY(otherModule || !other);
    SoundModule program(QStringLiteral("velka-late-program"), SoundModule::StartsWhenTold);
    QVERIFY(program.isReady());
    // JACK tells others of a port only once its program has started, and of
    // the program's client as it comes, maybe before its port is there: the
    // reference's coming, after the port, has the lists read again.
    ReferencePair reference(QStringLiteral("velka-late-reference"));
    QVERIFY(reference.isReady());
    QVERIFY(listed(program.name()));
    const QString told = QStringLiteral("The program of the MIDI port \"%1\" has not started.").arg(program.name());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(told)));
    openDocument(program.name());

    // The choice waits on the program, and says which and why; the program
    // starts once that was said, however long a busy server took to.
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->programsNotice() && m_midi->programsNotice()->isVisible(), ListedWithinMs);
    QCOMPARE(program.startedAt(), 0u);
    QCOMPARE(m_midi->programsNotice()->text(), told);
    QVERIFY(!m_midi->silenceNotice());
    QCOMPARE(m_document->recordPort(), program.name());

    LatenessJudge judge(HeardWithinMs * 1000000);
    judge.start({QCoreApplication::applicationPid(), m_server.processId()});
    program.startNow();
    QTRY_VERIFY_WITH_TIMEOUT(program.startedAt() != 0, ListedWithinMs);
    reference.play();
    verifyHeardWithin(judge, program.startedAt(), program, reference, QStringLiteral("the program that started"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_document->recordPort(), program.name());
    QTRY_VERIFY(!m_midi->programsNotice());
    if (otherModule)
        QCOMPARE(SoundModule::noteOns(otherModule->take()), 0);
}

QTEST_MAIN(TestLateMidiPortsJack)
#include "tst_latemidiports_jack.moc"
