#include "midiinstrument.h"

#include "abstractsync.h"
#include "callinbox.h"
#include "midijobthread.h"
#include "midiportwatcher.h"
#include "ownmidiports.h"
#include "portrecord.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "refusedports.h"

#include <QDebug>
#include <QMutexLocker>

#include <utility>

namespace {
constexpr QmdRequestId AllRequests = 0xffffffffu;

// Instrument ports open here, one after the other. Never destroyed, as a
// thread stuck in the MIDI library may hold it.
MidiJobThread &instrumentPortJobs()
{
    static auto *jobs = new MidiJobThread;
    return *jobs;
}
} // namespace

MidiInstrument::MidiInstrument(QmdItemId instrument) : AbstractInstrument(instrument), m_inbox(new CallInbox(this))
{
    if (MidiPortWatcher *watcher = MidiPortWatcher::running()) {
        connect(watcher, &MidiPortWatcher::portsChanged, this, &MidiInstrument::followPorts);
        connect(watcher, &MidiPortWatcher::refusedPortsDue, this, &MidiInstrument::followPorts);
    }
}

MidiInstrument::~MidiInstrument()
{
    stopThread();
    MidiInstrument::pauseAndWait();
}

void MidiInstrument::reset()
{
    AbstractInstrument::reset();
    onInstrumentDataEffected(instrument(),
                             {QmdVelkaKeys::MidiBankLSB, QmdVelkaKeys::MidiBankMSB, QmdVelkaKeys::MidiChannels, QmdVelkaKeys::MidiDoProgramChange,
                              QmdVelkaKeys::MidiPort, QmdVelkaKeys::MidiProgram},
                             AllRequests);
}

void MidiInstrument::play()
{
    sendProgramChange();
    AbstractInstrument::play();
}

void MidiInstrument::pauseAndWait()
{
    AbstractInstrument::pauseAndWait();
    allNotesOff();
}

void MidiInstrument::onInstrumentDataEffected(QmdItemId instrument, const QStringList &keys,
                                              QmdRequestId rid)
{
    AbstractInstrument::onInstrumentDataEffected(instrument, keys, rid);
    QmdVelkaController *controller = this->controller();
    if (!controller || instrument != this->instrument())
        return;

    bool failed = false;
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_configMutex);
        bool changed = false;
        if (keys.contains(QmdVelkaKeys::MidiPort)) {
            applyPort(controller);
            changed = true;
        }
        if (keys.contains(QmdVelkaKeys::MidiChannels)) {
            setChannels(controller->instrumentData(instrument, QmdVelkaKeys::MidiChannels).toBitArray());
            changed = true;
        }
        const bool programKeys = keys.contains(QmdVelkaKeys::MidiDoProgramChange) || keys.contains(QmdVelkaKeys::MidiProgram)
                                 || keys.contains(QmdVelkaKeys::MidiBankMSB) || keys.contains(QmdVelkaKeys::MidiBankLSB);
        // A closed port has nobody to hear the program change; sending would
        // only take the failure path again.
        if (controller->instrumentData(instrument, QmdVelkaKeys::MidiDoProgramChange).toBool()
            && (changed || programKeys) && isOpen()) {
            AbstractSync *clock = sync();
            // Programs are numbered 1 to 128 in the record and 0 to 127 on the
            // wire; kept to that range before the subtraction.
            const int program = qBound(1, controller->instrumentData(instrument, QmdVelkaKeys::MidiProgram).toInt(), 128);
            const InstrumentEvent event = InstrumentEvent::programChange(
                clock ? clock->currentTick() : 0, program - 1,
                controller->instrumentData(instrument, QmdVelkaKeys::MidiBankMSB).toInt(),
                controller->instrumentData(instrument, QmdVelkaKeys::MidiBankLSB).toInt());
            failed = !sendEvents(std::vector<InstrumentEvent>{event});
            generation = m_portGeneration;
        }
    }
    if (failed)
        handleSendFailure(generation);
}

void MidiInstrument::outputEvents(const std::vector<InstrumentEvent> &events)
{
    bool sent = false;
    bool waiting = false;
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_configMutex);
        sent = sendEvents(events);
        generation = m_portGeneration;
        waiting = !sent
                  && (!m_openingPort.isEmpty() || m_waitingForPort || m_chosenPort.isEmpty()
                      || RefusedPorts::contains(MidiDirection::Output, m_chosenPort));
    }
    // No port chosen, or one still opening, not listed, or whose program has
    // not started: nobody hears the events yet, and no port has failed.
    if (!sent && !waiting)
        handleSendFailure(generation);
}

void MidiInstrument::followPorts()
{
    QmdVelkaController *controller = this->controller();
    if (!controller)
        return;
    bool joined = false;
    {
        QMutexLocker locker(&m_configMutex);
        // A record that names no port takes the default port once there is
        // one; the record's change then brings the program change.
        if (m_chosenPort.isEmpty()) {
            applyPort(controller);
            return;
        }
        const quint64 generation = m_portGeneration;
        followChosenPort();
        // One still opening hears it once it opened.
        joined = generation != m_portGeneration && m_openingPort.isEmpty() && isOpen();
    }
    // The port joined hears the record's program change, as a port chosen does.
    if (joined)
        sendProgramChange();
}

