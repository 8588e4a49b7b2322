#include "rtmidibackend.h"

#include <QtTest>

#include <jack/jack.h>

#include <atomic>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <sys/wait.h>
#include <unistd.h>

// What the JACK library prints reaches Velka on the library's own threads,
// which the library ends by asynchronous cancellation: when a server goes,
// several of them print at once, the first messages of the process, and are
// cancelled while they print. A thread cancelled inside Velka's handler of the
// messages must end without ending the program.
namespace {

constexpr int Processes = 150;
constexpr int Threads = 8;

std::atomic<bool> go{false};

// AddressSanitizer guards each frame's locals with poisoned zones on the
// stack, cleared as the frame returns; frames left by cancellation never
// return, and the sanitizer's own teardown of the thread then writes into
// them. The thread's stack is cleared as its cancellation unwinds it.
struct StackCleared
{
    ~StackCleared()
    {
#if defined(__SANITIZE_ADDRESS__)
        pthread_attr_t attributes;
        void *stack = nullptr;
        size_t size = 0;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstack(&attributes, &stack, &size);
        pthread_attr_destroy(&attributes);
        __asan_unpoison_memory_region(stack, size);
#endif
    }
};

// Cancelled at any instruction, so nothing here has anything to clean up.
[[gnu::noinline]] void printForEver()
{
    for (;;)
        jack_error_callback("JackSocketClientChannel read fail");
}

void *printingThread(void *)
{
    while (!go.load()) {
    }
    const StackCleared cleared;
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    printForEver();
    return nullptr;
}

// In a child process, whose handler has printed nothing yet: threads print
// at once and are cancelled a moment later. The child's exit status.
int printAndCancel(unsigned seed)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<pthread_t> threads(Threads);
        for (pthread_t &thread : threads)
            pthread_create(&thread, nullptr, &printingThread, nullptr);
        go = true;
        usleep(std::minstd_rand(seed)() % 300);
        for (pthread_t thread : threads)
            pthread_cancel(thread);
        for (pthread_t thread : threads)
            pthread_join(thread, nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

} // namespace

class TestJackMessages : public QObject
{
    Q_OBJECT

private slots:
    void threadsCancelledWhilePrintingEndQuietly();
};

void TestJackMessages::threadsCancelledWhilePrintingEndQuietly()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("ThreadSanitizer cannot run threads in a child forked from a process that has threads");
#endif
    // Any use of the MIDI library hands JACK Velka's handler; with no MIDI
    // system chosen nothing is asked of JACK, so nothing is printed yet.
    qputenv("VELKA_MIDI_API", "none");
    RtMidiBackend backend;
    QStringList names;
    QString error;
    QVERIFY(backend.portNames(MidiDirection::Output, &names, &error));
    QVERIFY(jack_error_callback != nullptr);

    for (int process = 0; process < Processes; ++process) {
        const int status = printAndCancel(unsigned(process) + 1);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 qPrintable(QStringLiteral("process %1 of %2 ended by signal %3")
                                .arg(process + 1)
                                .arg(Processes)
                                .arg(WIFSIGNALED(status) ? WTERMSIG(status) : 0)));
    }
}

QTEST_APPLESS_MAIN(TestJackMessages)
#include "tst_jackmessages.moc"
