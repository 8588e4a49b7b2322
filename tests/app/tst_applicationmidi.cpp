#include "applicationmidi.h"
#include "dialoghelpers.h"
#include "fixedportsbackend.h"
#include "midicallwatch.h"
#include "midiinput.h"
#include "midiinstrument.h"
#include "midimessage.h"

#include <QThread>
#include <QtTest>

#include <atomic>

// The application's MIDI objects over ports that a test sets, where an open
// can wait like a MIDI server that stopped answering and then fail.
namespace {

class StallingBackend : public FixedPortsBackend
{
public:
    // The next opens wait past the silence the application reports, then fail.
    void stallNextOpens(int count) { m_stalls.store(count); }

    std::unique_ptr<MidiDevice> openPort(MidiDirection direction, const QString &name,
                                         QString *error) override
    {
        if (m_stalls.fetch_sub(1) > 0) {
            const MidiCallWatch::Guard watched;
            QThread::msleep(MidiCallWatch::SilenceMs + 500);
            *error = QStringLiteral("The server is not running");
            return nullptr;
        }
        return FixedPortsBackend::openPort(direction, name, error);
    }

private:
    std::atomic<int> m_stalls{0};
};

StallingBackend *backend = nullptr;

} // namespace

class TestApplicationMidi : public QObject
{
    Q_OBJECT

private slots:
    void thruPortOpensWhenTheSystemAnswersAgain();
    void thruCutOfALoopShowsANotice();
};

void TestApplicationMidi::thruPortOpensWhenTheSystemAnswersAgain()
{
    // The port stays listed all along: no change of the lists brings it back.
    backend->setPorts(MidiDirection::Output, {QStringLiteral("Synth")});
    ApplicationMidi midi;
    midi.start();
    QTRY_VERIFY(midi.outputPortNames().contains(QStringLiteral("Synth")));

    backend->stallNextOpens(1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The MIDI MIDI system does not answer"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The MIDI MIDI system answers again"));
    QTest::failOnWarning(QRegularExpression("^Cannot open MIDI port"));
    midi.setThruChoice(true, QStringLiteral("Synth"));
    QTRY_VERIFY_WITH_TIMEOUT(midi.silenceNotice(), 10000);
    // The open that failed while the system was silent is no answer: the
    // choice still waits, and the notice stays until the port opened.
    const QDeadlineTimer deadline(10000);
    while (midi.thruInstrument()->portName() != QStringLiteral("Synth") && !deadline.hasExpired()) {
        QVERIFY(midi.silenceNotice());
        QTest::qWait(10);
    }
    QCOMPARE(midi.thruInstrument()->portName(), QStringLiteral("Synth"));
    QTRY_VERIFY(!midi.silenceNotice());
    QCOMPARE(backend->openPorts(MidiDirection::Output), QStringList{QStringLiteral("Synth")});
}

void TestApplicationMidi::thruCutOfALoopShowsANotice()
{
    backend->setPorts(MidiDirection::Input, {QStringLiteral("Keys")});
    backend->setPorts(MidiDirection::Output, {QStringLiteral("Synth")});
    ApplicationMidi midi;
    midi.start();
    QTRY_VERIFY(midi.inputPortNames().contains(QStringLiteral("Keys"))
                && midi.outputPortNames().contains(QStringLiteral("Synth")));
    midi.setInputChoice(true, QStringLiteral("Keys"));
    midi.setThruChoice(true, QStringLiteral("Synth"));
    QVERIFY(midi.waitForPorts(5000));
    QTRY_VERIFY(midi.midiInput()->isOpen() && midi.thruInstrument()->isOpen());
    QVERIFY(!shownTopLevel<QMessageBox>());

    // A program sending thru back to the input: a note going round, far
    // more often in a second than hands play (however the machine stalls).
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^More than 250 MIDI messages a second came in"));
    for (int i = 0; i < 4 * ThruLimit::MaxPerSecond; ++i)
        midi.midiInput()->appendMessage(MidiMessage{0, {0x90, 60, 100}, 0});
    QMessageBox *notice = nullptr;
    QTRY_VERIFY((notice = shownTopLevel<QMessageBox>()));
    QVERIFY(notice->text().startsWith(QStringLiteral("More than 250 MIDI messages a second came in")));
    QVERIFY(!notice->informativeText().isEmpty());
    // The musician plays on meanwhile.
    QCOMPARE(notice->windowModality(), Qt::NonModal);
    QVERIFY(notice->testAttribute(Qt::WA_ShowWithoutActivating));
    clickButton(notice, QMessageBox::Ok);
    QTRY_VERIFY(!shownTopLevel<QMessageBox>());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    StallingBackend stalling;
    backend = &stalling;
    MidiBackend::setInstance(&stalling);
    TestApplicationMidi test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int status = QTest::qExec(&test, argc, argv);
    MidiBackend::setInstance(nullptr);
    return status;
}

#include "tst_applicationmidi.moc"
