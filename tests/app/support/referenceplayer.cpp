#include "referenceplayer.h"

#include <QCoreApplication>

#include <signal.h>
#include <sys/prctl.h>

namespace {
constexpr int StartWithinMs = 30000;
}

ReferencePlayer::ReferencePlayer(const QString &client, const QString &port)
{
    // Ends with the test, even when the test is killed.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(VELKA_REFERENCE_PLAYER),
                    {client + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()), port});
    m_startedTooLate = !m_process.waitForStarted(StartWithinMs);
}

ReferencePlayer::~ReferencePlayer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
}

quint64 ReferencePlayer::joinedAt()
{
    m_process.waitForReadyRead(0);
    while (m_process.canReadLine()) {
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.size() == 2 && words[0] == "joined")
            m_joinedAt = words[1].toULongLong();
    }
    return m_joinedAt;
}

bool ReferencePlayer::played(const SoundModule::Message &message)
{
    return !message.bytes.empty() && (message.bytes[0] & 0x0f) == 0x0f;
}
