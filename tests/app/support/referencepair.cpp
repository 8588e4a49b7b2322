#include "referencepair.h"

#include "latenessjudge.h"
#include "threadwaits.h"

#include <QDeadlineTimer>

namespace {
// How long a note is waited for, as long as the reference does not tell to
// wait longer.
constexpr int PlayedWithinMs = 10000;
// A server that has not played the player's note by then plays nobody's.
constexpr int ReferenceWithinMs = 120000;

QString seconds(quint64 nanoseconds)
{
    return QString::number(double(nanoseconds) / 1e9, 'f', 1);
}
} // namespace

ReferencePair::ReferencePair(const QString &client)
    : m_client(client + QStringLiteral("-player")), m_module(client)
{
}

ReferencePair::~ReferencePair()
{
    stop();
}

void ReferencePair::play()
{
    stop();
    m_module.take();
    m_playedAt = ThreadWaits::now();
    m_player = std::make_unique<ReferencePlayer>(m_client, m_module.name());
}

quint64 ReferencePair::firstNoteOnBeside(SoundModule &module, quint64 since, quint64 allowed, LatenessJudge &judge,
                                         QString *told)
{
    quint64 played = module.firstNoteOn(PlayedWithinMs);
    told->clear();
    if (played == 0 || (played > since && played - since > allowed)) {
        const quint64 referencePlayed = referenceNoteOn();
        if (referencePlayed != 0) {
            const quint64 took = referencePlayed > m_playedAt ? referencePlayed - m_playedAt : 0;
            judge.setReference(QStringLiteral("the reference's first note"), took);
            *told = QStringLiteral("the reference's first note came after %1 s").arg(seconds(took));
            // What the judge may excuse beyond that is waited for as well.
            const quint64 waited = ThreadWaits::now() - since;
            const quint64 patience = 2 * (allowed + took);
            if (played == 0 && patience > waited)
                played = module.firstNoteOn(int((patience - waited) / 1000000));
        } else if (m_player && m_player->couldNotOpen()) {
            // Nothing then tells what the same server did for others: a late
            // note is not judged by what the machine explains alone.
            const QString note = played == 0 ? QStringLiteral("no note within %1 s")
                                                   .arg(seconds(ThreadWaits::now() - since))
                                             : QStringLiteral("the note came after %1 s")
                                                   .arg(seconds(played > since ? played - since : 0));
            *told = QStringLiteral("%1, and the reference player could not open its JACK client (%2): nothing "
                                   "tells what the same server did for others meanwhile")
                        .arg(note, m_player->failure());
            stop();
            return 0;
        } else {
            *told = QStringLiteral("the reference played no note either in %1 s")
                        .arg(seconds(ThreadWaits::now() - m_playedAt));
        }
    }
    stop();
    if (played == 0)
        *told = QStringLiteral("no note within %1 s, %2").arg(seconds(ThreadWaits::now() - since), *told);
    return played;
}

quint64 ReferencePair::referenceNoteOn()
{
    const QDeadlineTimer deadline(ReferenceWithinMs);
    while (!deadline.hasExpired()) {
        if (const quint64 played = m_module.firstNoteOn(100))
            return played;
        if (!m_player || m_player->couldNotOpen())
            return 0;
    }
    return 0;
}

void ReferencePair::stop()
{
    m_player.reset();
}
