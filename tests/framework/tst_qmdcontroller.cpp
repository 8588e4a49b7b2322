/*
 * Exercises QmdController over an in-memory model. Request methods apply changes to the model at
 * once and return request ids, while change signals, canUndoChanged and requestFinished reach
 * receivers later through the event loop. CountingController counts the lock hooks that each read
 * or request takes, and ThrowingModel makes its hash-taking setData throw. init gives each test a
 * fresh model and controller and cleanup deletes them. Several tests turn the event loop with
 * QTRY_COMPARE before they check queued signals.
 */
#include "qmdcontroller.h"
#include "qmdmemmodel.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

// A controller that counts its lock hooks and lets a test move its id counter.
class CountingController : public QmdController
{
public:
    using QmdController::QmdController;
    using QmdController::setLastRequestId;

    // Each hook only counts, so tests can check that every lock is matched by an unlock, even when
    // a request throws.
    void lockForDirectRead() const override { ++readLocks; }
    void unlockForDirectRead() const override { ++readUnlocks; }
    void lockForRequest() const override { ++requestLocks; }
    void unlockForRequest() const override { ++requestUnlocks; }

    // These are mutable because the hooks are const; tests reset the counts before the step they
    // measure.
    mutable int readLocks = 0;
    mutable int readUnlocks = 0;
    mutable int requestLocks = 0;
    mutable int requestUnlocks = 0;
};

// A model whose keyed writes fail the way a rounding error would.
class ThrowingModel : public QmdMemModel
{
public:
    using QmdMemModel::QmdMemModel;
    using QmdMemModel::setData;
    // Only the hash overload throws; the using-declaration above keeps the base's other setData
    // overloads visible beside this override.
    void setData(const QHash<QString, QVariant> &, const QmdIndex &) override
    {
        throw std::runtime_error("rounding failed");
    }
};

// Builds a one-entry hash for the hash overloads of requestSetData and setData.
QHash<QString, QVariant> pairs(const QString &key, const QVariant &value)
{
    QHash<QString, QVariant> result;
    result.insert(key, value);
    return result;
}

} // namespace

class TestQmdController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestIdsCountFromTwoAndWrapToOne_data();
    void requestIdsCountFromTwoAndWrapToOne();
    void explicitRequestIdJoinsOneUndoStep();
    void defaultUndoTexts_data();
    void defaultUndoTexts();
    void historyRequestsLeaveNoUndoStep();
    void changeSignalsArriveAfterTheRequestInOrder();
    void requestWithoutChangeStillFinishes();
    void undoRequestIdListedUntilItsEndIsRelayed();
    void readsTakeTheReadLockOnce();
    void failingChangeStillEndsTheRequest();
    void nullModelIsHarmless();
    void secondModelStopsRelaysOfTheFirst();
    void manyChangesArriveThroughOneEvent();
    void relayThatTurnsTheEventLoopKeepsTheOrder();
    void staleParentNeverReachesTheRoot();

private:
    QmdMemModel *m_model = nullptr;
    CountingController *m_controller = nullptr;
};

void TestQmdController::init()
{
    m_model = new QmdMemModel(Qmd::StrDict, this);
    m_controller = new CountingController(this);
    m_controller->setModel(m_model);
    // Turns the event loop once so that any events posted while attaching the model are handled
    // before a test starts watching signals.
    QCoreApplication::processEvents();
}

void TestQmdController::cleanup()
{
    // The controller is deleted first, so it is never left holding a deleted model.
    delete m_controller;
    delete m_model;
}

