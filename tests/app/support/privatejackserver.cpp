#include "privatejackserver.h"

#include "jackserverprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <utility>

namespace {

const QString SharedMemory = QStringLiteral("/dev/shm");

bool processRuns(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

PrivateJackServer::PrivateJackServer(const QString &name)
    : m_kind(name)
    , m_name(name + QString::number(QCoreApplication::applicationPid()))
{
}

PrivateJackServer::~PrivateJackServer()
{
    end();
}

QString PrivateJackServer::said()
{
    return QString::fromLocal8Bit(m_process.readAll());
}

QString PrivateJackServer::unavailable()
{
    if (qgetenv("VELKA_MIDI_API") != "jack")
        return QStringLiteral("needs VELKA_MIDI_API=jack");
    if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty())
        return QStringLiteral("needs jackd");
    return QString();
}

bool PrivateJackServer::start()
{
    if (m_name.size() > LongestName) {
        qWarning("The JACK server name \"%s\" is longer than %d characters", qPrintable(m_name), LongestName);
        return false;
    }
    removeAbandonedFiles();
    qputenv("JACK_DEFAULT_SERVER", m_name.toLocal8Bit());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Ends with the test, even when the test is killed.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("-S"), QStringLiteral("-n"),
                                              m_name, QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                              QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("64")});
    if (!m_process.waitForStarted())
        return false;
    // A loaded machine can take a while to start a server.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (QProcess::execute(QStringLiteral("jack_lsp"), {QStringLiteral("-s"), m_name}) == 0)
            return true;
        QTest::qWait(100);
    }
    return false;
}

void PrivateJackServer::pause()
{
    signal(SIGSTOP);
}

void PrivateJackServer::resume()
{
    signal(SIGCONT);
}

bool PrivateJackServer::end()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    resume();
    m_process.terminate();
    const bool ended = m_process.waitForFinished(30000);
    if (ended)
        removeFiles(m_name);
    return ended;
}

bool PrivateJackServer::endedCleanly() const
{
    return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit;
}

void PrivateJackServer::signal(int number)
{
    const pid_t pid = pid_t(m_process.processId());
    if (m_process.state() == QProcess::Running && pid > 0)
        ::kill(pid, number);
}

void PrivateJackServer::removeAbandonedFiles() const
{
    // Its clients' semaphores "jack_sem.<uid>_<server>_<client>" and its
    // socket "jack_<server>_<uid>_<number>", for a server named m_kind and
    // the process id of its test.
    const QString uid = QString::number(getuid());
    const QString server = QRegularExpression::escape(m_kind) + QStringLiteral("(\\d+)");
    const QList<QRegularExpression> files{
        QRegularExpression(QStringLiteral("^jack_sem\\.%1_%2_.+$").arg(uid, server)),
        QRegularExpression(QStringLiteral("^jack_%2_%1_\\d+$").arg(uid, server))};
    QSet<qint64> tests;
    for (const QString &name : QDir(SharedMemory).entryList(QDir::Files | QDir::System)) {
        for (const QRegularExpression &file : files) {
            if (const QRegularExpressionMatch match = file.match(name); match.hasMatch())
                tests.insert(match.captured(1).toLongLong());
        }
    }
    for (const qint64 test : std::as_const(tests)) {
        const QString gone = m_kind + QString::number(test);
        if (!processRuns(test) && jackServerProcess(gone.toLocal8Bit()) == 0)
            removeFiles(gone);
    }
}

void PrivateJackServer::removeFiles(const QString &server)
{
    const QString uid = QString::number(getuid());
    QDir shm(SharedMemory);
    const QStringList patterns{QStringLiteral("jack_sem.%1_%2_*").arg(uid, server),
                               QStringLiteral("jack_%2_%1_*").arg(uid, server)};
    for (const QString &file : shm.entryList(patterns, QDir::Files | QDir::System))
        shm.remove(file);
}
