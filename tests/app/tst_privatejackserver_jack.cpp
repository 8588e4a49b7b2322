#include "jackserverprocess.h"
#include "privatejackserver.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <memory>
#include <vector>

// A test that was aborted leaves its server's files in /dev/shm. The next
// private server of the same kind removes them as it starts; it keeps those
// of a test that still runs, of a server that still runs after its test went,
// and of servers of other kinds. Only the test's own server is a real one:
// the others are files and stand-in processes, so that the test takes no more
// of the eight places JACK has for servers on the machine than the others.

namespace {

const QString Kind = QStringLiteral("velka-leftovers-");
const QString Uid = QString::number(getuid());

QString semaphore(const QString &server)
{
    return QStringLiteral("/dev/shm/jack_sem.%1_%2_Velka").arg(Uid, server);
}

QString socket(const QString &server)
{
    return QStringLiteral("/dev/shm/jack_%1_%2_0").arg(server, Uid);
}

// The id of a process that has ended.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForStarted())
        return 0;
    const qint64 id = process.processId();
    process.waitForFinished();
    return id;
}

// Ends with the test, so that a later run removes the files named after it.
void endWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

class TestPrivateJackServerJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startRemovesWhatAbortedTestsLeft_data();
    void startRemovesWhatAbortedTestsLeft();
    void endRemovesItsFiles();

private:
    // Servers of the same kind: one whose test was aborted, one whose test
    // runs, one still running after its test went; and one of another kind.
    QString m_aborted;
    QString m_running;
    QString m_orphan;
    QString m_otherKind;
    // Stands for the test that runs.
    QProcess m_runningTest;
    // Stands for the server that still runs: a process that is named jackd
    // and carries the server's name, as the one the test left would.
    QTemporaryDir m_bin;
    QProcess m_orphanServer;
    std::vector<std::unique_ptr<QLocalServer>> m_sockets;
    PrivateJackServer m_server{Kind};
};

void TestPrivateJackServerJack::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    const qint64 abortedTest = endedProcess();
    const qint64 orphanTest = endedProcess();
    QVERIFY(abortedTest > 0 && orphanTest > 0);
    endWithTest(m_runningTest);
    m_runningTest.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    QVERIFY(m_runningTest.waitForStarted());
    m_aborted = Kind + QString::number(abortedTest);
    m_running = Kind + QString::number(m_runningTest.processId());
    m_orphan = Kind + QString::number(orphanTest);
    m_otherKind = QStringLiteral("velka-other-") + QString::number(abortedTest);

    QVERIFY(m_bin.isValid());
    const QString jackd = m_bin.filePath(QStringLiteral("jackd"));
    QVERIFY(QFile::link(QStringLiteral("/bin/sh"), jackd));
    endWithTest(m_orphanServer);
    // Waits for a line that never comes.
    m_orphanServer.start(jackd, {QStringLiteral("-c"), QStringLiteral("read line"), QStringLiteral("-n"), m_orphan});
    QVERIFY(m_orphanServer.waitForStarted());
    QCOMPARE(jackServerProcess(m_orphan.toLocal8Bit()), m_orphanServer.processId());

    for (const QString &server : {m_aborted, m_running, m_orphan, m_otherKind}) {
        QFile made(semaphore(server));
        QVERIFY2(made.open(QIODevice::WriteOnly), qPrintable(made.errorString()));
        // A real socket: a server's socket is no plain file.
        m_sockets.push_back(std::make_unique<QLocalServer>());
        QVERIFY2(m_sockets.back()->listen(socket(server)), qPrintable(m_sockets.back()->errorString()));
    }
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
}

void TestPrivateJackServerJack::cleanupTestCase()
{
    m_server.end();
    m_sockets.clear();
    for (QProcess *process : {&m_orphanServer, &m_runningTest}) {
        process->kill();
        process->waitForFinished();
    }
    for (const QString &server : {m_running, m_orphan, m_otherKind}) {
        if (!server.isEmpty())
            QFile::remove(semaphore(server));
    }
}

void TestPrivateJackServerJack::startRemovesWhatAbortedTestsLeft_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("kept");
    const struct
    {
        const char *whose;
        QString server;
        bool kept;
    } servers[] = {{"an aborted test's server", m_aborted, false},
                   {"a running test's server", m_running, true},
                   {"a server its test left running", m_orphan, true},
                   {"another kind of server", m_otherKind, true}};
    for (const auto &server : servers) {
        QTest::addRow("semaphore of %s", server.whose) << semaphore(server.server) << server.kept;
        QTest::addRow("socket of %s", server.whose) << socket(server.server) << server.kept;
    }
}

void TestPrivateJackServerJack::startRemovesWhatAbortedTestsLeft()
{
    QFETCH(QString, file);
    QFETCH(bool, kept);
    QCOMPARE(QFile::exists(file), kept);
}

void TestPrivateJackServerJack::endRemovesItsFiles()
{
    // A client the server still had when it ended leaves its semaphore.
    QFile client(semaphore(m_server.name()));
    QVERIFY2(client.open(QIODevice::WriteOnly), qPrintable(client.errorString()));
    client.close();
    QVERIFY(m_server.end());
    const QStringList named = {QStringLiteral("*_%1_*").arg(m_server.name())};
    const QStringList left = QDir(QStringLiteral("/dev/shm")).entryList(named, QDir::Files | QDir::System);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestPrivateJackServerJack)
#include "tst_privatejackserver_jack.moc"
