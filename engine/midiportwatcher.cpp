#include "midiportwatcher.h"

#include "callinbox.h"
#include "midicallwatch.h"
#include "midiio.h"
#include "ownmidiports.h"
#include "portrecord.h"
#include "refusedports.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// What the running watcher found last, and its connection, for MidiIO.
struct Published
{
    std::mutex mutex;
    bool running = false;
    MidiPortWatcher *watcher = nullptr;
    bool reached = false;
    QStringList names[2];
    // Not owned: the connection closes on the watcher's thread, or on the
    // thread that opened a port through it last, never while a lock is held.
    std::weak_ptr<MidiPortMonitor> connection;
};

Published &published()
{
    static Published lists;
    return lists;
}

QStringList withoutOwnPorts(QStringList names)
{
    names.removeIf([](const QString &name) { return OwnMidiPorts::contains(name); });
    names.removeDuplicates();
    return names;
}

// Joins again the open ports whose join the MIDI system no longer shows. A
// program that ends without closing is let go by JACK only seconds later, and
// one started again under the same name comes in the moment after: its port
// may be listed at every look, the ports open on it keep their names, and the
// join went with the program that ended. A program that has not started yet
// is refused, and tried again with the ports JACK refused to join.
void keepJoins(MidiPortMonitor &monitor, const QStringList lists[2])
{
    for (const MidiDirection direction : {MidiDirection::Input, MidiDirection::Output}) {
        for (const std::shared_ptr<PortRecord> &port : MidiIO::openPorts(direction)) {
            const QString name = port->deviceName();
            if (port->ownPort().isEmpty() || !lists[int(direction)].contains(name) || !port->isConnected())
                continue;
            QString error;
            switch (monitor.keepJoined(direction, port->ownPort(), name, &error)) {
            case MidiPortMonitor::Join::Made:
                RefusedPorts::joined(direction, name);
                break;
            case MidiPortMonitor::Join::Refused:
                RefusedPorts::refused(direction, name);
                break;
            case MidiPortMonitor::Join::Kept:
            case MidiPortMonitor::Join::Failed:
                break;
            }
        }
    }
}

} // namespace

struct MidiPortWatcher::State
{
    std::mutex mutex;
    std::condition_variable wake;
    MidiPortWatcher *owner = nullptr;
    bool stop = false;
    bool dirty = true;
    bool finished = false;
    // The owner's inbox, which drops the calls that come after the owner.
    CallInbox::Poster toOwner;

    // With the mutex held: hands a call to the owner's thread while it lives.
    template <typename Call>
    void post(Call call)
    {
        if (owner)
            toOwner(std::move(call));
    }

    void changed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        dirty = true;
        wake.notify_one();
    }

    // A port was refused while none was: the tries begin.
    void refusing()
    {
        std::lock_guard<std::mutex> lock(mutex);
        wake.notify_one();
    }

    // With the mutex held: asks the port choices to try the refused ports
    // again, at most every RefusedRetryMs. Called at the news of a change,
    // which may be the start of the program that refused.
    void retryRefused(const QStringList lists[2], std::chrono::steady_clock::time_point *nextRetry)
    {
        RefusedPorts::forgetStale(lists);
        const auto now = std::chrono::steady_clock::now();
        if (RefusedPorts::isEmpty() || now < *nextRetry)
            return;
        *nextRetry = now + std::chrono::milliseconds(RefusedRetryMs);
        post([owner = owner] { emit owner->refusedPortsDue(); });
    }

    // `self`: this state, for the monitor's notifications, which may come
    // after the watcher is gone while a port that opened through its
    // connection keeps the connection.
    void run(MidiBackend *backend, const std::weak_ptr<State> &self);
};

