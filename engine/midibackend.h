#ifndef MIDIBACKEND_H
#define MIDIBACKEND_H

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum class MidiDirection { Input = 0, Output = 1 };

// One open port of a MIDI backend. Every operation reports failure through
// its result and a message; none throws. Calls on one device are serialised
// by its owner (PortRecord).
class MidiDevice
{
public:
    // Called on the backend's own thread for every received message.
    typedef std::function<void(double deltaTime, const std::vector<unsigned char> &bytes)> Receiver;

    virtual ~MidiDevice() = default;

    virtual bool send(const std::vector<unsigned char> &message, QString *error) = 0;
    // Inputs: installs the receiver; called once, right after opening.
    virtual bool setReceiver(Receiver receiver, QString *error) = 0;
    // Inputs: which message kinds the backend drops before they reach the receiver.
    virtual bool setIgnoredTypes(bool sysex, bool timing, bool activeSensing, QString *error) = 0;
    // Closes the port; once it returns the receiver is no longer called.
    virtual bool close(QString *error) = 0;
    // False once the MIDI system the port was opened on went away: the port
    // leads nowhere, even when a system of the same name came back.
    virtual bool isConnected() const { return true; }
    // Where the MIDI system joins a port of Velka's own to the port opened
    // (JACK), the full name of Velka's port; empty elsewhere.
    virtual QString ownPort() const { return QString(); }
};

// A long-lived connection to a MIDI system that hears of ports coming and
// going through the system's own notifications. Made on one thread; its lists
// are read and its ports opened on any thread while it lives. The notification
// callback runs on a thread of the MIDI library.
class MidiPortMonitor
{
public:
    virtual ~MidiPortMonitor() = default;

    // Lists the ports through this connection.
    virtual bool portNames(MidiDirection direction, QStringList *names, QString *error) = 0;
    // Opens the port with exactly this name (as MidiBackend::openPort does),
    // reading whatever lists the open needs through this connection.
    virtual std::unique_ptr<MidiDevice> openPort(MidiDirection direction, const QString &name,
                                                 QString *error) = 0;
    // False once the MIDI system went away: the monitor is of no more use.
    virtual bool isConnected() const = 0;

    enum class Join { Kept, Made, Refused, Failed };
    // Where the MIDI system joins ports (JACK), joins Velka's port `ownPort`
    // (MidiDevice::ownPort) to `port` when it is not joined: a program that
    // ended and started again under the same name, or another program, may
    // have undone the join. Kept when it was joined, or either port is gone;
    // Refused while the program of `port` has not started.
    virtual Join keepJoined(MidiDirection direction, const QString &ownPort, const QString &port, QString *error)
    {
        Q_UNUSED(direction)
        Q_UNUSED(ownPort)
        Q_UNUSED(port)
        Q_UNUSED(error)
        return Join::Kept;
    }
};

// Where MIDI ports come from: the MIDI library, or a replacement installed
// by tests. Operations report failure through their result and a message.
class MidiBackend
{
public:
    virtual ~MidiBackend() = default;

    virtual bool portNames(MidiDirection direction, QStringList *names, QString *error) = 0;
    // Opens the port with exactly this name; null on failure.
    virtual std::unique_ptr<MidiDevice> openPort(MidiDirection direction, const QString &name,
                                                 QString *error) = 0;

    // Called from any thread when ports may have changed or the MIDI system
    // went away.
    typedef std::function<void()> Notify;
    // The connection that tells of port changes; null with a message when the
    // MIDI system cannot be reached. This one never notifies: its lists are
    // read when asked.
    virtual std::unique_ptr<MidiPortMonitor> monitorPorts(Notify changed, QString *error);
    // The MIDI system's name as the user knows it ("JACK", "ALSA").
    virtual QString systemName() const { return QStringLiteral("MIDI"); }

    // The installed backend; the MIDI library's unless another was installed.
    static MidiBackend *instance();
    // Installs a backend (not owned); null restores the MIDI library's. Ports
    // opened through the previous backend keep using it until they close.
    static void setInstance(MidiBackend *backend);
};

#endif // MIDIBACKEND_H
