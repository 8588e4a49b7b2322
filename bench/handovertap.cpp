/*
 * Decorates a MIDI library so every successfully opened port comes back wrapped in a device that
 * notifies the tap around each outgoing message. Port listing and the wrapped device's receiver,
 * ignore-filter and close calls go straight to the underlying objects.
 */
#include "handovertap.h"

class HandOverTap::Device : public MidiDevice
{
public:
    Device(std::unique_ptr<MidiDevice> device, HandOverTap *tap, const QString &port)
        : m_device(std::move(device)), m_tap(tap), m_port(port)
    {
    }

    bool send(const std::vector<unsigned char> &message, QString *error) override
    {
        // Notifies before sending; handedOver runs only if the underlying send succeeds, so a
        // failed send produces just this first call.
        m_tap->handingOver(m_port, message);
        if (!m_device->send(message, error))
            return false;
        m_tap->handedOver(m_port, message);
        return true;
    }
    bool setReceiver(Receiver receiver, QString *error) override
    {
        return m_device->setReceiver(std::move(receiver), error);
    }
    bool setIgnoredTypes(bool sysex, bool timing, bool activeSensing, QString *error) override
    {
        return m_device->setIgnoredTypes(sysex, timing, activeSensing, error);
    }
    bool close(QString *error) override { return m_device->close(error); }

private:
    std::unique_ptr<MidiDevice> m_device;
    // Not owned, so the tap must outlive every device it wraps.
    HandOverTap *const m_tap;
    const QString m_port;
};

// The default does nothing.
void HandOverTap::handingOver(const QString &, const std::vector<unsigned char> &)
{
}

bool HandOverTap::portNames(MidiDirection direction, QStringList *names, QString *error)
{
    return m_library->portNames(direction, names, error);
}

std::unique_ptr<MidiDevice> HandOverTap::openPort(MidiDirection direction, const QString &name, QString *error)
{
    std::unique_ptr<MidiDevice> device = m_library->openPort(direction, name, error);
    // A null result from the library is returned unwrapped; the opened name becomes the port
    // reported to the tap.
    return device ? std::make_unique<Device>(std::move(device), this, name) : nullptr;
}
