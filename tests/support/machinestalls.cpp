/*
 * One watch thread runs on each processor in the process's affinity set, pinned there and sleeping
 * one Step at a time. A wake-up that came later than the thread's own run-queue growth plus
 * Threshold is stored as a stall under m_mutex. longestBetween() and summary() read that list, and
 * the destructor stops and joins every watcher.
 */
#include "machinestalls.h"

#include "threadwaits.h"

#include <algorithm>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

MachineStalls::MachineStalls()
{
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
            if (CPU_ISSET(processor, &allowed))
                m_threads.emplace_back(&MachineStalls::watch, this, processor);
        }
    }
#endif
    // Without Linux affinity, or when it cannot be read, a single unpinned watcher (processor -1)
    // runs instead.
    if (m_threads.empty())
        m_threads.emplace_back(&MachineStalls::watch, this, -1);
}

MachineStalls::~MachineStalls()
{
    m_stop = true;
    for (std::thread &thread : m_threads)
        thread.join();
}

quint64 MachineStalls::now()
{
    return ThreadWaits::now();
}

quint64 MachineStalls::longestBetween(quint64 from, quint64 to) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    quint64 longest = 0;
    for (const Stall &stall : m_stalls) {
        const quint64 overlapFrom = std::max(from, stall.from);
        const quint64 overlapTo = std::min(to, stall.to);
        if (overlapTo > overlapFrom)
            longest = std::max(longest, std::min(stall.length, overlapTo - overlapFrom));
    }
    return longest;
}

QString MachineStalls::summary() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    quint64 longest = 0;
    for (const Stall &stall : m_stalls)
        longest = std::max(longest, stall.length);
    return QStringLiteral("the machine stood still %1 times over %2 ms, longest %3 ms")
        .arg(m_stalls.size())
        .arg(double(Threshold) / 1e6)
        .arg(double(longest) / 1e6, 0, 'f', 1);
}

void MachineStalls::watch(int processor)
{
    // While this object lives, ThreadWaits never counts the watcher's own waits.
    const ThreadWaits::Unwatched unwatched;
#ifdef __linux__
    pthread_setname_np(pthread_self(), "stall watch");
    if (processor >= 0) {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(processor, &only);
        pthread_setaffinity_np(pthread_self(), sizeof(only), &only);
    }
#else
    Q_UNUSED(processor);
#endif
    const int ownWaits = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    quint64 waited = 0;
    // This first reading is the baseline; if the file failed to open, the read fails, waited stays
    // 0 and queued is always 0.
    ThreadWaits::readWait(ownWaits, &waited);
    quint64 due = now() + Step;
    while (!m_stop) {
        const timespec until{time_t(due / 1000000000), long(due % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        const quint64 woke = now();
        const quint64 waitedBefore = waited;
        ThreadWaits::readWait(ownWaits, &waited);
        const quint64 late = woke > due ? woke - due : 0;
        const quint64 queued = waited - waitedBefore;
        // A watcher due at 10 ms that woke at 15 ms with 1 ms queued is 5 ms late, more than 1 +
        // 2, so a 4 ms stall from 10 to 15 ms is stored.
        if (late > queued + Threshold) {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_stalls.push_back({due, woke, late - queued});
        }
        // The next step counts from the later of due and woke, so after a stall the watcher does
        // not run a burst of wake-ups with no sleep between them.
        due = std::max(due, woke) + Step;
    }
    if (ownWaits >= 0)
        close(ownWaits);
}
