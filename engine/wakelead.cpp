/*
 * Records each wake-up's lateness and recomputes the lead from the stored samples.
 */
#include "wakelead.h"

#include <algorithm>
#include <functional>

void WakeLead::record(quint64 lateness)
{
    m_lateness[size_t(m_next)] = lateness;
    m_next = (m_next + 1) % Window;
    m_count = std::min(m_count + 1, Window);
    if (m_count < Rank)
        return;
    std::array<quint64, Window> seen = m_lateness;
    // Before the ring is full, only its first m_count slots are filled.
    const auto end = seen.begin() + m_count;
    std::nth_element(seen.begin(), seen.begin() + (Rank - 1), end, std::greater<quint64>());
    m_lead = std::min(Maximum, seen[Rank - 1] + Margin);
}
