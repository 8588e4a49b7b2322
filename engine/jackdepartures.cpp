/*
 * A non-blocking inotify watch on /dev/shm reports deletions, and seen() drains the queued events,
 * matching each deleted name against a prefix. With uid 1000 and no JACK_DEFAULT_SERVER the prefix
 * is "jack_sem.1000_default_". Events once read leave the queue.
 */
#include "jackdepartures.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
const char *const SharedMemory = "/dev/shm";
}

JackDepartures::JackDepartures()
{
    const char *server = std::getenv("JACK_DEFAULT_SERVER");
    m_prefix = "jack_sem." + QByteArray::number(getuid()) + '_' + QByteArray(server && *server ? server : "default")
               + '_';
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch >= 0 && inotify_add_watch(m_watch, SharedMemory, IN_DELETE) < 0) {
        ::close(m_watch);
        m_watch = -1;
    }
}

JackDepartures::~JackDepartures()
{
    if (m_watch >= 0)
        ::close(m_watch);
}

bool JackDepartures::seen() const
{
    if (m_watch < 0)
        return false;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool left = false;
    for (;;) {
        const ssize_t length = ::read(m_watch, buffer, sizeof buffer);
        // Non-blocking: an empty queue returns -1, ending the drain.
        if (length <= 0)
            return left;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && std::strncmp(event->name, m_prefix.constData(), size_t(m_prefix.size())) == 0)
                left = true;
            // Each event is its header plus len bytes of padded name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}
