#include "midicallwatch.h"
#include "midiclientlock.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

// Clients of the MIDI system open and close one at a time, in the order they
// asked; a close comes only once the clients that came or went before it have
// had time to be heard of, and an open comes only once a server that went has
// had time to be heard of; and whoever waits for the lock is seen waiting on
// the MIDI system.
class TestMidiClientLock : public QObject
{
    Q_OBJECT

private slots:
    void waitingForTheLockIsACallInProgress();
    void turnsComeInTheOrderAsked();
    void closeWaitsForTheLastChangeToSettle();
    void openWaitsForALostServerToSettle();
};

void TestMidiClientLock::waitingForTheLockIsACallInProgress()
{
    std::optional<MidiClientLock> held(std::in_place, MidiClientLock::Opening);
    QCOMPARE(MidiCallWatch::callsInProgress(), 1);
    std::atomic<bool> opened{false};
    std::thread opener([&] {
        const MidiClientLock oneAtATime(MidiClientLock::Opening);
        opened = true;
    });
    QTRY_COMPARE(MidiCallWatch::callsInProgress(), 2);
    QTest::qWait(50);
    QVERIFY(!opened);
    held.reset();
    opener.join();
    QVERIFY(opened);
    QCOMPARE(MidiCallWatch::callsInProgress(), 0);
}

void TestMidiClientLock::turnsComeInTheOrderAsked()
{
    std::optional<MidiClientLock> held(std::in_place, MidiClientLock::Opening);
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> waiting;
    for (int n = 0; n < 4; ++n) {
        waiting.emplace_back([&, n] {
            const MidiClientLock oneAtATime(n % 2 ? MidiClientLock::Closing : MidiClientLock::Opening);
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(n);
        });
        // Each asks once the one before it waits.
        QTRY_COMPARE(MidiCallWatch::callsInProgress(), n + 2);
    }
    held.reset();
    for (std::thread &thread : waiting)
        thread.join();
    QCOMPARE(order, (std::vector<int>{0, 1, 2, 3}));
}

void TestMidiClientLock::closeWaitsForTheLastChangeToSettle()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point opened;
    {
        const MidiClientLock oneAtATime(MidiClientLock::Opening);
        opened = Clock::now();
    }
    const MidiClientLock closing(MidiClientLock::Closing);
    // A busy machine makes it later, never earlier.
    QVERIFY(Clock::now() - opened >= std::chrono::milliseconds(MidiClientLock::SettleMs));
}

void TestMidiClientLock::openWaitsForALostServerToSettle()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point lost = Clock::now();
    MidiClientLock::serverLost();
    const MidiClientLock opening(MidiClientLock::Opening);
    QVERIFY(Clock::now() - lost >= std::chrono::milliseconds(MidiClientLock::ServerLostSettleMs));
}

QTEST_GUILESS_MAIN(TestMidiClientLock)
#include "tst_midiclientlock.moc"
