#ifndef SOUNDMODULE_H
#define SOUNDMODULE_H

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A sound module on the JACK server that JACK_DEFAULT_SERVER names: a program
// of its own (velka_test_soundmodule), as a musician's synthesizer is, so that
// what becomes of this process's JACK clients when a server ends touches it no
// more than it would a real one. Its input port is "<client>-<test's process
// id>:in"; it ends with its server, or with the test. It can start a while
// after its port is there, as a program slow to start: JACK joins no port to
// it before.
class SoundModule
{
public:
    struct Message
    {
        quint64 time; // MonotonicClock nanoseconds when it arrived
        std::vector<unsigned char> bytes;
    };

    // Starts the program and waits until it runs, or with `startAfterMs`
    // until its port is there, the program starting that much later (30 s at
    // most, a busy machine can take that long); isReady() tells. With
    // StartsWhenTold the program starts at startNow().
    static constexpr int StartsWhenTold = -1;
    explicit SoundModule(const QString &client, int startAfterMs = 0);
    ~SoundModule();

    SoundModule(const SoundModule &) = delete;
    SoundModule &operator=(const SoundModule &) = delete;

    bool isReady() const { return !m_port.isEmpty() && (m_startAfterMs != 0 || m_startedAt != 0); }
    // Starts a program made with StartsWhenTold.
    void startNow();
    // The input port's full name; empty when it is not there.
    QString name() const { return m_port; }
    // MonotonicClock nanoseconds when the program started; 0 while it has not.
    quint64 startedAt();

    // What arrived since the last take.
    std::vector<Message> take();
    // The time of the first note on that arrives within `ms` (what arrived
    // before is taken too); 0 when none came.
    quint64 firstNoteOn(int ms);
    static int noteOns(const std::vector<Message> &messages);

    // Ends the program with `signal` (it closes nothing: the server finds
    // its client gone) and waits until it has ended.
    void end(int signal);

    // The ports joined to `port`, as JACK's own lister tells.
    static QStringList sourcesOf(const QString &port);

    // Ends `module` and starts it again under the same name.
    static void restart(std::unique_ptr<SoundModule> &module);

private:
    void read();

    const QString m_clientStart; // before the process id
    const QString m_client;
    const int m_startAfterMs;
    QProcess m_process;
    QString m_port;
    quint64 m_startedAt = 0;
    std::vector<Message> m_messages;
};

#endif // SOUNDMODULE_H
