#include "applicationmidi.h"
#include "engineplayerfactory.h"
#include "latenessjudge.h"
#include "midiinstrument.h"
#include "midiportwatcher.h"
#include "ownmidiports.h"
#include "privatejackserver.h"
#include "referencepair.h"
#include "soundmodule.h"
#include "turntakingdocument.h"

#include <QMessageBox>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A playing document whose instrument plays into a sound module on a JACK
// server of this test's own, which the test stops (SIGSTOP) and resumes, and
// ends (SIGTERM) and starts again with the same module, also while other
// programs' short-lived clients come and go: the instrument's port follows
// the server, the notes reach the port the document names, and Velka lives
// on. The modules are programs of their own, as a musician's are. A loaded
// server can take many seconds to serve any client that comes to it: a
// reference pair on the same server, its player started as Velka's note is
// waited for, tells how long, and that time is allowed as well.
namespace {

// The notes reach their port this soon after the port can be reached, with
// what the same server took for the reference's first note.
constexpr quint64 BackWithinMs = 2000;
// Server endings in a row: an ending that ended Velka once in ten would be
// met with a chance of nine in ten.
constexpr int Endings = 20;
// Server endings, each new server met by short-lived clients while Velka's
// port monitor opens on it.
constexpr int ShortLivedEndings = 10;

// Short-lived clients on the server `server`, as patchbays and start-up
// scripts make when a server appears: `jack_lsp` run again and again by a few
// threads until Velka's first client came to the server (the server made its
// semaphore), or this goes. Once Velka's client is there, a client that comes
// and goes would mend what one that went while it opened may have spoiled.
class ShortLivedClients
{
public:
    explicit ShortLivedClients(const QString &server)
        : m_velkaCame(QFile::encodeName(QStringLiteral("/dev/shm/jack_sem.%1_%2_%3")
                                            .arg(getuid())
                                            .arg(server, QLatin1String(OwnMidiPorts::clientName()))))
    {
        for (int n = 0; n < Runners; ++n) {
            m_runners.emplace_back([this] {
                while (!m_stop.load() && ::access(m_velkaCame.constData(), F_OK) != 0) {
                    char program[] = "jack_lsp";
                    char *arguments[] = {program, nullptr};
                    pid_t child = 0;
                    posix_spawn_file_actions_t quiet;
                    posix_spawn_file_actions_init(&quiet);
                    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
                    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
                    if (posix_spawnp(&child, program, &quiet, nullptr, arguments, environ) == 0)
                        awaitLister(child);
                    posix_spawn_file_actions_destroy(&quiet);
                }
            });
        }
    }
    ~ShortLivedClients()
    {
        m_stop.store(true);
        for (std::thread &runner : m_runners)
            runner.join();
    }

private:
    // JACK's lister has been seen to hang for good in its own library, on a
    // lock of its own process, when a server starts while clients come and
    // go; one that has not ended by then is killed.
    static void awaitLister(pid_t child)
    {
        const QDeadlineTimer patience(ListerPatienceMs);
        while (waitpid(child, nullptr, WNOHANG) == 0) {
            if (patience.hasExpired()) {
                ::kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static constexpr int Runners = 4;
    static constexpr int ListerPatienceMs = 10000;
    const QByteArray m_velkaCame;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_runners;
};

} // namespace

class TestReturningMidiSystemJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void choiceMadeWhileStoppedIsPlayedOnResume();
    void serverThatEndsAndStartsAgainIsPlayedAgain();
    void serverMetByShortLivedClientsIsPlayedAgain();

private:
    // Ends the server, and the modules with it.
    void endServer();
    // Waits until Velka lists the module's port; false when it did not within 10 s.
    bool listed(const SoundModule &module);
    // Checks that a note on reaches `module` within BackWithinMs from now, the
    // time the reference's first note took from now and the time Velka's and
    // the server's threads waited for a processor excusing more.
    void verifyPlayedFromNow(SoundModule &module, const QString &what);
    MidiInstrument *instrument() const { return m_document->player(); }
    QmdVelkaController &document() { return m_document->controller(); }

    PrivateJackServer m_server{QStringLiteral("velka-return-")};
    EnginePlayerFactory m_players;
    std::unique_ptr<ApplicationMidi> m_midi;
    std::unique_ptr<SoundModule> m_first;
    std::unique_ptr<SoundModule> m_second;
    std::unique_ptr<ReferencePair> m_reference;
    std::unique_ptr<TurnTakingDocument> m_document;
};

void TestReturningMidiSystemJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_first = std::make_unique<SoundModule>(QStringLiteral("velka-return-first"));
    m_second = std::make_unique<SoundModule>(QStringLiteral("velka-return-second"));
    m_reference = std::make_unique<ReferencePair>(QStringLiteral("velka-return-reference"));
    QVERIFY(m_first->isReady() && m_second->isReady() && m_reference->isReady());
    m_midi = std::make_unique<ApplicationMidi>();
    m_midi->start();
    QVERIFY(listed(*m_first) && listed(*m_second));

