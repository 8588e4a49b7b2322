#ifndef JACKSERVERPROCESS_H
#define JACKSERVERPROCESS_H

#include <QtGlobal>

// The process id of the JACK server this process's clients reach (the one
// JACK_DEFAULT_SERVER names, else "default"): a jackd of that name that shares
// this process's /dev/shm, where a server's sockets live. 0 when none runs.
qint64 jackServerProcess();

#endif // JACKSERVERPROCESS_H
