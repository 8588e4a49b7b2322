#include "midicallwatch.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The waits of one kind, with a thread of their own.
class Watch
{
public:
    explicit Watch(MidiCallWatch::Wait kind) : m_kind(kind) { std::thread([this] { run(); }).detach(); }

    quint64 begin()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 id = ++m_lastId;
        m_calls.emplace(id, Clock::now());
        m_changed.notify_one();
        return id;
    }

    void end(quint64 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.erase(id);
        if (m_calls.empty() && m_silent)
            m_changed.notify_one();
    }

    int count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_calls.size());
    }

    void setReporter(MidiCallWatch::Reporter reporter)
    {
        std::lock_guard<std::mutex> lock(m_reporterMutex);
        m_reporter = std::move(reporter);
    }

private:
    // Sleeps while no call is in progress, and until the oldest call's
    // deadline while one is.
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_calls.empty()) {
                if (m_silent) {
                    m_silent = false;
                    report(lock, true);
                    continue;
                }
                m_changed.wait(lock);
                continue;
            }
            // Ids grow with time: the first call not reported yet is the
            // oldest of those.
            const auto unreported = m_calls.upper_bound(m_reportedThrough);
            if (unreported == m_calls.end()) {
                m_changed.wait(lock);
                continue;
            }
            const Clock::time_point deadline = unreported->second + std::chrono::milliseconds(MidiCallWatch::SilenceMs);
            if (Clock::now() >= deadline) {
                m_silent = true;
                m_reportedThrough = m_lastId;
                report(lock, false);
                continue;
            }
            m_changed.wait_until(lock, deadline);
        }
    }

    void report(std::unique_lock<std::mutex> &lock, bool answering)
    {
        lock.unlock();
        {
            std::lock_guard<std::mutex> reporting(m_reporterMutex);
            if (m_reporter)
                m_reporter(m_kind, !answering);
        }
        lock.lock();
    }

    const MidiCallWatch::Wait m_kind;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<quint64, Clock::time_point> m_calls;
    quint64 m_lastId = 0;
    // The calls up to this id have been reported as waiting.
    quint64 m_reportedThrough = 0;
    bool m_silent = false;
    std::mutex m_reporterMutex;
    MidiCallWatch::Reporter m_reporter;
};

// Never destroyed: their threads may still wait when the program ends.
Watch &watch(MidiCallWatch::Wait kind)
{
    static Watch *calls = new Watch(MidiCallWatch::Wait::Call);
    static Watch *programs = new Watch(MidiCallWatch::Wait::ProgramStart);
    return kind == MidiCallWatch::Wait::Call ? *calls : *programs;
}

} // namespace

void MidiCallWatch::setReporter(Reporter reporter)
{
    watch(Wait::Call).setReporter(reporter);
    watch(Wait::ProgramStart).setReporter(std::move(reporter));
}

int MidiCallWatch::callsInProgress()
{
    return watch(Wait::Call).count();
}

MidiCallWatch::Guard::Guard(Wait wait) : m_wait(wait), m_id(watch(wait).begin())
{
}

MidiCallWatch::Guard::~Guard()
{
    watch(m_wait).end(m_id);
}