    // A note every 250 ms, on the first module.
    QmdVelkaController::setPlayerFactory(&m_players);
    m_document = std::make_unique<TurnTakingDocument>(m_first->name());
    QVERIFY(m_document->isReady());
    QVERIFY(instrument());
    QTRY_COMPARE(instrument()->portName(), m_first->name());
    document().requestPlay();
    QVERIFY(m_first->firstNoteOn(10000) != 0);
}

void TestReturningMidiSystemJack::cleanupTestCase()
{
    m_server.resume();
    m_document.reset();
    QmdVelkaController::setPlayerFactory(nullptr);
    m_midi.reset();
    m_first.reset();
    m_second.reset();
    m_reference.reset();
    m_server.end();
}

bool TestReturningMidiSystemJack::listed(const SoundModule &module)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (module.isReady() && m_midi->outputPortNames().contains(module.name()))
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestReturningMidiSystemJack::endServer()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot list MIDI ports"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MIDI ports can be listed again"));
    const bool ended = m_server.end();
    m_first.reset();
    m_second.reset();
    m_reference.reset();
    QVERIFY2(ended, qPrintable(QStringLiteral("the server did not end: ") + m_server.said().right(500)));
}

void TestReturningMidiSystemJack::verifyPlayedFromNow(SoundModule &module, const QString &what)
{
    LatenessJudge judge(BackWithinMs * 1000000);
    judge.start({QCoreApplication::applicationPid(), m_server.processId()});
    const quint64 since = ThreadWaits::now();
    m_reference->play();
    QString reference;
    const quint64 played = m_reference->firstNoteOnBeside(module, since, BackWithinMs * 1000000, judge, &reference);
    judge.stop();
    QVERIFY2(played != 0, qPrintable(what + QStringLiteral(": ") + reference + QStringLiteral("; joined to the module: ")
                                     + SoundModule::sourcesOf(module.name()).join(QStringLiteral(", "))
                                     + QStringLiteral("; the server said: ") + m_server.said().right(400)));
    const std::vector<LatenessJudge::Stage> stages{
        {QStringLiteral("the first note came after"), since, played,
         {ThreadWaits::Threads::all(QCoreApplication::applicationPid()),
          ThreadWaits::Threads::all(m_server.processId())}}};
    QVERIFY2(judge.onTime(stages),
             qPrintable(what + QStringLiteral(": ") + judge.account(stages) + QStringLiteral("; ") + reference));
}

void TestReturningMidiSystemJack::choiceMadeWhileStoppedIsPlayedOnResume()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The JACK MIDI system does not answer"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The JACK MIDI system answers again"));
    m_server.pause();
    m_document->setRecordPort(m_second->name());
    // The choice waits on the silent server, and says so.
    QTRY_VERIFY_WITH_TIMEOUT(m_midi->silenceNotice() && m_midi->silenceNotice()->isVisible(), 10000);

    m_server.resume();
    verifyPlayedFromNow(*m_second, QStringLiteral("the port chosen while the server was stopped"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(!m_midi->silenceNotice());
    QCOMPARE(instrument()->portName(), m_second->name());
    QCOMPARE(m_document->recordPort(), m_second->name());
    // What the first port had queued while the server stood still may come
    // out when it resumes; nothing played after the choice goes there.
    QTest::qWait(1000);
    m_first->take();
    QTest::qWait(1000);
    QCOMPARE(SoundModule::noteOns(m_first->take()), 0);
    QVERIFY(SoundModule::noteOns(m_second->take()) > 0);
}

void TestReturningMidiSystemJack::serverThatEndsAndStartsAgainIsPlayedAgain()
{
    const QString port = m_second->name();
    m_document->setRecordPort(port);
    QTRY_COMPARE(instrument()->portName(), port);
    for (int ending = 1; ending <= Endings; ++ending) {
        endServer();
        if (QTest::currentTestFailed())
            return;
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
        m_second = std::make_unique<SoundModule>(QStringLiteral("velka-return-second"));
        m_reference = std::make_unique<ReferencePair>(QStringLiteral("velka-return-reference"));
        QVERIFY2(listed(*m_second) && m_reference->isReady(), qPrintable(QStringLiteral("ending %1").arg(ending)));
        QCOMPARE(m_second->name(), port);
        verifyPlayedFromNow(*m_second, QStringLiteral("ending %1").arg(ending));
        if (QTest::currentTestFailed())
            return;
        // The document still names the port, and it is the port in use.
        QCOMPARE(m_document->recordPort(), port);
        QCOMPARE(instrument()->portName(), port);
    }
}

void TestReturningMidiSystemJack::serverMetByShortLivedClientsIsPlayedAgain()
{
    const QString port = m_second->name();
    m_document->setRecordPort(port);
    QTRY_COMPARE(instrument()->portName(), port);
    for (int ending = 1; ending <= ShortLivedEndings; ++ending) {
        endServer();
        if (QTest::currentTestFailed())
            return;
        bool reached = true;
        QStringList names;
        QTRY_VERIFY_WITH_TIMEOUT(MidiPortWatcher::publishedPortNames(MidiDirection::Output, &names, &reached) && !reached,
                                 30000);

        QVERIFY2(m_server.start(), qPrintable(m_server.said()));
        {
            // Clients come and go while Velka's first client opens on the new server.
            const ShortLivedClients others(m_server.name());
            QTRY_VERIFY_WITH_TIMEOUT(MidiPortWatcher::publishedPortNames(MidiDirection::Output, &names, &reached) && reached,
                                     30000);
        }
        m_second = std::make_unique<SoundModule>(QStringLiteral("velka-return-second"));
        m_reference = std::make_unique<ReferencePair>(QStringLiteral("velka-return-reference"));
        QVERIFY2(listed(*m_second) && m_reference->isReady(), qPrintable(QStringLiteral("ending %1").arg(ending)));
        verifyPlayedFromNow(*m_second, QStringLiteral("ending %1, the server met by short-lived clients").arg(ending));
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(TestReturningMidiSystemJack)
#include "tst_returningmidisystem_jack.moc"
