#include "rtmidibackend.h"

#include "boundedmidicall.h"
#include "jackdepartures.h"
#include "jacklibrarythreads.h"
#include "midicallwatch.h"
#include "midiclientlock.h"
#include "ownmidiports.h"
#include "refusedports.h"
#include "uncancellable.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <rtmidi/RtMidi.h>

#ifdef VELKA_HAVE_JACK
#include <jack/jack.h>
#endif

#ifdef VELKA_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#endif

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const InputPortName = "RtMidi Input";
const char *const OutputPortName = "RtMidi Output";
constexpr int OpenAttempts = 5;
// How long an open without the port monitor is tried again while JACK refuses
// to join the port: a program registers its ports a moment before it starts.
constexpr int RefusedPatienceMs = 2000;
// Covers two JACK periods of up to 1024 frames at 44.1 kHz.
constexpr unsigned long JackCloseDelayMs = 50;
constexpr unsigned long JackServerNewsMs = 200;
// How often the port monitor opens again when other programs' clients left
// the server while it opened, and the pause before each time.
constexpr int FirstClientAttempts = 5;
constexpr unsigned long FirstClientPauseMs = 50;

// What the JACK library prints when an open finds clients of a server it took
// for gone: it closes and frees every one of them there and then.
constexpr char FreedClientsNotice[] = "Jack server was closed but clients are still allocated";

// Counts the times the JACK library freed the clients of a server that went
// away, which it does only inside an open, and so within a turn of the client
// lock.
std::atomic<quint64> jackClientsFreed{0};
// Counts the JACK servers that went away under the port monitor.
std::atomic<quint64> jackServersLost{0};

// When a JACK client was opened, as the two counts tell. A client outlived by
// either is never called again: once the library freed it, any call touches
// freed memory; and closing a client whose server went cancels the client's
// threads while they may still hold the library's locks, which can leave the
// MIDI system hung for good. Such a client is let go without a call: the
// library frees it at the process's next open. Checked within a turn of the
// client lock, during which no open can free it.
struct JackClientAge
{
    quint64 freed = 0;
    quint64 lost = 0;

    static JackClientAge now() { return {jackClientsFreed.load(), jackServersLost.load()}; }
    bool outlived() const { return jackClientsFreed.load() != freed || jackServersLost.load() != lost; }
};

// The library objects of ports whose JACK client was outlived, kept unclosed
// until the program ends: their destructors would call into the library.
void keepUnclosed(std::shared_ptr<void> object)
{
    static std::mutex mutex;
    static auto *kept = new std::vector<std::shared_ptr<void>>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(std::move(object));
}

// Ends, within a turn of the client lock, what a call that was given up left
// once it returns: `close` ends it, or, when its JACK client was outlived
// meanwhile, it is let go without a call and `kept` (what the client's
// callbacks or the library's objects reach) is kept unclosed.
template <typename Close>
void endLate(const JackClientAge &age, std::shared_ptr<void> kept, Close close)
{
    const MidiClientLock late(MidiClientLock::Closing);
    if (!age.outlived())
        close();
    else if (kept)
        keepUnclosed(std::move(kept));
}

// What the JACK library prints (a dozen lines for every client that finds no
// server) is shown only when this category's debug output is switched on.
Q_LOGGING_CATEGORY(jackLibrary, "velka.midi.jack", QtWarningMsg)

bool sequencerOpens()
{
    const int sequencer = ::open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (sequencer < 0)
        return false;
    ::close(sequencer);
    return true;
}

// No MIDI system at all: nothing is listed and nothing opens. For tests that
// kill or abandon the program, which must never leave a MIDI server's state
// behind.
constexpr RtMidi::Api NoApi = RtMidi::RTMIDI_DUMMY;