void TestQmdController::requestIdsCountFromTwoAndWrapToOne_data()
{
    QTest::addColumn<bool>("moveCounter");
    QTest::addColumn<QmdRequestId>("counter");
    QTest::addColumn<QmdRequestId>("first");
    QTest::addColumn<QmdRequestId>("second");

    // A fresh controller hands out 2 first. Moving the counter to N makes the next id N + 1, and
    // after 4294967295 the ids wrap to 1, skipping 0; the zero row also starts at 1.
    QTest::newRow("fresh controller") << false << QmdRequestId(0) << QmdRequestId(2) << QmdRequestId(3);
    QTest::newRow("at the top") << true << QmdRequestId(4294967295u) << QmdRequestId(1) << QmdRequestId(2);
    QTest::newRow("one below the top") << true << QmdRequestId(4294967294u) << QmdRequestId(4294967295u)
                                       << QmdRequestId(1);
    QTest::newRow("zero") << true << QmdRequestId(0) << QmdRequestId(1) << QmdRequestId(2);
}

void TestQmdController::requestIdsCountFromTwoAndWrapToOne()
{
    QFETCH(bool, moveCounter);
    QFETCH(QmdRequestId, counter);
    QFETCH(QmdRequestId, first);
    QFETCH(QmdRequestId, second);

    // A local controller is used so that a moved counter does not carry over to the shared one.
    CountingController controller;
    controller.setModel(m_model);
    if (moveCounter)
        controller.setLastRequestId(counter);
    QCOMPARE(controller.requestSetData(QStringLiteral("a"), 1), first);
    QCOMPARE(controller.requestSetData(QStringLiteral("b"), 2), second);
}

void TestQmdController::explicitRequestIdJoinsOneUndoStep()
{
    // Passing rid 7 makes both writes one request, and so one undo step with the text Both.
    const QmdRequestOptions options(Qmd::RequestFlags(), QStringLiteral("Both"), 7);
    QCOMPARE(m_controller->requestSetData(QStringLiteral("a"), 1, QmdIndex(), options), QmdRequestId(7));
    QCOMPARE(m_controller->requestSetData(QStringLiteral("b"), 2, QmdIndex(), options), QmdRequestId(7));
    // The allocator did not move.
    QCOMPARE(m_controller->requestSetData(QStringLiteral("c"), 3), QmdRequestId(2));

    // The first undo takes back c, which leaves the joined step on top; undoing that step removes
    // a and b together, so no keys remain and there is nothing left to undo.
    m_controller->requestUndo();
    QCOMPARE(m_controller->undoText(), QStringLiteral("Both"));
    m_controller->requestUndo();
    QVERIFY(!m_controller->canUndo());
    QCOMPARE(m_controller->keys(), QStringList());
}

void TestQmdController::defaultUndoTexts_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("text");

    QTest::newRow("set data by key") << 0 << "Set Data";
    QTest::newRow("set data by hash") << 1 << "Set Data";
    QTest::newRow("set data by index") << 2 << "Set Data";
    QTest::newRow("set root") << 3 << "Set Root";
    QTest::newRow("set data if invalid") << 4 << "Set Data If Invalid";
    QTest::newRow("add data") << 5 << "Add Data";
    QTest::newRow("add type") << 6 << "Add Type";
    QTest::newRow("add types") << 7 << "Add Types";
    QTest::newRow("set type") << 8 << "Set Type";
    QTest::newRow("set types") << 9 << "Set Types";
    QTest::newRow("set root type") << 10 << "Set Root Type";
    QTest::newRow("set type if invalid") << 11 << "Set Type If Invalid";
    QTest::newRow("remove") << 12 << "Remove";
    QTest::newRow("clear") << 13 << "Clear";
}

