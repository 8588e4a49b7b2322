#ifndef UNCANCELLABLE_H
#define UNCANCELLABLE_H

#include <pthread.h>

#include <utility>

// Runs a call made on a thread of the MIDI library with cancellation held off.
// JACK ends its own threads by asynchronous cancellation, which can land at
// any instruction: in the middle of a destructor, which ends the program, or
// between taking a lock and the guard that would release it, which leaves the
// lock taken for ever. A cancellation that arrives meanwhile is kept: it takes
// effect after the call has returned, outside any of this program's frames.
template <typename Call>
void runUncancellable(Call &&call)
{
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    std::forward<Call>(call)();
    pthread_setcancelstate(previous, nullptr);
}

#endif // UNCANCELLABLE_H
