#ifndef REFUSEDPORTS_H
#define REFUSEDPORTS_H

#include "midibackend.h"

#include <QString>
#include <QStringList>

#include <functional>

// The ports JACK would not join yet. A program registers its ports a moment,
// or a long while, before it starts, and JACK joins no port to a program that
// has not started: an open through the port watcher's connection that met
// such a refusal keeps its port open and says so here, and the running port
// watcher tries the join again (MidiPortMonitor::keepJoined) until it is
// made, which is said here too. The watcher also asks the port choices to
// follow the ports here, and forgets those no longer listed or that nobody
// tried again for ForgetMs (the choice went elsewhere).
//
// While any port waits here, that counts as a wait on a program
// (MidiCallWatch): a choice that waits on a program longer than
// MidiCallWatch::SilenceMs is told of, and the all-clear follows its join.
class RefusedPorts
{
public:
    static constexpr int ForgetMs = 5000;

    static void refused(MidiDirection direction, const QString &name);
    static void joined(MidiDirection direction, const QString &name);
    static bool contains(MidiDirection direction, const QString &name);
    // Whether a failed open of the port is to be reported: always, but for a
    // refusal already reported while the port waits here.
    static bool reportOnce(MidiDirection direction, const QString &name);
    static bool isEmpty();
    // The names of the ports waiting here, of both directions, each once.
    static QStringList names();
    // Forgets the ports of each direction (indexed by MidiDirection) not in
    // `listed`, and those not refused again for ForgetMs.
    static void forgetStale(const QStringList listed[2]);
    static void clear();

    // Called, on the refusing thread, when a port is refused while none was;
    // an empty function removes it.
    static void setWaker(std::function<void()> wake);
};

#endif // REFUSEDPORTS_H
