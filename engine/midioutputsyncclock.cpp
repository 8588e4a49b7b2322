/*
 * Drives a MIDI clock sender from the playback clock's beat ticks on an output thread. Outside
 * calls (start, stop, song position, tempo) and the thread's steps share one count of Timing
 * Clocks sent, guarded by the send mutex. nextStepTime turns that count into the next wake-up, and
 * process sends the clocks the position has passed. Any failed send makes the sender leave its
 * port once the send mutex is released.
 */
#include "midioutputsyncclock.h"

#include "abstractsync.h"
#include "instrumentevent.h"
#include "monotonicclock.h"

#include <QMutexLocker>

#include <limits>

#ifdef __linux__
#include <sys/prctl.h>
#endif

MidiOutputSyncClock::MidiOutputSyncClock(QObject *parent)
    : AbstractOutputThread(parent)
{
    setInterval(DefaultInterval);
}

MidiOutputSyncClock::~MidiOutputSyncClock()
{
    stopThread();
}

void MidiOutputSyncClock::sendStart()
{
    if (!sync())
        return;
    QMutexLocker locker(&m_sendMutex);
    // Any clock counted since the last Song Position Pointer 0 means the device resumes rather
    // than restarts.
    const bool sent = sendRealtime(m_clocksSent != 0 ? Continue : Start);
    locker.unlock();
    // The send mutex is released first, because leavePort waits for a step in progress, and a step
    // takes that mutex.
    if (!sent)
        leavePort();
}

void MidiOutputSyncClock::start()
{
    bool sent = true;
    if (sync()) {
        QMutexLocker locker(&m_sendMutex);
        sent = sendRealtime(TimingClock);
    }
    if (sent)
        play();
    else
        leavePort();
}

void MidiOutputSyncClock::startAt(quint64 time)
{
    if (!sync()) {
        play();
        return;
    }
    {
        QMutexLocker locker(&m_sendMutex);
        // The thread sends this clock once MonotonicClock passes `time`; the wake below makes it
        // recompute its sleep with the new due time.
        m_startClockPending = true;
        m_startClockAt = time;
    }
    play();
    wake();
}

void MidiOutputSyncClock::sendSongPositionZero()
{
    QMutexLocker locker(&m_sendMutex);
    m_clocksSent = 0;
    const bool sent = sendMessage({SongPosition, 0x00, 0x00});
    locker.unlock();
    if (!sent)
        leavePort();
}

void MidiOutputSyncClock::skipClocksBefore(quint64 beatTick)
{
    QMutexLocker locker(&m_sendMutex);
    // qMax keeps the count from moving back. For example, joining at beat tick 55440 counts 2
    // clocks as sent, unless more were already sent.
    m_clocksSent = qMax(m_clocksSent, beatTick / AbstractSync::BeatTicksPerMidiClock);
}

void MidiOutputSyncClock::setTempo(uint tempo)
{
    // A tempo of 0 is taken as 1.
    const quint64 perClock = (60000 / (quint64(qMax(tempo, 1u)) * 24)) * 4;
    setInterval(quint32(qBound<quint64>(1, perClock, 500)));
    // The next clock is due at another time now.
    wake();
}

quint64 MidiOutputSyncClock::clocksSent() const
{
    QMutexLocker locker(&m_sendMutex);
    return m_clocksSent;
}

void MidiOutputSyncClock::pauseAndWait()
{
    AbstractOutputThread::pauseAndWait();
    AbstractSync *clock = sync();
    if (!clock)
        return;
    // Read before the send mutex: the clock's mutex is never taken under it.
    const quint64 beatTick = clock->currentBeatTick();
    QMutexLocker locker(&m_sendMutex);
    // Stopping before the start time sends only the start's clock and Stop, with none of the
    // clocks due.
    if (m_startClockPending) {
        // Stopped before the start time: the start's clock and no others.
        m_startClockPending = false;
        const bool sent = sendRealtime(TimingClock) && sendRealtime(Stop);
        locker.unlock();
        if (!sent)
            leavePort();
        return;
    }
    const bool sent = sendDueClocks(beatTick) && sendRealtime(Stop);
    locker.unlock();
    if (!sent)
        leavePort();
}

