/*
 * Runs the reference player program as a child and reads its line protocol from stdout: "opened",
 * "joined <time>", "answered <time>" and "failed <reason>". Every query first calls read(), which
 * drains complete lines into the fields, so state advances only when asked. isReady() and
 * couldNotOpen() decide from m_opened, m_failure and the process state. unansweredWithin() turns
 * the answer times into the time spent waiting on the server.
 */
#include "referenceplayer.h"

#include "threadwaits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>

namespace {
constexpr int StartWithinMs = 30000;
constexpr int OpenWithinMs = 30000;
// The program's pause between two questions to the server (its RetryMs).
constexpr quint64 PauseNs = 10000000;
} // namespace

ReferencePlayer::ReferencePlayer(const QString &client, const QString &port)
{
    // Ends with the test, even when the test is killed.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Standard error goes to the test's own, and standard output is kept for the protocol lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(VELKA_REFERENCE_PLAYER),
                    {client + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()), port});
    // Stamped before waiting for the start, so the first span in unansweredWithin() includes the
    // program's own start.
    m_startedAt = ThreadWaits::now();
    m_process.waitForStarted(StartWithinMs);
}

ReferencePlayer::~ReferencePlayer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Gives the program 10 s to close its client on SIGTERM before it is killed.
    if (!m_process.waitForFinished(10000))
        m_process.kill();
}

void ReferencePlayer::read()
{
    // Pulls what the pipe already holds without blocking, since no event loop may have run between
    // calls.
    m_process.waitForReadyRead(0);
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine().trimmed();
        const int space = line.indexOf(' ');
        const QByteArray word = line.left(space);
        // A line without a space yields the whole line as the word and an empty rest.
        const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
        if (word == "answered")
            m_answers.push_back(rest.toULongLong());
        else if (word == "opened")
            m_opened = true;
        else if (word == "joined")
            m_joinedAt = rest.toULongLong();
        else if (word == "failed")
            m_failure = QString::fromUtf8(rest);
    }
}

bool ReferencePlayer::isReady()
{
    const QDeadlineTimer deadline(OpenWithinMs);
    // couldNotOpen() calls read(), so each pass of this 10 ms poll also updates m_opened.
    while (!couldNotOpen() && !m_opened && !deadline.hasExpired())
        m_process.waitForReadyRead(10);
    if (!m_opened && m_failure.isEmpty())
        m_failure = QStringLiteral("its client did not open within %1 s").arg(OpenWithinMs / 1000);
    return m_opened;
}

bool ReferencePlayer::couldNotOpen()
{
    read();
    if (m_opened || m_process.state() != QProcess::NotRunning)
        return false;
    // An "opened" written just before the program ended may still have been unread at the first
    // read(); reading again keeps such a program from counting as one that could not open.
    read();
    if (m_opened)
        return false;
    if (m_failure.isEmpty()) {
        m_failure = m_process.error() == QProcess::FailedToStart
                        ? QStringLiteral("the program did not start: %1").arg(m_process.errorString())
                        : QStringLiteral("the program ended with status %1").arg(m_process.exitCode());
    }
    return true;
}

quint64 ReferencePlayer::joinedAt()
{
    read();
    return m_joinedAt;
}

quint64 ReferencePlayer::firstAnswer()
{
    read();
    return m_answers.empty() ? 0 : m_answers.front();
}

quint64 ReferencePlayer::unansweredWithin(quint64 from, quint64 to)
{
    read();
    const auto within = [from, to](quint64 begin, quint64 end) {
        begin = std::max(begin, from);
        end = std::min(end, to);
        return end > begin ? end - begin : 0;
    };
    if (m_answers.empty())
        return 0;
    // Until its first answer it opened its client and joined its port.
    quint64 unanswered = within(m_startedAt, m_answers.front());
    for (size_t n = 0; n + 1 < m_answers.size(); ++n)
        unanswered += within(m_answers[n] + PauseNs, m_answers[n + 1]);
    if (m_process.state() == QProcess::Running)
        unanswered += within(m_answers.back() + PauseNs, to);
    return unanswered;
}

bool ReferencePlayer::played(const SoundModule::Message &message)
{
    // Any message on channel 16 counts, whatever its type.
    return !message.bytes.empty() && (message.bytes[0] & 0x0f) == 0x0f;
}
