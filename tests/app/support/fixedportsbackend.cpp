/*
 * A MIDI backend for tests whose port names are set by the test rather than found, and which
 * tracks which of those ports are open. setPorts() fills each direction's list, openPort()
 * succeeds only for a listed name, appends it to that direction's open list and returns a
 * FixedPortsDevice, and the device reports back through closed() when it is closed or destroyed.
 * openPorts() therefore shows what is still held. One mutex guards both per-direction lists.
 */
#include "fixedportsbackend.h"

#include "unsharedcopy.h"

#include <QMutexLocker>

class FixedPortsDevice : public MidiDevice
{
public:
    FixedPortsDevice(FixedPortsBackend *backend, MidiDirection direction, const QString &name)
        : m_backend(backend), m_direction(direction), m_name(name)
    {
    }
    ~FixedPortsDevice() override { close(nullptr); }

    bool send(const std::vector<unsigned char> &, QString *) override { return true; }
    bool setReceiver(Receiver, QString *) override { return true; }
    bool setIgnoredTypes(bool, bool, bool, QString *) override { return true; }
    // Only the first call reports to the backend: later calls, including the destructor's, find
    // m_open false.
    bool close(QString *) override
    {
        if (m_open)
            m_backend->closed(m_direction, m_name);
        m_open = false;
        return true;
    }

private:
    FixedPortsBackend *m_backend;
    MidiDirection m_direction;
    QString m_name;
    bool m_open = true;
};

FixedPortsBackend::~FixedPortsBackend() = default;

void FixedPortsBackend::setPorts(MidiDirection direction, const QStringList &names)
{
    QMutexLocker locker(&m_mutex);
    m_ports[int(direction)] = names;
}

QStringList FixedPortsBackend::openPorts(MidiDirection direction) const
{
    QMutexLocker locker(&m_mutex);
    return unsharedCopy(m_open[int(direction)]);
}

bool FixedPortsBackend::portNames(MidiDirection direction, QStringList *names, QString *)
{
    QMutexLocker locker(&m_mutex);
    *names = m_ports[int(direction)];
    return true;
}

std::unique_ptr<MidiDevice> FixedPortsBackend::openPort(MidiDirection direction,
                                                        const QString &name, QString *error)
{
    QMutexLocker locker(&m_mutex);
    // With only "A" set for output, opening output "B" fails with "no such port" and records
    // nothing.
    if (!m_ports[int(direction)].contains(name)) {
        *error = QStringLiteral("no such port");
        return nullptr;
    }
    // Opening one name twice appends it twice, and each device's close removes one entry.
    m_open[int(direction)].append(name);
    return std::make_unique<FixedPortsDevice>(this, direction, name);
}

void FixedPortsBackend::closed(MidiDirection direction, const QString &name)
{
    QMutexLocker locker(&m_mutex);
    m_open[int(direction)].removeOne(name);
}
