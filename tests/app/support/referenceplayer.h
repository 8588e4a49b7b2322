#ifndef REFERENCEPLAYER_H
#define REFERENCEPLAYER_H

#include "soundmodule.h"

#include <QProcess>
#include <QString>

// A player that stands for every other program on the JACK server that
// JACK_DEFAULT_SERVER names: a program of its own (velka_test_referenceplayer)
// that joins its port to a given port as soon as JACK lets it and then plays a
// note on of channel 16 into it every 10 ms. What it meets is what the server
// does for any program at the time, so that a test judges Velka against that
// rather than against a fixed time that a busy server misses. Its client is
// "<client>-<test's process id>"; it ends with its server, or with this object
// or the test, closing its client.
class ReferencePlayer
{
public:
    // Starts the program and waits until it runs (30 s at most, a busy
    // machine can take that long); isReady() tells.
    ReferencePlayer(const QString &client, const QString &port);
    ~ReferencePlayer();

    ReferencePlayer(const ReferencePlayer &) = delete;
    ReferencePlayer &operator=(const ReferencePlayer &) = delete;

    bool isReady() const { return m_process.state() == QProcess::Running && !m_startedTooLate; }
    // MonotonicClock nanoseconds when JACK joined its port; 0 while it has not.
    quint64 joinedAt();

    // Whether the message is one of the notes this player plays.
    static bool played(const SoundModule::Message &message);

private:
    QProcess m_process;
    bool m_startedTooLate = false;
    quint64 m_joinedAt = 0;
};

#endif // REFERENCEPLAYER_H
