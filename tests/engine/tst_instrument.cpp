/*
 * Tests the instrument layer against an in-memory MIDI backend and a test document. It covers the
 * type factories, a debug instrument that prints to standard output, and a MIDI instrument that
 * takes its port, channels and program from a document record and sends queued events from its
 * output thread. Each test gets a fresh backend with the output ports "Out 1" and "Out 2" and a
 * fresh document. Records are made with addRecord, changed with setRecord and turned into players
 * with makeInstrument. The expected traffic is built as raw MIDI byte messages and compared with
 * what the backend recorded for each port.
 */
#include "debuginstrument.h"
#include "engineplayerfactory.h"
#include "instrumentfactory.h"
#include "memorymidibackend.h"
#include "midiinstrument.h"
#include "midiportwatcher.h"
#include "midisync.h"
#include "monotonicclock.h"
#include "outputportnames.h"
#include "voicetestdocument.h"
#include "testsync.h"

#include <QtTest>

#include <cstdio>
#include <limits>
#include <memory>

#include <unistd.h>

using Bytes = std::vector<unsigned char>;
using Messages = QList<Bytes>;

// Instruments: the factory, a MIDI instrument following its document record,
// and its output thread sending queued events at their ticks.
class TestInstrument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void factory_data();
    void factory();
    void playerFactoryFallsBack();
    void debugInstrumentPrints();
    void followsRecord_data();
    void followsRecord();
    void portOfTheRecord_data();
    void portOfTheRecord();
    void ownPortIsNotOpenedAndStaysInTheRecord();
    void pauseSilencesEveryChannel();
    void channelChangeLeavesNoNoteSounding();
    void gotoStartKeepsAnOpenPort();
    void playSendsProgramChangeFirst();
    void sendsQueuedEventsAtTheirTick();
    void startTickWaitsForTheClocksLead();
    void failingSendPausesAndKeepsThePort();
    void portFollowsTheListsOfItsSystem();
    void choosingThePortInUseAgainReopensIt();

private:
    // A record on "Out 1", channels 1 and 3, program 5 from bank 1/2 when enabled.
    QmdItemId addRecord(bool programChange = true);
    void setRecord(QmdItemId instrument, const QString &key, const QVariant &value);
    QVariant record(QmdItemId instrument, const QString &key) const;
    std::unique_ptr<MidiInstrument> makeInstrument(QmdItemId instrument);

    // Built in init and released in cleanup, so no port, sent message, open count or record
    // carries over from one test to the next.
    std::unique_ptr<MemoryMidiBackend> m_midi;
    std::unique_ptr<VoiceTestDocument> m_doc;
};

namespace {

// A clock started with a lead: it stands at its start tick until the start
// time, which is still ahead.
class LeadingSync : public TestSync
{
public:
    quint64 startTime = 0;
    // Raises every time the base clock gives below startTime up to startTime. For example, if tick
    // 0 lies at the current counter value and startTime is 300 ms ahead, tick 0 is reported at
    // startTime, so nothing queued at tick 0 is due before then.
    quint64 counterNanosecondsAtTick(quint64 tick) const override
    {
        const quint64 at = TestSync::counterNanosecondsAtTick(tick);
        return at == std::numeric_limits<quint64>::max() ? at : std::max(at, startTime);
    }
};

// Builds the three messages expected for a program change on one zero-based channel: controller 0
// with the bank MSB, controller 32 with the bank LSB, then the program byte. For example,
// programChange(0, 4, 1, 2) gives {B0 00 01}, {B0 20 02}, {C0 04}. The values are not clamped, so
// callers pass them already in range.
Messages programChange(int channel, int program, int msb, int lsb)
{
    const unsigned char c = static_cast<unsigned char>(channel);
    return {Bytes{static_cast<unsigned char>(0xb0 + c), 0, static_cast<unsigned char>(msb)},
            Bytes{static_cast<unsigned char>(0xb0 + c), 32, static_cast<unsigned char>(lsb)},
            Bytes{static_cast<unsigned char>(0xc0 + c), static_cast<unsigned char>(program)}};
}

// Builds one controller 123 message with value 0 per channel, in the order given, so
// allNotesOff({0, 2}) gives {B0 7B 00}, {B2 7B 00}.
Messages allNotesOff(const QList<int> &channels)
{
    Messages messages;
    for (int channel : channels)
        messages.append(Bytes{static_cast<unsigned char>(0xb0 + channel), 123, 0});
    return messages;
}

// What was sent but the All Notes Off of a port opened or chosen again.
Messages withoutNotesOff(Messages messages)
{
    // Drops every three-byte message whose second byte is 123, whatever its status byte.
    messages.removeIf([](const Bytes &message) { return message.size() == 3 && message[1] == 123; });
    return messages;
}

// Builds a 16-bit mask with bit n set for zero-based channel n, so channels({0, 2}) stands for
// channels 1 and 3.
QBitArray channels(const QList<int> &enabled)
{
    QBitArray bits(16);
    for (int channel : enabled)
        bits.setBit(channel);
    return bits;
}

} // namespace

