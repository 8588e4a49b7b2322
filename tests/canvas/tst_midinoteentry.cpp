/*
 * Checks that MIDI note messages sent to the canvas view as MidiEvent objects are written into the
 * selected elements. A selected node gets pitch and velocity lists, and a selected voice group
 * gets its initial pitch and velocity. Each note is one undo step. Before every test, init builds
 * a fresh fixture holding one selected node with pitches A1,B1 and velocities 10,20. play delivers
 * raw message bytes to the view and then settles. select replaces the scene's selection with the
 * given elements. The cases cover replacing versus appending, channels, releases, malformed or
 * unrelated messages, and a save in the middle of a chord.
 */
#include "canvasfixture.h"
#include "midievent.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using QmdVelka::TickPos;

// Notes from a MIDI keyboard, delivered to the view as the application
// delivers them, go into the selected nodes and voice groups.
class TestMidiNoteEntry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void notesReplaceOrAppend_data();
    void notesReplaceOrAppend();
    void nodeAndVoiceGroupInOneStep();
    void elementsGoInIdOrder();
    void otherMessagesChangeNothing();
    void otherEventsOfTheSameNumberAreNoNotes();
    void chordGoesOnAfterSave();

private:
    void play(const QVector<unsigned char> &bytes, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void select(const QmdItemIdList &ids);

    // Recreated by init before each test function, so no state carries over between tests.
    std::unique_ptr<CanvasFixture> f;
    // Id of the node made in init. It is the one selected element unless a test selects others.
    QmdItemId node = 0;
};

namespace {

const QString keyPitchList = QStringLiteral("PitchList");
const QString keyVelocityList = QStringLiteral("VelocityList");

using Message = QVector<unsigned char>;

} // namespace

void TestMidiNoteEntry::init()
{
    // The view is created before any node is added, so events have a widget to go to.
    f = std::make_unique<CanvasFixture>();
    f->view();
    node = f->addNode(TickPos(0, 0));
    f->set(node, keyPitchList, QStringLiteral("A1,B1"));
    f->set(node, keyVelocityList, QStringLiteral("10,20"));
    select({node});
}

void TestMidiNoteEntry::play(const QVector<unsigned char> &bytes, Qt::KeyboardModifiers modifiers)
{
    // The first argument is passed as 0.0. Only the bytes and the keyboard modifiers vary between
    // calls.
    MidiEvent event(0.0, bytes, modifiers);
    QApplication::sendEvent(f->view(), &event);
    CanvasFixture::settle();
}

void TestMidiNoteEntry::select(const QmdItemIdList &ids)
{
    // Clears first, so the selection is exactly the given ids and not added to what addNode left
    // selected.
    f->scene()->clearSelection();
    for (QmdItemId id : ids)
        f->scene()->elementItem(id)->graphicsItem()->setSelected(true);
}

