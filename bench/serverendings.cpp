// Velka playing through a JACK server that ends again and again, as a studio
// whose server crashes or is restarted does: the server ends (SIGTERM, and
// every fifth time SIGKILL, whose leftovers in /dev/shm the next server
// meets) and starts again at once under the same name, met by JACK's lister
// run again and again while Velka's first client comes to it. The capture
// programs start again with it, and every third server also sees them killed
// and started again while it runs. After every ending the time until Velka's
// notes arrive again is set beside the time a reference client (a sender and
// a capture program of their own, started with the server) took for its
// first note: what the same server gave any client then.
//
// Run: bench_serverendings [--players N] [endings] [player command ...]
//   players: how many Velkas play on the server, each into a capture program
//     of its own (default 1).
//   endings: how many (default 100); figures are printed for every hundred.
//   player: the program that plays, given its capture port's name as its
//     last argument; by default this program itself in its player role
//     (`bench_serverendings --play PORT`): the application's MIDI objects and
//     a document playing a note every 250 ms into PORT, in a process of its
//     own, offscreen. A player is ended with SIGTERM, at which the program
//     quits.
//
// Each line gives the ending, how the server ended, the seconds from the new
// server's start (it answered `jack_lsp -s`) to each Velka's first note and
// to the reference's, and the load average. An ending fails when a note did
// not come within 8 s plus the reference's time; the run stops when a note
// did not come within 60 s (then gdb, when installed, prints where that
// player's threads wait) or when a player died. Exit status 1 when an ending
// failed or a player did not quit cleanly, 2 when a player died or stood
// still.
//
// Needs VELKA_MIDI_API=jack, jackd, jack_lsp and the capture program of the
// tests (velka_test_soundmodule). The server is a private one of this run's
// slot ("velka-ends-0", ...); only it is ever ended.

#include "applicationmidi.h"
#include "benchstats.h"
#include "engineplayerfactory.h"
#include "ownmidiports.h"
#include "privatejackserver.h"
#include "quitsignals.h"
#include "soundmodule.h"
#include "turntakingdocument.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int DefaultEndings = 100;
constexpr int KillEvery = 5;
constexpr int CaptureRestartEvery = 3;
constexpr double AllowanceSeconds = 8.0;
constexpr double QuickSeconds = 4.0;
constexpr int GiveUpMs = 60000;
// How long the lister runs at a new server when Velka's client does not come.
constexpr int ListersAtMostMs = 10000;
constexpr int RegistryPatienceMs = 600000;

quint64 now()
{
    return quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

double seconds(quint64 from, quint64 to)
{
    return to > from ? double(to - from) / 1e9 : 0.0;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0);
}

// The player's role: what the program does with MIDI when a document plays.
int play(const QString &port)
{
    EnginePlayerFactory players;
    QmdVelkaController::setPlayerFactory(&players);
    ApplicationMidi midi;
    midi.start();
    TurnTakingDocument document(port);
    if (!document.isReady()) {
        std::fprintf(stderr, "the document could not be built\n");
        return 1;
    }
    document.controller().requestPlay();
    // Quits at SIGTERM, and when the bench that started it is gone.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, qApp, &QCoreApplication::quit);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, qApp, [&input] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    std::printf("playing\n");
    std::fflush(stdout);
    const int result = QCoreApplication::exec();
    QmdVelkaController::setPlayerFactory(nullptr);
    return result;
}

