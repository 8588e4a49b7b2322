/*
 * For the object's lifetime, a Qt message handler turns warnings that a MIDI system does not
 * answer, and answers again, into notices with shown and closed times. handle() passes every
 * message on to the previous handler, so the log stays as before. note() may run on any thread
 * that warns, and shares the mutex with notices().
 */
#include "silencenotices.h"

#include "threadwaits.h"

#include <QRegularExpression>

#include <atomic>

namespace {
// One at a time: the message handler is the process's.
std::atomic<SilenceNotices *> current{nullptr};
// The handler before, which every message goes on to (the test's log).
std::atomic<QtMessageHandler> before{nullptr};
} // namespace

SilenceNotices::SilenceNotices()
{
    // Only one instance may exist at a time, since the handler and the pointer to it are global.
    Q_ASSERT(!current.load());
    current.store(this);
    before.store(qInstallMessageHandler(&SilenceNotices::handle));
}

SilenceNotices::~SilenceNotices()
{
    // Cleared before the old handler returns, so a late message is not noted into an object being
    // destroyed.
    current.store(nullptr);
    qInstallMessageHandler(before.load());
}

std::vector<SilenceNotices::Notice> SilenceNotices::notices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notices;
}

void SilenceNotices::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (SilenceNotices *notices = current.load(); notices && type == QtWarningMsg)
        notices->note(message);
    if (const QtMessageHandler next = before.load())
        next(type, context, message);
}

void SilenceNotices::note(const QString &message)
{
    static const QRegularExpression shown(QStringLiteral("^The \\S+ MIDI system does not answer\\."));
    static const QRegularExpression closed(QStringLiteral("^The \\S+ MIDI system answers again"));
    const quint64 now = ThreadWaits::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second "does not answer" while one is open is ignored, as is "answers again" with none
    // open, so notices never overlap.
    const bool open = !m_notices.empty() && m_notices.back().closed == 0;
    if (message.contains(shown) && !open)
        m_notices.push_back({now, 0});
    else if (message.contains(closed) && open)
        m_notices.back().closed = now;
}
