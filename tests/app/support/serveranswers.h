#ifndef SERVERANSWERS_H
#define SERVERANSWERS_H

#include "referenceplayer.h"
#include "soundmodule.h"

#include <QString>

// What the JACK server that JACK_DEFAULT_SERVER names answers others over a
// whole test: a ReferencePlayer joined to a sound module of its own, asking
// the server all the while this object lives. A call of Velka's that the
// server took seconds to answer is no fault when the server kept the player
// waiting as well; one it answered the player all the while is.
class ServerAnswers
{
public:
    // Starts both and waits until the server answered the player (30 s at
    // most each, a busy machine can take that long); isReady() tells, and
    // failure() why not.
    explicit ServerAnswers(const QString &client);

    bool isReady() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    // The port of its sound module, which Velka lists as any other.
    QString portName() const { return m_module.name(); }

    // How long within [from, to] the player waited for the server's answers
    // beyond its own pauses (ReferencePlayer::unansweredWithin()).
    quint64 unansweredWithin(quint64 from, quint64 to) { return m_player.unansweredWithin(from, to); }
    // Whether the player still asks: false once it ended.
    bool asking() { return m_player.isRunning(); }

private:
    SoundModule m_module;
    ReferencePlayer m_player;
    QString m_failure;
};

#endif // SERVERANSWERS_H
