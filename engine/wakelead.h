#ifndef WAKELEAD_H
#define WAKELEAD_H

#include <QtGlobal>

#include <array>

// How long before a due time a thread that must act on time wakes, to wait
// out the rest on the processor. A sleeping thread comes back late by however
// long the system takes to wake it: a few microseconds on a busy desktop, far
// more from a processor that has gone to sleep deeply or that a virtual
// machine's host has to hand back. Waking as much earlier as recent wake-ups
// came late, and spinning the rest, keeps that spread out of the output, at
// the price of the spin.
//
// The lead follows the Rank-th latest of the last Window wake-ups, so that a
// single stall of the machine does not keep the thread spinning long after.
class WakeLead
{
public:
    static constexpr quint64 Initial = 100000;  // nanoseconds, before any wake-up was seen
    static constexpr quint64 Margin = 20000;    // nanoseconds beyond the late wake-ups
    static constexpr quint64 Maximum = 500000;  // nanoseconds
    static constexpr int Window = 64;
    static constexpr int Rank = 4;

    quint64 lead() const { return m_lead; }
    // How late the last wake-up came after the time asked for.
    void record(quint64 lateness);

private:
    std::array<quint64, Window> m_lateness{};
    int m_count = 0;
    int m_next = 0;
    quint64 m_lead = Initial;
};

#endif // WAKELEAD_H
