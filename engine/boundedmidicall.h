#ifndef BOUNDEDMIDICALL_H
#define BOUNDEDMIDICALL_H

#include <functional>

// Runs a call into the MIDI library that might never return (a server that
// stopped answering, a lock of the library left taken) on a thread of its
// own, and waits for it a bounded time. A call given up is left where it is:
// its thread goes on waiting in the library, and the caller goes on without
// it. While it waits it counts as a call into the MIDI system
// (MidiCallWatch), so that the notice of a system that does not answer stands
// until the call returns.
//
// The call and `late` must own what they use: neither may reach the caller's
// stack, which is gone once the call was given up.
class BoundedMidiCall
{
public:
    // Far beyond what an open or close takes on a loaded server.
    static constexpr int DefaultBoundMs = 30000;

    // True once `call` returned within the bound. False when it had not:
    // `late` then runs on the call's thread if the call ever returns, to let
    // go of what the call made.
    static bool run(std::function<void()> call, std::function<void()> late = nullptr);

    static int boundMs();
    // For tests, which stop a server for seconds rather than minutes.
    static void setBoundMs(int boundMs);
};

#endif // BOUNDEDMIDICALL_H