void TestInstrument::initTestCase()
{
    // Set once for the whole run; the lambda asks for the names each time, so it sees the ports
    // each init installs.
    OutputPortNames::setSource([] { return MidiOutput::availablePortNames(); });
}

void TestInstrument::init()
{
    // Each test starts with exactly two output ports, installed before the document is made ready;
    // tests that need fewer ports remove them.
    m_midi = std::make_unique<MemoryMidiBackend>();
    m_midi->install();
    m_midi->addPort(MidiDirection::Output, "Out 1");
    m_midi->addPort(MidiDirection::Output, "Out 2");
    m_doc = std::make_unique<VoiceTestDocument>();
    m_doc->ready();
}

void TestInstrument::cleanup()
{
    // Released in the reverse order of their creation in init.
    m_doc.reset();
    m_midi.reset();
}

QmdItemId TestInstrument::addRecord(bool programChange)
{
    QmdVelkaController *controller = m_doc->controller();
    // The new record's id is found as the id missing from the earlier list. If several are new,
    // the last in list order wins; if none is new, id stays 0.
    const QmdItemIdList before = controller->instrumentIds();
    // Uses zero-based channels 0 and 2. The program 5 set below goes out as program byte 4, which
    // is why the tests expect programChange(..., 4, 1, 2).
    controller->requestAddInstrument("Keys", Qt::red, channels({0, 2}));
    QmdItemId id = 0;
    for (QmdItemId candidate : controller->instrumentIds()) {
        if (!before.contains(candidate))
            id = candidate;
    }
    setRecord(id, "MidiPort", "Out 1");
    setRecord(id, "MidiDoProgramChange", programChange);
    setRecord(id, "MidiProgram", 5);
    setRecord(id, "MidiBankMSB", 1);
    setRecord(id, "MidiBankLSB", 2);
    return id;
}

void TestInstrument::setRecord(QmdItemId instrument, const QString &key, const QVariant &value)
{
    QmdVelkaController *controller = m_doc->controller();
    // The spy is attached before the request, so an announcement made while events are processed
    // below is counted.
    QSignalSpy announced(controller, &QmdVelkaController::instrumentDataChanged);
    controller->requestSetData(key, value, controller->instrumentIndex(instrument));
    // Changes reach the controller through the event loop. Where the
    // controller does not announce changes of instrument records, the test
    // announces them as the controller would.
    QCoreApplication::processEvents();
    // The fallback announcement names only the one changed key.
    if (announced.isEmpty())
        emit controller->instrumentDataChanged(instrument, {key}, 0);
}

QVariant TestInstrument::record(QmdItemId instrument, const QString &key) const
{
    // Reads the controller directly without processing events, so callers wait with QTRY_ where
    // the instrument writes the record asynchronously.
    return m_doc->controller()->instrumentData(instrument, key);
}

std::unique_ptr<MidiInstrument> TestInstrument::makeInstrument(QmdItemId instrument)
{
    // The record's own creation is announced later; let it pass first.
    QCoreApplication::processEvents();
    auto player = std::make_unique<MidiInstrument>(instrument);
    player->setSync(m_doc->sync());
    // Callers such as followsRecord check the opened port and the sent program change right after
    // this returns, without waiting.
    player->setController(m_doc->controller());
    return player;
}