void TestMidiNoteEntry::notesReplaceOrAppend_data()
{
    QTest::addColumn<QList<Message>>("messages");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("pitches");
    QTest::addColumn<QString>("velocities");

    // Standard MIDI status bytes: 0x9n is note on and 0x8n is note off on channel n+1. Here 0x3c
    // (60) reads as C3 and 0x3e (62) as D3. The velocities 0x64 and 0x5a are 100 and 90. With no
    // key held, a new note replaces the whole list.
    QTest::newRow("play, release, play: the last note")
        << QList<Message>{{0x90, 0x3c, 0x64}, {0x80, 0x3c, 0x00}, {0x90, 0x3e, 0x5a}} << false << "D3" << "90";
    // Per the MIDI convention, a note on with velocity 0 counts as a release, so D3 replaces
    // rather than appends.
    QTest::newRow("note on of velocity 0 releases")
        << QList<Message>{{0x90, 0x3c, 0x64}, {0x90, 0x3c, 0x00}, {0x90, 0x3e, 0x5a}} << false << "D3" << "90";
    // While C3 is still held, E3 (0x40) and G3 (0x43) are appended with velocities 80 and 64. The
    // first note still replaces the list from init.
    QTest::newRow("chord held: appended")
        << QList<Message>{{0x90, 0x3c, 0x64}, {0x90, 0x40, 0x50}, {0x90, 0x43, 0x40}} << false << "C3,E3,G3"
        << "100,80,64";
    // With Shift held, even the first note appends to A1,B1, and D3 appends after C3 has been
    // released.
    QTest::newRow("shift: appended after a release")
        << QList<Message>{{0x90, 0x3c, 0x64}, {0x80, 0x3c, 0x40}, {0x90, 0x3e, 0x5a}} << true << "A1,B1,C3,D3"
        << "10,20,100,90";
    QTest::newRow("second channel taken like the first")
        << QList<Message>{{0x91, 0x3c, 0x64}} << false << "C3" << "100";
    // The key pressed on channel 16 (0x9f) and released there leaves nothing held, so the note on
    // channel 3 replaces the list.
    QTest::newRow("release on another channel")
        << QList<Message>{{0x9f, 0x3c, 0x64}, {0x8f, 0x3c, 0x00}, {0x92, 0x3e, 0x5a}} << false << "D3" << "90";
    // Note 0 reads as C-2 and note 127 as G8. The second note is appended because the first is
    // still held.
    QTest::newRow("lowest and highest notes")
        << QList<Message>{{0x90, 0x00, 0x01}, {0x90, 0x7f, 0x7f}} << false << "C-2,G8" << "1,127";
}

