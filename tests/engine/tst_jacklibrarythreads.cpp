#include "jacklibrarythreads.h"
#include "threadwaits.h"
#include "uncancellable.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// Threads as the JACK library runs them for a client, started through
// JackLibraryThreads and cancelled as the library cancels them: the lock the
// thread that reads notifications takes for each one is never left taken.
namespace {

using Clock = std::chrono::steady_clock;

// Tries a machine too busy to tell may leave undecided in one row, at most.
constexpr int MostUndecided = 5;

// What a thread that reads a client's notifications shares with the library:
// the notifications, and the library's lock, taken for each one.
struct Notifications
{
    Notifications()
    {
        pthread_mutex_init(&lock, nullptr);
        if (::pipe(pipe) != 0)
            pipe[0] = pipe[1] = -1;
    }
    ~Notifications()
    {
        ::close(pipe[0]);
        ::close(pipe[1]);
        pthread_mutex_destroy(&lock);
    }

    int pipe[2];
    char notification = 0;
    pthread_mutex_t lock;
    std::atomic<int> handled{0};
    std::atomic<qint64> reader{0};
    // Set: each notification is handled by a callback of the program's,
    // which waits for `contended` while the library holds its lock.
    bool throughCallback = false;
    std::mutex contended;
};

// Handling a notification: a while of work that is no cancellation point.
[[gnu::noinline]] void handle()
{
    const Clock::time_point done = Clock::now() + std::chrono::microseconds(300);
    while (Clock::now() < done) {
    }
}

// The program's callback, which waits for another of its locks.
[[gnu::noinline]] void handleInCallback(Notifications *notifications)
{
    runUncancellable([notifications] { const std::lock_guard<std::mutex> waited(notifications->contended); });
}

// The library's thread: cancellable asynchronously wherever it is, it waits
// in read() for the next notification and handles each under the lock. (Its
// own frame holds nothing on the stack: under AddressSanitizer a frame left
// by a cancellation keeps the sanitizer's marks.)
void *readNotifications(void *argument)
{
    auto *notifications = static_cast<Notifications *>(argument);
    notifications->reader.store(ThreadWaits::currentThread());
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    while (::read(notifications->pipe[0], &notifications->notification, 1) == 1) {
        pthread_mutex_lock(&notifications->lock);
        if (notifications->throughCallback)
            handleInCallback(notifications);
        else
            handle();
        pthread_mutex_unlock(&notifications->lock);
        notifications->handled.fetch_add(1);
    }
    return nullptr;
}

// A library thread that never comes to a wait.
void *neverWait(void *)
{
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    for (;;) {
    }
}

void *endAtOnce(void *)
{
    return nullptr;
}

// Other programs' clients come and go in bursts: the notifications of a
// burst are handled one after the other, and the thread waits in between.
// Each burst is sent while `contended` is held a while, as another thread of
// the program holds a lock the callback waits for.
class Bursts
{
public:
    explicit Bursts(Notifications &notifications) : m_thread([this, &notifications] {
        while (!m_stop.load()) {
            {
                const std::lock_guard<std::mutex> held(notifications.contended);
                const char burst[4] = {};
                if (::write(notifications.pipe[1], burst, sizeof burst) < 0)
                    return;
                handle();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    })
    {
    }
    ~Bursts()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestJackLibraryThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void cancelledThreadLeavesTheLibrarysLockFree_data();
    void cancelledThreadLeavesTheLibrarysLockFree();
    void threadThatNeverWaitsIsCancelledAfterAWhile();
    void endedThreadAndOtherThreadsAreCancelledAtOnce();
};

void TestJackLibraryThreads::initTestCase()
{
    if (!JackLibraryThreads::install())
        QSKIP("the library's threads are cancelled as the library does it in this build");
}

void TestJackLibraryThreads::cancelledThreadLeavesTheLibrarysLockFree_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("throughCallback");
    QTest::addColumn<int>("tries");
    // How long after the first notification handled the cancellation comes,
    // at most: the bursts are 5 ms apart.
    QTest::addColumn<int>("withinUs");
    QTest::newRow("waiting for a notification") << false << false << 20 << 0;
    // Cancelled at a random moment of bursts, most of the time inside the
    // lock: cancelled there, as the library does it, the lock stayed taken
    // in most tries.
    QTest::newRow("handling bursts of notifications") << true << false << 200 << 3000;
    // The callback waits in the kernel too, but inside the lock, at the next
    // burst: a cancellation taken there would land as it returns.
    QTest::newRow("waiting in a callback under the lock") << true << true << 200 << 5500;
}

void TestJackLibraryThreads::cancelledThreadLeavesTheLibrarysLockFree()
{
    QFETCH(bool, busy);
    QFETCH(bool, throughCallback);
    QFETCH(int, tries);
    QFETCH(int, withinUs);
    QRandomGenerator random(20261214);
    // A thread asked while it waits in read() is woken by the question; on a
    // machine too busy to give it a processor before the next burst comes, its
    // read returns that burst instead, and it is busy at every question. Such
    // a try proves nothing either way and is made again.
    ThreadWaits waits;
    if (busy)
        waits.start({qint64(getpid())});
    int undecided = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        Notifications notifications;
        QVERIFY(notifications.pipe[0] >= 0);
        notifications.throughCallback = throughCallback;
        pthread_t thread;
        QCOMPARE(JackLibraryThreads::start(&thread, nullptr, &readNotifications, &notifications), 0);
        {
            std::unique_ptr<Bursts> bursts;
            if (busy) {
                bursts = std::make_unique<Bursts>(notifications);
                while (notifications.handled.load() == 0)
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(withinUs)));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            const Clock::time_point asked = Clock::now();
            const quint64 askedAt = ThreadWaits::now();
            QCOMPARE(pthread_cancel(thread), 0);
            QCOMPARE(pthread_join(thread, nullptr), 0);
            if (Clock::now() - asked >= std::chrono::milliseconds(JackLibraryThreads::GiveUpMs)) {
                const quint64 answeredAt = ThreadWaits::now();
                const std::vector<ThreadWaits::Threads> reader{
                    ThreadWaits::Threads::one(getpid(), notifications.reader.load())};
                const bool heldByTheMachine =
                    busy && waits.waited(reader, askedAt, answeredAt) >= (answeredAt - askedAt) / 2;
                QVERIFY2(heldByTheMachine && ++undecided <= MostUndecided,
                         qPrintable(QStringLiteral("try %1: the thread came to no wait (%2; %3)")
                                        .arg(attempt)
                                        .arg(waits.describe(reader, askedAt, answeredAt, 0))
                                        .arg(waits.summary())));
                // Cancelled where it was, as the library does it: what the
                // lock is left as proves nothing either.
                qWarning("try %d: the thread waited for a processor at each question; made again", attempt);
                --attempt;
                continue;
            }
        }
        const int locked = pthread_mutex_trylock(&notifications.lock);
        QVERIFY2(locked == 0, qPrintable(QStringLiteral("try %1: the lock stayed taken").arg(attempt)));
        pthread_mutex_unlock(&notifications.lock);
    }
}

