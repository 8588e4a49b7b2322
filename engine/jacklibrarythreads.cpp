#include "jacklibrarythreads.h"

#ifdef VELKA_HAVE_JACK
#include <jack/jack.h>
#include <jack/thread.h>
#endif

#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Under ThreadSanitizer a signal reaches its handler only at the next call
// the sanitizer intercepts, never in the middle of a wait; elsewhere than on
// x86-64 the place of a wait is not read here. There the library's threads
// are cancelled as the library does it.
#if defined(VELKA_HAVE_JACK) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
constexpr bool CancelsAtWaits = true;
#else
constexpr bool CancelsAtWaits = false;
#endif

using Cancel = int (*)(pthread_t);

// The C library's pthread_cancel, behind this program's.
Cancel libraryCancel()
{
    static const Cancel cancel = reinterpret_cast<Cancel>(dlsym(RTLD_NEXT, "pthread_cancel"));
    return cancel;
}

// Read in the signal handler, where dlsym may not be called: set by install().
std::atomic<Cancel> installedCancel{nullptr};
// The signal that asks a thread where it is; 0 until installed.
std::atomic<int> askSignal{0};

enum Request { Idle, Asked, Busy, Cancelling };

// One of the library's running threads. Read and written in the signal
// handler: plain atomics only.
struct Slot
{
    std::atomic<pthread_t> thread{0};
    std::atomic<int> request{Idle};
};

// A process has a few clients with two threads each; the threads of clients
// whose server went end with them.
constexpr int Capacity = 256;
Slot slots[Capacity];

Slot *slotOf(pthread_t thread)
{
    for (Slot &slot : slots) {
        if (slot.thread.load() == thread)
            return &slot;
    }
    return nullptr;
}

// Known from its start to its end, however it ends (returning, pthread_exit
// or cancellation all run the destructor).
class Known
{
public:
    Known()
    {
        const pthread_t self = pthread_self();
        for (Slot &slot : slots) {
            pthread_t free = 0;
            if (slot.thread.compare_exchange_strong(free, self)) {
                slot.request.store(Idle);
                m_slot = &slot;
                return;
            }
        }
    }
    ~Known()
    {
        if (m_slot)
            m_slot->thread.store(0);
    }
    Known(const Known &) = delete;
    Known &operator=(const Known &) = delete;

private:
    Slot *m_slot = nullptr;
};

// What the thread is to run, handed over once it is known: the library may
// cancel it as soon as it is started.
struct Start
{
    void *(*routine)(void *);
    void *argument;
    std::mutex mutex;
    std::condition_variable knownNow;
    bool known = false;
};

// A thread started by one that blocks signals inherits its mask: the
// question must reach it all the same.
void hearQuestions()
{
    const int signal = askSignal.load();
    if (signal == 0)
        return;
    sigset_t asked;
    sigemptyset(&asked);
    sigaddset(&asked, signal);
    pthread_sigmask(SIG_UNBLOCK, &asked, nullptr);
}

void *run(void *argument)
{
    auto *start = static_cast<Start *>(argument);
    void *(*const routine)(void *) = start->routine;
    void *const routineArgument = start->argument;
    hearQuestions();
    const Known known;
    {
        std::lock_guard<std::mutex> lock(start->mutex);
        start->known = true;
        start->knownNow.notify_one();
    }
    return routine(routineArgument);
}

// Whether the interrupted thread waits in the kernel, or is just about to,
// in a call made outside the library's locks: reading the server's next
// notification (read), taking its connection (accept), waiting for its next
// cycle or for a lock (futex, which it does not hold while it waits for it).
// A blocking call interrupted by a signal whose handler restarts calls is
// shown at its system call instruction, with the call's number.
bool waitsInKernel(const ucontext_t &context)
{
#if defined(__x86_64__)
    const greg_t *registers = context.uc_mcontext.gregs;
    const auto *instruction = reinterpret_cast<const unsigned char *>(registers[REG_RIP]);
    // syscall
    if (instruction[0] != 0x0f || instruction[1] != 0x05)
        return false;
    switch (registers[REG_RAX]) {
    case SYS_read:
    case SYS_recvfrom:
    case SYS_recvmsg:
    case SYS_accept:
    case SYS_accept4:
    case SYS_futex:
        return true;
    default:
        return false;
    }
#else
    static_cast<void>(context);
    return false;
#endif
}

// Whether the thread holds its cancellation off: it runs one of this
// program's callbacks, which the library may call while it holds its lock. A
// cancellation there would take effect as the callback returns, inside the
// lock, whatever the callback waits for.
bool holdsCancellationOff()
{
    int state = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
    if (state == PTHREAD_CANCEL_ENABLE)
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    return state == PTHREAD_CANCEL_DISABLE;
}

void onAsked(int, siginfo_t *, void *context)
{
    const int savedErrno = errno;
    Slot *slot = slotOf(pthread_self());
    if (slot && slot->request.load() == Asked) {
        if (!holdsCancellationOff() && waitsInKernel(*static_cast<const ucontext_t *>(context))) {
            slot->request.store(Cancelling);
            // Asynchronous as the library made it: the thread unwinds from
            // here.
            installedCancel.load()(pthread_self());
        } else {
            slot->request.store(Busy);
        }
    }
    errno = savedErrno;
}

} // namespace

bool JackLibraryThreads::install()
{
    if (!CancelsAtWaits)
        return false;
    static std::once_flag installed;
    std::call_once(installed, [] {
        installedCancel.store(libraryCancel());
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = &onAsked;
        // Restarted, a read or wait the handler interrupted goes on as if
        // nothing had happened.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        const int signal = SIGRTMIN + 5;
        if (sigaction(signal, &action, nullptr) == 0)
            askSignal.store(signal);
#ifdef VELKA_HAVE_JACK
        jack_set_thread_creator(&JackLibraryThreads::start);
#endif
    });
    return askSignal.load() != 0;
}

int JackLibraryThreads::start(pthread_t *thread, const pthread_attr_t *attributes, void *(*routine)(void *),
                              void *argument)
{
    Start start;
    start.routine = routine;
    start.argument = argument;
    const int result = pthread_create(thread, attributes, &run, &start);
    if (result == 0) {
        std::unique_lock<std::mutex> lock(start.mutex);
        start.knownNow.wait(lock, [&start] { return start.known; });
    }
    return result;
}

int JackLibraryThreads::cancel(pthread_t thread)
{
    const int signal = askSignal.load();
    Slot *slot = slotOf(thread);
    if (signal == 0 || !slot || pthread_equal(thread, pthread_self()))
        return libraryCancel()(thread);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(GiveUpMs);
    while (Clock::now() < giveUp && slot->thread.load() == thread) {
        slot->request.store(Asked);
        if (pthread_kill(thread, signal) != 0)
            break;
        while (slot->request.load() == Asked && slot->thread.load() == thread && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        if (slot->request.load() == Cancelling)
            return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(AskAgainUs));
    }
    // Ended meanwhile, or never came to a wait.
    return libraryCancel()(thread);
}

// In front of the C library's, for the library's cancellations.
extern "C" int pthread_cancel(pthread_t thread)
{
    return JackLibraryThreads::cancel(thread);
}
