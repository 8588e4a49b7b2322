/*
 * Runs the synthesizer's worker on a thread of its own and passes every query on to it. The
 * constructor starts the thread; run() builds the worker under m_mutex, relays its
 * instrumentChanged through this object's signal, runs the event loop, and then detaches the input
 * and deletes the worker. Each accessor takes the same mutex and answers 0 or an empty string
 * while m_worker is null, which is before run() has built the worker and after the loop has ended.
 * The program mappings call the worker's statics and need neither the lock nor a worker.
 */
#include "midisynth.h"

#include "midisynthworker.h"
#include "qmdlockannotations.h"

#include <QMetaType>
#include <QMutexLocker>

MidiSynth::MidiSynth(QObject *parent) : QThread(parent)
{
    // The queued relay of instrumentChanged copies its arguments through the meta-type system,
    // which needs this type registered by name.
    qRegisterMetaType<MidiInstrumentId>("MidiInstrumentId");
    start(QThread::HighestPriority);
}

MidiSynth::~MidiSynth()
{
    quit();
    // A quit() that arrives before run() has entered exec() is not applied, so it is sent again
    // every 100 ms until the thread ends.
    while (!wait(100))
        quit();
    // wait() learns under Qt's own lock that the thread has ended, unseen by
    // ThreadSanitizer: what the thread did is announced as handed over here.
    QMD_LOCK_ACQUIRED(this);
}

void MidiSynth::run()
{
    {
        QMutexLocker locker(&m_mutex);
        // The worker is built on the synthesizer's thread and shares m_mutex, so its slot and
        // these accessors lock the same mutex.
        m_worker = new MidiSynthWorker(&m_mutex);
        connect(m_worker, &MidiSynthWorker::instrumentChanged, this, &MidiSynth::instrumentChanged,
                Qt::QueuedConnection);
    }
    exec();
    MidiSynthWorker *worker;
    {
        QMutexLocker locker(&m_mutex);
        worker = m_worker;
        // The pointer is cleared first, so from here on every accessor answers as if there were no
        // worker.
        m_worker = nullptr;
    }
    // Messages being handled finish before the worker goes.
    worker->setMidiInput(nullptr);
    {
        QMutexLocker locker(&m_mutex);
        delete worker;
    }
    // The thread's last word for the destructor's wait().
    QMD_LOCK_RELEASING(this);
}

bool MidiSynth::isReady() const
{
    QMutexLocker locker(&m_mutex);
    // False both before run() has built the worker and once it has been cleared.
    return m_worker && m_worker->isReady();
}

MidiInput *MidiSynth::midiInput() const
{
    QMutexLocker locker(&m_mutex);
    return m_worker ? m_worker->midiInput() : nullptr;
}

void MidiSynth::setMidiInput(MidiInput *input)
{
    MidiSynthWorker *worker;
    {
        QMutexLocker locker(&m_mutex);
        worker = m_worker;
    }
    // The worker goes only when this object does, so it outlives the call
    // outside the mutex (see MidiSynthWorker::setMidiInput).
    if (worker)
        worker->setMidiInput(input);
}

QObject *MidiSynth::synthObject()
{
    return this;
}

QMetaObject::Connection
MidiSynth::connectInstrumentChanged(QObject *context,
                                    const std::function<void(int channel, MidiInstrumentId)> &slot)
{
    // The slot runs in the context object's thread, and it receives the worker's change as this
    // object re-emits it.
    return connect(this, &MidiSynth::instrumentChanged, context, slot);
}

void MidiSynth::resetSoundBank()
{
    QMutexLocker locker(&m_mutex);
    if (m_worker)
        m_worker->resetSoundBank();
}

QString MidiSynth::soundBankName() const
{
    QMutexLocker locker(&m_mutex);
    return m_worker ? m_worker->soundBankName() : QString();
}

int MidiSynth::instrumentCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_worker ? m_worker->instrumentCount() : 0;
}

MidiInstrumentId MidiSynth::instrumentAt(int row) const
{
    QMutexLocker locker(&m_mutex);
    return m_worker ? m_worker->instrumentAt(row) : 0;
}

int MidiSynth::indexOfInstrument(MidiInstrumentId instrument) const
{
    QMutexLocker locker(&m_mutex);
    // Without a worker this answers 0, the same value as a real first row.
    return m_worker ? m_worker->indexOfInstrument(instrument) : 0;
}

QString MidiSynth::instrumentName(MidiInstrumentId instrument) const
{
    QMutexLocker locker(&m_mutex);
    return m_worker ? m_worker->instrumentName(instrument) : QString();
}

MidiInstrumentId MidiSynth::channelInstrument(int channel) const
{
    QMutexLocker locker(&m_mutex);
    return m_worker ? m_worker->channelInstrument(channel) : 0;
}

void MidiSynth::setChannelInstrument(int channel, MidiInstrumentId instrument)
{
    QMutexLocker locker(&m_mutex);
    if (m_worker)
        m_worker->setChannelInstrument(channel, instrument);
}

MidiProgram MidiSynth::programOfInstrument(MidiInstrumentId instrument) const
{
    return MidiSynthWorker::programOfInstrument(instrument);
}

MidiInstrumentId MidiSynth::instrumentOfProgram(const MidiProgram &program) const
{
    return MidiSynthWorker::instrumentOfProgram(program);
}