void TestQmdController::defaultUndoTexts()
{
    QFETCH(int, request);
    QFETCH(QString, text);

    // The setup writes skip the history, so the single step checked below is the one made by the
    // chosen request.
    m_controller->requestSetData(QStringLiteral("plain"), 1, QmdIndex(),
                                 QmdRequestOptions(Qmd::NoUndoHistory));
    m_controller->requestSetType(QStringLiteral("ids"), Qmd::IntDict, QmdIndex(),
                                 QmdRequestOptions(Qmd::NoUndoHistory));
    const QmdIndex ids = m_controller->index(QStringLiteral("ids"));
    QVERIFY(!m_controller->canUndo());

    // byIndex and types feed the overloads that take a hash of indexes or a hash of kinds; ids is
    // an IntDict, the container that the add requests and the clear need.
    QHash<QmdIndex, QVariant> byIndex;
    byIndex.insert(m_controller->index(QStringLiteral("plain")), 2);
    QHash<QString, Qmd::ContainerType> types;
    types.insert(QStringLiteral("strs"), Qmd::StrDict);

    switch (request) {
    case 0: m_controller->requestSetData(QStringLiteral("k"), 1); break;
    case 1: m_controller->requestSetData(pairs(QStringLiteral("k"), 1)); break;
    case 2: m_controller->requestSetData(byIndex); break;
    case 3: m_controller->requestSetRoot(QVariant(5)); break;
    case 4: m_controller->requestSetDataIfInvalid(QStringLiteral("k"), 1); break;
    case 5: m_controller->requestAddData(QVariant(1), ids); break;
    case 6: m_controller->requestAddType(Qmd::StrDict, ids); break;
    case 7: m_controller->requestAddTypes({Qmd::StrDict, Qmd::IntDict}, ids); break;
    case 8: m_controller->requestSetType(QStringLiteral("k"), Qmd::StrDict); break;
    case 9: m_controller->requestSetTypes(types); break;
    case 10: m_controller->requestSetRootType(Qmd::IntDict); break;
    case 11: m_controller->requestSetTypeIfInvalid(QStringLiteral("k"), Qmd::StrDict); break;
    case 12: m_controller->requestRemove(QStringLiteral("plain")); break;
    case 13: m_controller->requestClear(ids); break;
    }
    QCOMPARE(m_controller->undoText(), text);
}

void TestQmdController::historyRequestsLeaveNoUndoStep()
{
    m_controller->requestSetData(QStringLiteral("a"), 1);
    m_controller->requestSetData(QStringLiteral("b"), 2, QmdIndex(), QmdRequestOptions(QStringLiteral("Second")));
    m_controller->requestUndo();
    // Limit, clean-state, redo and undo requests change the history without adding steps. Two
    // steps remain, and undoing the redone Second step returns to the state that was marked clean.
    m_controller->requestSetUndoRedoLimit(10);
    m_controller->requestMarkAsCleanState();
    m_controller->requestRedo();
    m_controller->requestUndo();

    QCOMPARE(m_controller->undoRedoCount(), 2);
    QCOMPARE(m_controller->undoText(), QStringLiteral("Set Data"));
    QCOMPARE(m_controller->redoText(), QStringLiteral("Second"));
    QCOMPARE(m_controller->undoRedoLimit(), 10);
    QVERIFY(m_controller->isAtCleanState());
}

void TestQmdController::changeSignalsArriveAfterTheRequestInOrder()
{
    QStringList order;
    QmdRequestId changedRid = 0;
    QStringList changedKeys;
    // The lambdas log the order in which queued signals arrive; the overload chosen is the one
    // that carries keys.
    connect(m_controller, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged),
            this, [&](const QmdIndex &, const QStringList &keys, QmdRequestId rid) {
                order << QStringLiteral("itemsChanged");
                changedKeys = keys;
                changedRid = rid;
            });
    connect(m_controller, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsRemoved),
            this, [&](const QmdIndex &, const QStringList &, QmdRequestId) { order << QStringLiteral("itemsRemoved"); });
    connect(m_controller, &QmdController::canUndoChanged, this,
            [&](bool, QmdRequestId) { order << QStringLiteral("canUndoChanged"); });
    QSignalSpy finished(m_controller, &QmdController::requestFinished);

    const QmdRequestId rid = m_controller->requestSetData(QStringLiteral("k"), 1);
    // Nothing is emitted inside the request call; every signal waits for the event loop.
    QVERIFY(order.isEmpty());
    QVERIFY(finished.isEmpty());

    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<QmdRequestId>(), rid);
    QCOMPARE(finished.at(0).at(1).toInt(), 0);
    // The first write emits itemsChanged before canUndoChanged, and itemsChanged carries the
    // request's own id.
    QCOMPARE(order, QStringList({"itemsChanged", "canUndoChanged"}));
    QCOMPARE(changedKeys, QStringList("k"));
    QCOMPARE(changedRid, rid);

    order.clear();
    // canUndo was already true, so removing the key emits only itemsRemoved.
    const QmdRequestId removal = m_controller->requestRemove(QStringLiteral("k"));
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1).at(0).value<QmdRequestId>(), removal);
    QCOMPARE(order, QStringList("itemsRemoved"));
}

