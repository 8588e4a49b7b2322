#ifndef THREADWAITS_H
#define THREADWAITS_H

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// How long threads waited for a processor. A thread that is ready to run while
// every processor is taken waits in a run queue, and the kernel adds up that
// wait for every thread (the second figure of /proc/<pid>/task/<tid>/schedstat,
// added when the thread gets to run). While started, a thread of this class
// reads the figure of every thread of the watched processes each Step and
// keeps what changed; a timing check then asks how long the threads an event
// passed through waited between two times. Time a thread spent running,
// sleeping or waiting for a lock is not counted: a program that is slow or
// sleeps where it should not is never explained away by a busy machine.
//
// The reading thread runs at the lowest real-time rank and does little but
// read and sleep: the time it was held beyond its Step, neither running nor
// waiting for a processor, it was blocked where no thread of a test's
// choosing waits, on what the machine did meanwhile (a lock of the process's
// memory allocator held by a thread that waits for a processor, memory the
// system was short of). The threads of the process were held with it, in
// ways their own waits do not show; a thread blocked on the MIDI system or
// asleep holds nothing that reader needs, and does not hold it up.
//
// Times are std::chrono::steady_clock nanoseconds (MonotonicClock's time).
class ThreadWaits
{
public:
    static constexpr quint64 Step = 1000000; // nanoseconds

    // Threads of one process.
    struct Threads
    {
        enum Kind { All, One, Named, Renamed };

        static Threads all(qint64 process) { return {process, All, 0, QString()}; }
        static Threads one(qint64 process, qint64 thread) { return {process, One, thread, QString()}; }
        // Those carrying this name (a thread started from one inherits its name).
        static Threads named(qint64 process, const QString &name) { return {process, Named, 0, name}; }
        // Those given a name other than the program's: Qt names each thread it
        // starts after its object or class, and the threads those start
        // inherit the name, while the main thread and the threads of libraries
        // keep the program's.
        static Threads renamed(qint64 process) { return {process, Renamed, 0, QString()}; }

        qint64 process;
        Kind kind;
        qint64 thread;
        QString name;
    };

    ThreadWaits();
    ~ThreadWaits();
    ThreadWaits(const ThreadWaits &) = delete;
    ThreadWaits &operator=(const ThreadWaits &) = delete;

    static quint64 now();
    static qint64 currentThread();
    // Held by a thread that watches the machine for a test: while it exists
    // that thread's waits are never counted.
    class Unwatched
    {
    public:
        Unwatched();
        ~Unwatched();
        Unwatched(const Unwatched &) = delete;
        Unwatched &operator=(const Unwatched &) = delete;

    private:
        const qint64 m_thread;
    };
    // The run-queue wait so far of the thread whose schedstat file is open;
    // false once that thread has ended.
    static bool readWait(int file, quint64 *waited);

    // Reads the threads of these processes from now on, those they start later
    // too, until stop(). What was read before stays.
    void start(const std::vector<qint64> &processes);
    void stop();

    // At most how long the chosen threads waited between `from` and `to`, added
    // up. A wait counts once its thread got to run, so one that ended by `to`
    // is included; as the readings lie a Step apart (more when the machine
    // held the reading thread up too), a wait may count for up to that much
    // time beyond the interval. Waits for the readings past `to` while started.
    quint64 waited(const std::vector<Threads> &threads, quint64 from, quint64 to) const;
    // The same, thread by thread: "voice steps 3.1 ms, jackd 12.0 ms", the
    // threads that waited at least `least` each.
    QString describe(const std::vector<Threads> &threads, quint64 from, quint64 to, quint64 least) const;
    // The longest time the reading thread was held within [from, to], as
    // above: of a hold that began before or ended after, only the part inside
    // counts.
    quint64 longestHeldBetween(quint64 from, quint64 to) const;
    // The longest time between two readings: how far beyond an interval a
    // wait can have been counted, and how long the reader was held. "waits
    // read every 1.0 ms, at most 3.2 ms apart; the reader held 2 times over
    // 2 ms, longest 4.1 ms"
    QString summary() const;
    // Holds of the reading thread shorter than this are timer slack, not counted.
    static constexpr quint64 HeldThreshold = 2000000; // nanoseconds

private:
    // The thread's wait came to `waited` after `after` and by `by`.
    struct Reading
    {
        quint64 after;
        quint64 by;
        quint64 waited;
    };
    // The reading thread was held for `length` between `from` and `to`.
    struct Hold
    {
        quint64 from;
        quint64 to;
        quint64 length;
    };
    struct Thread
    {
        qint64 process = 0;
        qint64 id = 0;
        QString name;
        int file = -1;
        bool ended = false;
        std::vector<Reading> readings;
    };

    void run();
    void readProcess(qint64 process, quint64 previousPass, quint64 pass);
    void addThread(qint64 process, qint64 id);
    bool chosen(const Thread &thread, const std::vector<Threads> &threads) const;
    void waitForPass(std::unique_lock<std::mutex> &locker, quint64 time) const;
    static quint64 waitedBy(const Thread &thread, quint64 from, quint64 to);

    std::vector<qint64> m_processes;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_passed;
    std::map<qint64, Thread> m_threads; // by thread id
    std::map<qint64, QString> m_programNames;
    quint64 m_lastPass = 0;
    quint64 m_longestApart = 0;
    std::vector<Hold> m_holds;
    bool m_running = false;
};

#endif // THREADWAITS_H
