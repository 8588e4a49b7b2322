#ifndef MIDICLIENTLOCK_H
#define MIDICLIENTLOCK_H

#include "midicallwatch.h"

#include <functional>

// Held while a client of the MIDI system opens or closes, and while a call
// reaches a client that is open (a list read through it, a port of it opened
// or closed): one at a time, in the order they asked. The MIDI library's port
// objects open a client when they are made and close it when they go, so they
// are made and destroyed under it too.
//
// The JACK library tells each client of a process of every client that comes
// or goes, on a thread of the client's own, under a lock the library shares
// between them; closing a client cancels that thread wherever it is, and one
// cancelled while it held the lock leaves it taken, so that the process's
// next open or close waits for ever. A client therefore closes only once the
// process's other clients have had SettleMs to hear of the last one that came
// or went: a close holds its turn for what is left of that time.
//
// A server that ends tells each remaining client of every other one that goes
// with it, and the library closes and frees all the clients of a server that
// went away at the process's next open. An open therefore holds its turn until
// the process's clients have had ServerLostSettleMs to hear that news, counted
// from the moment the loss was heard of (serverLost()); and since an open may
// free any client, no call reaches a client while another thread opens one.
// Whoever holds a client checks, within its turn, that the library has not
// freed it meanwhile.
//
// Hold it around the call alone, never while waiting on anything else, and
// never take it again while holding it. Waiting for it counts as a call into
// the MIDI system (MidiCallWatch): a call that does not return is seen, and so
// is every one queued behind it.
class MidiClientLock
{
public:
    // Using: a call on a client that is open, which waits for nothing but
    // its turn and is no change of the clients.
    enum Purpose { Opening, Closing, Using };
    static constexpr int SettleMs = 50;
    static constexpr int ServerLostSettleMs = 200;

    explicit MidiClientLock(Purpose purpose);
    // Notes that a client heard its server go. Takes no turn: safe on the
    // library's threads.
    static void serverLost();
    // Installs what every open runs within its turn, before the client opens:
    // the MIDI backend makes sure there that a server that went has been
    // heard of before a client opens on the next one.
    static void setBeforeOpening(std::function<void()> check);
    // Notes the time of an open or close (the next close settles from there)
    // and hands the turn on.
    ~MidiClientLock();

    MidiClientLock(const MidiClientLock &) = delete;
    MidiClientLock &operator=(const MidiClientLock &) = delete;

private:
    const MidiCallWatch::Guard m_watched;
    const Purpose m_purpose;
};

#endif // MIDICLIENTLOCK_H
