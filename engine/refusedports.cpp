/*
 * Keeps one process-wide table of refused port names per direction, each with when it was last
 * refused and whether that refusal was reported, all behind one mutex. The first refusal into an
 * empty table starts a MidiCallWatch wait and calls the waker outside the lock. Each path that
 * removes names ends in settle, which ends the wait once both directions are empty.
 */
#include "refusedports.h"

#include "midicallwatch.h"

#include <QHash>

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

struct Refusals
{
    std::mutex mutex;
    struct Refusal
    {
        Clock::time_point last; // when the port was last refused
        bool reported = false;
    };
    // Indexed by int(MidiDirection); one name may wait in both directions at once.
    QHash<QString, Refusal> ports[2];
    // Engaged from the first refusal into an empty table until settle finds both tables empty
    // again.
    std::optional<MidiCallWatch::Guard> waiting;
    std::function<void()> wake;

    bool empty() const { return ports[0].isEmpty() && ports[1].isEmpty(); }
    // With the mutex held, after ports were forgotten.
    void settle()
    {
        if (empty())
            waiting.reset();
    }
};

// Never destroyed: the library's threads may still open ports when the
// program ends.
Refusals &refusals()
{
    static auto *instance = new Refusals;
    return *instance;
}

} // namespace

void RefusedPorts::refused(MidiDirection direction, const QString &name)
{
    Refusals &all = refusals();
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(all.mutex);
        // Only the step from empty starts the wait and takes the waker; a later refusal, or the
        // same name again, just renews its time.
        if (all.empty()) {
            all.waiting.emplace(MidiCallWatch::Wait::ProgramStart);
            wake = all.wake;
        }
        all.ports[int(direction)][name].last = Clock::now();
    }
    // Called after the lock is released: the std::mutex is not recursive, so a waker that calls
    // back in would otherwise deadlock.
    if (wake)
        wake();
}

void RefusedPorts::joined(MidiDirection direction, const QString &name)
{
    Refusals &all = refusals();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.ports[int(direction)].remove(name);
    all.settle();
}

bool RefusedPorts::contains(MidiDirection direction, const QString &name)
{
    Refusals &all = refusals();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.ports[int(direction)].contains(name);
}

bool RefusedPorts::reportOnce(MidiDirection direction, const QString &name)
{
    Refusals &all = refusals();
    std::lock_guard<std::mutex> lock(all.mutex);
    const auto refusal = all.ports[int(direction)].find(name);
    // A name not waiting here is always reported; a waiting one answers true once, and the
    // exchange marks it so later calls answer false.
    return refusal == all.ports[int(direction)].end() || !std::exchange(refusal->reported, true);
}

bool RefusedPorts::isEmpty()
{
    Refusals &all = refusals();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.empty();
}

QStringList RefusedPorts::names()
{
    Refusals &all = refusals();
    QStringList names;
    {
        std::lock_guard<std::mutex> lock(all.mutex);
        names = all.ports[0].keys() + all.ports[1].keys();
    }
    // A name refused in both directions appears once.
    names.removeDuplicates();
    return names;
}

void RefusedPorts::forgetStale(const QStringList listed[2])
{
    Refusals &all = refusals();
    // An entry refused after this point survives: one refused 4999 ms ago is kept, one refused
    // 5001 ms ago is dropped.
    const Clock::time_point forgotten = Clock::now() - std::chrono::milliseconds(ForgetMs);
    std::lock_guard<std::mutex> lock(all.mutex);
    for (int direction = 0; direction < 2; ++direction) {
        all.ports[direction].removeIf([&](const QHash<QString, Refusals::Refusal>::iterator &port) {
            return port->last < forgotten || !listed[direction].contains(port.key());
        });
    }
    all.settle();
}

void RefusedPorts::clear()
{
    Refusals &all = refusals();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.ports[0].clear();
    all.ports[1].clear();
    all.settle();
}

void RefusedPorts::setWaker(std::function<void()> wake)
{
    Refusals &all = refusals();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.wake = std::move(wake);
}
