#include "callinbox.h"

#include <QPointer>

#include <mutex>
#include <vector>

struct CallInbox::State
{
    std::mutex mutex;
    CallInbox *owner = nullptr;
    std::vector<Call> calls;

    void post(Call call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!owner)
            return;
        const bool waking = calls.empty();
        calls.push_back(std::move(call));
        // Under the mutex: the destructor clears the owner under it first.
        if (waking)
            emit owner->callsWaiting(QPrivateSignal());
    }
};

CallInbox::CallInbox(QObject *parent) : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->owner = this;
    connect(this, &CallInbox::callsWaiting, this, &CallInbox::runCalls, Qt::QueuedConnection);
}

CallInbox::~CallInbox()
{
    std::vector<Call> dropped;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->owner = nullptr;
    dropped.swap(m_state->calls);
}

CallInbox::Poster CallInbox::poster() const
{
    return [state = m_state](Call call) { state->post(std::move(call)); };
}

void CallInbox::runCalls()
{
    std::vector<Call> calls;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        calls.swap(m_state->calls);
    }
    // A call may delete the inbox (with its parent); the rest go with it.
    const QPointer<CallInbox> alive(this);
    for (const Call &call : calls) {
        if (!alive)
            return;
        call();
    }
}
