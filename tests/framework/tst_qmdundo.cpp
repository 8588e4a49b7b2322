/*
 * Tests the undo and redo history of QmdMemModel. Each test gets a fresh model with a string-keyed
 * root, builds steps through requests (beginRequest, one or more changes, endRequest), then undoes
 * and redoes them. Results are checked through the step count, the undo and redo texts, dumpModel
 * text and the ModelRecorder lines of signals seen. The clean-state tests run scripted action
 * lists. The last two tests drive seeded random edits: one checks every undo and redo against
 * saved dumps, the other only checks that every index the model hands out stays sound.
 */
#include "modeltestutil.h"
#include "qmdmemmodel.h"

#include <QRandomGenerator>
#include <QtTest>

// String-keyed values, the form setData takes for a StrDict container such as the root every test
// starts from.
typedef QHash<QString, QVariant> KeyValues;
// String-keyed container types for setTypes on a StrDict container.
typedef QHash<QString, Qmd::ContainerType> KeyTypes;

// Each slot runs between init and cleanup, so no history, limit or clean mark carries over from
// one test to the next.
class tst_QmdUndo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneStepPerRequest();
    void changesOutsideTheHistory();
    void newChangeEmptiesRedo();
    void undoAndRedoRestoreExactly();
    void stepOfSeveralCommandsKeepsItsOrder();
    void dragOfManyRecordsIsOneStep();
    void savedStepTakesNoLaterChange();
    void rootReplacement();
    void stateSignalsOnlyOnChange();
    void cleanState_data();
    void cleanState();
    void limit();
    void clearingTheHistory();
    void randomEditsUndoAndRedo();
    void mixedHistoryStaysSound();

private:
    // One request with one change operation.
    template <typename Change>
    void request(QmdRequestId rid, const QString &text, Change change, Qmd::RequestFlags flags = {})
    {
        // The change runs between beginRequest and endRequest, so everything it does counts under
        // rid; the text names the step if one is recorded.
        model->beginRequest(rid, flags, text);
        change();
        model->endRequest();
    }
    // Writes key Tempo into the root as one request, so each call with a new rid makes one step
    // named by text.
    void setTempo(QmdRequestId rid, int tempo, const QString &text = QStringLiteral("Tempo"))
    {
        // The lambda captures tempo by reference, which holds because request runs it before
        // setTempo returns.
        request(rid, text, [&] { model->setData(KeyValues{{"Tempo", tempo}}, QmdIndex()); });
    }

    // Owned by the fixture: created in init, deleted and reset in cleanup.
    QmdMemModel *model = nullptr;
};

void tst_QmdUndo::init()
{
    // The root is a StrDict so the tests can set string keys such as Tempo directly on QmdIndex().
    model = new QmdMemModel(Qmd::StrDict);
}

void tst_QmdUndo::cleanup()
{
    delete model;
    model = nullptr;
}

void tst_QmdUndo::oneStepPerRequest()
{
    setTempo(2, 100, QStringLiteral("First"));
    request(3, QStringLiteral("Second"), [&] {
        model->setData(KeyValues{{"Tempo", 110}}, QmdIndex());
    });
    // A second change operation under request 3 joins its step and keeps the
    // step's first text.
    model->beginRequest(3, {}, QStringLiteral("Other text"));
    model->setData(KeyValues{{"Title", "t"}}, QmdIndex());
    model->endRequest();
    // Three requests but two steps: request 2 and request 3, whose second begin/end pair joined
    // the step it already had.
    QCOMPARE(model->undoRedoCount(), 2);
    QCOMPARE(model->undoText(), QStringLiteral("Second"));

    // Undoing request 3 takes back both its Tempo 110 and its Title, leaving only Tempo 100.
    model->undo();
    QCOMPARE(dumpModel(*model), QStringLiteral("{Tempo:int(100)}"));
    QCOMPARE(model->undoText(), QStringLiteral("First"));
    QCOMPARE(model->redoText(), QStringLiteral("Second"));
    // Undo moves the step to the redo side, so the total count stays 2.
    QCOMPARE(model->undoRedoCount(), 2);

    // Undo with nothing to undo and redo with nothing to redo change nothing.
    model->undo();
    // The recorder starts at the empty start of the history, so the next undo must record nothing
    // at all.
    ModelRecorder recorder(model);
    model->undo();
    QCOMPARE(recorder.take(), QStringList());
    model->redo();
    model->redo();
    // The two redos bring back both steps; take() drops their records so the third redo is checked
    // on its own.
    recorder.take();
    model->redo();
    QCOMPARE(recorder.take(), QStringList());
    QCOMPARE(dumpModel(*model), QStringLiteral("{Tempo:int(110),Title:QString(t)}"));
}

