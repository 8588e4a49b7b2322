#ifndef MIDIINSTRUMENT_H
#define MIDIINSTRUMENT_H

#include "abstractinstrument.h"
#include "midioutput.h"

#include <QMutex>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CallInbox;

// An instrument that plays through a MIDI output port. It follows its
// document record: a change of "MidiPort" reopens the port, "MidiChannels"
// sets the channels, and the program and bank keys send a bank select and
// program change when "MidiDoProgramChange" is on.
//
// The record's port is the user's choice and is never replaced: a port that
// is not listed (its program not running, its device unplugged) stays in the
// record and is waited for. Only a record that names no port takes the default
// output port, written back without an undo step, and a port of Velka's own
// is never opened: the instrument plays on the default port and the record
// keeps it.
//
// The chosen port follows its MIDI system, as the running MidiPortWatcher
// lists it: it closes while it is not listed or its system went away, and
// opens again by itself when it is listed again, hearing the record's program
// change. While the system cannot be reached its ports are not known, and a
// record naming no port waits for them. Choosing the port in use again
// reopens it when it is closed or leads nowhere.
//
// A port opens on a thread of its own (opening waits on the MIDI system); the
// change waits for it OpenWaitMs at most and otherwise goes on, the port and
// its program change following when it opened, and events meanwhile dropped.
// Changes of the port and the output step are serialised by the configuration
// mutex, so a send never meets a port being reopened. A send that fails on the
// port in use pauses the instrument and opens the port afresh; the record
// keeps it, and playing again resumes from the queue.
// A port whose system went away is no failure of the port: it only closes, and
// events meanwhile, like those while the chosen port is not listed, are dropped.
class MidiInstrument : public AbstractInstrument, public MidiOutput
{
    Q_OBJECT

public:
    static QString staticType() { return QStringLiteral("midi"); }
    static QString staticDescription() { return tr("MIDI"); }

    // How long a port change waits for the MIDI system before it goes on
    // without the port, which follows when it opened.
    static constexpr int OpenWaitMs = 50;

    explicit MidiInstrument(QmdItemId instrument);
    ~MidiInstrument() override;

    QString type() const override { return staticType(); }
    QString description() const override { return staticDescription(); }

public slots:
    // Drops the queue, then re-applies the whole record: the port (only All
    // Notes Off when it is already open under the same name), the channels and
    // the program change.
    void reset() override;
    // Sends the record's program change, then wakes the output thread.
    void play() override;
    // Returns once no step runs, then sends All Notes Off. The port stays open.
    void pauseAndWait() override;
    void onInstrumentDataEffected(QmdItemId instrument, const QStringList &keys,
                                  QmdRequestId rid) override;

private slots:
    // The lists of ports changed: the chosen port opens or closes with them.
    void followPorts();

protected:
    void outputEvents(const std::vector<InstrumentEvent> &events) override;

private:
    // A port being opened on the thread of instrument ports.
    struct OpeningPort
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool done = false;
        std::shared_ptr<PortRecord> port;
        QString error;
        std::function<void()> then; // called once done, when set before
    };

    // With the configuration mutex held.
    void applyPort(QmdVelkaController *controller);
    // With the configuration mutex held: opens the chosen port while it is
    // listed (unless it is open on a system that is still there, or on its
    // way), closes it while it is not.
    void followChosenPort();
    // With the configuration mutex held: opens the port, at once when the MIDI
    // system answers within OpenWaitMs, else when it answers.
    void openPort(const QString &name);
    void takePort(OpeningPort &opening, const QString &name);
    void takeLatePort(const std::shared_ptr<OpeningPort> &opening, const QString &name, quint64 generation);
    // The reaction to a send that failed while the port of `generation` was in use.
    void handleSendFailure(quint64 generation);
    // Sends the record's program change, when it asks for one, on the open port.
    void sendProgramChange();

    QMutex m_configMutex;
    quint64 m_portGeneration = 0; // counts port changes; under the configuration mutex
    QString m_openingPort;        // the port still opening; under the configuration mutex
    QString m_chosenPort;         // the port the record chose; under the configuration mutex
    bool m_waitingForPort = false; // the chosen port is not listed; under the configuration mutex
    bool m_followWhenOpened = false; // the lists changed while a port opened; under the configuration mutex
    // Where a port that opened late comes back to this thread.
    CallInbox *m_inbox;
};

#endif // MIDIINSTRUMENT_H
