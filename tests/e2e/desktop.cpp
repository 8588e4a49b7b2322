/*
 * Builds and drives a private X desktop for end-to-end tests: Xvfb on a display it picks itself,
 * openbox on top, and the programs launched there, all given one environment that points at
 * temporary home and XDG folders. start must succeed before the other calls are of use, since
 * environment() reads the display number it sets. stop, also run by the destructor, ends launched
 * programs newest first, then the window manager, then the server. Queries and input go through
 * short xdotool, xprop and xwininfo runs, each bounded by CommandMs and answering with its trimmed
 * standard output.
 */
#include "desktop.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace {

// A machine busy with other builds has taken more than 15 s to have openbox
// announce itself.
constexpr int ServerStartMs = 60000;
// Bounds each helper command in run, and the wait after a kill in end.
constexpr int CommandMs = 10000;
// Longer than the double-click time, in seconds for xdotool.
const QString PressPause = QStringLiteral("0.5");

// Every process started here dies with the test, should the test itself be
// killed or crash before it could end them.
void endWithParent(QProcess &process)
{
    // The modifier runs in the child after fork, so the kernel sends the child SIGKILL when its
    // parent goes away.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Runs one helper to its end and returns its standard output; exitCode, when given, gets -1 for a
// timeout or a crash, and the output is empty on timeout, so callers that parse it find no match.
QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
            int *exitCode)
{
    QProcess process;
    endWithParent(process);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // On timeout the helper gets no grace: terminate, a zero wait, then kill.
    if (!process.waitForFinished(CommandMs)) {
        Desktop::end(&process, 0);
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Only standard output is read; standard error stays in its own channel and is dropped.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

} // namespace

Desktop::Desktop() = default;

Desktop::~Desktop()
{
    // Nothing started here outlives the object.
    stop();
}

// Returns false at the first failure with a message in error, which must not be null; processes
// already started are left for stop.
bool Desktop::start(QString *error)
{
    if (!m_home.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    for (const char *folder : {"config", "data", "cache", "runtime"})
        QDir(m_home.path()).mkpath(QString::fromLatin1(folder));
    // Owner-only access, as the XDG base directory rules ask of XDG_RUNTIME_DIR.
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The server picks a free display and writes its number to standard
    // output once it accepts connections.
    m_server = std::make_unique<QProcess>();
    endWithParent(*m_server);
    // Keeps Xvfb's messages out of the stream that carries the display number; they are reported
    // when no number comes.
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server->waitForStarted(ServerStartMs)) {
        *error = QStringLiteral("Xvfb does not start: %1").arg(m_server->errorString());
        return false;
    }
    QByteArray number;
    const bool told = pollUntil(
        [&] {
            // Output may arrive in pieces, so it collects until a newline ends the number; a
            // server that quits ends the poll early.
            number += m_server->readAllStandardOutput();
            return number.contains('\n') || m_server->state() == QProcess::NotRunning;
        },
        ServerStartMs);
    // told is also true when the server ended without a newline, hence the second test.
    if (!told || !number.contains('\n')) {
        *error = QStringLiteral("Xvfb gives no display: %1").arg(QString::fromLocal8Bit(m_server->readAllStandardError()));
        return false;
    }
    // An answer of "3\n" gives the display ":3".
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    m_windowManager = std::make_unique<QProcess>();
    endWithParent(*m_windowManager);
    // environment() needs m_display, so it must be set before this line.
    m_windowManager->setProcessEnvironment(environment());
    // The output goes to the null device, so nothing piles up in unread buffers.
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(QProcess::nullDevice());
    m_windowManager->start(QStringLiteral("openbox"), {});
    if (!m_windowManager->waitForStarted(ServerStartMs)) {
        *error = QStringLiteral("openbox does not start: %1").arg(m_windowManager->errorString());
        return false;
    }
    // The manager announces itself on the root window.
    const bool managed = pollUntil(
        [this] {
            int status = 0;
            const QString answer = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                                       environment(), &status);
            // Only an answer with exit status 0 that names a window id counts.
            return status == 0 && answer.contains(QLatin1String("window id"));
        },
        ServerStartMs);
    // Tells a window manager that died apart from one that is merely slow.
    if (!managed) {
        *error = m_windowManager->state() == QProcess::NotRunning
                     ? QStringLiteral("openbox ended without managing the screen (exit code %1)")
                           .arg(m_windowManager->exitCode())
                     : QStringLiteral("openbox does not manage the screen within %1 s").arg(ServerStartMs / 1000);
        return false;
    }
    return true;
}