void tst_QmdUndo::changesOutsideTheHistory()
{
    setTempo(2, 100);
    setTempo(3, 110);
    model->undo();
    ModelRecorder recorder(model);
    // A NoUndoHistory request changes the document and reports the change but records no step, so
    // the redo step survives.
    request(4, QString(), [&] { model->setData(KeyValues{{"Position", 5}}, QmdIndex()); }, Qmd::NoUndoHistory);
    // No canRedo, canUndo or text signals appear: the history is untouched by the unrecorded
    // change.
    QCOMPARE(recorder.take(), (QStringList{"changed root Position 4", "finished 4 1 0"}));
    QVERIFY(model->canRedo());
    QCOMPARE(model->undoRedoCount(), 2);

    // The change stays when the recorded steps around it are undone and redone.
    model->undo();
    model->redo();
    // The steps touch only Tempo, so undoing step 2 and redoing both leaves Position 5 and ends at
    // Tempo 110.
    model->redo();
    QCOMPARE(dumpModel(*model), QStringLiteral("{Position:int(5),Tempo:int(110)}"));
}

void tst_QmdUndo::newChangeEmptiesRedo()
{
    setTempo(2, 100, QStringLiteral("A"));
    model->undo();
    ModelRecorder recorder(model);
    // The new recorded step after an undo drops redo step A; the state signals come in the listed
    // order before the finished line.
    setTempo(3, 90, QStringLiteral("B"));
    QCOMPARE(recorder.take(), (QStringList{"changed root Tempo 3", "clean false 3", "canRedo false 3",
                                           "canUndo true 3", "redoText '' 3", "undoText 'B' 3",
                                           "finished 3 0 0"}));
    // Only B is left: the undone A cannot be redone any more.
    QCOMPARE(model->undoRedoCount(), 1);
}

void tst_QmdUndo::undoAndRedoRestoreExactly()
{
    request(2, QStringLiteral("Build"), [&] {
        // Gives the root an IntDict child Elements whose items are addressed by item id.
        model->setTypes(KeyTypes{{"Elements", Qmd::IntDict}}, QmdIndex());
    });
    const QmdIndex elements = model->index(QStringLiteral("Elements"), QmdIndex());
    request(3, QStringLiteral("Add"), [&] {
        // The two added records get item ids 1 and 2, as the dump after undo shows.
        model->addTypes(QList<Qmd::ContainerType>{Qmd::StrDict, Qmd::StrDict}, elements);
    });
    request(4, QStringLiteral("Fill"), [&] {
        model->setData(KeyValues{{"Type", 2}}, model->index(QmdItemId(1), elements));
    });
    request(5, QStringLiteral("Replace"), [&] {
        // Replaces record 1, a container, by a plain string and adds item 3 in one command.
        model->setData(QHash<QmdItemId, QVariant>{{1, "plain"}, {3, "new"}}, elements);
    });
    const QString final = dumpModel(*model);

    ModelRecorder recorder(model);
    // Undo of Replace: item 3 goes away and item 1 gets its old record back.
    model->undo();
    // Keys the step created are removed, replaced keys get their old values.
    QCOMPARE(recorder.take().filter(QRegularExpression("^(changed|removed)")),
             (QStringList{"removed Elements 3 0", "changed Elements 1 0"}));
    QCOMPARE(dumpModel(*model), QStringLiteral("{Elements:[1:{Type:int(2)},2:{}]}"));
    model->redo();
    // Redo reports item 1 removed, then one change for items 1 and 3 together.
    QCOMPARE(recorder.take().filter(QRegularExpression("^(changed|removed)")),
             (QStringList{"removed Elements 1 0", "changed Elements 1,3 0"}));
    QCOMPARE(dumpModel(*model), final);

    // Undo puts back the very container the change replaced: indexes into it
    // work again.
    model->undo();
    // An index into the Type key of restored record 1, taken before the container is replaced
    // again by redo.
    const QmdIndex type = model->index(QStringLiteral("Type"), model->index(QmdItemId(1), elements));
    model->redo();
    model->undo();
    // After redo and another undo the old index reads 2 again, so undo restores the same record
    // the index was taken in.
    QCOMPARE(model->data(type), QVariant(2));
}

