#include "quitsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int HandledCount = int(sizeof(Handled) / sizeof(Handled[0]));

// [0] written by the handler, [1] read by the notifier.
int pair[2] = {-1, -1};
bool installed = false;
struct sigaction before[HandledCount];

// Only what is safe in a signal handler: one write that never blocks (a
// full pair already holds a quit to come).
void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pair[0], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (installed)
        return;
    if (pair[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        pair[0] = pair[1] = -1;
        return;
    }
    installed = true;
    m_notifier = new QSocketNotifier(pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onReadable);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < HandledCount; ++i) {
        sigaction(Handled[i], nullptr, &before[i]);
        // A signal ignored from the start stays so (SIGHUP under nohup).
        if (before[i].sa_handler != SIG_IGN)
            sigaction(Handled[i], &action, nullptr);
    }
}

// The pair stays open: a handler running on another thread meanwhile may
// still write to it.
QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < HandledCount; ++i)
        sigaction(Handled[i], &before[i], nullptr);
    installed = false;
}

void QuitSignals::onReadable()
{
    unsigned char numbers[16];
    const ssize_t count = ::read(pair[1], numbers, sizeof(numbers));
    for (ssize_t i = 0; i < count; ++i)
        emit received(numbers[i]);
}
