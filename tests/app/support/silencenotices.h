#ifndef SILENCENOTICES_H
#define SILENCENOTICES_H

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <vector>

// Velka's notices that its MIDI system does not answer, each with when it was
// shown and when it closed, read from the warnings Velka gives with them
// ("The JACK MIDI system does not answer." and "... answers again") while this
// object lives. The warnings still reach the test's log as before. Times are
// MonotonicClock nanoseconds.
class SilenceNotices
{
public:
    struct Notice
    {
        quint64 shown;
        quint64 closed; // 0 while it is shown
    };

    SilenceNotices();
    ~SilenceNotices();

    SilenceNotices(const SilenceNotices &) = delete;
    SilenceNotices &operator=(const SilenceNotices &) = delete;

    std::vector<Notice> notices() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void note(const QString &message);

    mutable std::mutex m_mutex;
    std::vector<Notice> m_notices;
};

#endif // SILENCENOTICES_H