void tst_QmdUndo::stepOfSeveralCommandsKeepsItsOrder()
{
    // One request makes a container and then writes into it; undo takes the
    // writes back before the container, redo makes the container first.
    const auto build = [&] {
        // All four changes run under request 7 and make one step, as the count below confirms.
        model->beginRequest(7, {}, QStringLiteral("Node"));
        model->setTypes(KeyTypes{{"Node", Qmd::StrDict}}, QmdIndex());
        const QmdIndex node = model->index(QStringLiteral("Node"), QmdIndex());
        model->setData(KeyValues{{"Pitch", 60}}, node);
        model->setTypes(KeyTypes{{"Arcs", Qmd::IntDict}}, node);
        model->setData(QHash<QmdItemId, QVariant>{{4, 1}}, model->index(QStringLiteral("Arcs"), node));
        model->endRequest();
    };
    build();
    const QString built = dumpModel(*model);
    QCOMPARE(model->undoRedoCount(), 1);

    ModelRecorder recorder(model);
    model->undo();
    // Undo goes newest first: the Arcs item, then Node's Arcs and Pitch, and the root's Node last.
    QCOMPARE(recorder.take().filter(QRegularExpression("^(changed|removed)")),
             (QStringList{"removed Arcs 4 0", "removed Node Arcs 0", "removed Node Pitch 0", "removed root Node 0"}));
    QCOMPARE(dumpModel(*model), QStringLiteral("{}"));
    model->redo();
    // Redo replays in the original order, making each container before writing into it.
    QCOMPARE(recorder.take().filter(QRegularExpression("^(changed|removed)")),
             (QStringList{"changed root Node 0", "changed Node Pitch 0", "changed Node Arcs 0",
                          "changed Arcs 4 0"}));
    QCOMPARE(dumpModel(*model), built);
}

void tst_QmdUndo::dragOfManyRecordsIsOneStep()
{
    // A drag sets one key in many records, again and again under one request
    // id: one step, which undo takes back to the places before the drag.
    request(2, QStringLiteral("Build"), [&] {
        model->setTypes(KeyTypes{{"Elements", Qmd::IntDict}}, QmdIndex());
    });
    const QmdIndex elements = model->index(QStringLiteral("Elements"), QmdIndex());
    request(3, QStringLiteral("Add"), [&] {
        // Three StrDict records with item ids 1, 2 and 3.
        model->addTypes(QList<Qmd::ContainerType>(3, Qmd::StrDict), elements);
    });
    const QList<QmdIndex> records{model->index(QmdItemId(1), elements), model->index(QmdItemId(2), elements),
                                  model->index(QmdItemId(3), elements)};
    // Place gives the records Pos 10, 20 and 30; this is the state the drag must return to.
    request(4, QStringLiteral("Place"), [&] {
        model->setData(KeyValues{{"Pos", 10}, {"Name", "a"}}, records[0]);
        model->setData(KeyValues{{"Pos", 20}}, records[1]);
        model->setData(KeyValues{{"Pos", 30}}, records[2]);
    });
    const QString before = dumpModel(*model);
    // Sets Pos of each moved record to 100 times offset plus its id; for offset 7 and record 3
    // that is 703, checked below.
    const auto move = [&](int offset, const QList<QmdIndex> &moved) {
        QHash<QmdIndex, QVariant> pairs;
        for (const QmdIndex &record : moved)
            pairs.insert(model->index(QStringLiteral("Pos"), record), 100 * offset + record.id());
        // Every move uses request id 5, so all seven calls join one step.
        request(5, QStringLiteral("Move"), [&] { model->setData(pairs); });
    };

    ModelRecorder recorder(model);
    move(1, {records[0], records[1]});
    // The first move touches two records and so reports two changes.
    QCOMPARE(recorder.take().filter(QRegularExpression("^changed")).size(), 2);
    for (int offset = 2; offset <= 5; ++offset)
        move(offset, {records[0], records[1]});
    // The third record joins the drag.
    move(6, records);
    move(7, records);
    const QString after = dumpModel(*model);
    // Four steps: Build, Add, Place and the one Move step for all seven calls.
    QCOMPARE(model->undoRedoCount(), 4);
    QCOMPARE(model->undoText(), QStringLiteral("Move"));
    QCOMPARE(model->data(model->index(QStringLiteral("Pos"), records[2])), QVariant(703));

    recorder.take();
    model->undo();
    // One undo goes back past all seven moves to the places set by Place.
    QCOMPARE(dumpModel(*model), before);
    // Each record hears once per command kept: the first two moves' and the
    // three records' ones.
    QCOMPARE(recorder.take().filter(QRegularExpression("^changed")).size(), 5);
    model->redo();
    QCOMPARE(dumpModel(*model), after);
    model->undo();
    QCOMPARE(dumpModel(*model), before);
}