RtMidi::Api chosenApi()
{
    const QByteArray requested = qgetenv("VELKA_MIDI_API").trimmed().toLower();
    if (requested == "none")
        return NoApi;
    if (requested == "jack")
        return RtMidi::UNIX_JACK;
    if (requested == "alsa")
        return RtMidi::LINUX_ALSA;
    if (!requested.isEmpty()) {
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            qWarning() << "VELKA_MIDI_API: unknown MIDI API" << requested << "- choosing automatically";
    }
    return sequencerOpens() ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

#ifdef VELKA_HAVE_JACK
// The port monitor's client, through which an open asks whether the server is
// still there. Cleared before that client closes, which waits for any open in
// progress.
struct WatchedServer
{
    std::mutex mutex;
    jack_client_t *client = nullptr;
    JackClientAge age;
    std::shared_ptr<std::atomic<bool>> givenUp;
    std::function<void()> notify; // tells the port watcher to look again
};

WatchedServer &watchedServer()
{
    static auto *server = new WatchedServer;
    return *server;
}

// Called on the library's threads, several at once when a server goes, and
// those may be cancelled meanwhile: nothing here runs before cancellation is
// held off, not even the first use of the logging category, whose
// initialisation the others wait for. Also called inside an open, on the
// opening thread, when the library frees the clients of a server that went.
//
// The library takes the server for gone as soon as any client of the process
// loses its connection to it, also while the server runs on: a server that
// waited too long for a new client's answer (it was stopped, or the machine
// is busy) drops that client. The next open then frees every client of the
// process, the port monitor's with them, and no notification tells of it:
// the port watcher is told here to look again, finds its monitor outlived,
// and brings the ports back through a new one.
void jackMessage(const char *text)
{
    runUncancellable([text] {
        if (std::strncmp(text, FreedClientsNotice, sizeof FreedClientsNotice - 1) == 0) {
            jackClientsFreed.fetch_add(1);
            std::function<void()> notify;
            {
                WatchedServer &watched = watchedServer();
                std::lock_guard<std::mutex> lock(watched.mutex);
                notify = watched.notify;
            }
            if (notify)
                notify();
        }
        if (jackLibrary().isDebugEnabled())
            qCDebug(jackLibrary).noquote() << text;
    });
}

// How long an open waits for the process to hear of a server that went.
constexpr int LostServerNewsMs = 2000;

// Run within every open's turn of the client lock. The library frees the
// clients of a server that went only at an open that follows the news of it,
// heard by any client of the process. A client opened on a server started
// again before that news arrived is freed with the old ones at the next open,
// without the new server being told: that server then waits on it in every
// cycle and at every client that comes, and delivers nothing for seconds. So
// when the server no longer answers the port monitor, the open waits for the
// news first.
void awaitNewsOfALostServer()
{
    jack_client_t *client = nullptr;
    JackClientAge age;
    std::shared_ptr<std::atomic<bool>> givenUp;
    std::function<void()> notify;
    {
        WatchedServer &watched = watchedServer();
        std::lock_guard<std::mutex> lock(watched.mutex);
        client = watched.client;
        age = watched.age;
        givenUp = watched.givenUp;
        notify = watched.notify;
    }
    if (!client || age.outlived() || givenUp->load())
        return;
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const bool returned = BoundedMidiCall::run(
        [client, answered] {
            if (char *answer = jack_get_uuid_for_client_name(client, jack_get_client_name(client))) {
                jack_free(answer);
                answered->store(true);
            }
        },
        [client, age] { endLate(age, nullptr, [client] { jack_client_close(client); }); });
    // A port monitor whose server keeps the question unanswered is let go,
    // to be closed once the question returns: no call but that one reaches
    // its client again, and the port watcher opens another.
    if (!returned) {
        givenUp->store(true);
        notify();
    }
    if (answered->load())
        return;
    const QDeadlineTimer patience(LostServerNewsMs);
    while (returned && !age.outlived() && !patience.hasExpired())
        QThread::msleep(5);
    QThread::msleep(MidiClientLock::ServerLostSettleMs);
}
#endif

void quietenLibraries()
{
#ifdef VELKA_HAVE_JACK
    static std::once_flag installed;
    std::call_once(installed, [] {
        JackLibraryThreads::install();
        jack_set_error_function(jackMessage);
        jack_set_info_function(jackMessage);
        MidiClientLock::setBeforeOpening(awaitNewsOfALostServer);
        // The library writes its requests to the server's socket with plain
        // writes: one to a server that has just ended raises SIGPIPE, whose
        // default action would end Velka. Ignored, the write fails and the
        // call reports it.
        ::signal(SIGPIPE, SIG_IGN);
    });
#endif
}

const QString ServerWentAway = QStringLiteral("The JACK server went away");
const QString ServerDoesNotAnswer = QStringLiteral("The JACK server does not answer");

#ifdef VELKA_HAVE_JACK
// A client of Velka's name on the JACK server with no port of its own (the
// port monitor's, or one opened to read a list): opened, called and closed
// each within a turn of the client lock, and let go without a call once
// outlived. An open or close that does not return within a bounded time
// (BoundedMidiCall) is given up, and the client taken for outlived: a client
// whose open returns after that is closed there and then.
class JackClient
{
public:
    enum Opened { Ready, NotRunning, NotPrepared, NoAnswer };

    // `prepare` is given the client within the same turn, and tells whether
    // it took: a client's callbacks are set before it is activated. What the
    // callbacks are given, `callbacksReach`, is kept until the client is
    // closed, also by a late open. `othersLeft`, when given, tells whether a
    // client of another program left the server while this one opened
    // (JackDepartures).
    template <typename Prepare>
    Opened open(Prepare prepare, std::shared_ptr<void> callbacksReach, bool *othersLeft = nullptr)
    {
        quietenLibraries();
        const MidiClientLock oneAtATime(MidiClientLock::Opening);
        std::optional<JackDepartures> departures;
        if (othersLeft)
            departures.emplace();
        struct Opening
        {
            jack_client_t *client = nullptr;
            JackClientAge age;
            bool prepared = false;
        };
        auto opening = std::make_shared<Opening>();
        const bool answered = BoundedMidiCall::run(
            [opening, prepare] {
                opening->client = jack_client_open(OwnMidiPorts::clientName(), JackNoStartServer, nullptr);
                opening->age = JackClientAge::now();
                opening->prepared = opening->client && prepare(opening->client);
            },
            [opening, callbacksReach] {
                if (opening->client)
                    endLate(opening->age, callbacksReach, [&] { jack_client_close(opening->client); });
            });
        if (othersLeft)
            *othersLeft = departures->seen();
        if (!answered)
            return NoAnswer;
        m_client = opening->client;
        m_age = opening->age;
        m_givenUp = std::make_shared<std::atomic<bool>>(false);
        if (!m_client)
            return NotRunning;
        return opening->prepared ? Ready : NotPrepared;
    }
    Opened open()
    {
        return open([](jack_client_t *) { return true; }, nullptr);
    }

    // Runs `call` with the client; false with a message when it was outlived.
    template <typename Call>
    bool use(Call call, QString *error) const
    {
        const MidiClientLock oneAtATime(MidiClientLock::Using);
        if (!m_client || outlived()) {
            *error = ServerWentAway;
            return false;
        }
        call(m_client);
        return true;
    }

    bool outlived() const { return m_age.outlived() || (m_givenUp && m_givenUp->load()); }
    bool is(const jack_client_t *client) const { return client && client == m_client; }
    jack_client_t *get() const { return m_client; }
    JackClientAge age() const { return m_age; }
    // Set when a call on the client was given up: it is then never called again.
    std::shared_ptr<std::atomic<bool>> givenUp() const { return m_givenUp; }

    // False when the client was outlived, and so let go unclosed, or when
    // its close was given up.
    bool close()
    {
        jack_client_t *client = std::exchange(m_client, nullptr);
        if (!client)
            return true;
        const MidiClientLock oneAtATime(MidiClientLock::Closing);
        if (outlived())
            return false;
        return BoundedMidiCall::run([client] { jack_client_close(client); });
    }

private:
    jack_client_t *m_client = nullptr;
    JackClientAge m_age;
    std::shared_ptr<std::atomic<bool>> m_givenUp;
};

// Why a JACK client did not open; empty when it did.
QString notOpened(JackClient::Opened opened)
{
    switch (opened) {
    case JackClient::Ready:
        break;
    case JackClient::NotRunning:
        return QStringLiteral("The JACK server is not running");
    case JackClient::NotPrepared:
        return QStringLiteral("The JACK server refused to send port notifications");
    case JackClient::NoAnswer:
        return ServerDoesNotAnswer;
    }
    return QString();
}
#endif

// The library prints to the standard error when it cannot reach its MIDI
// system while being constructed, before an error callback can be set. While
// the system is missing it is asked quietly first; once a listing worked the
// question is skipped until a call fails again.
std::atomic<bool> systemReached{false};

bool systemReachable(RtMidi::Api api, QString *error)
{
    if (systemReached.load())
        return true;
    if (api == RtMidi::LINUX_ALSA) {
        if (sequencerOpens())
            return true;
        *error = QStringLiteral("The ALSA sequencer cannot be opened");
        return false;
    }
#ifdef VELKA_HAVE_JACK
    JackClient client;
    if (const QString why = notOpened(client.open()); !why.isEmpty()) {
        *error = why;
        return false;
    }
    client.close();
    return true;
#else
    return true;
#endif
}

// Collects what the library reports through its error callback, so that a
// reported error fails the call in progress instead of passing unnoticed.
class ErrorTrap
{
public:
    void install(RtMidi &midi) { midi.setErrorCallback(&ErrorTrap::report, this); }

    // The errors reported since the last call, empty when there were none.
    QString take()
    {
        QMutexLocker locker(&m_mutex);
        QString message;
        message.swap(m_message);
        return message;
    }

private:
    // Also called on the library's own threads (an input whose queue is full).
    static void report(RtMidiError::Type type, const std::string &text, void *trap)
    {
        runUncancellable([&] {
            if (type == RtMidiError::DEBUG_WARNING) {
                qDebug().noquote() << QString::fromStdString(text);
                return;
            }
            auto *self = static_cast<ErrorTrap *>(trap);
            QMutexLocker locker(&self->m_mutex);
            if (!self->m_message.isEmpty())
                self->m_message += QLatin1Char('\n');
            self->m_message += QString::fromStdString(text);
        });
    }

    QMutex m_mutex;
    QString m_message;
};

// Runs a library call; false with the library's message when it threw or
// reported an error.
template <typename Call>
bool guarded(ErrorTrap &trap, QString *error, Call call)
{
    try {
        call();
    } catch (const RtMidiError &e) {
        trap.take();
        *error = QString::fromStdString(e.getMessage());
        return false;
    } catch (const std::exception &e) {
        trap.take();
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    const QString reported = trap.take();
    if (reported.isEmpty())
        return true;
    *error = reported;
    return false;
}

void ignoreReport(RtMidiError::Type, const std::string &, void *)
{
}

// Destroys library objects, reporting nothing.
void destroyQuietly(std::unique_ptr<RtMidiIn> in, std::unique_ptr<RtMidiOut> out)
{
    if (in)
        in->setErrorCallback(&ignoreReport, nullptr);
    if (out)
        out->setErrorCallback(&ignoreReport, nullptr);
    try {
        in.reset();
        out.reset();
    } catch (const std::exception &) {
    }
}

// An RtMidiIn or RtMidiOut (the library's common base cannot be deleted).
// Each opens a client of its own when it is made and closes it when it goes.
// Every call that reaches that client (opening and closing the port, and the
// destructor) runs within a turn of the client lock; a JACK client that was
// outlived is not called again, and its object is kept unclosed.
class LibraryObject
{
public:
    enum Use { Done, Failed, Outlived };

    // `reached`: the MIDI system is known to be there, so it is not asked first.
    bool make(MidiDirection direction, ErrorTrap &trap, bool reached, QString *error)
    {
        quietenLibraries();
        const RtMidi::Api api = chosenApi();
        if (!reached && !systemReachable(api, error))
            return false;
        // Made on a thread of its own (BoundedMidiCall): an object whose client
        // opens after the open was given up is destroyed there and then.
        struct Making
        {
            std::unique_ptr<RtMidiIn> in;
            std::unique_ptr<RtMidiOut> out;
            JackClientAge age;
            QString error;
        };
        auto making = std::make_shared<Making>();
        bool answered = false;
        {
            const MidiClientLock oneAtATime(MidiClientLock::Opening);
            answered = BoundedMidiCall::run(
                [making, direction, api] {
                    try {
                        if (direction == MidiDirection::Input)
                            making->in.reset(new RtMidiIn(api, OwnMidiPorts::clientName()));
                        else
                            making->out.reset(new RtMidiOut(api, OwnMidiPorts::clientName()));
                    } catch (const RtMidiError &e) {
                        making->error = QString::fromStdString(e.getMessage());
                    } catch (const std::exception &e) {
                        making->error = QString::fromLocal8Bit(e.what());
                    }
                    making->age = JackClientAge::now();
                },
                [making] {
                    endLate(making->age, making,
                            [&] { destroyQuietly(std::move(making->in), std::move(making->out)); });
                });
        }
        if (!answered) {
            *error = ServerDoesNotAnswer;
            return false;
        }
        trap.take();
        in = std::move(making->in);
        out = std::move(making->out);
        m_age = making->age;
        const bool made = in || out;
        if (!made)
            *error = making->error;
        if (!made)
            return false;
        m_jack = (in ? in->getCurrentApi() : out->getCurrentApi()) == RtMidi::UNIX_JACK;
        trap.install(*get());
        return true;
    }

    RtMidi *get() const { return in ? static_cast<RtMidi *>(in.get()) : out.get(); }
    bool isJack() const { return m_jack; }
    bool outlived() const { return m_jack && m_age.outlived(); }

    // Runs `call` on the library object within a turn of the client lock.
    // The library opens the object's client again when it has none (its
    // server was missing when the object was made), and that open may free
    // the clients of a server that went: the object is then taken for
    // outlived with them, and not called again.
    template <typename Call>
    Use use(ErrorTrap &trap, QString *error, Call call)
    {
        const MidiClientLock oneAtATime(MidiClientLock::Using);
        if (outlived()) {
            *error = ServerWentAway;
            return Outlived;
        }
        return guarded(trap, error, [&] { call(*get()); }) ? Done : Failed;
    }

    // Destroys the library object, reporting nothing: it closes its port
    // itself. One whose client was outlived is kept unclosed instead. The
    // destruction runs on a thread of its own (BoundedMidiCall), which goes
    // on alone when it is given up.
    void reset(ErrorTrap &trap)
    {
        RtMidi *midi = get();
        if (!midi)
            return;
        const MidiClientLock oneAtATime(MidiClientLock::Closing);
        if (outlived()) {
            if (in)
                keepUnclosed(std::shared_ptr<void>(std::move(in)));
            if (out)
                keepUnclosed(std::shared_ptr<void>(std::move(out)));
            return;
        }
        // The trap may be gone before a destruction that was given up ends.
        midi->setErrorCallback(&ignoreReport, &trap);
        auto going = std::make_shared<std::pair<std::unique_ptr<RtMidiIn>, std::unique_ptr<RtMidiOut>>>(
            std::move(in), std::move(out));
        BoundedMidiCall::run([going] { destroyQuietly(std::move(going->first), std::move(going->second)); });
    }

    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;

private:
    bool m_jack = false;
    JackClientAge m_age;
};

// Ports that other programs remove while they are listed fail the listing;
// it is read again a few times before the failure counts.
bool listPorts(RtMidi &midi, ErrorTrap &trap, QStringList *names, QString *error)
{
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        QStringList listed;
        const bool read = guarded(trap, error, [&] {
            const unsigned int count = midi.getPortCount();
            for (unsigned int i = 0; i < count; ++i)
                listed.append(QString::fromStdString(midi.getPortName(i)));
        });
        if (read) {
            *names = listed;
            return true;
        }
    }
    return false;
}

#ifdef VELKA_HAVE_JACK
// The JACK ports of one direction, read in one call: the library reads the
// count and then every name with calls of their own, and a name read after
// ports went away in between comes from past the end of JACK's list. The
// client is never activated, so a listing takes no part in the server's
// cycles and leaves the timing of the running clients alone.
QStringList jackClientPorts(jack_client_t *client, MidiDirection direction)
{
    // The library's inputs read from output ports and its outputs write to input ports.
    const unsigned long flags = direction == MidiDirection::Input ? JackPortIsOutput : JackPortIsInput;
    const char **ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    QStringList listed;
    for (const char **port = ports; port && *port; ++port)
        listed.append(QString::fromUtf8(*port));
    jack_free(ports);
    return listed;
}

// The ports of Velka's clients joined to `port`, read in one call.
QStringList jackOwnPortsJoined(jack_client_t *client, const QString &port)
{
    QStringList joined;
    jack_port_t *handle = jack_port_by_name(client, port.toUtf8().constData());
    const char **names = handle ? jack_port_get_all_connections(client, handle) : nullptr;
    for (const char **name = names; name && *name; ++name) {
        const QString joinedPort = QString::fromUtf8(*name);
        if (OwnMidiPorts::contains(joinedPort))
            joined.append(joinedPort);
    }
    jack_free(names);
    return joined;
}

// Reads what `read` returns through a client of its own, for programs that
// run no port monitor.
template<typename Read>
bool readThroughOwnJackClient(QStringList *names, QString *error, Read read)
{
    JackClient client;
    if (const QString why = notOpened(client.open()); !why.isEmpty()) {
        *error = why;
        return false;
    }
    const bool done = client.use([&](jack_client_t *opened) { *names = read(opened); }, error);
    client.close();
    return done;
}

bool jackOwnPortsJoined(const QString &port, QStringList *names, QString *error)
{
    return readThroughOwnJackClient(names, error,
                                    [&](jack_client_t *client) { return jackOwnPortsJoined(client, port); });
}

bool jackPortNames(MidiDirection direction, QStringList *names, QString *error)
{
    return readThroughOwnJackClient(names, error,
                                    [&](jack_client_t *client) { return jackClientPorts(client, direction); });
}

// Joins Velka's port `ownPort` to `port` through `client`, as JACK answers.
// JACK shows a join only from its next cycle on, which on a busy server can
// come long after the join was made: its answer here is what counts.
MidiPortMonitor::Join jackConnect(jack_client_t *client, MidiDirection direction, const QString &ownPort,
                                  const QString &port)
{
    // The library's inputs read from output ports and its outputs write to input ports.
    const QByteArray mine = ownPort.toUtf8();
    const QByteArray other = port.toUtf8();
    const int made = direction == MidiDirection::Output ? jack_connect(client, mine.constData(), other.constData())
                                                        : jack_connect(client, other.constData(), mine.constData());
    return made == 0 || made == EEXIST ? MidiPortMonitor::Join::Made : MidiPortMonitor::Join::Refused;
}

// One JACK client for the program's lifetime, told by the server of every
// port and client that comes or goes. It has no process callback, so it never
// joins the server's processing cycles.
class JackPortMonitor : public MidiPortMonitor
{
public:
    static std::unique_ptr<JackPortMonitor> open(MidiBackend::Notify changed, QString *error)
    {
        std::unique_ptr<JackPortMonitor> monitor(new JackPortMonitor(std::move(changed)));
        const std::shared_ptr<Notices> notices = monitor->m_notices;
        JackClient::Opened opened = JackClient::NotRunning;
        // The monitor is the process's first client on a server: every other
        // opens through it. One that opened while another program's client
        // left is opened again (JackDepartures), a few times at most, should
        // clients keep coming and going.
        for (int attempt = 1;; ++attempt) {
            bool othersLeft = false;
            opened = monitor->m_client.open(
                [notices](jack_client_t *client) {
                    Notices *reached = notices.get();
                    jack_on_shutdown(client, &Notices::shutDown, reached);
                    jack_set_port_registration_callback(client, &Notices::portRegistered, reached);
                    jack_set_client_registration_callback(client, &Notices::clientRegistered, reached);
                    jack_set_port_rename_callback(client, &Notices::portRenamed, reached);
                    // A join undone (a program that ended took it with it) is made again.
                    jack_set_port_connect_callback(client, &Notices::portsJoined, reached);
                    return jack_activate(client) == 0;
                },
                notices, &othersLeft);
            if (opened != JackClient::Ready || !othersLeft || attempt == FirstClientAttempts)
                break;
            qCDebug(jackLibrary) << "A client left the JACK server while the port monitor opened: it opens again";
            monitor->m_client.close();
            QThread::msleep(FirstClientPauseMs);
        }
        if (const QString why = notOpened(opened); !why.isEmpty()) {
            *error = why;
            return nullptr;
        }
        WatchedServer &watched = watchedServer();
        std::lock_guard<std::mutex> lock(watched.mutex);
        watched.client = monitor->m_client.get();
        watched.age = monitor->m_client.age();
        watched.givenUp = monitor->m_client.givenUp();
        watched.notify = [notices] { notices->notify(); };
        return monitor;
    }

    // A client that was outlived (its server went) is left as it is, with
    // what its callbacks are given: its threads may still call back.
    ~JackPortMonitor() override
    {
        {
            WatchedServer &watched = watchedServer();
            std::lock_guard<std::mutex> lock(watched.mutex);
            if (m_client.is(watched.client)) {
                watched.client = nullptr;
                watched.notify = nullptr;
            }
        }
        m_notices->forget();
        if (!m_client.close())
            keepUnclosed(std::move(m_notices));
    }

    bool portNames(MidiDirection direction, QStringList *names, QString *error) override
    {
        return read([&](jack_client_t *client) { *names = jackClientPorts(client, direction); }, error);
    }

    // The client of Velka's port named `portName`, a name no other port
    // has; empty when there is no such port.
    bool ownPortClient(const QString &portName, QString *client, QString *error)
    {
        return read(
            [&](jack_client_t *monitor) {
                client->clear();
                const QString suffix = QLatin1Char(':') + portName;
                const char **ports = jack_get_ports(monitor, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
                for (const char **port = ports; port && *port; ++port) {
                    const QString name = QString::fromUtf8(*port);
                    if (name.endsWith(suffix) && OwnMidiPorts::contains(name))
                        *client = name.chopped(suffix.size());
                }
                jack_free(ports);
            },
            error);
    }

    // Joins Velka's port `ownPort` to `port`, as JACK answers: Made (also
    // when they were joined already) or Refused (the program of `port` has
    // not started); Failed when either port is missing or the server cannot
    // be reached.
    Join join(MidiDirection direction, const QString &ownPort, const QString &port, QString *error)
    {
        Join join = Join::Failed;
        const bool reached = read(
            [&](jack_client_t *client) {
                if (!jack_port_by_name(client, ownPort.toUtf8().constData())
                    || !jack_port_by_name(client, port.toUtf8().constData())) {
                    *error = QStringLiteral("No MIDI port named \"%1\"").arg(port);
                    return;
                }
                join = jackConnect(client, direction, ownPort, port);
            },
            error);
        return reached ? join : Join::Failed;
    }

    Join keepJoined(MidiDirection direction, const QString &ownPort, const QString &port, QString *error) override
    {
        Join join = Join::Kept;
        const bool reached = read(
            [&](jack_client_t *client) {
                jack_port_t *own = jack_port_by_name(client, ownPort.toUtf8().constData());
                const QByteArray other = port.toUtf8();
                if (!own || !jack_port_by_name(client, other.constData())
                    || jack_port_connected_to(own, other.constData()))
                    return;
                join = jackConnect(client, direction, ownPort, port);
            },
            error);
        return reached ? join : Join::Failed;
    }

    // Every list the open reads comes from this client: no other is opened to list.
    std::unique_ptr<MidiDevice> openPort(MidiDirection direction, const QString &name, QString *error) override;

    bool isConnected() const override { return m_notices->connected.load() && !m_client.outlived(); }

private:
    // What the client's callbacks reach, on JACK's notification thread.
    struct Notices
    {
        std::mutex mutex;
        MidiBackend::Notify changed; // empty once the monitor is gone
        std::atomic<bool> connected{true};

        void notify()
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (changed)
                changed();
        }
        void forget()
        {
            std::lock_guard<std::mutex> lock(mutex);
            changed = nullptr;
        }
        static void shutDown(void *notices)
        {
            runUncancellable([self = static_cast<Notices *>(notices)] {
                MidiClientLock::serverLost();
                ++jackServersLost;
                self->connected.store(false);
                self->notify();
            });
        }
        static void portRegistered(jack_port_id_t, int, void *notices) { changedOn(notices); }
        static void clientRegistered(const char *, int, void *notices) { changedOn(notices); }
        static void portRenamed(jack_port_id_t, const char *, const char *, void *notices) { changedOn(notices); }
        static void portsJoined(jack_port_id_t, jack_port_id_t, int, void *notices) { changedOn(notices); }
        static void changedOn(void *notices)
        {
            runUncancellable([self = static_cast<Notices *>(notices)] { self->notify(); });
        }
    };

    explicit JackPortMonitor(MidiBackend::Notify changed) : m_notices(std::make_shared<Notices>())
    {
        m_notices->changed = std::move(changed);
    }

    template <typename Read>
    bool read(Read call, QString *error) const
    {
        if (!m_notices->connected.load()) {
            *error = ServerWentAway;
            return false;
        }
        return m_client.use(call, error);
    }

    JackClient m_client;
    std::shared_ptr<Notices> m_notices;
};
#endif

// The ports of one direction, in the order the library numbers them.
bool listPortNames(MidiDirection direction, QStringList *names, QString *error)
{
    quietenLibraries();
    if (chosenApi() == NoApi) {
        names->clear();
        return true;
    }
#ifdef VELKA_HAVE_JACK
    if (chosenApi() == RtMidi::UNIX_JACK)
        return jackPortNames(direction, names, error);
#endif
    ErrorTrap trap;
    LibraryObject midi;
    if (!midi.make(direction, trap, false, error))
        return false;
    const bool listed = listPorts(*midi.get(), trap, names, error);
    midi.reset(trap);
    return listed;
}

class RtMidiDevice : public MidiDevice
{
public:
    // The library opens ports by index, and other programs may add or remove
    // ports between listing and opening: the listing is read again after the
    // port opened, and the open is repeated when the port moved meanwhile.
    // The lists come through `lists`, a long-lived connection, when one is
    // given, else through clients opened for the purpose.
    bool open(MidiDirection direction, const QString &name, MidiPortMonitor *lists, QString *error)
    {
        if (chosenApi() == NoApi) {
            *error = QStringLiteral("MIDI is switched off (VELKA_MIDI_API=none)");
            return false;
        }
        const auto listed = [&](QStringList *names) {
            return lists ? lists->portNames(direction, names, error) : listPortNames(direction, names, error);
        };
        // JACK refuses to join a port whose client is not active yet (a
        // program registers its ports before it starts), and the library
        // does not tell. Without the port monitor, the open counts once a
        // port of Velka's was joined to the one asked for.
        const auto joined = [&](QStringList *names) {
#ifdef VELKA_HAVE_JACK
            return jackOwnPortsJoined(name, names, error);
#else
            names->clear();
            return true;
#endif
        };
        if (!m_midi.make(direction, m_trap, lists && lists->isConnected(), error))
            return false;
        const char *portName = direction == MidiDirection::Input ? InputPortName : OutputPortName;
#ifdef VELKA_HAVE_JACK
        auto *monitor = m_midi.isJack() ? dynamic_cast<JackPortMonitor *>(lists) : nullptr;
        const bool throughMonitor = monitor != nullptr;
#else
        const bool throughMonitor = false;
#endif
        // Through the port monitor the port opens under a name of its own
        // first (joinThrough).
        const std::string openingName = throughMonitor ? uniqueOpeningName() : std::string(portName);
        bool refused = false;
        const QDeadlineTimer patience(RefusedPatienceMs);
        for (int attempt = 0; attempt < OpenAttempts || (refused && !patience.hasExpired()); ++attempt) {
            QStringList before;
            if (!listed(&before))
                return false;
            const int index = before.indexOf(name);
            if (index < 0) {
                *error = QStringLiteral("No MIDI port named \"%1\"").arg(name);
                return false;
            }
            QStringList joinedBefore;
            if (m_midi.isJack() && !throughMonitor && !joined(&joinedBefore))
                return false;
            const LibraryObject::Use use =
                m_midi.use(m_trap, error, [&](RtMidi &midi) { midi.openPort(unsigned(index), openingName); });
            if (use == LibraryObject::Outlived)
                return false;
            const bool opened = use == LibraryObject::Done && m_midi.get()->isPortOpen();
            QStringList after;
            if (!listed(&after))
                return false;
            refused = false;
            if (after == before) {
                if (!opened) {
                    if (error->isEmpty())
                        *error = QStringLiteral("The MIDI port \"%1\" did not open").arg(name);
                    return false;
                }
#ifdef VELKA_HAVE_JACK
                if (monitor)
                    return joinThrough(*monitor, direction, name, openingName, portName, error);
#endif
                QStringList joinedAfter;
                if (m_midi.isJack() && !joined(&joinedAfter))
                    return false;
                refused = m_midi.isJack() && std::all_of(joinedAfter.cbegin(), joinedAfter.cend(),
                                                         [&](const QString &port) { return joinedBefore.contains(port); });
                if (!refused) {
                    // The port of Velka's that joined, by which the join is kept.
                    for (const QString &port : std::as_const(joinedAfter)) {
                        if (!joinedBefore.contains(port) && port.endsWith(QLatin1Char(':') + QLatin1String(portName)))
                            m_ownPort = port;
                    }
                    RefusedPorts::joined(direction, name);
                    return true;
                }
            }
            if (opened)
                close(error);
            error->clear();
        }
        *error = refused ? QStringLiteral("JACK would not connect to \"%1\" (its program may not have started)").arg(name)
                         : QStringLiteral("The MIDI ports kept changing while \"%1\" was opened").arg(name);
        return false;
    }

    // A port name that no other port has, not even one of another Velka.
    static std::string uniqueOpeningName()
    {
        static std::atomic<quint64> opened{0};
        return "opening-" + std::to_string(::getpid()) + '-' + std::to_string(++opened);
    }

#ifdef VELKA_HAVE_JACK
    // The port opened under `openingName`, which no other port has: by it the
    // port monitor finds the port's client before the port takes its own
    // name, `portName`. The monitor then joins it, and has JACK's answer. A
    // join JACK refuses (the program of the port has not started) the port
    // watcher makes once it can (RefusedPorts): the port stays open
    // meanwhile, so that nothing but a join is left to do when the program
    // starts.
    bool joinThrough(JackPortMonitor &monitor, MidiDirection direction, const QString &name,
                     const std::string &openingName, const char *portName, QString *error)
    {
        QString client;
        if (!monitor.ownPortClient(QString::fromStdString(openingName), &client, error))
            return false;
        if (client.isEmpty()) {
            *error = QStringLiteral("The MIDI port \"%1\" did not open").arg(name);
            return false;
        }
        if (m_midi.use(m_trap, error, [&](RtMidi &midi) { midi.setPortName(portName); }) != LibraryObject::Done)
            return false;
        m_ownPort = client + QLatin1Char(':') + QLatin1String(portName);
        switch (monitor.join(direction, m_ownPort, name, error)) {
        case MidiPortMonitor::Join::Made:
            RefusedPorts::joined(direction, name);
            return true;
        case MidiPortMonitor::Join::Refused:
            RefusedPorts::refused(direction, name);
            return true;
        case MidiPortMonitor::Join::Kept:
        case MidiPortMonitor::Join::Failed:
            break;
        }
        return false;
    }
#endif

    // A JACK client that was outlived is never closed (LibraryObject). An
    // open that failed may have failed because the server is going, so its
    // news is waited for, as a close does.
    ~RtMidiDevice() override
    {
        QString ignored;
        if (m_midi.get() && m_midi.get()->isPortOpen())
            close(&ignored);
        else if (m_midi.isJack() && !m_heardNews)
            QThread::msleep(JackServerNewsMs);
        m_midi.reset(m_trap);
    }

    bool send(const std::vector<unsigned char> &message, QString *error) override
    {
        RtMidiOut *out = m_midi.out.get();
        if (!out) {
            *error = QStringLiteral("Cannot send on a MIDI input port");
            return false;
        }
        return guarded(m_trap, error, [&] { out->sendMessage(message.data(), message.size()); });
    }

    bool setReceiver(Receiver receiver, QString *error) override
    {
        RtMidiIn *in = m_midi.in.get();
        if (!in) {
            *error = QStringLiteral("Cannot receive on a MIDI output port");
            return false;
        }
        m_receiver = std::move(receiver);
        // The library hands the callback to its thread with plain writes,
        // which order nothing: the receiver is published here.
        m_receiving.store(true, std::memory_order_release);
        return guarded(m_trap, error, [&] { in->setCallback(&RtMidiDevice::received, this); });
    }

    bool setIgnoredTypes(bool sysex, bool timing, bool activeSensing, QString *error) override
    {
        RtMidiIn *in = m_midi.in.get();
        if (!in)
            return true;
        return guarded(m_trap, error, [&] { in->ignoreTypes(sysex, timing, activeSensing); });
    }

    bool isConnected() const override { return !m_midi.outlived(); }
    QString ownPort() const override { return m_ownPort; }

    // A port whose client was outlived has nothing left to close: it is left
    // to the library.
    bool close(QString *error) override
    {
        const bool jackOutput = m_midi.out && m_midi.get()->isPortOpen() && m_midi.isJack();
        // A JACK server running asynchronously hands what this port sent in
        // one cycle to the receiving ports in the next. Closing the port at
        // once would drop the last messages, such as All Notes Off on close.
        // The wait also lets the news of a server that is ending arrive: its
        // ports go first, the port chosen here with them, and the server's
        // going is told after.
        if (m_midi.isJack()) {
            QThread::msleep(JackServerNewsMs);
            m_heardNews = true;
        }
        const LibraryObject::Use use = m_midi.use(m_trap, error, [](RtMidi &midi) { midi.closePort(); });
        if (use == LibraryObject::Outlived) {
            error->clear();
            return true;
        }
        // The library's JACK output frees its send buffer when it is destroyed,
        // before its client stops: a cycle that began while the port was still
        // open may be reading that buffer. The cycle is given time to end
        // before the object can go.
        if (jackOutput)
            QThread::msleep(JackCloseDelayMs);
        return use == LibraryObject::Done;
    }

private:
    static void received(double deltaTime, std::vector<unsigned char> *message, void *device)
    {
        auto *self = static_cast<RtMidiDevice *>(device);
        runUncancellable([&] {
            if (message && self->m_receiving.load(std::memory_order_acquire) && self->m_receiver)
                self->m_receiver(deltaTime, *message);
        });
    }

    // Declared first: the library object reports to the trap until it is gone.
    ErrorTrap m_trap;
    bool m_heardNews = false; // a close waited for the news of a server that goes
    QString m_ownPort;        // JACK: Velka's port joined to the one opened
    Receiver m_receiver;
    std::atomic<bool> m_receiving{false};
    LibraryObject m_midi;
};

#ifdef VELKA_HAVE_JACK
std::unique_ptr<MidiDevice> JackPortMonitor::openPort(MidiDirection direction, const QString &name, QString *error)
{
    auto device = std::make_unique<RtMidiDevice>();
    if (!device->open(direction, name, this, error))
        return nullptr;
    return device;
}
#endif

#ifdef VELKA_HAVE_ALSA
// A sequencer client subscribed to the system's announce port, which tells of
// every client and port that comes, goes or changes. A thread of its own
// waits on the sequencer; the lists are read through the library.
class AlsaPortMonitor : public MidiPortMonitor
{
public:
    static std::unique_ptr<AlsaPortMonitor> open(MidiBackend *backend, MidiBackend::Notify changed,
                                                 QString *error)
    {
        const MidiCallWatch::Guard watched;
        snd_seq_t *sequencer = nullptr;
        if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
            *error = QStringLiteral("The ALSA sequencer cannot be opened");
            return nullptr;
        }
        snd_seq_set_client_name(sequencer, OwnMidiPorts::clientName());
        const int port = snd_seq_create_simple_port(sequencer, "Announcements",
                                                    SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                    SND_SEQ_PORT_TYPE_APPLICATION);
        const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (port < 0 || wake < 0
            || snd_seq_connect_from(sequencer, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
            if (wake >= 0)
                ::close(wake);
            snd_seq_close(sequencer);
            *error = QStringLiteral("The ALSA sequencer refused to announce its ports");
            return nullptr;
        }
        return std::unique_ptr<AlsaPortMonitor>(new AlsaPortMonitor(backend, sequencer, wake, std::move(changed)));
    }

    ~AlsaPortMonitor() override
    {
        const quint64 one = 1;
        if (::write(m_wake, &one, sizeof one) < 0)
            qWarning() << "Cannot wake the ALSA announcement thread";
        m_thread.join();
        ::close(m_wake);
        snd_seq_close(m_sequencer);
    }

    bool portNames(MidiDirection direction, QStringList *names, QString *error) override
    {
        return m_backend->portNames(direction, names, error);
    }

    std::unique_ptr<MidiDevice> openPort(MidiDirection direction, const QString &name, QString *error) override
    {
        return m_backend->openPort(direction, name, error);
    }

    bool isConnected() const override { return true; }

private:
    AlsaPortMonitor(MidiBackend *backend, snd_seq_t *sequencer, int wake, MidiBackend::Notify changed)
        : m_backend(backend), m_sequencer(sequencer), m_wake(wake), m_changed(std::move(changed)),
          m_thread([this] { run(); })
    {
    }

    void run()
    {
        const int count = snd_seq_poll_descriptors_count(m_sequencer, POLLIN);
        std::vector<pollfd> descriptors(size_t(count) + 1);
        snd_seq_poll_descriptors(m_sequencer, descriptors.data(), unsigned(count), POLLIN);
        descriptors.back() = {m_wake, POLLIN, 0};
        for (;;) {
            if (::poll(descriptors.data(), descriptors.size(), -1) < 0 && errno != EINTR)
                return;
            if (descriptors.back().revents)
                return;
            bool announced = false;
            snd_seq_event_t *event = nullptr;
            while (snd_seq_event_input(m_sequencer, &event) >= 0)
                announced = true;
            if (announced)
                m_changed();
        }
    }

    MidiBackend *const m_backend;
    snd_seq_t *const m_sequencer;
    const int m_wake;
    const MidiBackend::Notify m_changed;
    std::thread m_thread;
};
#endif

} // namespace

