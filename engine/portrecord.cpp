/*
 * Owns one opened MIDI device and the MidiIO objects subscribed to it. m_mutex guards the device
 * for the connection check and the close. m_subscribersMutex guards the subscriber list and is
 * held for the whole of deliver(), so whileNotDelivering() and subscriber changes wait until no
 * message is being handed out.
 */
#include "portrecord.h"

#include "midiinput.h"
#include "mididevicecloser.h"
#include "midiio.h"
#include "midimessage.h"

#include <QDebug>
#include <QMutexLocker>

PortRecord::PortRecord(MidiDirection direction, const QString &deviceName)
    : m_direction(direction), m_deviceName(deviceName)
{
}

PortRecord::~PortRecord()
{
    QMutexLocker locker(&m_mutex);
    MidiDeviceCloser::close(std::move(m_device), m_deviceName);
}

void PortRecord::setDevice(std::unique_ptr<MidiDevice> device)
{
    m_device = std::move(device);
    // Without a device the cached own port is empty. This method takes no lock.
    m_ownPort = m_device ? m_device->ownPort() : QString();
}

bool PortRecord::isConnected()
{
    QMutexLocker locker(&m_mutex);
    return m_device && m_device->isConnected();
}

void PortRecord::addSubscriber(MidiIO *io)
{
    QMutexLocker locker(&m_subscribersMutex);
    m_subscribers.append(io);
}

void PortRecord::removeSubscriber(MidiIO *io)
{
    QMutexLocker locker(&m_subscribersMutex);
    m_subscribers.removeAll(io);
}

QList<MidiIO *> PortRecord::subscribers() const
{
    QMutexLocker locker(&m_subscribersMutex);
    return m_subscribers;
}

void PortRecord::whileNotDelivering(const std::function<void()> &change)
{
    QMutexLocker locker(&m_subscribersMutex);
    change();
}

bool PortRecord::applyIgnoreOptions(QString *error)
{
    if (!m_device)
        return false;
    // A type stays ignored only if every subscriber ignores it. For example, if one subscriber
    // ignores Sysex and Timing and another ignores only Timing, the result is Timing alone. With
    // no subscribers, all three types are ignored.
    int ignored = MidiInput::IgnoreSysex | MidiInput::IgnoreTiming | MidiInput::IgnoreActiveSensing;
    // subscribers() returns a copy, so the subscribers' lock is not held while the device is set.
    for (MidiIO *io : subscribers())
        ignored &= io->ignoredTypes();
    return m_device->setIgnoredTypes(ignored & MidiInput::IgnoreSysex, ignored & MidiInput::IgnoreTiming,
                                     ignored & MidiInput::IgnoreActiveSensing, error);
}

void PortRecord::deliver(const MidiMessage &message)
{
    QMutexLocker locker(&m_subscribersMutex);
    for (MidiIO *io : std::as_const(m_subscribers))
        io->receiveMessage(message);
}
