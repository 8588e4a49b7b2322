/*
 * Runs jackd as a child process on the dummy driver under a name taken from its slot, and exports
 * that name as JACK_DEFAULT_SERVER. start() optionally clears leftover files, launches jackd, then
 * polls jack_lsp until the server answers. pause() and resume() send SIGSTOP and SIGCONT through
 * signal(). end() resumes the server, terminates it and removes its files. kill() sends SIGKILL
 * and leaves the files. The destructor calls end().
 */
#include "privatejackserver.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>

PrivateJackServer::PrivateJackServer(const QString &name, const QStringList &options)
    : m_slot(name), m_name(m_slot.name()), m_options(options)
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

bool PrivateJackServer::start(Leftovers leftovers)
{
    if (m_name.isEmpty()) {
        qWarning("%s", qPrintable(m_slot.failure()));
        return false;
    }
    // What a server of this name left when it was killed, or its test was aborted.
    if (leftovers == Leftovers::Removed)
        m_slot.removeServerFiles();
    // Set before jackd and any later client start, so both inherit it.
    qputenv("JACK_DEFAULT_SERVER", m_name.toLocal8Bit());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Ends with the test, even when the test is killed.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Synchronous mode, then the dummy driver at 48000 Hz with 64-frame periods, about 1.33 ms
    // each.
    m_process.start(QStringLiteral("jackd"),
                    QStringList{QStringLiteral("--no-realtime"), QStringLiteral("-S"), QStringLiteral("-n"), m_name}
                        + m_options
                        + QStringList{QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                      QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("64")});
    if (!m_process.waitForStarted())
        return false;
    // A loaded machine can take a while to start a server.
    QDeadlineTimer deadline(30000);
    // jack_lsp exits with 0 once it reached the named server. Failed attempts repeat every 100 ms
    // with the event loop running, until 30 s in all have passed.
    while (!deadline.hasExpired()) {
        QProcess lister;
        lister.setStandardOutputFile(QProcess::nullDevice());
        lister.setStandardErrorFile(QProcess::nullDevice());
        lister.start(QStringLiteral("jack_lsp"), {QStringLiteral("-s"), m_name});
        if (lister.waitForFinished(30000) && lister.exitStatus() == QProcess::NormalExit && lister.exitCode() == 0)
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
    // A stopped process does not act on SIGTERM until it is continued, so without this a paused
    // server would not end within the wait.
    resume();
    m_process.terminate();
    const bool ended = m_process.waitForFinished(30000);
    // Files are removed only after the process has gone, so a live server keeps them.
    if (ended)
        m_slot.removeServerFiles();
    return ended;
}

bool PrivateJackServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    // No resume is needed first, because SIGKILL ends a stopped process too.
    m_process.kill();
    return m_process.waitForFinished(30000);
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