bool RtMidiBackend::portNames(MidiDirection direction, QStringList *names, QString *error)
{
    const bool listed = listPortNames(direction, names, error);
    systemReached.store(listed);
    return listed;
}

std::unique_ptr<MidiDevice> RtMidiBackend::openPort(MidiDirection direction, const QString &name,
                                                    QString *error)
{
    auto device = std::make_unique<RtMidiDevice>();
    if (!device->open(direction, name, nullptr, error))
        return nullptr;
    return device;
}

std::unique_ptr<MidiPortMonitor> RtMidiBackend::monitorPorts(Notify changed, QString *error)
{
    quietenLibraries();
    switch (chosenApi()) {
#ifdef VELKA_HAVE_JACK
    case RtMidi::UNIX_JACK:
        return JackPortMonitor::open(std::move(changed), error);
#endif
#ifdef VELKA_HAVE_ALSA
    case RtMidi::LINUX_ALSA:
        return AlsaPortMonitor::open(this, std::move(changed), error);
#endif
    default:
        return MidiBackend::monitorPorts(std::move(changed), error);
    }
}

QString RtMidiBackend::systemName() const
{
    switch (chosenApi()) {
    case RtMidi::UNIX_JACK:
        return QStringLiteral("JACK");
    case RtMidi::LINUX_ALSA:
        return QStringLiteral("ALSA");
    default:
        return QStringLiteral("MIDI");
    }
}

QString RtMidiBackend::apiName()
{
    switch (chosenApi()) {
    case RtMidi::UNIX_JACK:
        return QStringLiteral("jack");
    case NoApi:
        return QStringLiteral("none");
    default:
        return QStringLiteral("alsa");
    }
}