void tst_QmdUndo::savedStepTakesNoLaterChange()
{
    // A drag under one request id, saved halfway: what it moves afterwards is
    // a step of its own, which undo takes back to the saved places.
    request(2, QStringLiteral("Build"), [&] {
        model->setTypes(KeyTypes{{"Elements", Qmd::IntDict}}, QmdIndex());
    });
    const QmdIndex elements = model->index(QStringLiteral("Elements"), QmdIndex());
    request(3, QStringLiteral("Add"), [&] {
        model->addTypes(QList<Qmd::ContainerType>(2, Qmd::StrDict), elements);
    });
    const QList<QmdIndex> records{model->index(QmdItemId(1), elements), model->index(QmdItemId(2), elements)};
    const auto move = [&](int offset) {
        QHash<QmdIndex, QVariant> pairs;
        for (const QmdIndex &record : records)
            pairs.insert(model->index(QStringLiteral("Pos"), record), 100 * offset + record.id());
        request(5, QStringLiteral("Move"), [&] { model->setData(pairs); });
    };
    // The document after Add, before any move, which two undos must return to.
    const QString before = dumpModel(*model);
    move(1);
    move(2);
    // Marks clean after two moves of request 5, both in one Move step.
    model->markAsCleanState();
    const QString saved = dumpModel(*model);
    // Build, Add and the single Move step.
    QCOMPARE(model->undoRedoCount(), 3);

    // Same request id, but the mark stops it joining the saved step: a fourth step starts.
    move(3);
    QVERIFY(!model->isAtCleanState());
    QCOMPARE(model->undoRedoCount(), 4);
    QCOMPARE(model->undoText(), QStringLiteral("Move"));
    // Later changes of the request join the new step.
    move(4);
    move(5);
    const QString after = dumpModel(*model);
    // Moves 4 and 5 joined the fourth step, so the count stays 4.
    QCOMPARE(model->undoRedoCount(), 4);

    model->undo();
    // Undoing the fourth step lands exactly on the saved document, so the model reports clean
    // again.
    QCOMPARE(dumpModel(*model), saved);
    QVERIFY(model->isAtCleanState());
    model->undo();
    QCOMPARE(dumpModel(*model), before);
    QVERIFY(!model->isAtCleanState());
    model->redo();
    QCOMPARE(dumpModel(*model), saved);
    QVERIFY(model->isAtCleanState());
    model->redo();
    QCOMPARE(dumpModel(*model), after);

    // Undone to the saved state, the request goes on: the step it makes
    // replaces the one undone and again leaves the saved step as it was.
    model->undo();
    // The new change drops the undone fourth step from redo and becomes a fourth step of its own.
    move(6);
    QCOMPARE(model->undoRedoCount(), 4);
    QVERIFY(!model->canRedo());
    model->undo();
    QCOMPARE(dumpModel(*model), saved);
    QVERIFY(model->isAtCleanState());
}

void tst_QmdUndo::rootReplacement()
{
    setTempo(2, 100);
    ModelRecorder recorder(model);
    request(3, QStringLiteral("Set Root"), [&] {
        // Setting a value at QmdIndex() replaces the whole root container with int 42.
        model->setData(QHash<QmdIndex, QVariant>{{QmdIndex(), 42}});
    });
    QCOMPARE(dumpModel(*model), QStringLiteral("int(42)"));
    model->undo();
    QCOMPARE(dumpModel(*model), QStringLiteral("{Tempo:int(100)}"));
    // The root change is reported under request 3 and its undo under request id 0, outside any
    // request.
    QCOMPARE(recorder.take().filter(QRegularExpression("^(changed|removed|root)")),
             (QStringList{"root 3", "root 0"}));
}