void TestInstrument::factory_data()
{
    // Rows show that type names match regardless of case and that the made type is lower case.
    QTest::addColumn<QString>("type");
    // An empty value also means instrumentTypeDescription returns a null string for that type.
    QTest::addColumn<QString>("made"); // empty: none

    QTest::newRow("midi") << "midi" << "midi";
    QTest::newRow("MIDI") << "MIDI" << "midi";
    QTest::newRow("Midi") << "Midi" << "midi";
    QTest::newRow("debug") << "Debug" << "debug";
    QTest::newRow("unknown") << "synth" << "";
    QTest::newRow("empty") << "" << "";
}

void TestInstrument::factory()
{
    QFETCH(QString, type);
    QFETCH(QString, made);

    // The id passed in (3) must come back from instrument(), and the description must match the
    // one looked up by type name.
    std::unique_ptr<AbstractInstrument> instrument(createInstrument(type, 3));
    if (made.isEmpty()) {
        QVERIFY(!instrument);
        QVERIFY(instrumentTypeDescription(type).isNull());
        return;
    }
    QVERIFY(instrument);
    QCOMPARE(instrument->type(), made);
    QCOMPARE(instrument->instrument(), QmdItemId(3));
    QCOMPARE(instrumentTypeDescription(type), instrument->description());
    QVERIFY(instrumentTypes().contains(made));
}

void TestInstrument::playerFactoryFallsBack()
{
    // Unlike createInstrument, this factory never returns null for the names tried here: "synth"
    // falls back to a MidiInstrument and the unknown sync name "tape" falls back to a MidiSync.
    EnginePlayerFactory factory;
    std::unique_ptr<InstrumentPlayer> debug(factory.createInstrument("debug", 1));
    QVERIFY(dynamic_cast<DebugInstrument *>(debug.get()));
    std::unique_ptr<InstrumentPlayer> unknown(factory.createInstrument("synth", 1));
    QVERIFY(dynamic_cast<MidiInstrument *>(unknown.get()));
    std::unique_ptr<AbstractSync> clock(factory.createSync("tape", nullptr));
    QVERIFY(dynamic_cast<MidiSync *>(clock.get()));
}

void TestInstrument::debugInstrumentPrints()
{
    DebugInstrument instrument(4);
    QTemporaryFile output;
    QVERIFY(output.open());
    // Flushing before redirecting keeps earlier buffered output out of the file. The second flush
    // below makes the instrument's output land in the file before the descriptor is restored.
    std::fflush(stdout);
    // The saved duplicate of stdout is restored and closed afterwards, so later tests print
    // normally.
    const int saved = dup(STDOUT_FILENO);
    dup2(output.handle(), STDOUT_FILENO);
    instrument.outputEventNow(InstrumentEvent::noteOn(5000000000ull, 60, 100));
    instrument.outputEventNow(InstrumentEvent::programChange(7, 3, 1, 2));
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    output.seek(0);
    // Note on prints as type 0 and program change as type 2. The program change's first three
    // arguments (7, 3, 1) appear in the pos, pitch and velocity fields, and its fourth argument is
    // not printed.
    QCOMPARE(QString::fromLatin1(output.readAll()),
             QString("DebugInstrument:\n"
                     "     - type      = 0\n"
                     "     - pos       = 5000000000\n"
                     "     - pitch     = 60\n"
                     "     - velocity  = 100\n"
                     "DebugInstrument:\n"
                     "     - type      = 2\n"
                     "     - pos       = 7\n"
                     "     - pitch     = 3\n"
                     "     - velocity  = 1\n"));
}