// JACK's lister run again and again by a few threads at a new server, as
// patchbays and start-up scripts do, until Velka's first client came to it
// or ListersAtMostMs passed.
class Listers
{
public:
    explicit Listers(const QString &server)
        : m_velkaCame(QFile::encodeName(QStringLiteral("/dev/shm/jack_sem.%1_%2_%3")
                                            .arg(getuid())
                                            .arg(server, QLatin1String(OwnMidiPorts::clientName()))))
    {
        const QDeadlineTimer patience(ListersAtMostMs);
        for (int n = 0; n < Runners; ++n) {
            m_runners.emplace_back([this, patience] {
                while (!m_stop.load() && !patience.hasExpired() && ::access(m_velkaCame.constData(), F_OK) != 0)
                    runLister();
            });
        }
    }
    ~Listers()
    {
        m_stop.store(true);
        for (std::thread &runner : m_runners)
            runner.join();
    }

private:
    // A lister that has not ended after ListerPatienceMs is killed: JACK's
    // lister has been seen to hang in its own library when a server starts
    // while clients come and go.
    static void runLister()
    {
        char program[] = "jack_lsp";
        char *arguments[] = {program, nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        if (posix_spawnp(&child, program, &quiet, nullptr, arguments, environ) == 0) {
            const QDeadlineTimer patience(ListerPatienceMs);
            while (waitpid(child, nullptr, WNOHANG) == 0) {
                if (patience.hasExpired()) {
                    ::kill(child, SIGKILL);
                    waitpid(child, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        posix_spawn_file_actions_destroy(&quiet);
    }

    static constexpr int Runners = 4;
    static constexpr int ListerPatienceMs = 10000;
    const QByteArray m_velkaCame;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_runners;
};

// The reference client: a sender of its own joined to a capture program of its own.
class Reference
{
public:
    explicit Reference(const QString &sender) : m_capture(QStringLiteral("velka-ends-ref"))
    {
        m_sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sender.start(sender, {QStringLiteral("velka-ends-sender-%1").arg(QCoreApplication::applicationPid()),
                                m_capture.name()});
    }
    // After its server ended, which ends the sender.
    ~Reference()
    {
        if (m_sender.state() != QProcess::NotRunning && !m_sender.waitForFinished(5000)) {
            m_sender.terminate();
            if (!m_sender.waitForFinished(10000))
                m_sender.kill();
        }
    }
    SoundModule &capture() { return m_capture; }

private:
    SoundModule m_capture;
    QProcess m_sender;
};

// The first note on that arrives at `module` from now; 0 while none did.
class FirstNote
{
public:
    explicit FirstNote(SoundModule &module) : m_module(module) { m_module.take(); }
    quint64 poll()
    {
        if (m_time == 0) {
            for (const SoundModule::Message &message : m_module.take()) {
                if (SoundModule::noteOns({message}) != 0) {
                    m_time = message.time;
                    break;
                }
            }
        }
        return m_time;
    }

private:
    SoundModule &m_module;
    quint64 m_time = 0;
};

// One Velka, playing into a capture program of its own.
class Player
{
public:
    Player(int number, QStringList command) : m_number(number), m_command(std::move(command)) {}

    bool startCapture() { return restartCapture(0); }
    // Ends its capture program with `signal` (0: it ended with its server)
    // and starts it again under the same name.
    bool restartCapture(int signal)
    {
        if (signal != 0 && m_capture)
            m_capture->end(signal);
        m_capture.reset();
        m_capture = std::make_unique<SoundModule>(QStringLiteral("velka-ends-%1").arg(m_number));
        return m_capture->isReady();
    }
    void forgetCapture() { m_capture.reset(); }
    SoundModule &capture() { return *m_capture; }

    bool start()
    {
        const QString log = QDir::current().absoluteFilePath(QStringLiteral("serverendings-player-%1.log").arg(m_number));
        QStringList arguments = m_command.mid(1);
        arguments.append(m_capture->name());
        m_process.setStandardErrorFile(log);
        m_process.start(m_command.first(), arguments);
        if (!m_process.waitForStarted()) {
            std::printf("player %d did not start\n", m_number);
            return false;
        }
        std::printf("player %d: process %lld, its messages in %s\n", m_number, m_process.processId(), qPrintable(log));
        return true;
    }

    bool alive()
    {
        if (m_process.state() != QProcess::NotRunning)
            return true;
        std::printf("player %d died: %s %d\n", m_number,
                    m_process.exitStatus() == QProcess::CrashExit ? "signal" : "exit code", m_process.exitCode());
        return false;
    }

    // Joins and backtraces of a player whose notes did not come.
    void tellWhereItWaits(const QString &what)
    {
        std::printf("player %d: %s; joined to its capture program: %s\n", m_number, qPrintable(what),
                    qPrintable(SoundModule::sourcesOf(m_capture->name()).join(QStringLiteral(", "))));
        if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
            return;
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(m_process.processId()),
                                          QStringLiteral("-batch"), QStringLiteral("-ex"),
                                          QStringLiteral("thread apply all bt")});
        gdb.waitForFinished(120000);
        std::printf("%s\n", gdb.readAll().constData());
    }

    // Quits at SIGTERM, as the program does: it must not be killed inside the
    // JACK library.
    bool quit()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            tellWhereItWaits(QStringLiteral("did not quit"));
            return false;
        }
        std::printf("player %d quit: exit code %d\n", m_number, m_process.exitCode());
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    std::vector<double> times;

private:
    const int m_number;
    const QStringList m_command;
    std::unique_ptr<SoundModule> m_capture;
    QProcess m_process;
};

class Run
{
public:
    Run(int endings, int players, const QStringList &command) : m_endings(endings)
    {
        for (int n = 1; n <= players; ++n)
            m_players.push_back(std::make_unique<Player>(n, command));
    }
    int exec();

private:
    bool startServer(PrivateJackServer::Leftovers leftovers);
    bool startCaptures();
    // Waits from `since` for every player's first note and the reference's;
    // false when a player's did not come within GiveUpMs or a player died.
    bool timeNotes(const QString &when, quint64 since, std::vector<double> *times, double *reference);
    void summarise(int first, int last);

    const int m_endings;
    std::vector<std::unique_ptr<Player>> m_players;
    const QString m_sender = QStringLiteral(VELKA_NOTE_SENDER);
    PrivateJackServer m_server{QStringLiteral("velka-ends-")};
    std::unique_ptr<Reference> m_reference;
    std::vector<double> m_references;
    int m_failed = 0;
};

bool Run::startServer(PrivateJackServer::Leftovers leftovers)
{
    // JACK's registry holds eight servers for the whole machine: on a machine
    // shared with other runs, another server may take the place this one gave
    // back as it ended.
    const QDeadlineTimer patience(RegistryPatienceMs);
    for (;;) {
        if (m_server.start(leftovers))
            return true;
        const QString said = m_server.said();
        if (!said.contains(QLatin1String("Too many servers already active")) || patience.hasExpired()) {
            std::printf("the server did not start: %s\n", qPrintable(said.right(400)));
            return false;
        }
        std::printf("        JACK's registry of servers is full: waiting for a place\n");
        QTest::qWait(5000);
    }
}

bool Run::startCaptures()
{
    m_reference = std::make_unique<Reference>(m_sender);
    for (const std::unique_ptr<Player> &player : m_players) {
        if (!player->startCapture()) {
            std::printf("the capture programs did not start\n");
            return false;
        }
    }
    return m_reference->capture().isReady();
}

bool Run::timeNotes(const QString &when, quint64 since, std::vector<double> *times, double *reference)
{
    std::vector<std::unique_ptr<FirstNote>> notes;
    for (const std::unique_ptr<Player> &player : m_players)
        notes.push_back(std::make_unique<FirstNote>(player->capture()));
    FirstNote referenceNote(m_reference->capture());
    const auto allCame = [&] {
        return std::all_of(notes.cbegin(), notes.cend(), [](const std::unique_ptr<FirstNote> &note) {
            return note->poll() != 0;
        });
    };
    const QDeadlineTimer giveUp(GiveUpMs);
    while (!giveUp.hasExpired() && (!allCame() || referenceNote.poll() == 0)) {
        for (const std::unique_ptr<Player> &player : m_players) {
            if (!player->alive())
                return false;
        }
        QTest::qWait(5);
    }
    times->clear();
    bool came = true;
    for (size_t n = 0; n < notes.size(); ++n) {
        const quint64 note = notes[n]->poll();
        times->push_back(note ? seconds(since, note) : -1);
        if (note == 0) {
            came = false;
            m_players[n]->tellWhereItWaits(
                QStringLiteral("%1: no note within %2 s").arg(when).arg(GiveUpMs / 1000));
        }
    }
    *reference = referenceNote.poll() ? seconds(since, referenceNote.poll()) : -1;
    return came;
}

void Run::summarise(int first, int last)
{
    std::vector<double> velka;
    for (const std::unique_ptr<Player> &player : m_players)
        velka.insert(velka.end(), player->times.begin() + (first - 1), player->times.begin() + last);
    std::vector<double> references(m_references.begin() + (first - 1), m_references.begin() + last);
    const auto within = [&](double limit) {
        return std::count_if(velka.cbegin(), velka.cend(), [limit](double time) { return time >= 0 && time <= limit; });
    };
    const Figures v = figures(velka);
    const Figures r = figures(references);
    std::printf("endings %d-%d, %zu times: Velka's notes within %.0f s %ld times, within %.0f s %ld times; "
                "median %.2f s, worst %.2f s; the reference's median %.2f s, worst %.2f s; load %s\n",
                first, last, velka.size(), QuickSeconds, long(within(QuickSeconds)), AllowanceSeconds,
                long(within(AllowanceSeconds)), v.median, v.maximum, r.median, r.maximum, qPrintable(loadAverage()));
}

int Run::exec()
{
    if (!startServer(PrivateJackServer::Leftovers::Removed) || !startCaptures())
        return 2;
    for (const std::unique_ptr<Player> &player : m_players) {
        if (!player->start())
            return 2;
    }
    std::vector<double> times;
    double reference = 0;
    if (!timeNotes(QStringLiteral("at first"), now(), &times, &reference))
        return 2;
    std::printf("playing after %.2f s (the reference after %.2f s)\n", *std::max_element(times.cbegin(), times.cend()),
                reference);
    std::printf("ending  how      Velka s (each player)  reference s  load\n");
    for (int ending = 1; ending <= m_endings; ++ending) {
        const bool killed = ending % KillEvery == 0;
        const bool ended = killed ? m_server.kill() : m_server.end();
        m_reference.reset();
        for (const std::unique_ptr<Player> &player : m_players)
            player->forgetCapture();
        if (!ended) {
            std::printf("ending %d: the server did not end: %s\n", ending, qPrintable(m_server.said().right(400)));
            return 2;
        }
        // Started again at once, as a script or a session manager does; one
        // that was killed meets what it left.
        if (!startServer(PrivateJackServer::Leftovers::Met))
            return 2;
        const quint64 started = now();
        {
            const Listers listers(m_server.name());
            if (!startCaptures() || !timeNotes(QStringLiteral("ending %1").arg(ending), started, &times, &reference))
                return 2;
        }
        const double worst = *std::max_element(times.cbegin(), times.cend());
        const bool late = worst > AllowanceSeconds + std::max(0.0, reference);
        m_failed += late;
        QStringList each;
        for (size_t n = 0; n < times.size(); ++n) {
            m_players[n]->times.push_back(times[n]);
            each.append(QString::number(times[n], 'f', 2));
        }
        m_references.push_back(reference);
        std::printf("%6d  %-7s  %s  %11.2f  %s%s\n", ending, killed ? "SIGKILL" : "SIGTERM",
                    qPrintable(each.join(QLatin1Char(' '))), reference, qPrintable(loadAverage()), late ? "  LATE" : "");
        if (ending % CaptureRestartEvery == 0) {
            // The capture programs end (SIGKILL every other time) and start again.
            const int signal = ending % (2 * CaptureRestartEvery) == 0 ? SIGKILL : SIGTERM;
            for (const std::unique_ptr<Player> &player : m_players) {
                if (!player->restartCapture(signal))
                    return 2;
            }
            if (!timeNotes(QStringLiteral("ending %1, capture programs started again").arg(ending), now(), &times,
                           &reference))
                return 2;
            each.clear();
            for (const double time : times)
                each.append(QString::number(time, 'f', 2));
            std::printf("        capture programs started again (%s): Velka's notes after %s s\n",
                        signal == SIGKILL ? "SIGKILL" : "SIGTERM", qPrintable(each.join(QLatin1Char(' '))));
        }
        if (ending % 100 == 0)
            summarise(ending - 99, ending);
    }
    if (m_endings % 100 != 0)
        summarise(m_endings - m_endings % 100 + 1, m_endings);
    bool quit = true;
    for (const std::unique_ptr<Player> &player : m_players)
        quit = player->quit() && quit;
    return m_failed == 0 && quit ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--play") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        // The notice of a MIDI system that does not answer is its only window.
        QApplication::setQuitOnLastWindowClosed(false);
        return play(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication application(argc, argv);
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty()) {
        std::printf("%s\n", qPrintable(missing));
        return 2;
    }
    QStringList arguments = application.arguments().mid(1);
    int players = 1;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--players")) {
        players = std::max(1, arguments.at(1).toInt());
        arguments = arguments.mid(2);
    }
    const int endings = arguments.isEmpty() ? DefaultEndings : std::max(1, arguments.takeFirst().toInt());
    if (arguments.isEmpty())
        arguments = QStringList{application.applicationFilePath(), QStringLiteral("--play")};
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Run run(endings, players, arguments);
    return run.exec();
}
