#include "applicationmidi.h"
#include "engineplayerfactory.h"
#include "midiinstrument.h"
#include "privatejackserver.h"
#include "soundmodule.h"
#include "turntakingdocument.h"

#include <QProcess>
#include <QtTest>

#include <jack/jack.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

// A playing document whose port choice goes back and forth between two sound
// modules on a JACK server of this test's own, while another program's
// clients come and go on the server all the time, as a patchbay's or a
// script's do. Each change of port closes a JACK client of Velka's, and the
// JACK library cancels the client's threads as it closes. The thread that
// hears the server's notifications holds a lock of the library's while it
// takes in a client that comes or goes; cancelled there, it left the lock
// taken, and every later open and close of the process waited for good: the
// port chosen next never played. Each port chosen is played.
//
// A busy machine takes the processor from that thread inside the lock for
// milliseconds, and the cancellation lands there: here the thread is made
// slow there itself. The server is verbose, so that its clients log each
// step, and the log of the steps inside the lock waits a while.
namespace {

constexpr int Changes = 40;
// The fault left the choice silent for good; a busy machine can take seconds
// to open a port and list it.
constexpr int PlayedWithinMs = 30000;

void slowInsideTheLibrarysLock(const char *message)
{
    if (std::strstr(message, "JackClient::AddClient") || std::strstr(message, "JackClient::RemoveClient"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

class TestComingAndGoingClientsJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void portChoicesPlayWhileClientsComeAndGo();

private:
    bool listed(const SoundModule &module);
    MidiInstrument *instrument() const { return m_document->player(); }

    PrivateJackServer m_server{QStringLiteral("velka-churn-"), {QStringLiteral("-v")}};
    EnginePlayerFactory m_players;
    std::unique_ptr<ApplicationMidi> m_midi;
    std::unique_ptr<SoundModule> m_modules[2];
    std::unique_ptr<TurnTakingDocument> m_document;
    QProcess m_churn;
};

void TestComingAndGoingClientsJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_modules[0] = std::make_unique<SoundModule>(QStringLiteral("velka-churn-first"));
    m_modules[1] = std::make_unique<SoundModule>(QStringLiteral("velka-churn-second"));
    QVERIFY(m_modules[0]->isReady() && m_modules[1]->isReady());
    m_midi = std::make_unique<ApplicationMidi>();
    m_midi->start();
    QVERIFY(listed(*m_modules[0]) && listed(*m_modules[1]));
    // Velka's own handling of the library's messages is in place by now; its
    // errors still go there.
    jack_set_info_function(slowInsideTheLibrarysLock);

    QmdVelkaController::setPlayerFactory(&m_players);
    m_document = std::make_unique<TurnTakingDocument>(m_modules[0]->name());
    QVERIFY(m_document->isReady());
    QTRY_COMPARE_WITH_TIMEOUT(instrument()->portName(), m_modules[0]->name(), PlayedWithinMs);
    m_document->controller().requestPlay();
    QVERIFY(m_modules[0]->firstNoteOn(PlayedWithinMs) != 0);
}

void TestComingAndGoingClientsJack::cleanupTestCase()
{
    if (m_churn.state() != QProcess::NotRunning) {
        m_churn.terminate();
        if (!m_churn.waitForFinished(5000))
            m_churn.kill();
    }
    m_document.reset();
    QmdVelkaController::setPlayerFactory(nullptr);
    m_midi.reset();
    m_modules[0].reset();
    m_modules[1].reset();
    m_server.end();
}

bool TestComingAndGoingClientsJack::listed(const SoundModule &module)
{
    const QDeadlineTimer deadline(PlayedWithinMs);
    while (!deadline.hasExpired()) {
        if (module.isReady() && m_midi->outputPortNames().contains(module.name()))
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestComingAndGoingClientsJack::portChoicesPlayWhileClientsComeAndGo()
{
    m_churn.setStandardErrorFile(QProcess::nullDevice());
    m_churn.start(QStringLiteral(VELKA_CLIENT_CHURN), {QStringLiteral("velka-churn-%1").arg(QCoreApplication::applicationPid())});
    QVERIFY(m_churn.waitForReadyRead(PlayedWithinMs));
    for (int change = 1; change <= Changes; ++change) {
        SoundModule &module = *m_modules[change % 2];
        m_document->setRecordPort(module.name());
        module.take();
        QTRY_VERIFY2_WITH_TIMEOUT(instrument()->portName() == module.name(),
                                  qPrintable(QStringLiteral("change %1: the port did not open").arg(change)),
                                  PlayedWithinMs);
        QVERIFY2(module.firstNoteOn(PlayedWithinMs) != 0,
                 qPrintable(QStringLiteral("change %1: no note; joined to the module: %2")
                                .arg(change)
                                .arg(SoundModule::sourcesOf(module.name()).join(QStringLiteral(", ")))));
    }
}

QTEST_MAIN(TestComingAndGoingClientsJack)
#include "tst_comingandgoingclients_jack.moc"
