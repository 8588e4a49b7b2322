/*
 * Checks that a call wrapped in runUncancellable runs to its end on a thread with asynchronous
 * cancellation, even when cancelled partway, and that the cancellation is kept rather than
 * dropped. The library thread spins inside the call until the main thread has cancelled it, then
 * waits 50 ms and sets finished under the mutex. The main thread joins it and checks the call
 * finished, released the mutex, and never reached the code after it.
 */
#include "uncancellable.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// The MIDI library ends its threads with asynchronous cancellation, as here.

namespace {

struct Callback
{
    std::atomic<bool> inside{false};
    std::atomic<bool> cancelAsked{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> ranOnAfterIt{false};
    std::mutex lock;
};

void *libraryThread(void *argument)
{
    auto *callback = static_cast<Callback *>(argument);
    // With asynchronous cancellation the cancel could land anywhere in the busy loops below.
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    runUncancellable([callback] {
        callback->inside = true;
        while (!callback->cancelAsked.load()) {
        }
        // Still here well after the cancellation was asked for.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < until) {
        }
        std::lock_guard<std::mutex> guard(callback->lock);
        callback->finished = true;
    });
    // A cancellation still pending ends the thread here, so ranOnAfterIt stays false.
    pthread_testcancel();
    callback->ranOnAfterIt = true;
    return nullptr;
}

} // namespace

class TestUncancellable : public QObject
{
    Q_OBJECT

private slots:
    void cancellationWaitsUntilTheCallReturns();
};

void TestUncancellable::cancellationWaitsUntilTheCallReturns()
{
    Callback callback;
    pthread_t thread;
    QCOMPARE(pthread_create(&thread, nullptr, &libraryThread, &callback), 0);
    while (!callback.inside.load())
        std::this_thread::yield();
    QCOMPARE(pthread_cancel(thread), 0);
    // Set only after pthread_cancel, so the cancel is already pending while the call is still
    // inside its loops.
    callback.cancelAsked = true;
    QCOMPARE(pthread_join(thread, nullptr), 0);

    QVERIFY(callback.finished.load());
    // Fails if the thread died holding the lock, before the guard released it.
    QVERIFY(callback.lock.try_lock());
    callback.lock.unlock();
    // The cancellation was kept, not dropped: the thread ended after the call.
    QVERIFY(!callback.ranOnAfterIt.load());
}

QTEST_APPLESS_MAIN(TestUncancellable)
#include "tst_uncancellable.moc"