void TestQmdController::requestWithoutChangeStillFinishes()
{
    m_controller->requestSetData(QStringLiteral("Tempo"), 100);
    // The spies are created after the first request, yet that request's queued requestFinished
    // still reaches them; this is why the test waits for one signal and then clears the spy.
    QSignalSpy finished(m_controller, &QmdController::requestFinished);
    QSignalSpy changed(m_controller,
                       qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged));
    QTRY_COMPARE(finished.size(), 1);
    changed.clear();

    // Tempo already holds a valid value, so this request changes nothing. It still gets its own
    // requestFinished, but no itemsChanged, and the value stays 100.
    const QmdRequestId rid = m_controller->requestSetDataIfInvalid(QStringLiteral("Tempo"), 120);
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1).at(0).value<QmdRequestId>(), rid);
    QVERIFY(changed.isEmpty());
    QCOMPARE(m_controller->data(QStringLiteral("Tempo")), QVariant(100));
}

void TestQmdController::undoRequestIdListedUntilItsEndIsRelayed()
{
    QList<QmdRequestId> listedWhileFinishing;
    connect(m_controller, &QmdController::requestFinished, this,
            [&](QmdRequestId, int) { listedWhileFinishing = m_controller->undoRedoRequestIds(); });

    // Even with nothing to undo, the request gets an id. The id is listed at once, is still listed
    // while requestFinished is handled, and is dropped after that signal has been relayed.
    const QmdRequestId rid = m_controller->requestUndo(); // nothing to undo
    QCOMPARE(m_controller->undoRedoRequestIds(), QList<QmdRequestId>({rid}));
    QTRY_COMPARE(listedWhileFinishing, QList<QmdRequestId>({rid}));
    QCOMPARE(m_controller->undoRedoRequestIds(), QList<QmdRequestId>());
}

void TestQmdController::readsTakeTheReadLockOnce()
{
    m_controller->requestSetData(QStringLiteral("k"), 1);
    const QmdIndex k = m_controller->index(QStringLiteral("k"));
    // There is one lambda per read method, and each read must lock and unlock exactly once; a read
    // that called another locking read would count two.
    const std::function<void()> reads[] = {
        [&] { m_controller->undoRedoLimit(); },
        [&] { QCOMPARE(m_controller->undoRedoCount(), 1); },
        [&] { m_controller->isAtCleanState(); },
        [&] { m_controller->canRedo(); },
        [&] { m_controller->canUndo(); },
        [&] { m_controller->redoText(); },
        [&] { m_controller->undoText(); },
        [&] { QVERIFY(m_controller->isValid(k)); },
        [&] { m_controller->index(QStringLiteral("k")); },
        [&] { m_controller->index(QmdItemId(1)); },
        [&] { m_controller->parent(k); },
        [&] { m_controller->hasChildren(); },
        [&] { m_controller->childIndexes(); },
        [&] { m_controller->type(k); },
        [&] { m_controller->data(k); },
        [&] { QCOMPARE(m_controller->data(QStringLiteral("k")), QVariant(1)); },
        [&] { m_controller->data(QmdItemId(1)); },
        [&] { m_controller->childData(); },
        [&] { m_controller->ids(); },
        [&] { m_controller->keys(); },
        [&] { m_controller->exists(k); },
        [&] { m_controller->undoRedoRequestIds(); },
    };
    int index = 0;
    for (const auto &read : reads) {
        // The counts are reset for each read so that each check measures only that read; index
        // names the failing entry in the message.
        m_controller->readLocks = m_controller->readUnlocks = 0;
        read();
        QVERIFY2(m_controller->readLocks == 1 && m_controller->readUnlocks == 1,
                 qPrintable(QStringLiteral("read %1").arg(index)));
        ++index;
    }
}