void TestMidiNoteEntry::notesReplaceOrAppend()
{
    QFETCH(QList<Message>, messages);
    QFETCH(bool, shift);
    QFETCH(QString, pitches);
    QFETCH(QString, velocities);
    // Shift is applied to every message of the row, not only to the last one.
    for (const Message &message : messages)
        play(message, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(f->controller()->elementData(node, keyPitchList).toString(), pitches);
    QCOMPARE(f->controller()->elementData(node, keyVelocityList).toString(), velocities);
}

void TestMidiNoteEntry::nodeAndVoiceGroupInOneStep()
{
    QmdVelkaController *c = f->controller();
    // The voice group hangs off node. It stores a single pitch and velocity instead of lists.
    const QmdItemId group = f->addVoiceGroup(node);
    f->set(group, QStringLiteral("InitialPitch"), QStringLiteral("A1"));
    f->set(group, QStringLiteral("InitialVelocity"), QStringLiteral("10"));
    select({node, group});
    const int steps = c->undoRedoCount();

    play({0x90, 0x3c, 0x64});
    QCOMPARE(c->elementData(node, keyPitchList).toString(), QStringLiteral("C3"));
    QCOMPARE(c->elementData(node, keyVelocityList).toString(), QStringLiteral("100"));
    QCOMPARE(c->elementData(group, QStringLiteral("InitialPitch")), QVariant(QStringLiteral("C3")));
    QCOMPARE(c->elementData(group, QStringLiteral("InitialVelocity")), QVariant(QStringLiteral("100")));
    // Node and group change together in one undo step, labelled "MIDI Entry".
    QCOMPARE(c->undoRedoCount(), steps + 1);
    QCOMPARE(c->undoText(), QStringLiteral("MIDI Entry"));

    // Undoing that single step restores both elements to their values from before the note.
    c->requestUndo();
    CanvasFixture::settle();
    QCOMPARE(c->elementData(node, keyPitchList).toString(), QStringLiteral("A1,B1"));
    QCOMPARE(c->elementData(group, QStringLiteral("InitialPitch")).toString(), QStringLiteral("A1"));
    QCOMPARE(c->elementData(group, QStringLiteral("InitialVelocity")).toString(), QStringLiteral("10"));
}

void TestMidiNoteEntry::elementsGoInIdOrder()
{
    QmdVelkaController *c = f->controller();
    // init's node plus 15 more, placed one P apart along x.
    QmdItemIdList nodes{node};
    for (int i = 1; i < 16; ++i)
        nodes.append(f->addNode(TickPos(i * CanvasFixture::P, 0)));
    select(nodes);
    QmdItemIdList written;
    // Records the order in which nodes get their pitch list written. Other keys are ignored.
    connect(c, &QmdVelkaController::elementDataChanged, this,
            [&written](QmdItemId id, const QStringList &keys, QmdRequestId) {
                if (keys.contains(keyPitchList))
                    written.append(id);
            });
    const int steps = c->undoRedoCount();
    play({0x90, 0x3c, 0x64});
    QCOMPARE(c->undoRedoCount(), steps + 1);
    // The expected order is ascending id, whatever order the nodes were selected in.
    std::sort(nodes.begin(), nodes.end());
    QCOMPARE(written, nodes);
}

void TestMidiNoteEntry::otherMessagesChangeNothing()
{
    QmdVelkaController *c = f->controller();
    const int steps = c->undoRedoCount();
    // Only three-byte note on and note off messages are read. Every message below is dropped
    // without adding an undo step.
    play({0x90, 0x3c});                 // 2 bytes
    play({0x90, 0x3c, 0x64, 0x00});     // 4 bytes
    play({0xb0, 0x07, 0x64});           // control change
    play({0xa0, 0x3c, 0x64});           // aftertouch
    play({});
    QCOMPARE(c->undoRedoCount(), steps);
    QCOMPARE(c->elementData(node, keyPitchList).toString(), QStringLiteral("A1,B1"));

    // With nothing selected a note changes nothing, but counts as held.
    f->scene()->clearSelection();
    // The note is still tracked as held, so the next note appends to A1,B1 instead of replacing
    // it.
    play({0x90, 0x3c, 0x64});
    QCOMPARE(c->undoRedoCount(), steps);
    select({node});
    play({0x90, 0x3e, 0x64});
    QCOMPARE(c->elementData(node, keyPitchList).toString(), QStringLiteral("A1,B1,D3"));
}

void TestMidiNoteEntry::otherEventsOfTheSameNumberAreNoNotes()
{
    // An event of the MIDI event's type number but another class (the
    // settings framework's) must not be read as a message.
    QEvent event(QEvent::Type(MidiEvent::eventType()));
    QApplication::sendEvent(f->view(), &event);
    CanvasFixture::settle();
    // The pitch list is untouched, as init left it.
    QCOMPARE(f->controller()->elementData(node, keyPitchList).toString(), QStringLiteral("A1,B1"));
}

void TestMidiNoteEntry::chordGoesOnAfterSave()
{
    // A save while a key is held: the next note of the chord is still
    // appended, as a step of its own after the saved state.
    QmdVelkaController *c = f->controller();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    play({0x90, 0x3c, 0x64});
    QSignalSpy saved(c, &QmdDocController::fileSaved);
    c->requestSave(dir.filePath(QStringLiteral("chord.vlk")));
    // The save may already have finished when requestSave returns. Otherwise the spy waits for
    // fileSaved.
    QVERIFY(saved.count() == 1 || saved.wait());
    play({0x90, 0x40, 0x50});
    QCOMPARE(c->elementData(node, keyPitchList).toString(), QStringLiteral("C3,E3"));
    QCOMPARE(c->elementData(node, keyVelocityList).toString(), QStringLiteral("100,80"));
    // The appended E3 is a new step after the saved state, so the document is no longer clean.
    QVERIFY(!c->isAtCleanState());

    c->requestUndo();
    CanvasFixture::settle();
    QCOMPARE(c->elementData(node, keyPitchList).toString(), QStringLiteral("C3"));
    // One undo returns exactly to the saved state, with only C3.
    QVERIFY(c->isAtCleanState());
    c->requestRedo();
    CanvasFixture::settle();
    QCOMPARE(c->elementData(node, keyPitchList).toString(), QStringLiteral("C3,E3"));
}

CANVAS_TEST_MAIN(TestMidiNoteEntry)
#include "tst_midinoteentry.moc"
