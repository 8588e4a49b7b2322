#ifndef REFERENCEPLAYER_H
#define REFERENCEPLAYER_H

#include "soundmodule.h"

#include <QProcess>
#include <QString>

#include <vector>

// A player that stands for every other program on the JACK server that
// JACK_DEFAULT_SERVER names: a program of its own (velka_test_referenceplayer)
// that joins its port to a given port as soon as JACK lets it and then plays a
// note on of channel 16 into it every 10 ms, asking the server something every
// 10 ms as well. What it meets is what the server does for any program at the
// time, so that a test judges Velka against that rather than against a fixed
// time that a busy server misses. Its client is "<client>-<test's process
// id>"; it ends with its server, or with this object or the test, closing its
// client.
class ReferencePlayer
{
public:
    // Starts the program and waits until it runs (30 s at most, a busy
    // machine can take that long), not until its client opened: a player
    // started as Velka's note is waited for comes to the server as Velka's
    // client does.
    ReferencePlayer(const QString &client, const QString &port);
    ~ReferencePlayer();

    ReferencePlayer(const ReferencePlayer &) = delete;
    ReferencePlayer &operator=(const ReferencePlayer &) = delete;

    // Waits until the player's client opened (30 s at most); false when it
    // did not, whether the program could not open it or did not get that far.
    bool isReady();
    // Whether the program ended, or never started, before its client opened:
    // nothing it did then tells what the server does for others. Does not wait.
    bool couldNotOpen();
    // What the program said of why it could not open its client.
    QString failure() const { return m_failure; }
    // MonotonicClock nanoseconds when JACK joined its port; 0 while it has not.
    quint64 joinedAt();
    // How long within [from, to] the player waited for the server's answers
    // beyond its own pauses between questions: from its start until its
    // first answer (opening its client and joining its port, as JACK joins
    // the port of a program that runs), and each question until it was
    // answered; one still unanswered counts until `to`. 0 before any answer.
    quint64 unansweredWithin(quint64 from, quint64 to);
    // Whether it asks the server and is answered: the time of its first
    // answer, 0 while none came.
    quint64 firstAnswer();

    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Whether the message is one of the notes this player plays.
    static bool played(const SoundModule::Message &message);

private:
    void read();

    QProcess m_process;
    bool m_opened = false;
    QString m_failure;
    quint64 m_startedAt = 0;
    quint64 m_joinedAt = 0;
    std::vector<quint64> m_answers;
};

#endif // REFERENCEPLAYER_H