// Each row changes one key of a record that starts on Out 1 with channels 0 and 2, program 5 and
// bank 1/2. The rows show how the sent program is derived: it is one less than the stored value,
// clamped to 0..127, so 1 and 0 and the least int give 0, and 200 gives 127. Banks are clamped to
// 0..127 but not shifted, so 9 stays 9 and 300 gives 127.
void TestInstrument::followsRecord_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("port");    // where the instrument sends afterwards
    QTest::addColumn<Messages>("out1");   // sent to "Out 1" after the change
    QTest::addColumn<Messages>("out2");   // sent to "Out 2" after the change

    QTest::newRow("label") << "Label" << QVariant("Piano") << "Out 1" << Messages() << Messages();
    QTest::newRow("colour") << "Color" << QVariant(QColor(Qt::blue)) << "Out 1" << Messages() << Messages();
    QTest::newRow("program 1 is sent as 0")
        << "MidiProgram" << QVariant(1) << "Out 1" << programChange(0, 0, 1, 2) + programChange(2, 0, 1, 2)
        << Messages();
    QTest::newRow("program 0 stays in range")
        << "MidiProgram" << QVariant(0) << "Out 1" << programChange(0, 0, 1, 2) + programChange(2, 0, 1, 2)
        << Messages();
    QTest::newRow("program of the least int stays in range")
        << "MidiProgram" << QVariant(std::numeric_limits<int>::min()) << "Out 1"
        << programChange(0, 0, 1, 2) + programChange(2, 0, 1, 2) << Messages();
    QTest::newRow("bank of the least int stays in range")
        << "MidiBankMSB" << QVariant(std::numeric_limits<int>::min()) << "Out 1"
        << programChange(0, 4, 0, 2) + programChange(2, 4, 0, 2) << Messages();
    QTest::newRow("program above 128 stays in range")
        << "MidiProgram" << QVariant(200) << "Out 1"
        << programChange(0, 127, 1, 2) + programChange(2, 127, 1, 2) << Messages();
    QTest::newRow("bank as stored")
        << "MidiBankMSB" << QVariant(9) << "Out 1" << programChange(0, 4, 9, 2) + programChange(2, 4, 9, 2)
        << Messages();
    QTest::newRow("bank above 127 stays in range")
        << "MidiBankLSB" << QVariant(300) << "Out 1"
        << programChange(0, 4, 1, 127) + programChange(2, 4, 1, 127) << Messages();
    // Only the new channel index 1 hears the program change, once.
    QTest::newRow("channels") << "MidiChannels" << QVariant(channels({1})) << "Out 1" << programChange(1, 4, 1, 2)
                              << Messages();
    QTest::newRow("program change switched off") << "MidiDoProgramChange" << QVariant(false) << "Out 1"
                                                 << Messages() << Messages();
    // Moving ports silences the old channels on Out 1 and sends the full program change on Out 2.
    QTest::newRow("port") << "MidiPort" << QVariant("Out 2") << "Out 2" << allNotesOff({0, 2})
                          << programChange(0, 4, 1, 2) + programChange(2, 4, 1, 2);
}

void TestInstrument::followsRecord()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, port);
    QFETCH(Messages, out1);
    QFETCH(Messages, out2);

    const QmdItemId id = addRecord();
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    QCOMPARE(instrument->portName(), QString("Out 1"));
    QCOMPARE(m_midi->sentTo("Out 1"), programChange(0, 4, 1, 2) + programChange(2, 4, 1, 2));
    // Clearing here leaves only the traffic caused by the row's change.
    m_midi->clearSent();

    setRecord(id, key, value);
    QCOMPARE(m_midi->sentTo("Out 1"), out1);
    QCOMPARE(m_midi->sentTo("Out 2"), out2);
    QCOMPARE(instrument->portName(), port);
    // In every row, including the port move, Out 1 is opened exactly once.
    QCOMPARE(m_midi->timesOpened(MidiDirection::Output, "Out 1"), 1);
}

void TestInstrument::portOfTheRecord_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("recordPort");
    QTest::addColumn<QString>("recordAfter"); // what the record names once the instrument followed it
    QTest::addColumn<QString>("opened");      // the port the instrument opened; empty for none
    QTest::addColumn<QString>("arriving");    // a port that appears later
    QTest::addColumn<QString>("joined");      // the port the instrument plays on then

    // "ghost:in" names no port until a row's arriving value adds it.
    const QStringList both{"Out 1", "Out 2"};
    const QString ghost = QStringLiteral("ghost:in");
    QTest::newRow("listed") << both << "Out 2" << "Out 2" << "Out 2" << ghost << "Out 2";
    // The user's choice stays, whether or not there is another port to take.
    QTest::newRow("not listed, other ports present") << both << ghost << ghost << "" << ghost << ghost;
    QTest::newRow("not listed, no port at all") << QStringList() << ghost << ghost << "" << ghost << ghost;
    // A record that names no port takes the default port, once there is one.
    QTest::newRow("empty, ports present") << both << "" << "Out 1" << "Out 1" << ghost << "Out 1";
    QTest::newRow("empty, no port at all") << QStringList() << "" << "" << "" << "Out 2" << "Out 2";
}