void tst_QmdUndo::stateSignalsOnlyOnChange()
{
    setTempo(2, 100, QStringLiteral("Same"));
    // Both steps share the text Same, so undoing one leaves the undo text unchanged.
    setTempo(3, 110, QStringLiteral("Same"));
    ModelRecorder recorder(model);
    // Undo inside request 9 reports its records with rid 9; canUndo stays true and undoText stays
    // Same, so neither is signalled.
    model->beginRequest(9, {}, QStringLiteral("Undo"));
    model->undo();
    model->endRequest();
    // The newest undo text stays "Same": only the redo side changes.
    QCOMPARE(recorder.take(), (QStringList{"changed root Tempo 9", "canRedo true 9", "redoText 'Same' 9",
                                           "finished 9 0 0"}));
    model->undo();
    // Back at the start the model is clean again, since nothing was marked before; canRedo and
    // redoText did not change, so they are not signalled.
    QCOMPARE(recorder.take(), (QStringList{"removed root Tempo 0", "clean true 0", "canUndo false 0",
                                           "undoText '' 0"}));
    model->markAsCleanState();
    // Marking clean while already clean emits nothing.
    QCOMPARE(recorder.take(), QStringList());
}

void tst_QmdUndo::cleanState_data()
{
    // Each script is a list of actions: "e" records an edit (a new request),
    // "u" undo, "r" redo, "c" mark clean, "l1".."l9" set the limit, "j" joins
    // a change to the newest step (same request id), "x" clears the history.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QList<bool>>("clean"); // after each action

    QTest::newRow("clean at empty, edit, undo")
        << QStringList{"c", "e", "u", "r"} << QList<bool>{true, false, true, false};
    QTest::newRow("saved after an edit")
        << QStringList{"e", "c", "e", "u", "u", "r"} << QList<bool>{false, true, false, true, false, true};
    QTest::newRow("saved step dropped from redo")
        << QStringList{"e", "c", "u", "e", "u"} << QList<bool>{false, true, false, false, false};
    QTest::newRow("saved at empty, then redo dropped")
        << QStringList{"e", "c", "u", "e", "u"} << QList<bool>{false, true, false, false, false};
    // Four edits under limit 3 trim the oldest step; three undos then land on the document that
    // was marked, yet it is not clean once the trim has passed the mark.
    QTest::newRow("saved step trimmed by the limit")
        << QStringList{"l3", "e", "c", "e", "e", "e", "u", "u", "u"}
        << QList<bool>{true, false, true, false, false, false, false, false, false};
    // Marked clean at the empty start; three edits under limit 2 trim past that start, so the
    // undos never report clean again.
    QTest::newRow("saved empty state trimmed by the limit")
        << QStringList{"l2", "c", "e", "e", "e", "u", "u"}
        << QList<bool>{true, true, false, false, false, false, false};
    QTest::newRow("limit lowered below the saved step")
        << QStringList{"e", "c", "e", "e", "l1", "u"} << QList<bool>{false, true, false, false, false, false};
    // The joined changes after the save make a new step, so one undo returns to clean and one redo
    // leaves it again.
    QTest::newRow("request goes on after the save")
        << QStringList{"e", "c", "j", "j", "u", "u", "r", "r"}
        << QList<bool>{false, true, false, false, true, false, true, false};
    QTest::newRow("marked clean again") << QStringList{"e", "c", "u", "e", "c", "u", "r"}
                                        << QList<bool>{false, true, false, false, true, false, true};
    // Clearing the history does not make the document clean; only a new mark does.
    QTest::newRow("history cleared") << QStringList{"c", "e", "x", "c"} << QList<bool>{true, false, false, true};
}