void TestQmdController::failingChangeStillEndsTheRequest()
{
    ThrowingModel model(Qmd::StrDict);
    CountingController controller;
    controller.setModel(&model);
    QSignalSpy finished(&controller, &QmdController::requestFinished);
    // Counting starts here, after setModel, so only the failing request is measured.
    controller.requestLocks = controller.requestUnlocks = 0;

    // The model's exception escapes requestSetData. Even so, the request lock is released once,
    // the model's request id returns to 0, and requestFinished still follows.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             controller.requestSetData(pairs(QStringLiteral("k"), 1), QmdIndex()));
    QCOMPARE(controller.requestLocks, 1);
    QCOMPARE(controller.requestUnlocks, 1);
    QCOMPARE(model.requestId(), QmdRequestId(0));
    QTRY_COMPARE(finished.size(), 1);
}

void TestQmdController::nullModelIsHarmless()
{
    QSignalSpy reset(m_controller, &QmdController::modelReset);
    // Detaching the model emits modelReset at once, not through the event loop.
    m_controller->setModel(nullptr);
    QCOMPARE(reset.size(), 1);
    QVERIFY(!m_controller->model());

    // With no model, requests still return nonzero ids, reads return empty values, and the request
    // locks stay balanced.
    QVERIFY(m_controller->requestSetData(QStringLiteral("k"), 1) != 0);
    QVERIFY(m_controller->requestUndo() != 0);
    QCOMPARE(m_controller->keys(), QStringList());
    QCOMPARE(m_controller->data(QStringLiteral("k")), QVariant());
    QVERIFY(!m_controller->canUndo());
    QCOMPARE(m_controller->requestLocks, m_controller->requestUnlocks);
}

void TestQmdController::secondModelStopsRelaysOfTheFirst()
{
    QSignalSpy changed(m_controller,
                       qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged));
    QSignalSpy finished(m_controller, &QmdController::requestFinished);

    // This write's signals are still queued when the model is swapped below.
    m_controller->requestSetData(QStringLiteral("old"), 1); // queued from the first model
    QmdMemModel second(Qmd::StrDict);
    m_controller->setModel(&second);
    // This request is made directly on the old model after the swap, and it must not be relayed
    // either.
    m_model->beginRequest(99, Qmd::RequestFlags(), QString());
    m_model->setData(pairs(QStringLiteral("later"), 2), QmdIndex());
    m_model->endRequest();

    const QmdRequestId rid = m_controller->requestSetData(QStringLiteral("new"), 3);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<QmdRequestId>(), rid);
    // Only the new model's write arrives: both the queued relay of old and the later direct write
    // are dropped.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(1).toStringList(), QStringList("new"));
    QCOMPARE(m_controller->keys(), QStringList("new"));
    // second is a local that is destroyed at the end of the test, while the controller lives on
    // until cleanup, so the controller is detached here.
    m_controller->setModel(nullptr);
}

