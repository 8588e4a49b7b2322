/*
 * Checks MidiOutput and MidiInput against a running JACK server. JackSink gives the output a port
 * to deliver to and records what arrives, and a TestMidiClient opens a virtual source port for
 * MidiInput to read. Each test polls with QTRY for names and connections, since JACK registers and
 * connects ports some time after the calls that ask for them. Every test is skipped unless
 * VELKA_MIDI_API is jack.
 */
#include "jacksink.h"
#include "midiinput.h"
#include "midioutput.h"
#include "monotonicclock.h"
#include "portrecord.h"
#include "testmidiclient.h"

#include <QtTest>

#include <rtmidi/RtMidi.h>

#include <atomic>
#include <memory>

// MIDI ports over a running JACK server: the test opens its own virtual
// ports with the MIDI library and talks to them through MidiOutput and
// MidiInput.
using Bytes = std::vector<unsigned char>;
using Messages = QList<Bytes>;

namespace {

// The process id makes the source client's name unique, so a port left behind by another run is
// not picked.
const QByteArray Tag = QByteArray::number(QCoreApplication::applicationPid());

} // namespace

class TestMidiPortsJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outputBytesArriveInOrder();
    void outputsShareOneLibraryPort();
    void inputQueuesStampedFilteredMessages();
};

void TestMidiPortsJack::initTestCase()
{
    if (qgetenv("VELKA_MIDI_API") != "jack")
        QSKIP("needs VELKA_MIDI_API=jack and a running JACK server");
}

void TestMidiPortsJack::outputBytesArriveInOrder()
{
    JackSink sink("velka-sink", "bytes");
    QString name;
    // The sink's port name is known only once JACK has registered it, so this polls until it is
    // not empty.
    QTRY_VERIFY(!(name = sink.name()).isEmpty());

    MidiOutput output;
    QVERIFY(output.open(name));
    QVERIFY(sink.connected(output));
    // With channels 0 and 2 enabled, each channel message goes out once on each of them in channel
    // order, while the SysEx goes out once.
    QBitArray channels(16);
    channels.setBit(0);
    channels.setBit(2);
    output.setChannels(channels);
    QVERIFY(output.sendEvents({InstrumentEvent::programChange(0, 5, 1, 2),
                               InstrumentEvent::noteOn(0, 60, 100),
                               InstrumentEvent(0, Bytes{0xF0, 0x7D, 0x01, 0xF7}),
                               InstrumentEvent::noteOff(0, 60, 0)}));
    QVERIFY(output.close());

    // Program change 5 with bank 1 and 2 becomes Bank Select MSB (controller 0) and LSB
    // (controller 32) before the program. close() then adds All Notes Off (controller 123) on each
    // enabled channel.
    const Messages expected{{0xB0, 0, 1}, {0xB0, 32, 2}, {0xC0, 5}, {0xB2, 0, 1}, {0xB2, 32, 2},
                            {0xC2, 5},    {0x90, 60, 100}, {0x92, 60, 100}, {0xF0, 0x7D, 0x01, 0xF7},
                            {0x80, 60, 0}, {0x82, 60, 0}, {0xB0, 123, 0}, {0xB2, 123, 0}};
    QTRY_COMPARE(sink.messages().size(), expected.size());
    QCOMPARE(sink.messages(), expected);
}

void TestMidiPortsJack::outputsShareOneLibraryPort()
{
    JackSink sink("velka-sink", "shared");
    QString name;
    QTRY_VERIFY(!(name = sink.name()).isEmpty());

    auto first = std::make_unique<MidiOutput>();
    MidiOutput second;
    QVERIFY(first->open(name));
    QVERIFY(second.open(name));
    // Both outputs hold the same PortRecord; the weak pointer watches it without keeping it alive.
    const std::weak_ptr<PortRecord> port = second.portHandle();
    QCOMPARE(first->portHandle(), port.lock());
    QVERIFY(sink.connected(second));

    // Dropping the first output leaves the shared port open for the second.
    first.reset();
    QVERIFY(second.sendEvents({InstrumentEvent(0, Bytes{0xFA})}));
    QTRY_COMPARE(sink.messages(), Messages{{0xFA}});

    QVERIFY(second.close());
    QVERIFY(port.expired()); // the library port is closed
}

void TestMidiPortsJack::inputQueuesStampedFilteredMessages()
{
    const TestMidiClient<RtMidiOut> source(RtMidi::UNIX_JACK, ("velka-source-" + Tag).toStdString());
    source->openVirtualPort("keys");
    QString name;
    QTRY_VERIFY([&] {
        for (const QString &candidate : MidiInput::availablePortNames()) {
            if (candidate.startsWith("velka-source-" + Tag) && candidate.endsWith(":keys"))
                name = candidate;
        }
        return !name.isEmpty();
    }());

    // readyRead() comes on the backend's thread, where a QSignalSpy would
    // change its list while this thread reads it: counted there instead.
    std::atomic<int> announced{0};
    MidiInput input;
    connect(&input, &MidiInput::readyRead, [&announced] { ++announced; });
    QVERIFY(input.open(name));
    // JACK connects ports a little after they open: wait for a probe.
    const Bytes probe{0x8F, 0, 0};
    // The probe, a Note Off on channel 16, is sent until one arrives. Later copies can still come
    // in, so the queue is cleared after a pause and probes are filtered out again below.
    QTRY_VERIFY([&] {
        source->sendMessage(&probe);
        QTest::qWait(20);
        return input.hasMessages();
    }());
    QTest::qWait(50);
    input.clear();
    announced = 0;

    // The stamp on the received note must lie between this reading and the one taken after it
    // arrives.
    const quint64 before = MonotonicClock::nanoseconds();
    const Bytes clock{0xF8}, sensing{0xFE}, note{0x90, 64, 90};
    source->sendMessage(&clock);
    source->sendMessage(&sensing);
    source->sendMessage(&note);
    QTRY_VERIFY(input.hasMessages());
    const quint64 after = MonotonicClock::nanoseconds();
    QVERIFY(announced >= 1);

    QList<MidiMessage> received = input.takeAll();
    received.removeIf([&](const MidiMessage &m) { return m.bytes == probe; });
    QCOMPARE(received.size(), 1); // clock and sensing are ignored by default
    QVERIFY(received.first().bytes == note);
    QVERIFY(received.first().timeStamp >= before);
    QVERIFY(received.first().timeStamp <= after);

    // SysEx and Active Sensing stay ignored but Timing Clock no longer is, so the clock now
    // arrives.
    input.setOptions(MidiInput::IgnoreSysex | MidiInput::IgnoreActiveSensing);
    source->sendMessage(&clock);
    QTRY_VERIFY(input.hasMessages());
    QVERIFY(input.takeAll().last().bytes == clock);
    QVERIFY(input.close());
}

QTEST_GUILESS_MAIN(TestMidiPortsJack)
#include "tst_midiports_jack.moc"