void tst_QmdUndo::cleanState()
{
    QFETCH(QStringList, script);
    QFETCH(QList<bool>, clean);
    // A fresh model starts clean, so the spy must not fire until the answer changes.
    QVERIFY(model->isAtCleanState());
    QSignalSpy spy(model, &QmdModel::atCleanStateChanged);
    // Starts at 1 so the first "e" uses rid 2 and "j" before any "e" reuses 1.
    QmdRequestId rid = 1;
    int tempo = 0;
    // The clean answer before the current action, starting true for the fresh model.
    bool was = true;
    for (int i = 0; i < script.size(); ++i) {
        const QString action = script.at(i);
        if (action == "e")
            setTempo(++rid, ++tempo);
        else if (action == "j")
            setTempo(rid, ++tempo);
        else if (action == "u")
            model->undo();
        else if (action == "r")
            model->redo();
        else if (action == "c")
            model->markAsCleanState();
        else if (action == "x")
            model->clearUndoRedoHistory();
        else
            model->setUndoRedoLimit(action.mid(1).toInt());
        QVERIFY2(model->isAtCleanState() == clean.at(i), qPrintable(QStringLiteral("after action %1").arg(i)));
        // The signal fires exactly when the answer changes.
        QCOMPARE(spy.count(), was != clean.at(i) ? 1 : 0);
        // The signal is taken off the spy, so the next round counts only its own emission.
        if (!spy.isEmpty())
            QCOMPARE(spy.takeFirst().at(0).toBool(), clean.at(i));
        was = clean.at(i);
    }
}

void tst_QmdUndo::limit()
{
    model->setUndoRedoLimit(3);
    for (int i = 1; i <= 4; ++i)
        setTempo(QmdRequestId(i + 1), i, QStringLiteral("T%1").arg(i));
    // Limit 3 keeps T2, T3 and T4; T1 is dropped.
    QCOMPARE(model->undoRedoCount(), 3);
    while (model->canUndo())
        model->undo();
    // The first step is gone: undo goes back to the first tempo at most.
    QCOMPARE(dumpModel(*model), QStringLiteral("{Tempo:int(1)}"));
    // Tempo 1 is the document after T1, the oldest state the history still reaches.
    QCOMPARE(model->redoText(), QStringLiteral("T2"));

    // Lowering the limit drops the oldest redo steps first, then undo steps.
    model->redo();
    // After two redos T2 and T3 are undo steps and T4 is the only redo step.
    model->redo();
    ModelRecorder recorder(model);
    // Limit 1 drops redo T4 first, then the older undo step T2, keeping T3.
    model->setUndoRedoLimit(1);
    QCOMPARE(model->undoRedoCount(), 1);
    QCOMPARE(model->undoText(), QStringLiteral("T3"));
    QCOMPARE(model->redoText(), QString());
    // Only the redo side changed in signals: canUndo stays true and undoText stays T3.
    QCOMPARE(recorder.take(), (QStringList{"canRedo false 0", "redoText '' 0"}));

    // A negative or zero limit keeps everything.
    model->setUndoRedoLimit(-1);
    for (int i = 0; i < 5; ++i)
        setTempo(QmdRequestId(10 + i), i);
    // Five new steps plus the kept T3.
    QCOMPARE(model->undoRedoCount(), 6);
}

void tst_QmdUndo::clearingTheHistory()
{
    setTempo(2, 1, QStringLiteral("A"));
    setTempo(3, 2, QStringLiteral("B"));
    model->undo();
    ModelRecorder recorder(model);
    // Clearing drops both sides and emits one signal for each of the four state answers.
    model->clearUndoRedoHistory();
    QCOMPARE(recorder.take(), (QStringList{"canRedo false 0", "canUndo false 0", "redoText '' 0",
                                           "undoText '' 0"}));
    QCOMPARE(model->undoRedoCount(), 0);
    // The document itself stays as it was after step A.
    QCOMPARE(dumpModel(*model), QStringLiteral("{Tempo:int(1)}"));
}

namespace {

// Random change operations on random containers of a model.
class RandomEditor
{
public:
    // A fixed seed makes the same edit sequence on every run.
    RandomEditor(QmdMemModel *model, quint32 seed) : m_model(model), m_random(seed) {}

    // Returns a value from 0 to limit minus 1.
    int bounded(int limit) { return int(m_random.bounded(limit)); }

    // Every container index of the document, the root first.
    QmdIndexList containers() const
    {
        // Breadth-first walk: the list grows while it is read, so an index loop visits every
        // container appended so far.
        QmdIndexList result{QmdIndex()};
        for (int i = 0; i < result.size(); ++i) {
            for (const QmdIndex &child : m_model->childIndexes(result.at(i))) {
                if (m_model->containerType(child) != Qmd::NoContainer)
                    result.append(child);
            }
        }
        return result;
    }

