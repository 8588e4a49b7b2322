#ifndef LATEJACKPROGRAM_H
#define LATEJACKPROGRAM_H

#include <QString>

#include <jack/jack.h>

#include <atomic>

// A program on the JACK server that registers its MIDI input port and starts
// only when told, as a sound module that is slow to start: JACK joins no port
// to it before it started. It counts the note ons that reach it. Its client
// opens and closes under Velka's client lock, as Velka's own do.
class LateJackProgram
{
public:
    // A client named `client`, a dash and the process id, with the port "in".
    explicit LateJackProgram(const QByteArray &client);
    ~LateJackProgram();

    LateJackProgram(const LateJackProgram &) = delete;
    LateJackProgram &operator=(const LateJackProgram &) = delete;

    bool isOpen() const { return m_port; }
    QString portName() const;

    // Starts the program (activates its client); false when JACK did not.
    bool start();
    // MonotonicClock nanoseconds when the start returned; 0 before.
    quint64 startedAt() const { return m_startedAt; }
    int noteOns() const { return m_noteOns.load(); }
    // MonotonicClock nanoseconds when the first note on arrived; 0 before.
    quint64 firstNoteOn() const { return m_firstNoteOn.load(); }

private:
    // On JACK's thread, which the library may cancel at any instruction: it
    // neither allocates nor locks.
    static int process(jack_nframes_t frames, void *program);

    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    quint64 m_startedAt = 0;
    std::atomic<int> m_noteOns{0};
    std::atomic<quint64> m_firstNoteOn{0};
};

#endif // LATEJACKPROGRAM_H
