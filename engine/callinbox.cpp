#include "callinbox.h"

#include "qmdlockannotations.h"

#include <deque>
#include <mutex>

struct CallInbox::State
{
    std::mutex mutex;
    CallInbox *owner = nullptr;
    std::deque<Call> calls;

    void post(Call call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!owner)
            return;
        const bool waking = calls.empty();
        calls.push_back(std::move(call));
        // Under the mutex: the destructor clears the owner under it first.
        if (waking) {
            QMD_POSTING_BEGIN();
            emit owner->callsWaiting(QPrivateSignal());
            QMD_POSTING_END();
        }
    }
};

CallInbox::CallInbox(QObject *parent) : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->owner = this;
    connect(this, &CallInbox::callsWaiting, this, &CallInbox::runCalls, Qt::QueuedConnection);
}

CallInbox::~CallInbox()
{
    std::deque<Call> dropped;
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
    // One at a time from the front, each woken on its own: a call that turns
    // the event loop (a dialog) lets the later ones run meanwhile, in order.
    Call call;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->calls.empty())
            return;
        call = std::move(m_state->calls.front());
        m_state->calls.pop_front();
        if (!m_state->calls.empty())
            emit callsWaiting(QPrivateSignal());
    }
    call();
}