    // One to three change operations, then a new root container if the
    // document lost its root.
    void edit()
    {
        // Gives one to three operations; containers are listed again each time, since an earlier
        // operation may have removed or replaced some.
        const int operations = 1 + bounded(3);
        for (int i = 0; i < operations; ++i) {
            const QmdIndexList all = containers();
            editUnder(all.at(bounded(int(all.size()))));
        }
        // If the root is no longer a container, a new StrDict root lets the next edit still find a
        // container to work in.
        if (m_model->containerType(QmdIndex()) == Qmd::NoContainer)
            m_model->setTypes(QHash<QmdIndex, Qmd::ContainerType>{{QmdIndex(), Qmd::StrDict}});
    }

private:
    // IntDict or StrDict, each with even odds.
    Qmd::ContainerType type() { return bounded(2) ? Qmd::IntDict : Qmd::StrDict; }
    // One of five one-letter keys, so keys collide often and a two-entry KeyValues can end up with
    // one entry.
    QString key() { return QString(QChar('a' + bounded(5))); }
    // An int from 0 to 99, a base-36 number string or a bool.
    QVariant value()
    {
        switch (bounded(3)) {
        case 0: return bounded(100);
        case 1: return QString::number(bounded(100), 36);
        default: return bounded(2) == 1;
        }
    }

    // Picks one of eight operations; an IntDict parent takes the item-id forms, any other parent
    // the key forms.
    void editUnder(const QmdIndex &parent)
    {
        const QmdIndexList children = m_model->childIndexes(parent);
        // No child means an invalid index, which cases 5 to 7 check before using it.
        const QmdIndex child = children.isEmpty() ? QmdIndex() : children.at(bounded(int(children.size())));
        const bool ints = m_model->containerType(parent) == Qmd::IntDict;
        // Item ids 1 to 6, so edits often hit existing items and sometimes new ones.
        const QmdItemId id = QmdItemId(1 + bounded(6));
        switch (bounded(8)) {
        case 0:
            if (ints)
                m_model->setData(QHash<QmdItemId, QVariant>{{id, value()}, {id + 1, value()}}, parent);
            else
                m_model->setData(KeyValues{{key(), value()}, {key(), value()}}, parent);
            break;
        case 1:
            if (ints)
                m_model->setTypes(QHash<QmdItemId, Qmd::ContainerType>{{id, type()}}, parent);
            else
                m_model->setTypes(KeyTypes{{key(), type()}}, parent);
            break;
        case 2:
            if (ints)
                m_model->addData(QList<QVariant>{value(), value()}, parent);
            else
                m_model->setData(KeyValues{{key(), value()}}, parent);
            break;
        case 3:
            if (ints)
                m_model->addTypes(QList<Qmd::ContainerType>{type()}, parent);
            else
                m_model->setTypes(KeyTypes{{key(), type()}}, parent);
            break;
        case 4:
            if (ints)
                m_model->remove(QmdItemIdList{id, id + 2}, parent);
            else
                m_model->remove(QStringList{key(), key()}, parent);
            break;
        case 5:
            if (child.isValid())
                m_model->remove(QmdIndexList{child});
            break;
        case 6:
            if (child.isValid())
                m_model->setData(QHash<QmdIndex, QVariant>{{child, value()}});
            break;
        default:
            // One time in ten the whole parent is cleared; otherwise a child is turned into a
            // container of a random type.
            if (bounded(10) == 0)
                m_model->clear(parent);
            else if (child.isValid())
                m_model->setTypes(QHash<QmdIndex, Qmd::ContainerType>{{child, type()}});
            break;
        }
    }

    QmdMemModel *m_model;
    QRandomGenerator m_random;
};

} // namespace

