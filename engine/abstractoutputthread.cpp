/*
 * Base of a thread that calls process() once per step while the state is Playing, pacing the steps
 * by nextStepTime and, when processorLead is nonzero, finishing each wait by spinning. The state,
 * the wake, terminate and stepping flags and the step count are shared under m_mutex.
 * m_wakeCondition rouses the loop and m_idleCondition tells waiters a step has ended, while the
 * atomic m_spinInterrupted cuts a spin short without the lock. setSync and pauseAndWait block
 * until the step in progress ends, so after them the old clock is no longer read and no step runs.
 * The destructor ends the loop and joins the thread.
 */
#include "abstractoutputthread.h"

#include "abstractsync.h"
#include "monotonicclock.h"

#include <chrono>
#include <limits>

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

void pauseProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    // A spin-wait hint on x86; elsewhere the spin loop runs with an empty body.
    _mm_pause();
#endif
}

} // namespace


AbstractOutputThread::AbstractOutputThread(QObject *parent) : QThread(parent)
{
}

AbstractOutputThread::~AbstractOutputThread()
{
    stopThread();
}

void AbstractOutputThread::setSync(AbstractSync *sync)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    m_sync.store(sync);
    // A step in progress may still hold the clock it read before: the caller
    // may delete that clock once this returns, so wait for the step to end.
    if (QThread::currentThread() == this || !m_stepping)
        return;
    const quint64 step = m_steps;
    // The step count ends the wait too: if the step ends and a new one starts before this wakes,
    // the new step already reads the new clock.
    m_idleCondition.wait(locker, [this, step] { return !m_stepping || m_steps != step; });
}

AbstractSync *AbstractOutputThread::sync() const
{
    return m_sync.load();
}

void AbstractOutputThread::setInterval(quint32 microseconds)
{
    m_interval.store(microseconds);
}

quint32 AbstractOutputThread::interval() const
{
    return m_interval.load();
}

AbstractOutputThread::State AbstractOutputThread::state() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_state;
}

void AbstractOutputThread::wake()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // m_woken makes run skip its sleep after the current step, so a wake that arrives during
    // process() still starts the next step at once.
    m_woken = true;
    m_spinInterrupted.store(true);
    m_wakeCondition.notify_all();
}

void AbstractOutputThread::play()
{
    setStateAndWake(Playing);
}

void AbstractOutputThread::pauseAndWait()
{
    std::unique_lock<std::mutex> locker(m_mutex);
    m_state = Paused;
    m_spinInterrupted.store(true);
    m_wakeCondition.notify_all();
    if (QThread::currentThread() == this)
        return;
    // Waits only for a step already under way; with the state Paused, run starts no new one.
    m_idleCondition.wait(locker, [this] { return !m_stepping; });
}

void AbstractOutputThread::terminateSafely()
{
    terminateSafelyNow();
}

quint64 AbstractOutputThread::nextStepTime(quint64 now)
{
    // The interval is in microseconds: 1000 gives now + 1,000,000 ns.
    return now + quint64(interval()) * 1000;
}

quint64 AbstractOutputThread::processorLead() const
{
    return 0;
}

void AbstractOutputThread::wokeLate(quint64)
{
}

RealtimeScheduling::Rank AbstractOutputThread::realtimeRank() const
{
    return RealtimeScheduling::Output;
}

quint64 AbstractOutputThread::timeAtTick(quint64 tick, quint64 now) const
{
    AbstractSync *clock = sync();
    // With no clock or a stopped one, the caller is told to look again after StoppedClockRecheck
    // rather than wait for a tick that never comes.
    if (!clock || !clock->isPlaying())
        return now + StoppedClockRecheck;
    const quint64 at = clock->counterNanosecondsAtTick(tick);
    // A clock stopped between the two calls reports the largest time.
    if (at == std::numeric_limits<quint64>::max())
        return now + StoppedClockRecheck;
    return at;
}

void AbstractOutputThread::stopThread()
{
    terminateSafelyNow();
    if (QThread::currentThread() != this)
        wait();
}

void AbstractOutputThread::terminateSafelyNow()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_terminate = true;
    m_spinInterrupted.store(true);
    m_wakeCondition.notify_all();
}

void AbstractOutputThread::setStateAndWake(State state)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_state = state;
    m_spinInterrupted.store(true);
    m_wakeCondition.notify_all();
}

void AbstractOutputThread::requestRealtimeScheduling()
{
    // Realtime scheduling is asked for only by a thread started at TimeCriticalPriority;
    // m_realtime keeps the outcome for the spin in sleepUntil.
    if (priority() == QThread::TimeCriticalPriority)
        m_realtime = RealtimeScheduling::request(realtimeRank());
}

void AbstractOutputThread::run()
{
    requestRealtimeScheduling();
    std::unique_lock<std::mutex> locker(m_mutex);
    while (!m_terminate) {
        if (m_state != Playing) {
            m_wakeCondition.wait(locker);
            continue;
        }
        m_stepping = true;
        // The count changes at the start of each step; setSync compares it to spot a step that
        // ended.
        ++m_steps;
        m_woken = false;
        locker.unlock();
        process();
        // The next time is computed after process() returns, so by default the interval runs from
        // the end of one step.
        const quint64 next = nextStepTime(MonotonicClock::nanoseconds());
        const quint64 lead = processorLead();
        locker.lock();
        m_stepping = false;
        m_idleCondition.notify_all();
        // A step ended by a wake, pause or end skips the sleep and goes straight back to the
        // loop's test.
        if (m_terminate || m_state != Playing || m_woken)
            continue;
        sleepUntil(locker, next, lead);
    }
}

void AbstractOutputThread::sleepUntil(std::unique_lock<std::mutex> &locker, quint64 next, quint64 lead)
{
    // With no lead, or a deadline no later than the lead, a plain timed wait suffices.
    if (lead == 0 || next <= lead) {
        m_wakeCondition.wait_until(locker, MonotonicClock::deadline(next));
        return;
    }
    // The sleep ends lead ns early: with next at 10,000,000 and lead 200,000 it wakes at 9,800,000
    // and spins the last 200,000.
    const quint64 wakeAt = next - lead;
    // A notify (not a timeout) returns at once, with no spin.
    if (m_wakeCondition.wait_until(locker, MonotonicClock::deadline(wakeAt)) != std::cv_status::timeout)
        return;
    const quint64 woke = MonotonicClock::nanoseconds();
    // wokeLate gets how far past wakeAt the timed wait actually returned.
    wokeLate(woke > wakeAt ? woke - wakeAt : 0);
    if (m_terminate || m_state != Playing || m_woken)
        return;
    // The rest is waited out on the processor. Meanwhile the thread ranks with
    // the instruments and lets them go first: their sends fall due at the same
    // moments. A wake, pause or end ends the wait at once, and it never
    // outlasts the lead in real time (a hand-set clock need not move).
    m_spinInterrupted.store(false);
    locker.unlock();
    if (m_realtime)
        RealtimeScheduling::request(RealtimeScheduling::Output);
    const auto longest = std::chrono::steady_clock::now() + std::chrono::nanoseconds(lead);
    // The flag is read without the lock; wake, pause, play and terminate all set it.
    while (MonotonicClock::nanoseconds() < next && !m_spinInterrupted.load(std::memory_order_relaxed)
           && std::chrono::steady_clock::now() < longest) {
        if (m_realtime)
            sched_yield();
        else
            pauseProcessor();
    }
    if (m_realtime)
        RealtimeScheduling::request(realtimeRank());
    // The caller's loop expects the lock held again.
    locker.lock();
}
