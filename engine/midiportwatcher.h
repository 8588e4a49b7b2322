#ifndef MIDIPORTWATCHER_H
#define MIDIPORTWATCHER_H

#include "midibackend.h"

#include <QObject>
#include <QStringList>

#include <memory>

// The MIDI ports present, kept by a thread of its own through one long-lived
// connection to the MIDI system (MidiBackend::monitorPorts) that hears of
// ports coming and going. Nothing here waits on the MIDI system: the lists
// reach the watcher's thread through its CallInbox and the receivers by its
// signals, and while the system cannot be
// reached the thread asks again every RetryMs, so its ports come back by
// themselves. Velka's own ports are never listed. While it runs, no other
// client of the MIDI system is opened to list ports: ports open through its
// connection (publishedConnection). At every change it also makes again the
// joins of the open ports that the MIDI system no longer shows
// (MidiPortMonitor::keepJoined): a program that ended and started again
// under the same name between two looks keeps its port listed throughout.
class CallInbox;

class MidiPortWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int RetryMs = 2000;
    // Notifications that follow each other this closely are read as one.
    static constexpr int SettleMs = 20;
    static constexpr int StopWaitMs = 500;
    // How often the port choices try again the ports JACK refused to join.
    static constexpr int RefusedRetryMs = 300;

    explicit MidiPortWatcher(QObject *parent = nullptr);
    // Stops the thread; one still inside the MIDI library after StopWaitMs is
    // left to end by itself.
    ~MidiPortWatcher() override;

    void start();
    // Reads the lists again, for MIDI systems that send no notifications.
    void refresh();

    // The lists of the running watcher, and whether it reached the MIDI
    // system when it read them (empty lists otherwise); false while none runs.
    static bool publishedPortNames(MidiDirection direction, QStringList *names, bool *reached = nullptr);
    // The running watcher, to follow its lists; null while none runs.
    static MidiPortWatcher *running();
    // The running watcher's connection to the MIDI system, through which ports
    // open while it runs (null while it has none); false while none runs.
    static bool publishedConnection(std::shared_ptr<MidiPortMonitor> *connection);

signals:
    // After every change of the lists, and once at start.
    void portsChanged(const QStringList &inputs, const QStringList &outputs);
    // Once each time the MIDI system cannot be reached, with its message.
    void unreachable(const QString &message);
    // Once each time the lists can be read again after that.
    void reachable();
    // While ports JACK refused to join (RefusedPorts) are listed: every
    // RefusedRetryMs, and at the news of a change. The port choices that wait
    // on one of them try it again.
    void refusedPortsDue();

private:
    struct State;

    CallInbox *m_inbox;
    std::shared_ptr<State> m_state;
};

#endif // MIDIPORTWATCHER_H