void TestInstrument::portOfTheRecord()
{
    QFETCH(QStringList, present);
    QFETCH(QString, recordPort);
    QFETCH(QString, recordAfter);
    QFETCH(QString, opened);
    QFETCH(QString, arriving);
    QFETCH(QString, joined);

    const QmdItemId id = addRecord();
    // Ports not listed in present are removed before the watcher takes its first list.
    for (const QString &port : {QStringLiteral("Out 1"), QStringLiteral("Out 2")}) {
        if (!present.contains(port))
            m_midi->removePort(MidiDirection::Output, port);
    }
    MidiPortWatcher watcher;
    QSignalSpy listed(&watcher, &MidiPortWatcher::portsChanged);
    watcher.start();
    // The first list must arrive before the record names its port, so the instrument decides
    // against the current ports.
    QTRY_VERIFY(!listed.isEmpty());
    setRecord(id, "MidiPort", recordPort);
    // Captured after the test's own edit, so any later change of the undo text would come from the
    // instrument.
    const QString undoText = m_doc->controller()->undoText();
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);

    // Whatever the instrument writes, it writes without an undo step.
    QTRY_COMPARE(record(id, "MidiPort").toString(), recordAfter);
    // The port opens on the MIDI system's thread.
    QTRY_COMPARE(instrument->portName(), opened);
    QCOMPARE(m_doc->controller()->undoText(), undoText);
    // withoutNotesOff ignores All Notes Off that may accompany the opening, leaving only the
    // program change to compare.
    if (!opened.isEmpty())
        QTRY_COMPARE(withoutNotesOff(m_midi->sentTo(opened)), programChange(0, 4, 1, 2) + programChange(2, 4, 1, 2));
    // The record is checked again after a pause, so a value written back later than the first
    // check would still be caught.
    QTest::qWait(20);
    QCOMPARE(record(id, "MidiPort").toString(), recordAfter);

    // A port appears: a chosen port that was not listed is joined, a record
    // that names no port takes it, and a port in use stays.
    m_midi->clearSent();
    // In the "listed" and "empty, ports present" rows the arriving port is not the one in use, so
    // portName stays unchanged.
    m_midi->addPort(MidiDirection::Output, arriving);
    watcher.refresh();
    QTRY_COMPARE(instrument->portName(), joined);
    QTRY_VERIFY(instrument->isConnected());
    // A record that named no port now names the joined port; a named record keeps its own name,
    // including ghost.
    QCOMPARE(record(id, "MidiPort").toString(), recordPort.isEmpty() ? joined : recordPort);
    QCOMPARE(m_doc->controller()->undoText(), undoText);
    // The port joined hears the record's program change.
    if (joined != opened)
        QTRY_COMPARE(withoutNotesOff(m_midi->sentTo(joined)), programChange(0, 4, 1, 2) + programChange(2, 4, 1, 2));
    // Joining never opens the joined port twice.
    QCOMPARE(m_midi->timesOpened(MidiDirection::Output, joined), 1);
}

void TestInstrument::ownPortIsNotOpenedAndStaysInTheRecord()
{
    // A document written by another build names Velka's own input.
    const QString own = QStringLiteral("Velka-01:RtMidi Input");
    // The own name is listed as an output, so the test shows it is skipped by its name, not
    // because it is absent.
    m_midi->addPort(MidiDirection::Output, own);
    const QmdItemId id = addRecord();
    setRecord(id, "MidiPort", own);
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);

    QCOMPARE(instrument->portName(), QString("Out 1"));
    QCOMPARE(m_midi->timesOpened(MidiDirection::Output, own), 0);
    // The wait lets any late write-back happen before the record is checked.
    QTest::qWait(20);
    QCOMPARE(record(id, "MidiPort").toString(), own);
    m_midi->removePort(MidiDirection::Output, own);
}

