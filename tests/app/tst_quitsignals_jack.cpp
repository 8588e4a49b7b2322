#include "privatejackserver.h"
#include "soundmodule.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

#include <memory>

// The program, on a JACK server of the test's own with a sound module on it,
// sent SIGTERM, SIGINT or SIGHUP as kill, Ctrl+C and the end of a session
// send them: it quits as Quit does, its JACK clients leave the server, and it
// exits normally. A program such a signal simply ended left its client
// registered in the server, which then died as it ended and kept its place in
// JACK's registry of servers.

namespace {

// Velka's clients are "Velka", "Velka-01", ...
const QRegularExpression VelkaPort(QStringLiteral("^Velka(-\\d+)?:"));

// The ports of the server, each with the ports it is joined to.
QMap<QString, QStringList> portsAndJoins()
{
    QProcess lsp;
    lsp.start(QStringLiteral("jack_lsp"), {QStringLiteral("-c")});
    if (!lsp.waitForFinished(10000))
        return {};
    QMap<QString, QStringList> ports;
    QString port;
    for (const QByteArray &line : lsp.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(' '))
            ports[port] << QString::fromUtf8(line.trimmed());
        else
            ports[port = QString::fromUtf8(line)];
    }
    return ports;
}

// The semaphores the server keeps for Velka's clients while they are
// registered, ports or none.
QStringList velkaClientSemaphores(const QString &server)
{
    const QString pattern = QStringLiteral("jack_sem.%1_%2_Velka*").arg(getuid()).arg(server);
    return QDir(QStringLiteral("/dev/shm")).entryList({pattern}, QDir::Files | QDir::System | QDir::CaseSensitive);
}

} // namespace

class TestQuitSignalsJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signalQuitsAndLeavesTheServer_data();
    void signalQuitsAndLeavesTheServer();

private:
    // Velka's ports joined to the module's.
    QStringList joinedToModule();

    PrivateJackServer m_server{QStringLiteral("velka-quit-")};
    std::unique_ptr<SoundModule> m_module;
};

void TestQuitSignalsJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    m_module = std::make_unique<SoundModule>(QStringLiteral("velka-quit-module"));
    QVERIFY(m_module->isReady());
}

void TestQuitSignalsJack::cleanupTestCase()
{
    m_module.reset();
    // A client left behind would have the server die as it ends.
    QVERIFY(m_server.end());
    QVERIFY(m_server.endedCleanly());
}

QStringList TestQuitSignalsJack::joinedToModule()
{
    QStringList joined = portsAndJoins().value(m_module->name());
    joined.removeIf([](const QString &port) { return !VelkaPort.match(port).hasMatch(); });
    return joined;
}

void TestQuitSignalsJack::signalQuitsAndLeavesTheServer_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestQuitSignalsJack::signalQuitsAndLeavesTheServer()
{
    QFETCH(int, signalNumber);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("VELKA_MIDI_API"), QStringLiteral("jack"));
    environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"), m_server.name());
    environment.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    QProcess velka;
    velka.setProcessEnvironment(environment);
    velka.setProcessChannelMode(QProcess::ForwardedChannels);
    // Its untitled document's instrument takes the one port there, the module's.
    velka.start(QStringLiteral(VELKA_EXECUTABLE), {});
    QVERIFY(velka.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!joinedToModule().isEmpty(), 30000);
    QVERIFY(!velkaClientSemaphores(m_server.name()).isEmpty());

    ::kill(pid_t(velka.processId()), signalNumber);
    QVERIFY(velka.waitForFinished(20000));
    QCOMPARE(velka.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velka.exitCode(), 0);
    const auto velkaPorts = [] {
        QStringList ports = portsAndJoins().keys();
        ports.removeIf([](const QString &port) { return !VelkaPort.match(port).hasMatch(); });
        return ports;
    };
    QTRY_COMPARE(velkaPorts(), QStringList());
    QTRY_COMPARE(velkaClientSemaphores(m_server.name()), QStringList());
}

QTEST_MAIN(TestQuitSignalsJack)
#include "tst_quitsignals_jack.moc"