void TestJackLibraryThreads::threadThatNeverWaitsIsCancelledAfterAWhile()
{
    pthread_t thread;
    QCOMPARE(JackLibraryThreads::start(&thread, nullptr, &neverWait, nullptr), 0);
    const Clock::time_point asked = Clock::now();
    QCOMPARE(pthread_cancel(thread), 0);
    QCOMPARE(pthread_join(thread, nullptr), 0);
    const auto took = Clock::now() - asked;
    QVERIFY(took >= std::chrono::milliseconds(JackLibraryThreads::GiveUpMs));
    QVERIFY(took < std::chrono::milliseconds(JackLibraryThreads::GiveUpMs + 5000));
}

void TestJackLibraryThreads::endedThreadAndOtherThreadsAreCancelledAtOnce()
{
    pthread_t ended;
    QCOMPARE(JackLibraryThreads::start(&ended, nullptr, &endAtOnce, nullptr), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_t other;
    QCOMPARE(pthread_create(&other, nullptr, &neverWait, nullptr), 0);

    const Clock::time_point asked = Clock::now();
    pthread_cancel(ended);
    QCOMPARE(pthread_join(ended, nullptr), 0);
    QCOMPARE(pthread_cancel(other), 0);
    QCOMPARE(pthread_join(other, nullptr), 0);
    QVERIFY(Clock::now() - asked < std::chrono::milliseconds(JackLibraryThreads::GiveUpMs));
}

QTEST_APPLESS_MAIN(TestJackLibraryThreads)
#include "tst_jacklibrarythreads.moc"
