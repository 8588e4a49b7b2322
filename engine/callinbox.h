#ifndef CALLINBOX_H
#define CALLINBOX_H

#include <QObject>

#include <functional>
#include <memory>

// Runs on the thread of this object the calls other threads hand it, in the
// order handed in. A call waits in a queue under a mutex of ours, and Qt's
// event queue carries only a wake-up without arguments: what a call carries
// is handed over where thread checkers see it, not inside the Qt library.
// Calls handed in once this object is gone are dropped, as are those it has
// not run yet.
class CallInbox : public QObject
{
    Q_OBJECT

public:
    using Call = std::function<void()>;
    // Hands a call in, from any thread, also after the inbox is gone.
    using Poster = std::function<void(Call)>;

    explicit CallInbox(QObject *parent = nullptr);
    ~CallInbox() override;

    Poster poster() const;

signals:
    // Calls are waiting; emitted on the thread that handed the first in,
    // for this inbox alone (thread checkers do not look inside the emission).
    void callsWaiting(QPrivateSignal);

private:
    struct State;

    void runCalls();

    std::shared_ptr<State> m_state;
};

#endif // CALLINBOX_H
