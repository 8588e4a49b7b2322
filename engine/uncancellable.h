#ifndef UNCANCELLABLE_H
#define UNCANCELLABLE_H

#include <pthread.h>

// Runs a call made on a thread of the MIDI library with cancellation held off.
// JACK ends its own threads by asynchronous cancellation, which can land at
// any instruction: in the middle of a destructor, which ends the program, or
// between taking a lock and the guard that would release it, which leaves the
// lock taken for ever. A cancellation that arrives meanwhile is kept: it takes
// effect after the call has returned, outside any of this program's frames.
//
// Holding it off takes two steps. The C library acts on the signal of an
// asynchronous cancellation when it arrives, whatever the thread's state is
// by then: a cancellation sent just before the state became "disabled" still
// lands a moment later, inside the call. The thread's cancellation is
// therefore made deferred first, which the signal does respect, and only then
// disabled.
//
// Until then, and once the type is restored, the thread can still be ended at
// any instruction of the calling frame. The unwinder ends the program when that
// instruction lies in a frame with something to clean up (a destructor to
// run, a static being initialised), so the call's body runs in a frame of its
// own, never merged into the caller's: give the call nothing to destroy
// (capture pointers and references) and keep the caller free of objects with
// destructors.
namespace UncancellableDetail {
template <typename Call>
[[gnu::noinline]] void run(Call &call)
{
    call();
}
} // namespace UncancellableDetail

template <typename Call>
void runUncancellable(Call &&call)
{
    int previousType = PTHREAD_CANCEL_DEFERRED;
    int previousState = PTHREAD_CANCEL_ENABLE;
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &previousType);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previousState);
    UncancellableDetail::run(call);
    pthread_setcancelstate(previousState, nullptr);
    pthread_setcanceltype(previousType, nullptr);
}

#endif // UNCANCELLABLE_H
