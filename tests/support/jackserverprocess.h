#ifndef JACKSERVERPROCESS_H
#define JACKSERVERPROCESS_H

#include <QByteArray>

// The process id of the JACK server named `name`: a jackd of that name that
// shares this process's /dev/shm, where a server's sockets live. 0 when none
// runs.
qint64 jackServerProcess(const QByteArray &name);
// The one this process's clients reach (the one JACK_DEFAULT_SERVER names,
// else "default").
qint64 jackServerProcess();

#endif // JACKSERVERPROCESS_H
