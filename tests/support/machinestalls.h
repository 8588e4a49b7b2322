#ifndef MACHINESTALLS_H
#define MACHINESTALLS_H

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Watches the machine itself for standing still. On a shared virtual machine
// the host can take a processor away for tens of milliseconds, and whatever
// runs there (a voice thread, the JACK server, the window's thread) stops with
// it; no program can keep its time through that, and the kernel counts it as
// no thread's wait. One thread per processor this process may use sleeps
// there in short steps and notes every wake-up that came later than Threshold,
// less the time the watching thread itself waited in the run queue (a busy
// machine, which ThreadWaits accounts for): that processor stood still
// meanwhile. Timing checks ask whether such a stall explains a late event
// before they call it a fault, and name what they excused.
//
// Times are std::chrono::steady_clock nanoseconds (MonotonicClock's time).
class MachineStalls
{
public:
    static constexpr quint64 Step = 1000000;      // nanoseconds
    static constexpr quint64 Threshold = 2000000; // nanoseconds

    struct Stall
    {
        quint64 from;   // when the watching thread was due
        quint64 to;     // when it ran
        quint64 length; // of that, the time it did not wait in the run queue
    };

    MachineStalls();
    ~MachineStalls();
    MachineStalls(const MachineStalls &) = delete;
    MachineStalls &operator=(const MachineStalls &) = delete;

    static quint64 now();

    // The longest stall of any processor within [from, to]: of a stall that
    // began before or ended after, only the part inside counts.
    quint64 longestBetween(quint64 from, quint64 to) const;
    // "the machine stood still 3 times over 2 ms, longest 94.2 ms"
    QString summary() const;

private:
    void watch(int processor);

    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::vector<Stall> m_stalls;
};

#endif // MACHINESTALLS_H
