#include "callinbox.h"

#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

// Calls handed in on other threads run on the inbox's thread, in the order
// handed in, and never once the inbox is gone.
class TestCallInbox : public QObject
{
    Q_OBJECT

private slots:
    void callsFromAnotherThreadRunHereInOrder();
    void callsAfterTheInboxAreDropped();
    void aCallThatDeletesTheInboxEndsTheRound();
    void aCallThatTurnsTheEventLoopLetsTheLaterOnesRun();
};

void TestCallInbox::callsFromAnotherThreadRunHereInOrder()
{
    CallInbox inbox;
    const CallInbox::Poster post = inbox.poster();
    std::vector<int> order;
    std::vector<bool> onThisThread;
    std::thread sender([&] {
        for (int n = 0; n < 100; ++n)
            post([&, n] {
                order.push_back(n);
                onThisThread.push_back(QThread::currentThread() == thread());
            });
    });
    sender.join();
    QVERIFY(order.empty()); // nothing runs until this thread's event loop does
    QTRY_COMPARE(order.size(), size_t(100));
    for (int n = 0; n < 100; ++n) {
        QCOMPARE(order[size_t(n)], n);
        QVERIFY(onThisThread[size_t(n)]);
    }
}

void TestCallInbox::callsAfterTheInboxAreDropped()
{
    auto ran = std::make_shared<int>(0);
    auto inbox = std::make_unique<CallInbox>();
    const CallInbox::Poster post = inbox->poster();
    post([ran] { ++*ran; }); // handed in, not run yet
    inbox.reset();
    std::thread([&] { post([ran] { ++*ran; }); }).join();
    QTest::qWait(50);
    QCOMPARE(*ran, 0);
    QCOMPARE(ran.use_count(), 1); // neither call is kept
}

void TestCallInbox::aCallThatDeletesTheInboxEndsTheRound()
{
    QPointer<CallInbox> inbox = new CallInbox;
    const CallInbox::Poster post = inbox->poster();
    int ran = 0;
    post([&] {
        ++ran;
        delete inbox;
    });
    post([&] { ++ran; });
    QTRY_VERIFY(!inbox);
    QTest::qWait(50);
    QCOMPARE(ran, 1);
}

void TestCallInbox::aCallThatTurnsTheEventLoopLetsTheLaterOnesRun()
{
    CallInbox inbox;
    const CallInbox::Poster post = inbox.poster();
    std::vector<int> order;
    post([&] {
        order.push_back(1);
        // As a dialog of the call would.
        const bool laterOnesRan = QTest::qWaitFor([&] { return order.size() == 3; }, 5000);
        order.push_back(laterOnesRan ? 4 : -1);
    });
    post([&] { order.push_back(2); });
    post([&] { order.push_back(3); });
    QTRY_COMPARE(order.size(), size_t(4));
    QCOMPARE(order, (std::vector<int>{1, 2, 3, 4}));
}

QTEST_GUILESS_MAIN(TestCallInbox)
#include "tst_callinbox.moc"