void TestQmdController::manyChangesArriveThroughOneEvent()
{
    // A thousand records of one request (a drag of a thousand nodes): their
    // changes reach the controller's receivers in the model's order, carried
    // by one event, not one event each.
    m_controller->requestSetType(QStringLiteral("records"), Qmd::IntDict);
    const QmdIndex records = m_controller->index(QStringLiteral("records"));
    QList<QVariant> empty;
    for (int i = 0; i < 1000; ++i)
        empty.append(QVariant());
    // A thousand empty values give a thousand ids to set later; turning the loop delivers this
    // request's signals before counting starts.
    m_controller->requestAddData(empty, records);
    QCoreApplication::processEvents();
    const QmdItemIdList ids = m_controller->ids(records);
    QCOMPARE(ids.size(), 1000);

    // Queued signal deliveries arrive as QEvent::MetaCall events, so this filter counts how many
    // queued calls reach the controller; returning false lets each one through.
    struct MetaCallCounter : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MetaCall)
                ++count;
            return false;
        }
    } counter;
    m_controller->installEventFilter(&counter);
    QList<QmdItemId> order;
    connect(m_controller, qOverload<const QmdIndex &, const QmdItemIdList &, QmdRequestId>(&QmdController::itemsChanged),
            this, [&](const QmdIndex &, const QmdItemIdList &idList, QmdRequestId) { order += idList; });
    QSignalSpy finished(m_controller, &QmdController::requestFinished);

    QHash<QmdItemId, QVariant> values;
    for (QmdItemId id : ids)
        values.insert(id, int(id));
    // Each id gets its own value, so the model reports a change for all 1000 items in one request.
    const QmdRequestId rid = m_controller->requestSetData(values, records);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<QmdRequestId>(), rid);
    // The ids arrive in the model's order, and all of them come through a single MetaCall event.
    QCOMPARE(order, QList<QmdItemId>(ids.cbegin(), ids.cend()));
    QCOMPARE(counter.count, 1);
    m_controller->removeEventFilter(&counter);
}

void TestQmdController::relayThatTurnsTheEventLoopKeepsTheOrder()
{
    // A receiver that turns the event loop (a message box, say) while the
    // first of several changes is relayed: the others arrive once each, in
    // order, whether that inner loop or the outer delivery relays them.
    QStringList order;
    // turned makes only the first relayed change start the inner loop, so the receiver does not
    // recurse.
    bool turned = false;
    connect(m_controller, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged),
            this, [&](const QmdIndex &, const QStringList &keys, QmdRequestId) {
                order += keys;
                if (!turned) {
                    turned = true;
                    // This request is made while a is being relayed and b and c are still queued;
                    // it must arrive after them.
                    m_controller->requestSetData(QStringLiteral("during"), 4);
                    QCoreApplication::processEvents();
                }
            });
    QSignalSpy finished(m_controller, &QmdController::requestFinished);
    m_controller->requestSetData(QStringLiteral("a"), 1);
    m_controller->requestSetData(QStringLiteral("b"), 2);
    m_controller->requestSetData(QStringLiteral("c"), 3);
    // There are four requests in all: a, b, c and the one made inside the receiver.
    QTRY_COMPARE(finished.size(), 4);
    QCOMPARE(order, QStringList({"a", "b", "c", "during"}));
}

void TestQmdController::staleParentNeverReachesTheRoot()
{
    m_controller->requestSetType(QStringLiteral("box"), Qmd::StrDict);
    const QmdIndex box = m_controller->index(QStringLiteral("box"));
    m_controller->requestSetData(QStringLiteral("inner"), 1, box);
    const QmdIndex inner = m_controller->index(QStringLiteral("inner"), box);
    // Removing box, clearing the root and setting the root's kind again, all outside the history,
    // leave inner pointing at nothing.
    m_controller->requestRemove(QStringLiteral("box"), QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    m_controller->requestClear(QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    m_controller->requestSetRootType(Qmd::StrDict);
    QVERIFY(!inner.isValid());

    // Each request names the stale inner as its parent or target. The root must stay empty and
    // keep its kind, so none of these requests may fall back to the root.
    m_controller->requestSetData(QStringLiteral("k"), 1, inner);
    m_controller->requestSetData(inner, 2);
    m_controller->requestRemove(inner);
    QCOMPARE(m_controller->keys(), QStringList());
    QCOMPARE(m_controller->type(), Qmd::StrDict);
}

QTEST_GUILESS_MAIN(TestQmdController)
#include "tst_qmdcontroller.moc"
