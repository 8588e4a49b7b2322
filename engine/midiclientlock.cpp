#include "midiclientlock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Turns are served in the order they were taken.
struct ClientTurns
{
    std::mutex mutex;
    std::condition_variable served;
    quint64 taken = 0;
    quint64 serving = 0;
    Clock::time_point lastChange; // when a client last came or went
    Clock::time_point serverLost; // when a server was last heard to go
    std::function<void()> beforeOpening; // set once, before the first open
};

// Never destroyed: a thread stuck in the MIDI library may hold a turn when
// the program ends.
ClientTurns &turns()
{
    static auto *clientTurns = new ClientTurns;
    return *clientTurns;
}

// A thread that holds a turn and asks for another would wait for itself.
thread_local bool holdingTurn = false;

} // namespace

MidiClientLock::MidiClientLock(Purpose purpose) : m_purpose(purpose)
{
    Q_ASSERT(!holdingTurn);
    holdingTurn = true;
    ClientTurns &clients = turns();
    std::unique_lock<std::mutex> lock(clients.mutex);
    const quint64 turn = clients.taken++;
    clients.served.wait(lock, [&] { return clients.serving == turn; });
    if (purpose == Using)
        return;
    const Clock::time_point settled = purpose == Closing
                                          ? clients.lastChange + std::chrono::milliseconds(SettleMs)
                                          : clients.serverLost + std::chrono::milliseconds(ServerLostSettleMs);
    const std::function<void()> check = purpose == Opening ? clients.beforeOpening : nullptr;
    lock.unlock();
    std::this_thread::sleep_until(settled);
    if (check)
        check();
}

void MidiClientLock::setBeforeOpening(std::function<void()> check)
{
    ClientTurns &clients = turns();
    std::lock_guard<std::mutex> lock(clients.mutex);
    clients.beforeOpening = std::move(check);
}

void MidiClientLock::serverLost()
{
    ClientTurns &clients = turns();
    std::lock_guard<std::mutex> lock(clients.mutex);
    clients.serverLost = Clock::now();
}

MidiClientLock::~MidiClientLock()
{
    ClientTurns &clients = turns();
    std::lock_guard<std::mutex> lock(clients.mutex);
    if (m_purpose != Using)
        clients.lastChange = Clock::now();
    ++clients.serving;
    clients.served.notify_all();
    holdingTurn = false;
}
