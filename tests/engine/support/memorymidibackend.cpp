/*
 * Models MIDI ports in memory behind the MidiBackend interface. Port names per direction live in
 * m_ports, and each successful open makes a DeviceState that the backend's m_devices list and the
 * returned MemoryMidiDevice share. Sends go from the device to sendFrom, which records them in
 * m_sent. receive hands injected bytes to every matching open input's receiver. The backend's
 * m_mutex guards the shared fields, and each state's delivery mutex is held across a receiver
 * call, so close waits for a delivery under way.
 */
#include "memorymidibackend.h"

#include "monotonicclock.h"
#include "unsharedcopy.h"

#include <QMutexLocker>
#include <QSet>

#include <algorithm>

struct MemoryMidiBackend::DeviceState
{
    MidiDirection direction;
    QString name;
    bool closed = false;
    bool gone = false; // its port was removed while it was open
    // Bits as setIgnoredTypes sets them: 1 sysex, 2 timing, 4 active sensing; starting at 7 drops
    // all three kinds until the owner changes the settings.
    int ignored = 0x7;
    MidiDevice::Receiver receiver;
    // Held while a message is handed to the receiver; close waits for it.
    QMutex delivery;
};

class MemoryMidiDevice : public MidiDevice
{
public:
    MemoryMidiDevice(MemoryMidiBackend *backend, std::shared_ptr<MemoryMidiBackend::DeviceState> state)
        : m_backend(backend), m_state(std::move(state))
    {
    }

    // Goes through close, so a device destroyed without an explicit close still leaves m_devices
    // and waits for a delivery in progress; the error text is discarded.
    ~MemoryMidiDevice() override
    {
        QString ignored;
        close(&ignored);
    }

    bool send(const std::vector<unsigned char> &message, QString *error) override
    {
        return m_backend->sendFrom(*m_state, message, error);
    }

    // Under the backend's lock, not the delivery's: a receiver may let the
    // last reference to its port go on the delivering thread, which locks the
    // port while the caller of this may hold the port's lock already.
    bool setReceiver(Receiver receiver, QString *) override
    {
        QMutexLocker locker(&m_backend->m_mutex);
        m_state->receiver = std::move(receiver);
        return true;
    }

    bool setIgnoredTypes(bool sysex, bool timing, bool activeSensing, QString *) override
    {
        QMutexLocker locker(&m_backend->m_mutex);
        m_state->ignored = (sysex ? 1 : 0) | (timing ? 2 : 0) | (activeSensing ? 4 : 0);
        return true;
    }

    bool isConnected() const override
    {
        QMutexLocker locker(&m_backend->m_mutex);
        // gone is set only by removePort and never cleared, so the device stays disconnected even
        // after its name is added back.
        return !m_state->gone;
    }

    bool close(QString *) override
    {
        // Delivery before m_mutex, the same order receive takes them in, so the two never wait on
        // each other crosswise; once it is held, no receiver call for this device is still
        // running.
        QMutexLocker delivery(&m_state->delivery);
        QMutexLocker locker(&m_backend->m_mutex);
        if (!m_state->closed) {
            m_state->closed = true;
            m_state->receiver = nullptr;
            m_backend->m_devices.removeAll(m_state);
        }
        return true;
    }

private:
    MemoryMidiBackend *m_backend;
    std::shared_ptr<MemoryMidiBackend::DeviceState> m_state;
};

MemoryMidiBackend::MemoryMidiBackend() = default;

MemoryMidiBackend::~MemoryMidiBackend()
{
    if (m_installed)
        MidiBackend::setInstance(nullptr);
}

void MemoryMidiBackend::install()
{
    MidiBackend::setInstance(this);
    m_installed = true;
}

bool MemoryMidiBackend::portNames(MidiDirection direction, QStringList *names, QString *error)
{
    QMutexLocker locker(&m_mutex);
    if (m_listingFails) {
        *error = QStringLiteral("listing failed");
        return false;
    }
    *names = m_ports[int(direction)];
    return true;
}

std::unique_ptr<MidiDevice> MemoryMidiBackend::openPort(MidiDirection direction, const QString &name,
                                                        QString *error)
{
    QMutexLocker locker(&m_mutex);
    // An unlisted name fails the same way as a forced failure, and a failed open is not counted in
    // m_opened.
    if (m_openingFails || !m_ports[int(direction)].contains(name)) {
        *error = QStringLiteral("cannot open %1").arg(name);
        return nullptr;
    }
    auto state = std::make_shared<DeviceState>();
    state->direction = direction;
    state->name = name;
    m_devices.append(state);
    // m_opened keeps every successful open even after close (timesOpened counts it); m_devices
    // keeps only devices still open (openDevices counts it).
    m_opened[int(direction)].append(name);
    return std::make_unique<MemoryMidiDevice>(this, state);
}

void MemoryMidiBackend::addPort(MidiDirection direction, const QString &name)
{
    QMutexLocker locker(&m_mutex);
    m_ports[int(direction)].append(name);
}