// Random edits with the occasional undo and redo, checked against a record
// of the document after each step: every undo and redo must give back
// exactly the document the step started or ended with.
void tst_QmdUndo::randomEditsUndoAndRedo()
{
    RandomEditor editor(model, 20261210);
    // Starts with the empty document, so undoStates.last() is always the document the newest undo
    // must give.
    QStringList undoStates{dumpModel(*model)}; // document before each undo step, newest last
    QStringList redoStates;
    QmdRequestId rid = 1;

    for (int round = 0; round < 400; ++round) {
        const int what = editor.bounded(10);
        // One round in ten undoes, and only when a recorded step exists.
        if (what == 0 && undoStates.size() > 1) {
            model->undo();
            redoStates.append(undoStates.takeLast());
            QCOMPARE(dumpModel(*model), undoStates.last());
            continue;
        }
        if (what == 1 && !redoStates.isEmpty()) {
            model->redo();
            undoStates.append(redoStates.takeLast());
            QCOMPARE(dumpModel(*model), undoStates.last());
            continue;
        }
        // A new request id every edit, so no edit joins an earlier step.
        ++rid;
        model->beginRequest(rid, {}, QStringLiteral("Step %1").arg(rid));
        editor.edit();
        model->endRequest();
        // The newest undo text is not this step's when the request recorded nothing, so the
        // document must be unchanged.
        if (model->undoText() != QStringLiteral("Step %1").arg(rid)) {
            QCOMPARE(dumpModel(*model), undoStates.last()); // nothing was recorded
            continue;
        }
        // A recorded step drops the redo side, as the model does.
        redoStates.clear();
        undoStates.append(dumpModel(*model));
        // Redo is empty here, so the count equals the undo steps, the states minus the empty
        // start.
        QCOMPARE(model->undoRedoCount(), int(undoStates.size() - 1));
    }

    const QString final = dumpModel(*model);
    // More than 100 recorded steps remain, so the long undo walk below checks many steps.
    QVERIFY(undoStates.size() > 100);
    while (model->canUndo()) {
        model->undo();
        undoStates.removeLast();
        QCOMPARE(dumpModel(*model), undoStates.last());
    }
    // Every undo step is gone, so the walk ends at the empty start.
    QCOMPARE(dumpModel(*model), QStringLiteral("{}"));
    while (model->canRedo())
        model->redo();
    // Redoing every step must give the document from the end of the rounds.
    QCOMPARE(dumpModel(*model), final);
}

// Recorded and unrecorded changes, joined steps, undo, redo, a small limit,
// and writes through indexes kept from earlier states: the history may no
// longer give back earlier documents exactly, but every container is owned
// once and freed once (the sanitizer build checks), and every index the
// model hands out reads back.
void tst_QmdUndo::mixedHistoryStaysSound()
{
    RandomEditor editor(model, 7);
    // The limit also bounds the count checked at the end of each round.
    model->setUndoRedoLimit(12);
    // Indexes from earlier rounds, at most 50, used later even if what they point at has changed.
    QmdIndexList kept;
    QmdRequestId rid = 1;
    for (int round = 0; round < 600; ++round) {
        // Of twelve outcomes, two undo, one redos, one marks clean, one writes through an old
        // index and seven edit.
        switch (editor.bounded(12)) {
        case 0:
        case 1:
            model->undo();
            break;
        case 2:
            model->redo();
            break;
        case 3:
            model->markAsCleanState();
            break;
        case 4:
            if (!kept.isEmpty()) {
                const QmdIndex old = kept.at(editor.bounded(int(kept.size())));
                model->beginRequest(++rid, {}, QString());
                // The old index may no longer point into the document; the request makes it a
                // container, writes into it and removes it again.
                model->setTypes(QHash<QmdIndex, Qmd::ContainerType>{{old, Qmd::StrDict}});
                model->setData(KeyValues{{"k", 1}}, old);
                model->remove(QmdIndexList{old});
                model->endRequest();
            }
            break;
        default: {
            // One request in three is unrecorded, mixing history steps with changes outside it.
            const Qmd::RequestFlags flags = editor.bounded(3) == 0 ? Qmd::NoUndoHistory : Qmd::RequestFlags();
            if (editor.bounded(4) != 0)
                ++rid; // otherwise the change joins the newest step
            model->beginRequest(rid, flags, QStringLiteral("Step %1").arg(rid));
            editor.edit();
            model->endRequest();
            break;
        }
        }
        const QmdIndexList all = editor.containers();
        // One container of the current document is kept for a later write through case 4.
        kept.append(all.at(editor.bounded(int(all.size()))));
        if (kept.size() > 50)
            kept.removeFirst();
        for (const QmdIndex &index : all) {
            for (const QmdIndex &child : model->childIndexes(index)) {
                QVERIFY(child.isValid());
                QVERIFY(model->exists(child));
                // Every child of every listed container must be valid, exist and name that
                // container as its parent.
                QCOMPARE(model->parent(child), index);
            }
        }
        QVERIFY(model->undoRedoCount() <= 12);
    }
}

QTEST_GUILESS_MAIN(tst_QmdUndo)

#include "tst_qmdundo.moc"
