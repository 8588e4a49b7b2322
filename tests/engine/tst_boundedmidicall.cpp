#include "boundedmidicall.h"
#include "midicallwatch.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// A call that does not return within the bound is given up: the caller goes
// on, later calls run beside it, it counts as a call in progress until it
// returns, and what it made is let go on its own thread when it does.

namespace {

constexpr int BoundMs = 300;

// A call that waits until it is let go, as one into a server that stopped.
struct Latch
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
};

} // namespace

class TestBoundedMidiCall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { BoundedMidiCall::setBoundMs(BoundMs); }
    void cleanupTestCase() { BoundedMidiCall::setBoundMs(BoundedMidiCall::DefaultBoundMs); }

    void callThatReturnsIsWaitedFor();
    void callThatDoesNotReturnIsGivenUp();
};

void TestBoundedMidiCall::callThatReturnsIsWaitedFor()
{
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto late = std::make_shared<std::atomic<bool>>(false);
    for (int call = 0; call < 3; ++call) {
        QVERIFY(BoundedMidiCall::run([calls] { ++*calls; }, [late] { late->store(true); }));
        QCOMPARE(calls->load(), call + 1);
    }
    QVERIFY(!late->load());
}

void TestBoundedMidiCall::callThatDoesNotReturnIsGivenUp()
{
    auto latch = std::make_shared<Latch>();
    auto lateOn = std::make_shared<std::atomic<std::thread::id>>(std::this_thread::get_id());
    auto calledOn = std::make_shared<std::atomic<std::thread::id>>(std::this_thread::get_id());
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!BoundedMidiCall::run(
        [latch, calledOn] {
            calledOn->store(std::this_thread::get_id());
            latch->wait();
        },
        [lateOn] { lateOn->store(std::this_thread::get_id()); }));
    QVERIFY2(waited.elapsed() >= BoundMs, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(MidiCallWatch::callsInProgress(), 1);

    // Not queued behind the call that was given up.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    QVERIFY(BoundedMidiCall::run([ran] { ran->store(true); }));
    QVERIFY(ran->load());

    QCOMPARE(lateOn->load(), std::this_thread::get_id());
    latch->release();
    QTRY_COMPARE(lateOn->load(), calledOn->load());
    QTRY_COMPARE(MidiCallWatch::callsInProgress(), 0);
}

QTEST_GUILESS_MAIN(TestBoundedMidiCall)
#include "tst_boundedmidicall.moc"
