/*
 * Each stage's explained time comes from the run-queue wait of its chosen threads, read from
 * ThreadWaits. When stalls count, the longer of the machine's stall and the reader's hold within
 * the stage is added, and the sum is capped at the stage's length. unexplained() adds up what
 * remains over the stages, and onTime(), excusedByStalls() and account() compare that sum with
 * allowed(), which includes any reference. onTime() also records, in mutable counters that
 * summary() reports, events that passed although they took longer than allowed. While the reader
 * runs, the ThreadWaits queries block until it has read past the stage's end.
 */
#include "latenessjudge.h"

#include <QStringList>

#include <algorithm>

namespace {

quint64 duration(const LatenessJudge::Stage &stage)
{
    // A stage whose end does not come after its start counts as zero long, so explained() returns
    // 0 for it and it adds nothing.
    return stage.to > stage.from ? stage.to - stage.from : 0;
}

// Threads that waited less are left out of an account.
constexpr quint64 ReportedWait = 500000;

QString milliseconds(quint64 nanoseconds)
{
    return QString::number(double(nanoseconds) / 1e6, 'f', 1);
}

} // namespace

LatenessJudge::LatenessJudge(quint64 allowed) : m_allowed(allowed)
{
}

void LatenessJudge::setReference(const QString &what, quint64 took)
{
    m_referenceName = what;
    m_reference = took;
}

void LatenessJudge::start(const std::vector<qint64> &processes)
{
    m_waits.start(processes);
}

void LatenessJudge::stop()
{
    m_waits.stop();
}

quint64 LatenessJudge::explained(const Stage &stage, Stalls stalls) const
{
    if (duration(stage) == 0)
        return 0;
    quint64 machine = m_waits.waited(stage.threads, stage.from, stage.to);
    // Both tell of the machine standing still for the whole process: the
    // longer of the two counts.
    if (stalls == Stalls::Counted)
        machine += std::max(m_stalls.longestBetween(stage.from, stage.to),
                            m_waits.longestHeldBetween(stage.from, stage.to));
    return std::min(machine, duration(stage));
}

quint64 LatenessJudge::unexplained(const std::vector<Stage> &stages, Stalls stalls) const
{
    quint64 left = 0;
    for (const Stage &stage : stages)
        left += duration(stage) - explained(stage, stalls);
    return left;
}

bool LatenessJudge::excusedByStalls(const std::vector<Stage> &stages) const
{
    // The stages must pass with stalls counted and fail with them left out; if both pass or both
    // fail, the stalls made no difference.
    return unexplained(stages) <= allowed() && unexplained(stages, Stalls::Left) > allowed();
}

bool LatenessJudge::onTime(const std::vector<Stage> &stages) const
{
    if (unexplained(stages) > allowed())
        return false;
    quint64 lateness = 0;
    for (const Stage &stage : stages)
        lateness += duration(stage);
    // The stages' whole time is compared here, not the unexplained part: 48 ms of stages with 10
    // ms unexplained and 25 ms allowed passes, and it is recorded as excused with a lateness of 48
    // ms.
    if (lateness > allowed()) {
        ++m_excused;
        m_excusedLateness = std::max(m_excusedLateness, lateness);
    }
    return true;
}

QString LatenessJudge::account(const std::vector<Stage> &stages) const
{
    QStringList parts;
    for (const Stage &stage : stages) {
        const QString waits = m_waits.describe(stage.threads, stage.from, stage.to, ReportedWait);
        parts << QStringLiteral("%1 %2 ms (%3 explained%4)")
                     .arg(stage.name, milliseconds(duration(stage)), milliseconds(explained(stage)),
                          waits.isEmpty() ? QString() : QStringLiteral(": ") + waits);
    }
    const QString reference = m_referenceName.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" (%1 ms of them what the same server took for %2)")
                                        .arg(milliseconds(m_reference), m_referenceName);
    return QStringLiteral("%1; %2 ms unexplained, %3 allowed%4")
        .arg(parts.join(QStringLiteral(", ")), milliseconds(unexplained(stages)), milliseconds(allowed()), reference);
}

QString LatenessJudge::summary() const
{
    return QStringLiteral("%1 late events excused by the machine's load, the latest %2 ms late; %3; %4")
        .arg(m_excused)
        .arg(milliseconds(m_excusedLateness), m_waits.summary(), m_stalls.summary());
}
