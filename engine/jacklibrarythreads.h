#ifndef JACKLIBRARYTHREADS_H
#define JACKLIBRARYTHREADS_H

#include <pthread.h>

// The threads the JACK library starts for its clients, ended only where they
// wait.
//
// The library ends a client's threads (the one that reads the server's
// notifications, the one that runs the client's cycles) by asynchronous
// cancellation: when the client closes, and when an open frees the clients
// of a server that went. The cancellation lands wherever the thread is at
// that instant. The thread that reads notifications takes a lock the library
// shares between the clients of the process for every client that comes to
// or leaves the server (any program's: a lister, a patchbay, a synthesizer);
// cancelled while it holds it, it leaves it taken for good. From then on
// every notification, open and close of the process waits on it for ever:
// the server, whose notifications nobody reads, stops answering, and Velka
// never plays again.
//
// Installed before the library starts a thread, this class starts the
// library's threads itself (jack_set_thread_creator) and so knows them. The
// library's cancellation of one of them goes through pthread_cancel, which
// this program provides in front of the C library's: it has the thread
// cancel itself, at a moment it waits in the kernel. A signal asks the thread
// where it is; waiting (for the server's next notification, for its next
// cycle, for a lock it does not hold yet), it cancels itself there and then,
// holding none of the library's locks; busy, or inside one of this program's
// callbacks (which hold cancellation off, and which the library may call
// under its lock), it says so and is asked again a moment later. One that
// has not answered within GiveUpMs is cancelled where it is, as the library
// would have done. Cancellations of other threads go to the C library
// unchanged.
class JackLibraryThreads
{
public:
    static constexpr int GiveUpMs = 5000;
    // How long a busy thread is left before it is asked again.
    static constexpr int AskAgainUs = 200;

    // Makes the library start its threads through start(); once, before its
    // first client opens. False where the library's threads are cancelled as
    // it does it (a build without JACK, a ThreadSanitizer build, a processor
    // whose registers are not read here).
    static bool install();

    // Starts a thread as the library asks, and knows it until it ends. Of the
    // type of jack_thread_creator_t.
    static int start(pthread_t *thread, const pthread_attr_t *attributes, void *(*routine)(void *),
                     void *argument);

    // Cancels `thread`: where it waits, when it is one of the library's
    // threads that is still running; at once otherwise.
    static int cancel(pthread_t thread);
};

#endif // JACKLIBRARYTHREADS_H
