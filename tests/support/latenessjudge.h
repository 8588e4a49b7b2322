#ifndef LATENESSJUDGE_H
#define LATENESSJUDGE_H

#include "machinestalls.h"
#include "threadwaits.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// Tells a late event that Velka made late from one the machine made late. An
// event's way from its due time to its arrival is cut into stages, each with
// the threads that carried it then (Velka's output thread until it handed the
// message over, the MIDI system's threads after). Of each stage the machine
// explains the time those threads waited for a processor (ThreadWaits) and
// the longest stall of the machine itself (MachineStalls, or the waits'
// reader held as ThreadWaits tells, whichever is longer), never more than
// the stage took: a stage is not excused by waits in another. What is left
// unexplained, added up over the stages, must stay within what the check
// allows. A busy machine thus excuses a message the MIDI server was late to
// deliver, but not one Velka's output thread sent late while it had a
// processor.
//
// A wait on a MIDI server that has just started (or resumed) is slow in ways
// no thread's wait shows: the server itself catching up. Such a check sets a
// reference, what the same server did meanwhile for a client of another
// program that came to it at the same time, and that time is allowed as
// well: a slow server is slow for both, a Velka that does not play is slow
// alone.
//
// Times are std::chrono::steady_clock nanoseconds (MonotonicClock's time).
class LatenessJudge
{
public:
    struct Stage
    {
        QString name; // "in Velka", "in the MIDI system"
        quint64 from;
        quint64 to;
        std::vector<ThreadWaits::Threads> threads;
    };

    // `allowed`: how late an event may come with nothing to explain it (ns).
    explicit LatenessJudge(quint64 allowed);

    // Allows `took` (ns) more, what the same server took for `what` over
    // the same time.
    void setReference(const QString &what, quint64 took);

    // Reads the waits of these processes' threads until stop(); the stalls of
    // the machine are watched from construction on.
    void start(const std::vector<qint64> &processes);
    void stop();

    // Whether what the machine does not explain of the stages, added up, is
    // within what is allowed. An event later than that which passes is
    // counted as excused in summary().
    bool onTime(const std::vector<Stage> &stages) const;
    // Whether the stages pass onTime() only thanks to the machine's stalls:
    // counting the threads' waits alone, they are late. A check that made
    // Velka late on purpose cannot tell then whether the judge would have
    // caught it, and plays again.
    bool excusedByStalls(const std::vector<Stage> &stages) const;
    // Each stage's time and how much of it the machine explains, for a
    // failure message: "in Velka 40.2 ms (0.3 explained), in the MIDI system
    // 4.8 ms (4.1 explained: jackd (812) 4.6 ms); 40.7 ms unexplained, 25.3
    // allowed", with the reference: "..., 2025.3 allowed (2000.0 ms of them
    // what the same server took for the reference's first note)".
    QString account(const std::vector<Stage> &stages) const;
    // "2 late events excused by the machine's load, the latest 48.2 ms late;
    // waits read every 1.0 ms, ...; the machine stood still ..."
    QString summary() const;

private:
    enum class Stalls { Counted, Left };
    quint64 explained(const Stage &stage, Stalls stalls = Stalls::Counted) const;
    quint64 unexplained(const std::vector<Stage> &stages, Stalls stalls = Stalls::Counted) const;
    quint64 allowed() const { return m_allowed + m_reference; }

    const quint64 m_allowed;
    QString m_referenceName;
    quint64 m_reference = 0;
    ThreadWaits m_waits;
    MachineStalls m_stalls;
    mutable int m_excused = 0;
    mutable quint64 m_excusedLateness = 0;
};

#endif // LATENESSJUDGE_H
