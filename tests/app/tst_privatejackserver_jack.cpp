#include "jackserverslot.h"
#include "privatejackserver.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

// The tests' JACK servers take names that repeat from run to run, so that a
// server that died gives its place in JACK's registry of servers (eight for
// the whole machine) back to the next of its name, and runs side by side
// still take names of their own. A test that was aborted leaves its server's
// files in /dev/shm: the next server of the same name removes them as it
// starts, and keeps those of other names.

namespace {

const QString Kind = QStringLiteral("velka-leftovers-");
const QString Uid = QString::number(getuid());
const QString Registry = QStringLiteral("/dev/shm/jack-shm-registry");

QString semaphore(const QString &server)
{
    return QStringLiteral("/dev/shm/jack_sem.%1_%2_Velka").arg(Uid, server);
}

// One the server does not make itself as it starts.
QString socket(const QString &server)
{
    return QStringLiteral("/dev/shm/jack_%1_%2_5").arg(server, Uid);
}

// The process ids JACK's registry holds for servers of this name: each entry
// is the server's process id followed by "jack-<uid>:<name>:".
QList<qint32> registeredProcesses(const QString &server)
{
    QFile file(Registry);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray registry = file.readAll();
    const QByteArray entry = QStringLiteral("jack-%1:%2:").arg(Uid, server).toLocal8Bit();
    QList<qint32> processes;
    for (qsizetype at = registry.indexOf(entry); at >= 0; at = registry.indexOf(entry, at + 1)) {
        qint32 process = 0;
        if (at >= qsizetype(sizeof(process))) {
            memcpy(&process, registry.constData() + at - sizeof(process), sizeof(process));
            processes.append(process);
        }
    }
    return processes;
}

} // namespace

class TestPrivateJackServerJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void namesRepeatAndRunsSideBySideTakeTheirOwn();
    void startRemovesWhatAnAbortedTestLeft_data();
    void startRemovesWhatAnAbortedTestLeft();
    void endRemovesItsFiles();
    void aKilledServersPlaceInTheRegistryIsTakenBack();

private:
    // Another slot of the same kind, held as a test beside this one would.
    std::unique_ptr<JackServerSlot> m_beside;
    std::vector<std::unique_ptr<QLocalServer>> m_sockets;
    std::unique_ptr<PrivateJackServer> m_server;
};

void TestPrivateJackServerJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    m_server = std::make_unique<PrivateJackServer>(Kind);
    m_beside = std::make_unique<JackServerSlot>(Kind);
    QVERIFY(!m_server->name().isEmpty());
    QVERIFY(!m_beside->name().isEmpty());

    // What an aborted test left of a server of this name and of the one
    // beside: a client's semaphore and the server's socket.
    for (const QString &server : {m_server->name(), m_beside->name()}) {
        QFile made(semaphore(server));
        QVERIFY2(made.open(QIODevice::WriteOnly), qPrintable(made.errorString()));
        // A real socket: a server's socket is no plain file.
        m_sockets.push_back(std::make_unique<QLocalServer>());
        QVERIFY2(m_sockets.back()->listen(socket(server)), qPrintable(m_sockets.back()->errorString()));
    }
    QVERIFY2(m_server->start(), qPrintable(m_server->said()));
}

void TestPrivateJackServerJack::cleanupTestCase()
{
    if (m_server)
        m_server->end();
    m_sockets.clear();
    if (m_beside)
        QFile::remove(semaphore(m_beside->name()));
}

void TestPrivateJackServerJack::namesRepeatAndRunsSideBySideTakeTheirOwn()
{
    const QRegularExpression slotName("^" + QRegularExpression::escape(Kind) + "[0-7]$");
    QVERIFY2(slotName.match(m_server->name()).hasMatch(), qPrintable(m_server->name()));
    QVERIFY2(slotName.match(m_beside->name()).hasMatch(), qPrintable(m_beside->name()));
    QVERIFY(m_server->name() != m_beside->name());
    QVERIFY(m_server->name().size() <= JackServerSlot::LongestName);

    // A slot given back is taken by the next of the kind.
    const QString given = m_beside->name();
    m_beside.reset();
    m_beside = std::make_unique<JackServerSlot>(Kind);
    QCOMPARE(m_beside->name(), given);
}

void TestPrivateJackServerJack::startRemovesWhatAnAbortedTestLeft_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("kept");
    QTest::newRow("semaphore of a server of the same name") << semaphore(m_server->name()) << false;
    QTest::newRow("socket of a server of the same name") << socket(m_server->name()) << false;
    QTest::newRow("semaphore of another name") << semaphore(m_beside->name()) << true;
    QTest::newRow("socket of another name") << socket(m_beside->name()) << true;
}

void TestPrivateJackServerJack::startRemovesWhatAnAbortedTestLeft()
{
    QFETCH(QString, file);
    QFETCH(bool, kept);
    QCOMPARE(QFile::exists(file), kept);
}

void TestPrivateJackServerJack::endRemovesItsFiles()
{
    // A client the server still had when it ended leaves its semaphore.
    QFile client(semaphore(m_server->name()));
    QVERIFY2(client.open(QIODevice::WriteOnly), qPrintable(client.errorString()));
    client.close();
    QVERIFY(m_server->end());
    const QStringList named = {QStringLiteral("*_%1_*").arg(m_server->name())};
    const QStringList left = QDir(QStringLiteral("/dev/shm")).entryList(named, QDir::Files | QDir::System);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TestPrivateJackServerJack::aKilledServersPlaceInTheRegistryIsTakenBack()
{
    // Only one server of the test's runs at a time.
    QVERIFY(m_server->end());
    m_server.reset();

    auto killed = std::make_unique<PrivateJackServer>(Kind);
    QVERIFY2(killed->start(), qPrintable(killed->said()));
    const QString name = killed->name();
    const qint32 killedProcess = qint32(killed->processId());
    QCOMPARE(registeredProcesses(name), QList<qint32>{killedProcess});
    // Killed, a server keeps its place in the registry.
    ::kill(pid_t(killedProcess), SIGKILL);
    killed->end();
    QVERIFY(!killed->endedCleanly());
    QCOMPARE(registeredProcesses(name), QList<qint32>{killedProcess});
    killed.reset();

    // The next test's server of the kind has the same name, and takes it back.
    m_server = std::make_unique<PrivateJackServer>(Kind);
    QCOMPARE(m_server->name(), name);
    QVERIFY2(m_server->start(), qPrintable(m_server->said()));
    QCOMPARE(registeredProcesses(name), QList<qint32>{qint32(m_server->processId())});
    QVERIFY(m_server->end());
    QVERIFY(m_server->endedCleanly());
}

QTEST_MAIN(TestPrivateJackServerJack)
#include "tst_privatejackserver_jack.moc"