void Desktop::stop()
{
    // Newest first, then the window manager, then the server, so clients end before their display
    // goes.
    for (auto it = m_launched.rbegin(); it != m_launched.rend(); ++it)
        end(it->get());
    m_launched.clear();
    if (m_windowManager)
        end(m_windowManager.get());
    m_windowManager.reset();
    if (m_server)
        end(m_server.get());
    m_server.reset();
}

// Does nothing for null or ended processes; terminate sends SIGTERM, and kill sends SIGKILL once
// graceMs pass without an end.
void Desktop::end(QProcess *process, int graceMs)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(graceMs)) {
        process->kill();
        process->waitForFinished(CommandMs);
    }
}

QProcessEnvironment Desktop::environment() const
{
    // Built anew on each call from the test's own environment; before start, DISPLAY is empty.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // With WAYLAND_DISPLAY removed below, Qt programs show on this X display, not on the outer
    // session.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("VELKA_MIDI_API"), QStringLiteral("jack"));
    // Helpers built with the sanitizers report no leaks of the X libraries.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Keeps programs from joining the outer session's manager.
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    return environment;
}

// Does not wait for the start; a failed start shows as NotRunning. The desktop owns the process,
// and the pointer stays valid until stop. Merged channels let readAll give both streams.
QProcess *Desktop::launch(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    auto process = std::make_unique<QProcess>();
    endWithParent(*process);
    process->setProcessEnvironment(environment());
    process->setWorkingDirectory(workingFolder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    m_launched.push_back(std::move(process));
    return m_launched.back().get();
}

QString Desktop::xdotool(const QStringList &arguments, int *exitCode) const
{
    return run(QStringLiteral("xdotool"), arguments, environment(), exitCode);
}

QStringList Desktop::windows(const QString &title) const
{
    // Anchored and escaped so the title must match whole: "net" misses "net*", and "net*" matches
    // only a literal asterisk.
    const QString pattern = QStringLiteral("^") + QRegularExpression::escape(title) + QStringLiteral("$");
    // xdotool prints one decimal id per line; no match or a timeout gives an empty list.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A count of 0 waits for windows to go; found gets the last list, even on timeout.
bool Desktop::waitForWindows(const QString &title, int count, int timeoutMs, QStringList *found) const
{
    QStringList now;
    const bool came = pollUntil(
        [&] {
            now = windows(title);
            return now.size() == count;
        },
        timeoutMs);
    if (found)
        *found = now;
    return came;
}

QRect Desktop::geometry(const QString &window) const
{
    // xwininfo, since xdotool counts the window manager's frame twice.
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, environment(), nullptr);
    const auto value = [&info](const char *label) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QString::fromLatin1(label)));
        // A missing label gives 0; the sign allows windows partly off-screen.
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

QString Desktop::windowState(const QString &window) const
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")}, environment(),
               nullptr);
}

QStringList Desktop::stacking() const
{
    const QString answer = run(QStringLiteral("xprop"),
                               {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}, environment(),
                               nullptr);
    QStringList windows;
    // The ids follow '#' as comma-separated hex; each becomes decimal, as xdotool prints ids, so
    // 0x1a00003 becomes "27262979". Parts that do not parse are skipped, and an empty answer gives
    // an empty list.
    for (const QString &id : answer.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qulonglong number = id.trimmed().toULongLong(&ok, 16);
        if (ok)
            windows.append(QString::number(number));
    }
    return windows;
}

QString Desktop::focusedWindow() const
{
    return xdotool({QStringLiteral("getwindowfocus")});
}

QPoint Desktop::fromTopRight(const QString &window, const QPoint &offset) const
{
    const QRect inside = geometry(window);
    // left plus width is one past the last column, so offsets are negative to land inside: an
    // inside at x 0, 1600 wide, with offset (-199, 112) gives (1401, top + 112).
    return QPoint(inside.left() + inside.width(), inside.top()) + offset;
}

void Desktop::activate(const QString &window) const
{
    // --sync returns only once the window is active.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
}

QStringList Desktop::pointAt(const QPoint &at)
{
    // A hand rests before it presses: a press soon after one on the same spot
    // would be a double click.
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
            PressPause};
}

void Desktop::click(const QPoint &at) const
{
    // Button 1 is the left button.
    xdotool(pointAt(at) << QStringLiteral("click") << QStringLiteral("1"));
}

void Desktop::keys(const QString &keys) const
{
    // --clearmodifiers keeps modifiers the pointer or an earlier command left held from changing
    // the keys; "alt+f x" becomes two keys pressed in turn.
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
    arguments += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    xdotool(arguments);
}

void Desktop::type(const QString &text) const
{
    // 30 ms between keystrokes.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool Desktop::screenshot(const QString &fileName, const QString &helper) const
{
    int status = 0;
    // The helper is given only the file name; a timeout gives status -1 and counts as a failure.
    run(helper, {fileName}, environment(), &status);
    return status == 0;
}
