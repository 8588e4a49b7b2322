#include "threadwaits.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex ignoredMutex;
std::set<qint64> ignored;

bool isIgnored(qint64 thread)
{
    std::lock_guard<std::mutex> locker(ignoredMutex);
    return ignored.count(thread) != 0;
}

// Threads are renamed after they start: names are read again this often.
constexpr int NamePasses = 64;

// The time the thread of an open schedstat file ran and waited for a
// processor so far.
bool readTimes(int file, quint64 *ran, quint64 *waited)
{
    char text[96];
    const ssize_t size = file >= 0 ? pread(file, text, sizeof(text) - 1, 0) : -1;
    if (size <= 0)
        return false;
    text[size] = '\0';
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return false;
    *ran = running;
    *waited = waiting;
    return true;
}

QString threadName(qint64 process, qint64 thread)
{
    QFile file(QStringLiteral("/proc/%1/task/%2/comm").arg(process).arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

} // namespace

ThreadWaits::ThreadWaits() = default;

ThreadWaits::~ThreadWaits()
{
    stop();
    for (auto &entry : m_threads) {
        if (entry.second.file >= 0)
            close(entry.second.file);
    }
}

quint64 ThreadWaits::now()
{
    return quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

bool ThreadWaits::readWait(int file, quint64 *waited)
{
    quint64 ran = 0;
    return readTimes(file, &ran, waited);
}

qint64 ThreadWaits::currentThread()
{
    return qint64(syscall(SYS_gettid));
}

ThreadWaits::Unwatched::Unwatched() : m_thread(currentThread())
{
    std::lock_guard<std::mutex> locker(ignoredMutex);
    ignored.insert(m_thread);
}

ThreadWaits::Unwatched::~Unwatched()
{
    std::lock_guard<std::mutex> locker(ignoredMutex);
    ignored.erase(m_thread);
}

void ThreadWaits::start(const std::vector<qint64> &processes)
{
    stop();
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_processes = processes;
        for (qint64 process : processes)
            m_programNames[process] = threadName(process, process);
        m_running = true;
    }
    m_stop = false;
    m_reader = std::thread(&ThreadWaits::run, this);
}

void ThreadWaits::stop()
{
    if (!m_reader.joinable())
        return;
    m_stop = true;
    m_reader.join();
    std::lock_guard<std::mutex> locker(m_mutex);
    m_running = false;
    m_passed.notify_all();
}

void ThreadWaits::run()
{
    pthread_setname_np(pthread_self(), "wait watch");
    const Unwatched unwatched;
    // Read on time while the machine is busy, when the system allows; the
    // lowest real-time rank still yields to every real-time thread of Velka.
    sched_param lowest{};
    lowest.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &lowest);

    const int ownTimes = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    quint64 ran = 0;
    quint64 waited = 0;
    quint64 checkWait = 0;
    readTimes(ownTimes, &ran, &waited);

    // A change seen in the first pass came after the start, as far as a
    // wait within this watch goes.
    quint64 previousPass = now();
    int passes = 0;
    // The last pass comes after stop() was asked: what a check asks about
    // lies before that.
    for (bool last = false; !last;) {
        last = m_stop;
        const quint64 pass = now();
        // Of the time since the last pass, what was neither the Step slept,
        // nor running, nor a wait for a processor, nor a wait for a check
        // that was reading the figures: held.
        const quint64 ranBefore = ran;
        const quint64 waitedBefore = waited;
        readTimes(ownTimes, &ran, &waited);
        const quint64 accounted = Step + (ran - ranBefore) + (waited - waitedBefore) + checkWait;
        const quint64 held = pass - previousPass > accounted ? pass - previousPass - accounted : 0;
        {
            std::unique_lock<std::mutex> locker(m_mutex, std::defer_lock);
            const quint64 asking = now();
            locker.lock();
            checkWait = now() - asking;
            if (held > HeldThreshold)
                m_holds.push_back({previousPass, pass, held});
            for (qint64 process : m_processes)
                readProcess(process, previousPass, pass);
            if (++passes % NamePasses == 0) {
                for (auto &entry : m_threads) {
                    if (!entry.second.ended)
                        entry.second.name = threadName(entry.second.process, entry.first);
                }
            }
            m_longestApart = std::max(m_longestApart, pass - previousPass);
            m_lastPass = pass;
        }
        m_passed.notify_all();
        previousPass = pass;
        if (last)
            break;
        const quint64 due = pass + Step;
        const timespec until{time_t(due / 1000000000), long(due % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
    if (ownTimes >= 0)
        close(ownTimes);
}

void ThreadWaits::readProcess(qint64 process, quint64 previousPass, quint64 pass)
{
    // A thread first seen now shows its whole wait so far as grown in this
    // pass, which waitedBy() counts only against the time up to this pass.
    if (DIR *tasks = opendir(QStringLiteral("/proc/%1/task").arg(process).toLocal8Bit().constData())) {
        while (const dirent *task = readdir(tasks))
            addThread(process, std::atoll(task->d_name));
        closedir(tasks);
    }
    for (auto &entry : m_threads) {
        Thread &thread = entry.second;
        if (thread.process != process || thread.ended)
            continue;
        quint64 waited = 0;
        if (!readWait(thread.file, &waited)) {
            thread.ended = true;
            close(thread.file);
            thread.file = -1;
            continue;
        }
        if (thread.readings.empty() || thread.readings.back().waited != waited)
            thread.readings.push_back({previousPass, pass, waited});
    }
}

void ThreadWaits::addThread(qint64 process, qint64 id)
{
    if (id <= 0 || m_threads.count(id) != 0 || isIgnored(id))
        return;
    Thread thread;
    thread.process = process;
    thread.id = id;
    thread.name = threadName(process, id);
    thread.file = open(QStringLiteral("/proc/%1/task/%2/schedstat").arg(process).arg(id).toLocal8Bit().constData(),
                       O_RDONLY | O_CLOEXEC);
    if (thread.file >= 0)
        m_threads.emplace(id, std::move(thread));
}

bool ThreadWaits::chosen(const Thread &thread, const std::vector<Threads> &threads) const
{
    if (isIgnored(thread.id))
        return false;
    const auto program = m_programNames.find(thread.process);
    const bool programName = program != m_programNames.end() && thread.name == program->second;
    return std::any_of(threads.begin(), threads.end(), [&thread, programName](const Threads &choice) {
        if (thread.process != choice.process)
            return false;
        switch (choice.kind) {
        case Threads::One:
            return thread.id == choice.thread;
        case Threads::Named:
            return thread.name == choice.name;
        case Threads::Renamed:
            return !programName;
        case Threads::All:
            break;
        }
        return true;
    });
}

quint64 ThreadWaits::waitedBy(const Thread &thread, quint64 from, quint64 to)
{
    // A reading tells how much the thread's wait grew between two passes: by
    // waits that ended then. Such a wait lies before its end, so no more of
    // it than from `from` to that end (or to `to`) lies within the interval;
    // waits that ended before `from` or began after `to` lie outside. The
    // waits of one thread never overlap, so they fill the interval at most.
    quint64 total = 0;
    quint64 before = 0;
    for (const Reading &reading : thread.readings) {
        const quint64 grown = reading.waited - before;
        before = reading.waited;
        if (reading.after >= to)
            break;
        if (reading.by > from)
            total += std::min(grown, std::min(reading.by, to) - from);
    }
    return std::min(total, to > from ? to - from : 0);
}

void ThreadWaits::waitForPass(std::unique_lock<std::mutex> &locker, quint64 time) const
{
    m_passed.wait(locker, [this, time] { return !m_running || m_lastPass > time; });
}

quint64 ThreadWaits::waited(const std::vector<Threads> &threads, quint64 from, quint64 to) const
{
    std::unique_lock<std::mutex> locker(m_mutex);
    waitForPass(locker, to);
    quint64 total = 0;
    for (const auto &entry : m_threads) {
        if (chosen(entry.second, threads))
            total += waitedBy(entry.second, from, to);
    }
    return total;
}

QString ThreadWaits::describe(const std::vector<Threads> &threads, quint64 from, quint64 to, quint64 least) const
{
    std::unique_lock<std::mutex> locker(m_mutex);
    waitForPass(locker, to);
    QStringList parts;
    for (const auto &entry : m_threads) {
        const quint64 waited = chosen(entry.second, threads) ? waitedBy(entry.second, from, to) : 0;
        if (waited >= least && waited > 0) {
            parts << QStringLiteral("%1 (%2) %3 ms")
                         .arg(entry.second.name)
                         .arg(entry.first)
                         .arg(double(waited) / 1e6, 0, 'f', 1);
        }
    }
    return parts.join(QStringLiteral(", "));
}

quint64 ThreadWaits::longestHeldBetween(quint64 from, quint64 to) const
{
    std::unique_lock<std::mutex> locker(m_mutex);
    waitForPass(locker, to);
    quint64 longest = 0;
    for (const Hold &hold : m_holds) {
        const quint64 overlapFrom = std::max(from, hold.from);
        const quint64 overlapTo = std::min(to, hold.to);
        if (overlapTo > overlapFrom)
            longest = std::max(longest, std::min(hold.length, overlapTo - overlapFrom));
    }
    return longest;
}

QString ThreadWaits::summary() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    quint64 longestHold = 0;
    for (const Hold &hold : m_holds)
        longestHold = std::max(longestHold, hold.length);
    return QStringLiteral("waits read every %1 ms, at most %2 ms apart; the reader held %3 times over %4 ms, longest %5 ms")
        .arg(double(Step) / 1e6, 0, 'f', 1)
        .arg(double(m_longestApart) / 1e6, 0, 'f', 1)
        .arg(m_holds.size())
        .arg(double(HeldThreshold) / 1e6)
        .arg(double(longestHold) / 1e6, 0, 'f', 1);
}
