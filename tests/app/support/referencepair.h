#ifndef REFERENCEPAIR_H
#define REFERENCEPAIR_H

#include "referenceplayer.h"
#include "soundmodule.h"

#include <QString>

#include <memory>

class LatenessJudge;

// A reference for a test that waits on JACK: a sound module and a
// ReferencePlayer, programs of their own on the server that
// JACK_DEFAULT_SERVER names, as another musician's are. Started beside
// Velka, the player comes to the server as Velka's client does and plays
// into the module, so that how long its first note took is what the same
// server did for others at the same time: a busy server is slow for both, a
// Velka that does not play is slow alone. The module ends with its server;
// the player with its server, a new play(), or this object.
class ReferencePair
{
public:
    // Starts the module (client name as SoundModule's); isReady() tells.
    explicit ReferencePair(const QString &client);
    ~ReferencePair();

    ReferencePair(const ReferencePair &) = delete;
    ReferencePair &operator=(const ReferencePair &) = delete;

    bool isReady() const { return m_module.isReady(); }

    // Starts the player now, joining it to the module.
    void play();
    // The time (MonotonicClock nanoseconds) the first note on at `module`
    // came, Velka's, played from `since` on, with the player started by
    // play() as Velka began to play. It is waited for 10 s; when it came
    // later than `allowed` (ns) after `since`, or not then, the player's
    // first note is waited for (two minutes at most), and how long it took
    // from play() becomes `judge`'s reference, and Velka's note is waited for
    // until twice that and `allowed` have passed. Ends the player. 0 when
    // no note came, and when it came late and the player could not open its
    // client: no reference tells then what the server did for others; `told`
    // says what the reference did, for a message.
    quint64 firstNoteOnBeside(SoundModule &module, quint64 since, quint64 allowed, LatenessJudge &judge,
                              QString *told);
    // Ends the player, closing its client.
    void stop();

private:
    // The time of the player's first note at the module; 0 when none came
    // in two minutes, or the player could not open its client.
    quint64 referenceNoteOn();

    const QString m_client;
    SoundModule m_module;
    std::unique_ptr<ReferencePlayer> m_player;
    quint64 m_playedAt = 0;
};

#endif // REFERENCEPAIR_H