void TestInstrument::pauseSilencesEveryChannel()
{
    // Without a program change nothing is sent on creation, so the pause traffic below is only All
    // Notes Off.
    const QmdItemId id = addRecord(false);
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    QVERIFY(m_midi->sentTo("Out 1").isEmpty());

    // Pausing sends All Notes Off on both enabled channels and keeps the port open.
    instrument->pauseAndWait();
    QCOMPARE(m_midi->sentTo("Out 1"), allNotesOff({0, 2}));
    QVERIFY(instrument->isOpen());
}

void TestInstrument::channelChangeLeavesNoNoteSounding()
{
    const QmdItemId id = addRecord(false);
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    instrument->start();
    instrument->play();
    instrument->eventQueue().insertPair(InstrumentEvent::noteOn(0, 60, 100), InstrumentEvent::noteOff(100, 60, 0));
    // The note on is due at tick 0 and goes out once per enabled channel, 0x90 for channel index 0
    // and 0x92 for index 2.
    QTRY_COMPARE(m_midi->sentTo("Out 1"), (Messages{Bytes{0x90, 60, 100}, Bytes{0x92, 60, 100}}));

    // The note sounds on channels 1 and 3: moving to channel 2 silences them.
    setRecord(id, "MidiChannels", channels({1}));
    QTRY_COMPARE(instrument->channels(), channels({1}));
    // mid(2) skips the two note ons, so All Notes Off on the old channels 0 and 2 must follow them
    // directly.
    QCOMPARE(m_midi->sentTo("Out 1").mid(2), allNotesOff({0, 2}));
    m_doc->sync()->setTick(100);
    QTRY_COMPARE(instrument->eventQueue().size(), 0);
    instrument->pauseAndWait();
    // After the note off and a pause, no note is left sounding on any channel.
    QCOMPARE(MemoryMidiBackend::soundingNotes(m_midi->sentTo("Out 1")), QList<int>());

    // A note off goes where its note on went, and a pause reaches it too.
    m_midi->clearSent();
    instrument->play();
    instrument->eventQueue().insertPair(InstrumentEvent::noteOn(100, 62, 90), InstrumentEvent::noteOff(300, 62, 0));
    // The only enabled channel is now index 1, so a single note on 0x91 goes out.
    QTRY_COMPARE(m_midi->sentTo("Out 1"), (Messages{Bytes{0x91, 62, 90}}));
    const QVariant none = QVariant::fromValue(channels({}));
    // This step does not use setRecord, so there is no fallback announcement: the instrument must
    // hear this change from the controller itself.
    m_doc->controller()->requestSetData("MidiChannels", none, m_doc->controller()->instrumentIndex(id));
    QTRY_COMPARE(instrument->channels(), channels({}));
    // An empty channel set silences index 1, where the note sounds.
    QCOMPARE(m_midi->sentTo("Out 1").mid(1), allNotesOff({1}));
    m_doc->sync()->setTick(300);
    QTRY_COMPARE(instrument->eventQueue().size(), 0);
    instrument->pauseAndWait();
    QCOMPARE(MemoryMidiBackend::soundingNotes(m_midi->sentTo("Out 1")), QList<int>());
}

void TestInstrument::gotoStartKeepsAnOpenPort()
{
    const QmdItemId id = addRecord(false);
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    instrument->eventQueue().insert(InstrumentEvent::noteOn(10, 60, 100));

    // Reset empties the queue and silences channels 0 and 2 without opening the port again.
    instrument->reset();
    QCOMPARE(instrument->eventQueue().size(), 0);
    QCOMPARE(m_midi->sentTo("Out 1"), allNotesOff({0, 2}));
    QCOMPARE(m_midi->timesOpened(MidiDirection::Output, "Out 1"), 1);
    // One device stays open on Out 1 after the reset.
    QCOMPARE(m_midi->openDevices(MidiDirection::Output, "Out 1"), 1);
}

