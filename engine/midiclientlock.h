#ifndef MIDICLIENTLOCK_H
#define MIDICLIENTLOCK_H

#include "midicallwatch.h"

// Held while a client of the MIDI system opens or closes: Velka's clients open
// and close one at a time, in the order they asked. The MIDI library's port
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
// with it, and the library closes all the clients of a server that went away
// at the process's next open. An open therefore holds its turn until the
// process's clients have had ServerLostSettleMs to hear that news, counted
// from the moment the loss was heard of (serverLost()).
//
// Hold it around the open or close alone, never while waiting on anything
// else. Waiting for it counts as a call into the MIDI system (MidiCallWatch):
// a close that does not return is seen, and so is every open or close queued
// behind it.
class MidiClientLock
{
public:
    enum Purpose { Opening, Closing };
    static constexpr int SettleMs = 50;
    static constexpr int ServerLostSettleMs = 200;

    explicit MidiClientLock(Purpose purpose);
    // Notes that a client heard its server go. Takes no turn: safe on the
    // library's threads.
    static void serverLost();
    // Notes the time (the next close settles from here) and hands the turn on.
    ~MidiClientLock();

    MidiClientLock(const MidiClientLock &) = delete;
    MidiClientLock &operator=(const MidiClientLock &) = delete;

private:
    const MidiCallWatch::Guard m_watched;
};

#endif // MIDICLIENTLOCK_H