RealtimeScheduling::Rank MidiOutputSyncClock::realtimeRank() const
{
    return RealtimeScheduling::Clock;
}

void MidiOutputSyncClock::process()
{
#ifdef __linux__
    if (!m_timerSlackSet) {
        // Wake as close to the due time as the kernel allows.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        m_timerSlackSet = true;
    }
#endif
    AbstractSync *clock = sync();
    if (!clock || !clock->isPlaying())
        return;
    const quint64 beatTick = clock->currentBeatTick();
    QMutexLocker locker(&m_sendMutex);
    // A stop that came in meanwhile has sent the remaining clocks and Stop.
    if (state() != Playing)
        return;
    bool sent = true;
    if (m_startClockPending) {
        if (MonotonicClock::nanoseconds() < m_startClockAt)
            return;
        m_startClockPending = false;
        sent = sendRealtime(TimingClock);
    }
    sent = sent && sendDueClocks(beatTick);
    locker.unlock();
    if (!sent)
        leavePort();
}

quint64 MidiOutputSyncClock::nextStepTime(quint64 now)
{
    m_nextIsClock = false;
    const quint64 latest = now + MaxSleepNanoseconds;
    AbstractSync *clock = sync();
    if (!clock || !clock->isPlaying())
        return latest;
    quint64 next;
    {
        QMutexLocker locker(&m_sendMutex);
        if (m_startClockPending) {
            m_nextIsClock = m_startClockAt < latest;
            return qMin(latest, m_startClockAt);
        }
        // With 3 clocks sent, the next is due at beat tick 4 × 27720 = 110880. The check below
        // keeps that product from overflowing.
        next = m_clocksSent + 1;
    }
    if (next > std::numeric_limits<quint64>::max() / AbstractSync::BeatTicksPerMidiClock)
        return latest;
    const quint64 due = clock->counterNanosecondsAtBeatTick(next * AbstractSync::BeatTicksPerMidiClock);
    // Only a clock due before the capped sleep earns the processor lead; a wake-up at the cap does
    // not.
    m_nextIsClock = due < latest;
    return qMin(latest, due);
}

quint64 MidiOutputSyncClock::processorLead() const
{
    return m_nextIsClock ? m_wakeLead.lead() : 0;
}

void MidiOutputSyncClock::wokeLate(quint64 nanoseconds)
{
    m_wakeLead.record(nanoseconds);
}

quint64 MidiOutputSyncClock::clocksDue(quint64 beatTick) const
{
    const quint64 passed = beatTick / AbstractSync::BeatTicksPerMidiClock;
    // A position moved back behind the count yields 0 instead of wrapping round.
    return passed > m_clocksSent ? passed - m_clocksSent : 0;
}

bool MidiOutputSyncClock::sendDueClocks(quint64 beatTick)
{
    const quint64 due = qMin(clocksDue(beatTick), MaxClocksPerStep);
    for (quint64 i = 0; i < due; ++i) {
        if (!sendMessage({TimingClock}))
            return false;
        // The count rises only after each send succeeds, so it matches the clocks that went out
        // even when one fails partway.
        ++m_clocksSent;
    }
    return true;
}

bool MidiOutputSyncClock::sendRealtime(quint8 status)
{
    return sendMessage({status});
}

bool MidiOutputSyncClock::sendMessage(const std::vector<unsigned char> &bytes)
{
    return sendEvents({InstrumentEvent(0, bytes)});
}

void MidiOutputSyncClock::leavePort()
{
    // The base class's pause is used, not this class's override, so no remaining clocks or Stop
    // are sent to a failing port.
    AbstractOutputThread::pauseAndWait();
    close();
}
