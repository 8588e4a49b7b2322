#ifndef JACKDEPARTURES_H
#define JACKDEPARTURES_H

#include <QByteArray>

// Tells whether a client left the JACK server while it watched, by the
// semaphore file the server removes as a client goes
// ("/dev/shm/jack_sem.<uid>_<server>_<client>").
//
// The JACK library keeps one table of client semaphores for the whole
// process, shared by its clients and built afresh when the process has none
// left. Each client of the process clears the entry of a client that goes,
// except one still opening, which cannot yet: when the process's first client
// on a server opens while another program's client leaves (a patchbay or a
// start-up script listing ports as the server appears), the entry stays on the
// semaphore of the client that left. The next client given its number is then
// woken through that old semaphore, and never runs: the server's graph
// stalls. Such a first client is closed and opened again, so that the table
// is built afresh.
class JackDepartures
{
public:
    // Watches the server JACK_DEFAULT_SERVER names (else "default") from now.
    JackDepartures();
    ~JackDepartures();

    JackDepartures(const JackDepartures &) = delete;
    JackDepartures &operator=(const JackDepartures &) = delete;

    // Whether a client of the server left since construction; false when
    // the folder cannot be watched.
    bool seen() const;

private:
    int m_watch = -1;
    QByteArray m_prefix;
};

#endif // JACKDEPARTURES_H