void TestInstrument::playSendsProgramChangeFirst()
{
    const QmdItemId id = addRecord();
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    instrument->start();
    // Clears the program change sent on creation, so the one counted below is the one play sends.
    m_midi->clearSent();
    // Already due when play starts the output thread.
    instrument->eventQueue().insert(InstrumentEvent::noteOn(0, 60, 100));

    instrument->play();
    // 8 messages means 6 for the program change (3 on each of 2 channels) and 2 note ons.
    QTRY_COMPARE(m_midi->sentTo("Out 1").size(), 8);
    const Messages sent = m_midi->sentTo("Out 1");
    QCOMPARE(sent.mid(0, 6), programChange(0, 4, 1, 2) + programChange(2, 4, 1, 2));
    QCOMPARE(sent.mid(6), (Messages{Bytes{0x90, 60, 100}, Bytes{0x92, 60, 100}}));
}

void TestInstrument::sendsQueuedEventsAtTheirTick()
{
    const QmdItemId id = addRecord(false);
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    // Channel index 9 makes the note on status 0x99 and the note off status 0x89.
    setRecord(id, "MidiChannels", channels({9}));
    QTRY_COMPARE(instrument->channels(), channels({9}));
    instrument->start();
    instrument->play();

    instrument->eventQueue().insertPair(InstrumentEvent::noteOn(100, 60, 100), InstrumentEvent::noteOff(200, 60, 0));
    // A raw single-byte event is sent as given, once, not once per channel.
    instrument->eventQueue().insert(InstrumentEvent(100, Bytes{0xf8}));
    // At tick 150 the events at tick 100 are due and the note off at 200 is not.
    m_doc->sync()->setTick(150);
    QTRY_COMPARE(m_midi->sentTo("Out 1"), (Messages{Bytes{0x99, 60, 100}, Bytes{0xf8}}));
    QCOMPARE(instrument->eventQueue().size(), 1); // the note off waits for its tick

    m_doc->sync()->setTick(200);
    QTRY_COMPARE(m_midi->sentTo("Out 1").size(), 3);
    // The note off keeps the velocity of 0 it was queued with.
    QCOMPARE(m_midi->sentTo("Out 1").last(), (Bytes{0x89, 60, 0}));
}

void TestInstrument::startTickWaitsForTheClocksLead()
{
    LeadingSync clock;
    clock.setPlaying(true);
    // The clock leads by 300 ms, in nanoseconds on the same monotonic counter that LeadingSync
    // compares against.
    clock.startTime = MonotonicClock::nanoseconds() + 300000000;
    const QmdItemId id = addRecord(false);
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    instrument->setSync(&clock);
    instrument->start();
    instrument->play();
    instrument->eventQueue().insertPair(InstrumentEvent::noteOn(0, 60, 100), InstrumentEvent::noteOff(10, 60, 0));
    clock.setTick(0);
    QTest::qWait(50);
    // After 50 ms the note at tick 0 must still wait for the start time.
    QVERIFY(m_midi->sentTo("Out 1").isEmpty());
    QTRY_VERIFY(!m_midi->sentTo("Out 1").isEmpty());
    QVERIFY(MonotonicClock::nanoseconds() >= clock.startTime);
    // The instrument is destroyed while the local clock it was given still exists.
    instrument.reset();
}

void TestInstrument::failingSendPausesAndKeepsThePort()
{
    // Not the default port, which a record naming no port would take.
    const QmdItemId id = addRecord(false);
    setRecord(id, "MidiPort", "Out 2");
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    QCOMPARE(instrument->portName(), QString("Out 2"));
    instrument->start();
    instrument->play();

    const QString undoText = m_doc->controller()->undoText();
    QSignalSpy announced(m_doc->controller(), &QmdVelkaController::instrumentDataChanged);
    // With 0, sends fail from now on; the value -1 used below lets them succeed again.
    m_midi->failSendsAfter(0);
    instrument->eventQueue().insert(InstrumentEvent::noteOn(0, 60, 100));
    // A failed send pauses the output thread.
    QTRY_COMPARE(instrument->state(), AbstractOutputThread::Paused);
    // The port is closed and opened afresh; the record keeps it.
    QTRY_COMPARE(m_midi->timesOpened(MidiDirection::Output, "Out 2"), 2);
    QCOMPARE(instrument->portName(), QString("Out 2"));
    QCOMPARE(m_midi->timesOpened(MidiDirection::Output, "Out 1"), 0);
    QTest::qWait(20);
    QCOMPARE(record(id, "MidiPort").toString(), QString("Out 2"));
    // Recovering from the failure changes no record, makes no announcement and adds no undo step.
    QCOMPARE(announced.count(), 0);
    QCOMPARE(m_doc->controller()->undoText(), undoText);
    QCOMPARE(instrument->state(), AbstractOutputThread::Paused);

    // Playing again sends what was queued meanwhile.
    m_midi->failSendsAfter(-1);
    m_midi->clearSent();
    instrument->eventQueue().insert(InstrumentEvent::noteOn(0, 62, 100));
    // Only note 62 is expected here, and only on Out 2.
    instrument->play();
    QTRY_COMPARE(m_midi->sentTo("Out 2"), (Messages{Bytes{0x90, 62, 100}, Bytes{0x92, 62, 100}}));
    QVERIFY(m_midi->sentTo("Out 1").isEmpty());
}

