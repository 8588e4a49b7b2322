/*
 * Starts a sound module and a reference player joined to it, then polls every 10 ms with the event
 * loop running, for up to 30 s, until the server answers the player. The poll stops early if the
 * player ends. The first step that fails leaves its reason in m_failure, whose emptiness isReady()
 * reports.
 */
#include "serveranswers.h"

#include <QDeadlineTimer>
#include <QTest>

namespace {
constexpr int AnsweredWithinMs = 30000;
}

ServerAnswers::ServerAnswers(const QString &client)
    : m_module(client), m_player(client + QStringLiteral("-player"), m_module.name())
{
    if (!m_module.isReady()) {
        m_failure = QStringLiteral("its sound module did not start");
        return;
    }
    if (!m_player.isReady()) {
        m_failure = QStringLiteral("its player could not open its JACK client: ") + m_player.failure();
        return;
    }
    const QDeadlineTimer deadline(AnsweredWithinMs);
    while (m_player.firstAnswer() == 0 && m_player.isRunning() && !deadline.hasExpired())
        QTest::qWait(10);
    if (m_player.firstAnswer() == 0)
        m_failure = QStringLiteral("the server did not answer its player within %1 s").arg(AnsweredWithinMs / 1000);
}