void MidiInstrument::applyPort(QmdVelkaController *controller)
{
    QString name = controller->instrumentData(instrument(), QmdVelkaKeys::MidiPort).toString();
    if (name.isEmpty()) {
        // A record that names no port takes the default port, once the ports
        // are known and there is one. Nobody chose it, so it is no step to undo.
        QStringList available;
        const QString fallback = MidiIO::currentPortNames(MidiDirection::Output, &available)
                                     ? QmdVelkaController::defaultMidiOutputPortName()
                                     : QString();
        const QmdIndex record = controller->instrumentIndex(instrument());
        if (!fallback.isEmpty() && record.isValid())
            controller->requestSetData(QmdVelkaKeys::MidiPort, fallback, record,
                                       QmdRequestOptions(Qmd::NoUndoHistory));
        name = fallback;
    } else if (OwnMidiPorts::contains(name)) {
        // A port of Velka itself (from a file of another build) is never
        // opened: the instrument plays on the default port, and the file's
        // choice stays as it was.
        name = QmdVelkaController::defaultMidiOutputPortName();
    }
    // Any other port is the user's choice, listed or not: it stays in the
    // record, and one that is not listed (its program not running, its device
    // unplugged) opens as soon as it is.
    m_chosenPort = name;
    if (isOpen() && portName() == name && isConnected()) {
        allNotesOff();
        return;
    }
    followChosenPort();
}

void MidiInstrument::followChosenPort()
{
    QStringList available;
    MidiIO::currentPortNames(MidiDirection::Output, &available);
    // Without any output port there is nothing to open and nothing to report.
    const bool listed = !m_chosenPort.isEmpty() && !MidiIO::resolveName(m_chosenPort, available).isNull();
    m_waitingForPort = !m_chosenPort.isEmpty() && !listed;
    const QString wanted = listed ? m_chosenPort : QString();
    if (!wanted.isEmpty() && m_openingPort == wanted) {
        // On its way, perhaps to a system that goes meanwhile: the lists
        // are looked at again once it opened or failed.
        m_followWhenOpened = true;
        return;
    }
    if (!wanted.isEmpty() && portName() == wanted && isConnected())
        return;
    if (wanted.isEmpty() && !isOpen() && m_openingPort.isEmpty())
        return;
    close();
    ++m_portGeneration;
    m_openingPort.clear();
    m_followWhenOpened = false;
    if (!wanted.isEmpty())
        openPort(wanted);
}

void MidiInstrument::openPort(const QString &name)
{
    // Opening waits on the MIDI system, which may not answer: it runs on the
    // thread of instrument ports, and this thread waits for it only a moment.
    auto opening = std::make_shared<OpeningPort>();
    instrumentPortJobs().post([opening, name] {
        QString error;
        std::shared_ptr<PortRecord> port = MidiIO::acquirePort(MidiDirection::Output, name, &error);
        std::function<void()> then;
        {
            std::lock_guard<std::mutex> lock(opening->mutex);
            opening->done = true;
            opening->port = std::move(port);
            opening->error = error;
            then = std::move(opening->then);
            opening->opened.notify_all();
        }
        if (then)
            then();
    });
    std::unique_lock<std::mutex> lock(opening->mutex);
    if (opening->opened.wait_for(lock, std::chrono::milliseconds(OpenWaitMs), [&] { return opening->done; })) {
        takePort(*opening, name);
        return;
    }
    // Events meanwhile are dropped, not taken for a failed port.
    m_openingPort = name;
    const quint64 generation = m_portGeneration;
    // The instrument may be gone by then: its inbox went with it and drops the call.
    opening->then = [this, toInstrument = m_inbox->poster(), opening, name, generation] {
        toInstrument([this, opening, name, generation] { takeLatePort(opening, name, generation); });
    };
}

void MidiInstrument::takePort(OpeningPort &opening, const QString &name)
{
    if (!opening.port) {
        if (RefusedPorts::reportOnce(MidiDirection::Output, name))
            qWarning().noquote() << QStringLiteral("Cannot open MIDI port \"%1\": %2").arg(name, opening.error);
        return;
    }
    adopt(std::move(opening.port), name);
}

void MidiInstrument::takeLatePort(const std::shared_ptr<OpeningPort> &opening, const QString &name,
                                  quint64 generation)
{
    {
        QMutexLocker locker(&m_configMutex);
        if (generation != m_portGeneration)
            return; // another port was chosen meanwhile
        m_openingPort.clear();
        {
            std::lock_guard<std::mutex> lock(opening->mutex);
            takePort(*opening, name);
        }
        if (std::exchange(m_followWhenOpened, false))
            followChosenPort();
    }
    // The program change of the record, now that the port hears it.
    sendProgramChange();
}

void MidiInstrument::sendProgramChange()
{
    onInstrumentDataEffected(instrument(),
                             {QmdVelkaKeys::MidiBankLSB, QmdVelkaKeys::MidiBankMSB, QmdVelkaKeys::MidiDoProgramChange,
                              QmdVelkaKeys::MidiProgram},
                             AllRequests);
}

void MidiInstrument::handleSendFailure(quint64 generation)
{
    {
        QMutexLocker locker(&m_configMutex);
        if (generation != m_portGeneration)
            return; // the port was replaced meanwhile: not this port's failure
        // Its MIDI system went away: the choice stays and the instrument plays
        // on, the port opening again when the system's lists bring it back.
        if (isOpen() && !isConnected()) {
            followChosenPort();
            return;
        }
    }
    pauseAndWait();
    // The port is opened afresh, and the instrument waits to be played again.
    // The record keeps its port: a failed send is no choice of another port.
    QMutexLocker locker(&m_configMutex);
    if (generation != m_portGeneration)
        return;
    close();
    ++m_portGeneration;
    m_openingPort.clear();
    followChosenPort();
}