void TestInstrument::portFollowsTheListsOfItsSystem()
{
    MidiPortWatcher watcher;
    QSignalSpy listed(&watcher, &MidiPortWatcher::portsChanged);
    watcher.start();
    // The first list must arrive before the instrument is made, so later refreshes are seen as
    // changes.
    QTRY_VERIFY(!listed.isEmpty());
    const QmdItemId id = addRecord(false);
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    instrument->start();
    instrument->play();
    QTRY_COMPARE(instrument->portName(), QString("Out 1"));

    // The system that held the port goes: the port closes, the record keeps
    // it, and what is played meanwhile is no failure.
    m_midi->removePort(MidiDirection::Output, "Out 1");
    // Only the refresh lets the instrument see the removal.
    watcher.refresh();
    QTRY_VERIFY(!instrument->isOpen());
    instrument->eventQueue().insert(InstrumentEvent::noteOn(0, 60, 100));
    // Wake makes the output thread look at the queue. The queue drains while no port is open, and
    // the state stays Playing instead of Paused.
    instrument->wake();
    QTRY_VERIFY(instrument->eventQueue().isEmpty());
    QCOMPARE(record(id, "MidiPort").toString(), QString("Out 1"));
    QCOMPARE(instrument->state(), AbstractOutputThread::Playing);

    // It comes back: the port opens again by itself and hears what is played.
    m_midi->addPort(MidiDirection::Output, "Out 1");
    watcher.refresh();
    // The port reopens after the refresh, with no change to the record.
    QTRY_VERIFY(instrument->isConnected());
    QCOMPARE(instrument->portName(), QString("Out 1"));
    m_midi->clearSent();
    instrument->eventQueue().insert(InstrumentEvent::noteOn(0, 62, 100));
    instrument->wake();
    QTRY_COMPARE(m_midi->sentTo("Out 1"), (Messages{Bytes{0x90, 62, 100}, Bytes{0x92, 62, 100}}));
    QCOMPARE(record(id, "MidiPort").toString(), QString("Out 1"));
}

void TestInstrument::choosingThePortInUseAgainReopensIt()
{
    const QmdItemId id = addRecord(false);
    std::unique_ptr<MidiInstrument> instrument = makeInstrument(id);
    QTRY_COMPARE(instrument->portName(), QString("Out 1"));
    // Its system went away and came back, unseen: the port leads nowhere.
    m_midi->removePort(MidiDirection::Output, "Out 1");
    // No watcher runs, so the instrument is never told. Its handle stays open but reaches nothing,
    // which isConnected reports.
    m_midi->addPort(MidiDirection::Output, "Out 1");
    QVERIFY(instrument->isOpen());
    QVERIFY(!instrument->isConnected());

    // Naming the port already in use reopens it instead of being ignored as no change.
    setRecord(id, "MidiPort", "Out 1");
    QTRY_VERIFY(instrument->isConnected());
    m_midi->clearSent();
    // outputEventNow sends synchronously, so the result is compared without waiting.
    instrument->outputEventNow(InstrumentEvent::noteOn(0, 64, 100));
    QCOMPARE(m_midi->sentTo("Out 1"), (Messages{Bytes{0x90, 64, 100}, Bytes{0x92, 64, 100}}));
}

// Runs with a QCoreApplication and no GUI, which gives the event loop that processEvents and the
// QTRY_ macros use.
QTEST_GUILESS_MAIN(TestInstrument)

#include "tst_instrument.moc"
