/*
 * Records every MIDI message that reaches its own virtual port on the JACK server, with the time
 * it arrived, so that tests can check what an output or instrument sent. The RtMidi callback
 * `received` writes each message into a fixed ring and advances `m_written`. `collect`, always run
 * under the mutex, moves the new slots into `m_arrivals` for the test thread. The `Probe` message
 * is sent through `connected` or `reachedBy` until one arrives, which shows the route works.
 * `messages`, `take` and `takeArrivals` leave the probes out.
 */
#include "jacksink.h"

#include "abstractinstrument.h"
#include "instrumentevent.h"
#include "midiio.h"
#include "midioutput.h"
#include "monotonicclock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <algorithm>

const JackSink::Bytes JackSink::Probe{0xfe};

// The process id in the client name keeps two test processes on one server apart.
JackSink::JackSink(const QByteArray &client, const char *port)
    : m_client(QString::fromLatin1(client + '-' + QByteArray::number(QCoreApplication::applicationPid())))
    , m_port(QString::fromLatin1(port))
    , m_ring(new Slot[Capacity])
    , m_in(RtMidi::UNIX_JACK, m_client.toStdString())
{
    m_clock.start();
    // With all three flags false, RtMidi passes every kind of message to the callback.
    m_in->ignoreTypes(false, false, false);
    // The callback is set before the port opens, so no message comes in before it is in place.
    m_in->setCallback(&JackSink::received, this);
    m_in->openVirtualPort(port);
}

QString JackSink::name() const
{
    // For example, client "sink-1234" and port "in" match "sink-1234:in". The result is empty
    // while the server does not list the port.
    const QString suffix = QLatin1Char(':') + m_port;
    for (const QString &name : MidiOutput::availablePortNames()) {
        if (name.startsWith(m_client) && name.endsWith(suffix))
            return name;
    }
    return QString();
}

QList<JackSink::Bytes> JackSink::messages() const
{
    QMutexLocker locker(&m_mutex);
    collect();
    QList<Bytes> received;
    for (const Arrival &arrival : m_arrivals) {
        if (arrival.bytes != Probe)
            received << arrival.bytes;
    }
    return received;
}

QList<JackSink::Bytes> JackSink::take()
{
    QList<Bytes> received;
    for (const Arrival &arrival : takeArrivals())
        received << arrival.bytes;
    return received;
}

QList<JackSink::Arrival> JackSink::takeArrivals()
{
    QMutexLocker locker(&m_mutex);
    collect();
    QList<Arrival> arrivals;
    for (const Arrival &arrival : std::as_const(m_arrivals)) {
        if (arrival.bytes != Probe)
            arrivals << arrival;
    }
    // Probes are dropped here along with what was taken.
    m_arrivals.clear();
    return arrivals;
}

void JackSink::clear()
{
    QMutexLocker locker(&m_mutex);
    collect();
    m_arrivals.clear();
}

QList<JackSink::Bytes> JackSink::waitFor(int count)
{
    QDeadlineTimer deadline(10000);
    QList<Bytes> received;
    // Ends after 10 s with fewer than `count` if they do not come. Because each `take` empties
    // everything, it can return more than `count`.
    while (received.size() < count && !deadline.hasExpired()) {
        received += take();
        QThread::msleep(1);
    }
    return received;
}

bool JackSink::connected(MidiOutput &output)
{
    return probe([&output] { return output.sendEvents({InstrumentEvent(0, Probe)}); });
}

bool JackSink::reachedBy(AbstractInstrument &instrument)
{
    // A port that the server was slow to open follows through the event loop.
    if (auto *output = dynamic_cast<MidiIO *>(&instrument)) {
        QDeadlineTimer opened(10000);
        while (!output->isOpen() && !opened.hasExpired())
            QTest::qWait(10);
    }
    return probe([&instrument] {
        instrument.outputEventNow(InstrumentEvent(0, Probe));
        return true;
    });
}

template<typename Send>
bool JackSink::probe(Send send)
{
    // Sent again every 100 ms until one arrives: a busy machine can take
    // seconds to connect the ports and deliver.
    QDeadlineTimer patience(20000);
    while (!patience.hasExpired()) {
        // A send that fails ends the wait at once; only a lost message is sent again.
        if (!send())
            return false;
        QDeadlineTimer deadline(100);
        while (!deadline.hasExpired()) {
            if (containsProbe())
                return true;
            QThread::msleep(1);
        }
    }
    return false;
}

bool JackSink::containsProbe() const
{
    QMutexLocker locker(&m_mutex);
    collect();
    for (const Arrival &arrival : m_arrivals) {
        if (arrival.bytes == Probe)
            return true;
    }
    return false;
}

void JackSink::collect() const
{
    // Acquire pairs with the callback's release, so the slots before `written` are complete when
    // read.
    const quint32 written = m_written.load(std::memory_order_acquire);
    for (quint32 read = m_read.load(std::memory_order_relaxed); read != written; ++read) {
        const Slot &slot = m_ring[read % Capacity];
        m_arrivals.append({slot.ms, Bytes(slot.bytes, slot.bytes + slot.size), slot.time});
    }
    // Release hands the read slots back to the callback, which checks `m_read` with acquire.
    m_read.store(written, std::memory_order_release);
    if (const quint32 lost = m_lost.exchange(0))
        qWarning("%s: %u messages lost: the ring was full or they were longer than %zu bytes",
                 qPrintable(m_client), lost, sizeof(Slot::bytes));
}

void JackSink::received(double, std::vector<unsigned char> *message, void *sink)
{
    const quint64 now = MonotonicClock::nanoseconds();
    auto *self = static_cast<JackSink *>(sink);
    const quint32 written = self->m_written.load(std::memory_order_relaxed);
    // Unsigned subtraction gives the number of unread slots even after the counters wrap; at
    // `Capacity` the ring is full.
    if (written - self->m_read.load(std::memory_order_acquire) >= Capacity
        || message->size() > sizeof(Slot::bytes)) {
        self->m_lost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot &slot = self->m_ring[written % Capacity];
    slot.ms = self->m_clock.elapsed();
    slot.time = now;
    slot.size = quint8(message->size());
    std::copy(message->begin(), message->end(), slot.bytes);
    // Published only after the slot is filled, so `collect` never reads a half-written one.
    self->m_written.store(written + 1, std::memory_order_release);
}
