#include "applicationmidi.h"
#include "engineplayerfactory.h"
#include "latenessjudge.h"
#include "midioutput.h"
#include "outputportnames.h"
#include "privatejackserver.h"
#include "referencepair.h"
#include "soundmodule.h"
#include "turntakingdocument.h"

#include <QMessageBox>
#include <QtTest>

#include <memory>

// An instrument plays whenever its port can hear it, on a JACK server of this
// test's own that starts with no MIDI port at all: a port that appears after
// the document opened, and the port of a program that registers it long
// before it starts (JACK joins no port to a program that has not started).
// The programs are sound modules of their own, as a musician's are. A
// reference pair on the same server, its sequencer started as Velka's note is
// waited for, tells how long the server takes to serve a client that comes to
// it, and that time is allowed as well.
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
    void programThatStartsLateIsPlayedOnceItStarts();

private:
    // Opens a TurnTakingDocument on `port` and plays it.
    void openDocument(const QString &port);
    bool listed(const QString &port);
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
    // Each case starts with no port at all.
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->outputPortNames().isEmpty(), ListedWithinMs);
}

void TestLateMidiPortsJack::openDocument(const QString &port)
{
    m_document = std::make_unique<TurnTakingDocument>(port);
    QVERIFY(m_document->isReady());
    m_document->controller().requestPlay();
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
    // The record names the module's port, which is not there yet: it keeps
    // the name, as there is no other port to take instead.
    QTest::newRow("the record names the port") << true;
    // The record names no port: the first port to come is the default.
    QTest::newRow("the record names no port") << false;
}

void TestLateMidiPortsJack::portThatAppearsAfterTheDocumentOpenedIsPlayed()
{
    QFETCH(bool, named);
    const QString port = QStringLiteral("velka-late-module-%1:in").arg(QCoreApplication::applicationPid());
    openDocument(named ? port : QString());
    QCOMPARE(m_document->recordPort(), named ? port : QString());
    // Played a while with nobody to hear it.
    QTest::qWait(1000);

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

void TestLateMidiPortsJack::programThatStartsLateIsPlayedOnceItStarts()
{
    constexpr int StartsAfterMs = 6000;
    // JACK answers all the while: it is the program that keeps the port.
    QTest::failOnWarning(QRegularExpression("^The JACK MIDI system does not answer"));
    SoundModule program(QStringLiteral("velka-late-program"), StartsAfterMs);
    QVERIFY(program.isReady());
    QVERIFY(listed(program.name()));
    ReferencePair reference(QStringLiteral("velka-late-reference"));
    QVERIFY(reference.isReady());
    const QString told = QStringLiteral("The program of the MIDI port \"%1\" has not started.").arg(program.name());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(told)));
    openDocument(program.name());

    // The choice waits on the program, and says which and why.
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->programsNotice() && m_midi->programsNotice()->isVisible(), StartsAfterMs);
    QCOMPARE(program.startedAt(), 0u);
    QCOMPARE(m_midi->programsNotice()->text(), told);
    QVERIFY(!m_midi->silenceNotice());

    LatenessJudge judge(HeardWithinMs * 1000000);
    judge.start({QCoreApplication::applicationPid(), m_server.processId()});
    QTRY_VERIFY_WITH_TIMEOUT(program.startedAt() != 0, ListedWithinMs);
    reference.play();
    verifyHeardWithin(judge, program.startedAt(), program, reference, QStringLiteral("the program that started"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_document->recordPort(), program.name());
    QTRY_VERIFY(!m_midi->programsNotice());
}

QTEST_MAIN(TestLateMidiPortsJack)
#include "tst_latemidiports_jack.moc"
