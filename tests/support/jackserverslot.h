#ifndef JACKSERVERSLOT_H
#define JACKSERVERSLOT_H

#include <QString>

// A slot for a JACK server that a test or a bench starts, and the name it
// gives the server: the server's kind followed by the slot's number,
// "velka-late-0", the smallest that no other run holds now.
//
// JACK lists every server of the machine in one registry of eight places
// (/dev/shm/jack-shm-registry). A server that dies without ending cleanly
// keeps its place until a server of the same name starts, which takes it
// back: names that repeat from run to run give back the places of servers
// that died, where names of their own (a process id) fill the registry until
// no server starts. Runs side by side take different slots.
//
// A slot is held by a lock on a file in /dev/shm/velka-jack-slots-<uid>/
// (beside the registry, so that runs that share one registry share the
// locks), for as long as this object lives; the lock goes with its process,
// however that ends. A slot whose server still runs (its run gone, the server
// left behind) is not taken either. scripts/test takes its slots the same
// way.
class JackServerSlot
{
public:
    // The longest server name JACK's clients can take: on a server whose name
    // is longer, a client overruns its memory (JACK 1.9.21), which ends
    // jack_lsp with a failed assertion of the allocator.
    static constexpr int LongestName = 23;
    static constexpr int Slots = 8;

    explicit JackServerSlot(const QString &kind);
    ~JackServerSlot();

    JackServerSlot(const JackServerSlot &) = delete;
    JackServerSlot &operator=(const JackServerSlot &) = delete;

    // Empty when every slot was held, or the name would be too long.
    QString name() const { return m_name; }
    // Why the name is empty; empty otherwise.
    QString failure() const { return m_failure; }

    // The files a server of this name leaves in /dev/shm when it dies, or
    // ends while clients are still there: its socket and the semaphores of
    // its clients. Never another server's, nor JACK's registry and metadata,
    // which every server of the machine shares. Only while no server of the
    // name runs, which the slot makes sure of.
    void removeServerFiles() const;

    static QString slotFolder();

private:
    QString m_name;
    QString m_failure;
    int m_lock = -1;
};

#endif // JACKSERVERSLOT_H