void MemoryMidiBackend::removePort(MidiDirection direction, const QString &name)
{
    QMutexLocker locker(&m_mutex);
    // Devices on the port are only marked gone, not closed: they stay in m_devices and still get
    // injected messages, but their sends fail.
    m_ports[int(direction)].removeAll(name);
    for (const std::shared_ptr<DeviceState> &device : std::as_const(m_devices)) {
        if (device->direction == direction && device->name == name)
            device->gone = true;
    }
}

void MemoryMidiBackend::setListingFails(bool fails)
{
    QMutexLocker locker(&m_mutex);
    m_listingFails = fails;
}

void MemoryMidiBackend::setOpeningFails(bool fails)
{
    QMutexLocker locker(&m_mutex);
    m_openingFails = fails;
}

void MemoryMidiBackend::failSendsAfter(int messages)
{
    QMutexLocker locker(&m_mutex);
    m_sendsLeft = messages;
}

QList<MemoryMidiBackend::Sent> MemoryMidiBackend::sent() const
{
    QMutexLocker locker(&m_mutex);
    return unsharedCopy(m_sent);
}

QList<std::vector<unsigned char>> MemoryMidiBackend::sentTo(const QString &port) const
{
    QMutexLocker locker(&m_mutex);
    QList<std::vector<unsigned char>> messages;
    for (const Sent &s : m_sent) {
        if (s.port == port)
            messages.append(s.bytes);
    }
    return messages;
}

// Replays the messages in order on a set keyed by channel * 128 + note; only three-byte messages
// count. For example 0x91 60 100 inserts 188, a later 0x81 60 0 or 0x91 60 0 removes it, and 0xB1
// 123 0 removes every key from 128 to 255.
QList<int> MemoryMidiBackend::soundingNotes(const QList<std::vector<unsigned char>> &messages)
{
    QSet<int> sounding;
    for (const std::vector<unsigned char> &m : messages) {
        if (m.size() != 3)
            continue;
        const int channel = m[0] & 0x0F;
        const int kind = m[0] & 0xF0;
        if (kind == 0x90 && m[2] != 0)
            sounding.insert(channel * 128 + m[1]);
        else if (kind == 0x80 || kind == 0x90)
            sounding.remove(channel * 128 + m[1]);
        else if (kind == 0xB0 && m[1] == 123)
            sounding.removeIf([channel](int note) { return note / 128 == channel; });
    }
    QList<int> notes(sounding.cbegin(), sounding.cend());
    std::sort(notes.begin(), notes.end());
    return notes;
}

void MemoryMidiBackend::clearSent()
{
    QMutexLocker locker(&m_mutex);
    m_sent.clear();
}

int MemoryMidiBackend::openDevices(MidiDirection direction, const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    int count = 0;
    for (const auto &device : m_devices) {
        if (device->direction == direction && device->name == name)
            ++count;
    }
    return count;
}

int MemoryMidiBackend::timesOpened(MidiDirection direction, const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    return int(m_opened[int(direction)].count(name));
}

void MemoryMidiBackend::receive(const QString &port, const std::vector<unsigned char> &bytes,
                                double deltaTime)
{
    // Targets are collected under m_mutex and served with it released, so a receiver may call back
    // into the backend without deadlocking on it.
    QList<std::shared_ptr<DeviceState>> targets;
    {
        QMutexLocker locker(&m_mutex);
        for (const auto &device : m_devices) {
            if (device->direction == MidiDirection::Input && device->name == port)
                targets.append(device);
        }
    }
    for (const auto &device : targets) {
        QMutexLocker delivery(&device->delivery);
        int ignored;
        MidiDevice::Receiver receiver;
        {
            QMutexLocker locker(&m_mutex);
            if (device->closed || !device->receiver)
                continue;
            ignored = device->ignored;
            receiver = device->receiver;
        }
        // An empty message gets status 0 and is never dropped. Sysex start and end (0xF0, 0xF7)
        // fall under bit 1, clock and quarter frame (0xF8, 0xF1) under bit 2, active sensing
        // (0xFE) under bit 4.
        const unsigned char status = bytes.empty() ? 0 : bytes.front();
        if (((status == 0xF0 || status == 0xF7) && (ignored & 1))
            || ((status == 0xF8 || status == 0xF1) && (ignored & 2)) || (status == 0xFE && (ignored & 4)))
            continue;
        receiver(deltaTime, bytes);
    }
}

int MemoryMidiBackend::ignoredTypes(const QString &port) const
{
    QMutexLocker locker(&m_mutex);
    for (const auto &device : m_devices) {
        if (device->direction == MidiDirection::Input && device->name == port)
            return device->ignored;
    }
    return -1;
}

bool MemoryMidiBackend::sendFrom(const DeviceState &device, const std::vector<unsigned char> &message,
                                 QString *error)
{
    QMutexLocker locker(&m_mutex);
    if (device.closed || device.gone) {
        *error = QStringLiteral("port %1 has gone").arg(device.name);
        return false;
    }
    // -1, the default, means no limit; otherwise each successful send takes one from the count, so
    // failSendsAfter(2) lets two sends through and fails every later one. A closed or removed
    // device fails above without using up the count.
    if (m_sendsLeft == 0) {
        *error = QStringLiteral("send failed");
        return false;
    }
    if (m_sendsLeft > 0)
        --m_sendsLeft;
    m_sent.append({device.name, message, MonotonicClock::nanoseconds()});
    return true;
}