void MidiPortWatcher::State::run(MidiBackend *backend, const std::weak_ptr<State> &self)
{
    std::shared_ptr<MidiPortMonitor> monitor;
    QStringList lists[2];
    bool listed = false;
    bool reached = false;
    bool failing = false;
    std::chrono::steady_clock::time_point nextRetry;
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) {
        if (!dirty && monitor && monitor->isConnected()) {
            if (RefusedPorts::isEmpty()) {
                wake.wait(lock);
            } else if (wake.wait_until(lock, nextRetry) == std::cv_status::timeout && !stop) {
                lock.unlock();
                keepJoins(*monitor, lists);
                lock.lock();
                retryRefused(lists, &nextRetry);
            }
            continue;
        }
        QString error;
        bool read = true;
        // A connection whose system went is told of at once, as a failed read,
        // before another is tried: a system that is back by then must still
        // be seen to have gone, or the ports of the one that went stay in use.
        const bool lost = monitor && !monitor->isConnected() && reached;
        if (!lost && (!monitor || !monitor->isConnected())) {
            lock.unlock();
            monitor.reset();
            monitor = backend->monitorPorts(
                [self] {
                    if (const std::shared_ptr<State> state = self.lock())
                        state->changed();
                },
                &error);
            lock.lock();
            read = monitor != nullptr;
            std::lock_guard<std::mutex> publishing(published().mutex);
            if (owner)
                published().connection = monitor;
        } else if (!lost) {
            // A burst of notifications (a client with many ports) is read once.
            wake.wait_for(lock, std::chrono::milliseconds(SettleMs), [this] { return stop; });
        }
        dirty = false;
        QStringList found[2];
        if (read) {
            lock.unlock();
            read = monitor->portNames(MidiDirection::Input, &found[0], &error)
                   && monitor->portNames(MidiDirection::Output, &found[1], &error);
            lock.lock();
        }
        if (!read) {
            found[0].clear();
            found[1].clear();
            if (!failing) {
                failing = true;
                post([owner = owner, error] { emit owner->unreachable(error); });
            }
        } else if (failing) {
            failing = false;
            post([owner = owner] { emit owner->reachable(); });
        }
        for (QStringList &names : found)
            names = withoutOwnPorts(names);
        if (!listed || found[0] != lists[0] || found[1] != lists[1] || read != reached) {
            listed = true;
            reached = read;
            lists[0] = found[0];
            lists[1] = found[1];
            {
                std::lock_guard<std::mutex> publishing(published().mutex);
                if (owner) {
                    published().reached = reached;
                    published().names[0] = lists[0];
                    published().names[1] = lists[1];
                }
            }
            post([owner = owner, inputs = lists[0], outputs = lists[1]] { emit owner->portsChanged(inputs, outputs); });
        }
        if (read) {
            lock.unlock();
            keepJoins(*monitor, lists);
            lock.lock();
        }
        retryRefused(lists, &nextRetry);
        if (!read && !lost)
            wake.wait_for(lock, std::chrono::milliseconds(RetryMs), [this] { return stop || dirty; });
    }
    lock.unlock();
    monitor.reset();
    lock.lock();
    finished = true;
    wake.notify_all();
}

MidiPortWatcher::MidiPortWatcher(QObject *parent) : QObject(parent), m_inbox(new CallInbox(this))
{
}

MidiPortWatcher::~MidiPortWatcher()
{
    if (!m_state)
        return;
    {
        std::lock_guard<std::mutex> lock(published().mutex);
        published().running = false;
        published().watcher = nullptr;
        published().reached = false;
        published().names[0].clear();
        published().names[1].clear();
        published().connection.reset();
    }
    RefusedPorts::setWaker(nullptr);
    RefusedPorts::clear();
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->owner = nullptr;
    m_state->stop = true;
    m_state->wake.notify_all();
    m_state->wake.wait_for(lock, std::chrono::milliseconds(StopWaitMs), [this] { return m_state->finished; });
}

void MidiPortWatcher::start()
{
    if (m_state)
        return;
    m_state = std::make_shared<State>();
    m_state->owner = this;
    m_state->toOwner = m_inbox->poster();
    {
        std::lock_guard<std::mutex> lock(published().mutex);
        published().running = true;
        published().watcher = this;
        published().reached = false;
    }
    RefusedPorts::setWaker([self = std::weak_ptr<State>(m_state)] {
        if (const std::shared_ptr<State> state = self.lock())
            state->refusing();
    });
    MidiBackend *backend = MidiBackend::instance();
    std::thread([state = m_state, backend] { state->run(backend, state); }).detach();
}

void MidiPortWatcher::refresh()
{
    if (m_state)
        m_state->changed();
}

bool MidiPortWatcher::publishedPortNames(MidiDirection direction, QStringList *names, bool *reached)
{
    std::lock_guard<std::mutex> lock(published().mutex);
    if (!published().running)
        return false;
    *names = published().names[int(direction)];
    if (reached)
        *reached = published().reached;
    return true;
}

MidiPortWatcher *MidiPortWatcher::running()
{
    std::lock_guard<std::mutex> lock(published().mutex);
    return published().watcher;
}

bool MidiPortWatcher::publishedConnection(std::shared_ptr<MidiPortMonitor> *connection)
{
    std::lock_guard<std::mutex> lock(published().mutex);
    if (!published().running)
        return false;
    *connection = published().connection.lock();
    return true;
}
