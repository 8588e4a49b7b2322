/*
 * Checks the single-instance hand-off: InstanceMessageFrames must rebuild the same messages
 * however the byte stream is split and must refuse a length over MaxFrameSize, while
 * SingleInstance must name its socket from the identity, tell a later launch that an instance
 * runs, hold messages until startDelivery(), and survive bad or vanished peers. initTestCase
 * points XDG_RUNTIME_DIR at a temporary folder, so every socket and lock lives there, and each
 * test that changes the variable sets it back. sendLater plays a later launch on another thread,
 * because the running instance is served only by this thread's event loop.
 */
#include "instancemessageframes.h"
#include "singleinstance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QScopedValueRollback>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <chrono>
#include <functional>
#include <future>

namespace {

bool finished(const std::future<bool> &future)
{
    // A zero wait only polls: the result is ready only once the launch's thread has returned.
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Runs an event loop of its own, as a message box does, until done() holds
// (10 s at most).
bool runEventLoopUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    // The poll every 5 ms checks done(), and the 10 s single shot quits regardless, so the final
    // done() reports whether the condition really held.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace

// The running instance and the launches that hand it their command lines.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void framesSplitAnywhereGiveTheSameMessages_data();
    void framesSplitAnywhereGiveTheSameMessages();
    void oversizedFrameIsRefused();

    void socketNameIsSafeAndPerUser();
    void secondInstanceSeesTheFirst();
    void messagesWaitForDeliveryAndKeepTheirOrder();
    void messageHandledInAnEventLoopOfItsOwnOutlivesItsSender();
    void oversizedFrameClosesOnlyItsConnection();
    void sendingWithoutARunningInstanceGivesUp();
    void lockOfTheRunningInstanceIsReleasedWithIt();
    void folderWithoutRoomForTheLockStillStarts();

private:
    // A later launch in this process: it runs the sender on another thread
    // while this thread's event loop serves the running instance.
    static std::future<bool> sendLater(const QString &identity, const QStringList &messages,
                                   int timeoutMs = SingleInstance::SendTimeoutMs);

    QTemporaryDir m_runtime;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestSingleInstance::framesSplitAnywhereGiveTheSameMessages_data()
{
    QTest::addColumn<int>("chunk");
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("three bytes") << 3;
    // A chunk of 2 cuts the first 4-byte length prefix in two; 100000 exceeds the stream, so it
    // arrives in one append.
    QTest::newRow("inside the length") << 2;
    QTest::newRow("all at once") << 100000;
}

void TestSingleInstance::framesSplitAnywhereGiveTheSameMessages()
{
    QFETCH(int, chunk);
    // An empty message and one of 3000 characters must each come back as a message of its own.
    const QStringList messages{QStringLiteral("new"), QStringLiteral("/tmp/Übung 1.vlk"), QString(),
                               QString(3000, QLatin1Char('x'))};
    QByteArray stream;
    for (const QString &message : messages)
        stream += InstanceMessageFrames::encode(message);

    InstanceMessageFrames frames;
    QStringList received;
    for (int i = 0; i < stream.size(); i += chunk) {
        QVERIFY(frames.append(stream.mid(i, chunk)));
        // Taking messages after every append collects each one as its last byte arrives; the final
        // compare shows none was lost, split or repeated.
        received += frames.takeMessages();
    }
    QCOMPARE(received, messages);
    QVERIFY(frames.takeMessages().isEmpty());
}

void TestSingleInstance::oversizedFrameIsRefused()
{
    QByteArray length(4, Qt::Uninitialized);
    // A 4-byte big-endian length one past the maximum, as a frame header would carry it.
    qToBigEndian<quint32>(InstanceMessageFrames::MaxFrameSize + 1, length.data());

    InstanceMessageFrames frames;
    QVERIFY(frames.append(InstanceMessageFrames::encode(QStringLiteral("a"))));
    QVERIFY(!frames.append(length));
    // The stream stays refused: nothing after the bad length is taken as a frame.
    QVERIFY(!frames.append(InstanceMessageFrames::encode(QStringLiteral("b"))));
    // "a" was complete before the bad length, so it is kept.
    QCOMPARE(frames.takeMessages(), QStringList{QStringLiteral("a")});

    // The largest allowed frame passes.
    InstanceMessageFrames largest;
    QVERIFY(largest.append(InstanceMessageFrames::encode(
        QString(int(InstanceMessageFrames::MaxFrameSize), QLatin1Char('y')))));
    QCOMPARE(largest.takeMessages().value(0).size(), int(InstanceMessageFrames::MaxFrameSize));
}

void TestSingleInstance::socketNameIsSafeAndPerUser()
{
    const QString path = SingleInstance::socketPath(QStringLiteral("Velka/1.6.0.695 (linux; x86_64)"));
    QCOMPARE(QFileInfo(path).path(), m_runtime.path());
    // Each of '/', ' ', '(', ';' and ')' becomes '_' while dots stay: " (" and "; " each give
    // "__", and the closing ")" gives the "_" before the dash and digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^Velka_1\\.6\\.0\\.695__linux__x86_64_-\\d+$"))
                 .match(QFileInfo(path).fileName())
                 .hasMatch(),
             qPrintable(path));

    qputenv("XDG_RUNTIME_DIR", "relative/folder");
    // A relative runtime folder is not used; the socket goes to the system temporary folder
    // instead.
    QCOMPARE(QFileInfo(SingleInstance::socketPath(QStringLiteral("x"))).path(), QDir::tempPath());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestSingleInstance::secondInstanceSeesTheFirst()
{
    SingleInstance first(QStringLiteral("second-sees-first"));
    QVERIFY(!first.isRunning());
    // The same identity, while the first object lives, is seen as running; a different identity is
    // not.
    SingleInstance second(QStringLiteral("second-sees-first"));
    QVERIFY(second.isRunning());
    SingleInstance other(QStringLiteral("another identity"));
    QVERIFY(!other.isRunning());
}

std::future<bool> TestSingleInstance::sendLater(const QString &identity, const QStringList &messages,
                                                int timeoutMs)
{
    // The lambda copies its arguments, since it outlives the caller's references, and builds the
    // later SingleInstance on the async thread.
    return std::async(std::launch::async, [identity, messages, timeoutMs] {
        SingleInstance later(identity);
        return later.isRunning() && later.sendMessages(messages, timeoutMs);
    });
}

void TestSingleInstance::messagesWaitForDeliveryAndKeepTheirOrder()
{
    SingleInstance running(QStringLiteral("ordered"));
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    const QStringList first{QStringLiteral("new"), QStringLiteral("/a.vlk")};
    const QStringList second{QStringLiteral("/b.vlk"), QStringLiteral("/c.vlk"),
                             QStringLiteral("/d.vlk")};
    std::future<bool> sent = sendLater(QStringLiteral("ordered"), first);
    // QTRY_VERIFY spins this thread's event loop so the running instance can accept and
    // acknowledge; blocking on get() here would wait forever.
    QTRY_VERIFY(finished(sent));
    QVERIFY(sent.get()); // acknowledged while still held back
    sent = sendLater(QStringLiteral("ordered"), second);
    QTRY_VERIFY(finished(sent));
    QVERIFY(sent.get());
    // Both launches were acknowledged, yet nothing is emitted before startDelivery().
    QCOMPARE(received.count(), 0);

    // Held messages are emitted before startDelivery() returns, since the spy is read with no
    // wait.
    running.startDelivery();
    QStringList delivered;
    for (const QList<QVariant> &signal : std::as_const(received))
        delivered << signal.at(0).toString();
    QCOMPARE(delivered, first + second);

    // From now on each message is delivered on arrival.
    sent = sendLater(QStringLiteral("ordered"), {QStringLiteral("new")});
    // Five held messages plus the new one make six.
    QTRY_COMPARE(received.count(), 6);
    QVERIFY(sent.get());
}

void TestSingleInstance::messageHandledInAnEventLoopOfItsOwnOutlivesItsSender()
{
    SingleInstance running(QStringLiteral("nested"));
    running.startDelivery();
    const QStringList first{QStringLiteral("/a.vlk"), QStringLiteral("/b.vlk")};
    const QStringList second{QStringLiteral("/c.vlk")};

    QStringList delivered;
    int depth = 0;
    int deepest = 0;
    std::future<bool> sent = sendLater(QStringLiteral("nested"), first);
    std::future<bool> sentLater;
    connect(&running, &SingleInstance::messageReceived, this, [&](const QString &message) {
        delivered << message;
        // The rollback restores depth when the handler returns, so depth counts only nested
        // handler calls.
        const QScopedValueRollback<int> nesting(depth, depth + 1);
        deepest = qMax(deepest, depth);
        if (message != first.first())
            return;
        // While the first message is handled, its sender ends and its socket
        // goes, and another launch sends.
        QVERIFY(runEventLoopUntil([&] {
            // Waits until the first sender has returned and its QLocalSocket is gone, while that
            // sender's first message is still being handled.
            return finished(sent) && running.findChildren<QLocalSocket *>().isEmpty();
        }));
        sentLater = sendLater(QStringLiteral("nested"), second);
        QVERIFY(runEventLoopUntil([&] { return finished(sentLater); }));
        QVERIFY(sentLater.get());
        // Neither the sender's second message nor the later launch's was delivered inside this
        // nested loop.
        QCOMPARE(delivered, QStringList{first.first()});
    });

    QTRY_COMPARE(delivered, first + second);
    QVERIFY(sent.get());
    // A depth of 1 shows no message was delivered re-entrantly from the nested loops.
    QCOMPARE(deepest, 1);
}

void TestSingleInstance::oversizedFrameClosesOnlyItsConnection()
{
    SingleInstance running(QStringLiteral("oversized"));
    running.startDelivery();
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    QLocalSocket socket;
    socket.connectToServer(SingleInstance::socketPath(QStringLiteral("oversized")));
    QVERIFY(socket.waitForConnected(1000));
    QByteArray length(4, Qt::Uninitialized);
    qToBigEndian<quint32>(InstanceMessageFrames::MaxFrameSize + 1, length.data());
    // The warning must appear, or QTest fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^A later launch sent a message longer than"));
    socket.write(length + QByteArray(100, 'z'));
    socket.flush();
    // The running instance closes this one connection instead of reading the 100 bytes after the
    // length as a frame.
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(received.count(), 0);

    // The next launch is heard as usual.
    std::future<bool> sent = sendLater(QStringLiteral("oversized"), {QStringLiteral("new")});
    // A new connection is still served after the refused one.
    QTRY_COMPARE(received.count(), 1);
    QTRY_VERIFY(finished(sent));
    QVERIFY(sent.get());
}

void TestSingleInstance::sendingWithoutARunningInstanceGivesUp()
{
    auto holder = std::make_unique<SingleInstance>(QStringLiteral("gone"));
    SingleInstance later(QStringLiteral("gone"));
    QVERIFY(later.isRunning());
    // The later instance already saw the running one, which is now gone.
    holder.reset(); // the socket goes with it

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!later.sendMessages({QStringLiteral("new")}, 300));
    // Sending gives up only after the whole 300 ms timeout has passed.
    QVERIFY(clock.elapsed() >= 300);
}

void TestSingleInstance::lockOfTheRunningInstanceIsReleasedWithIt()
{
    {
        // The lock is held only while first exists.
        SingleInstance first(QStringLiteral("released"));
        QVERIFY(!first.isRunning());
    }
    SingleInstance next(QStringLiteral("released"));
    QVERIFY(!next.isRunning());
}

void TestSingleInstance::folderWithoutRoomForTheLockStillStarts()
{
    // The lock cannot be created in a folder that does not exist; the expected warning follows,
    // and the instance still starts as the first.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath(QStringLiteral("missing/folder"))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot create .*\\.lock"));
    SingleInstance alone(QStringLiteral("alone"));
    QVERIFY(!alone.isRunning());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
