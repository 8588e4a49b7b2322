// The program as a user meets it: started through scripts/run on a desktop of
// its own, driven by mouse and keys, heard on a JACK port, its files read
// back. Each step is one test function; they run in order and build on each
// other, so a failed step skips the rest. After every step the screen is
// saved under the build folder's e2e/.
#include "desktop.h"
#include "documentwriter.h"
#include "jackserverprocess.h"
#include "latenessjudge.h"
#include "monotonicclock.h"
#include "notenames.h"
#include "playbackcapture.h"
#include "qmdmemmodel.h"
#include "qmdvelka.h"
#include "qmdvelkacontroller.h"
#include "tickpos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

const QString SourceFolder = QStringLiteral(VELKA_SOURCE_DIR);
const QString ScreenshotFolder = QStringLiteral(VELKA_E2E_OUTPUT_DIR);
const QString ScreenshotHelper = QStringLiteral(VELKA_E2E_SCREENSHOT);

constexpr int BuildTimeoutMs = 45 * 60 * 1000;
constexpr int WindowTimeoutMs = 20000;
constexpr int SecondLaunchMs = 10000;
constexpr int CloseWhilePlayingMs = 5000;
constexpr int PlayMs = 4000;
constexpr int AfterPauseMs = 1500;
// How long a busy machine may take to bring the All Notes Off of a pause,
// and to open a document's port (its notes go nowhere until then).
constexpr int PauseHeardMs = 20000;
constexpr int PortOpenMs = 60000;
constexpr double TicksPerPrincipal = 665280;
// How far a note may lie from where the edge lengths put it: 20 ms, and one
// period of the JACK server is added when it is known.
constexpr double ToleranceNs = 20e6;

// The layout of a document window on this screen, from the top left of the
// window's inside: the menu bar and the tool bar above the canvas, the
// inspector dock and a scroll bar to its right, a scroll bar below it.
constexpr int CanvasTop = 82;
constexpr int CanvasRightMargin = 305;
constexpr int CanvasBottomMargin = 15;
// Grid points lie a quarter principal apart: a principal is 120 points, 160
// pixels at the 96 dpi Qt takes for the screen, shown at 75 % in a new window.
constexpr int GridPixels = 30;
// The inspector's page transition takes a quarter second; the page's fields
// take clicks once it is over.
constexpr int InspectorTransitionMs = 750;

// Whether a launch ends within ms. A launch that handed its files to the
// running program may have ended before it is waited for, and waiting for an
// ended process answers false.
bool endsWithin(QProcess *process, int ms)
{
    return process->state() == QProcess::NotRunning || process->waitForFinished(ms);
}

// Points of the inspector dock, from the top right of the window's inside.
const QPoint InstrumentPageButton(-199, 112);
const QPoint FirstInstrument(-234, 132);
const QPoint PortBox(-110, 356);
const QPoint PitchListField(-103, 263);

QString runScript()
{
    return SourceFolder + QStringLiteral("/scripts/run");
}

QString programFile()
{
    return QFileInfo(SourceFolder + QStringLiteral("/build/app/velka")).absoluteFilePath();
}

QString exeOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// The running processes of the program under test on the given desktop: an
// instance the developer runs meanwhile does not count.
QList<qint64> programProcesses(const Desktop &desktop)
{
    QList<qint64> found;
    const QString program = programFile();
    const QByteArray home = "HOME=" + QFile::encodeName(desktop.home()) + '\0';
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || exeOf(pid) != program)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environment.open(QIODevice::ReadOnly) && ('\0' + environment.readAll()).contains('\0' + home))
            found.append(pid);
    }
    return found;
}

bool isNoteOn(const PlaybackCapture::Event &event)
{
    return event.size == 3 && (event.bytes[0] & 0xF0) == 0x90 && event.bytes[2] > 0;
}

bool isAllNotesOff(const PlaybackCapture::Event &event)
{
    return event.size == 3 && (event.bytes[0] & 0xF0) == 0xB0 && event.bytes[1] == 123;
}

struct Note
{
    quint64 time;
    int pitch;
};

// What a saved two-node network should sound like: the voice starts on A and
// alternates between A and B along the two edges.
struct Network
{
    int nodes = 0;
    int edges = 0;
    int voiceGroups = 0;
    QString pitchListA;
    QList<int> pitchesA;
    QList<int> pitchesB;
    double nsAB = 0;
    double nsBA = 0;
};

QList<int> pitchesOf(const QString &list)
{
    QList<int> pitches;
    for (const QString &name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pitches.append(noteNameToNumber(name.trimmed()));
    return pitches;
}

std::optional<Network> readNetwork(const QString &fileName, QString *error)
{
    QmdMemModel model;
    QmdVelkaController controller;
    controller.setModel(&model);
    QSignalSpy loaded(&controller, &QmdDocController::fileLoaded);
    QSignalSpy failed(&controller, &QmdDocController::fileLoadError);
    controller.requestLoad(fileName);
    pollUntil([&] { return loaded.count() + failed.count() > 0; }, 10000);
    if (loaded.isEmpty()) {
        *error = QStringLiteral("%1 does not load").arg(fileName);
        return std::nullopt;
    }
    Network network;
    QmdItemId a = 0;
    QList<QmdItemId> nodes;
    QList<QmdItemId> edges;
    for (QmdItemId id : controller.elementIds()) {
        const QmdIndex element = controller.elementIndex(id);
        switch (controller.elementType(id)) {
        case QmdVelka::Node:
            nodes.append(id);
            break;
        case QmdVelka::Edge:
            edges.append(id);
            break;
        case QmdVelka::VoiceGroup:
            ++network.voiceGroups;
            a = controller.data(QStringLiteral("ToNode"), element).toUInt();
            break;
        default:
            break;
        }
    }
    network.nodes = nodes.size();
    network.edges = edges.size();
    if (nodes.size() != 2 || edges.size() != 2 || network.voiceGroups != 1 || !nodes.contains(a)) {
        *error = QStringLiteral("%1 holds %2 nodes, %3 edges and %4 voice groups")
                     .arg(fileName).arg(nodes.size()).arg(edges.size()).arg(network.voiceGroups);
        return network;
    }
    const QmdItemId b = nodes.at(0) == a ? nodes.at(1) : nodes.at(0);
    network.pitchListA = controller.data(QStringLiteral("PitchList"), controller.elementIndex(a)).toString();
    network.pitchesA = pitchesOf(network.pitchListA);
    network.pitchesB = pitchesOf(controller.data(QStringLiteral("PitchList"), controller.elementIndex(b)).toString());

    const double tempo = qMax(1u, controller.data(QStringLiteral("Tempo")).toUInt());
    const double numerator = qMax(1u, controller.data(QStringLiteral("PrincipalsToBeatsNumerator")).toUInt());
    const double denominator = qMax(1u, controller.data(QStringLiteral("PrincipalsToBeatsDenominator")).toUInt());
    const double nsPerTick = denominator * 6e10 / (numerator * TicksPerPrincipal * tempo);
    for (QmdItemId edge : edges) {
        const QmdIndex index = controller.elementIndex(edge);
        const QmdItemId from = controller.data(QStringLiteral("FromNode"), index).toUInt();
        const double ns = double(controller.edgeLength(edge)) * nsPerTick;
        (from == a ? network.nsAB : network.nsBA) = ns;
    }
    controller.setModel(nullptr);
    return network;
}

// The network the user would draw: A holding "C3,E3,G3", B to its right and
// below, A to B the direct way and back round the corner, a voice group on A.
bool drawNetwork(QmdVelkaController &controller, const QmdRequestOptions &options)
{
    controller.requestAddNode(QmdVelka::TickPos(0, 0), QmdVelka::NoCreationFlags, options);
    controller.requestAddNode(QmdVelka::TickPos(665280, 332640), QmdVelka::NoCreationFlags, options);
    pollUntil([&] { return controller.elementIds().size() == 2; }, 5000);
    const QmdItemIdList nodes = controller.elementIds();
    if (nodes.size() != 2)
        return false;
    const QmdIndex a = controller.elementIndex(nodes.at(0));
    const QmdIndex b = controller.elementIndex(nodes.at(1));
    controller.requestSetData(QStringLiteral("PitchList"), QStringLiteral("C3,E3,G3"), a, options);
    controller.requestSetData(QStringLiteral("PitchList"), QStringLiteral("D3,A3"), b, options);
    controller.requestAddEdge(a, b, QmdVelka::Direct, QmdVelka::NoCreationFlags, options);
    controller.requestAddEdge(b, a, QmdVelka::CityBlock, QmdVelka::NoCreationFlags, options);
    controller.requestAddVoiceGroup(a, QmdVelka::NoCreationFlags, options);
    pollUntil([&] { return controller.elementIds().size() == 5; }, 5000);
    return true;
}

// Writes that network with one instrument on the given port.
bool writeNetwork(const QString &fileName, const QString &port)
{
    return writeDocument(fileName, port, drawNetwork);
}

} // namespace

class EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The steps, in the order a new user takes them.
    void launch();
    void secondLaunch();
    void playPreparedDocument();
    void networkByMouse();
    void inspector();
    void play();
    void save();
    void exitFromMenu();
    void relaunch();
    void undoAndModifiedState();
    void closeWhilePlaying();

private:
    // Starts scripts/run and waits for its build; false when the build
    // failed or timed out. The build's time is added to m_buildMs.
    QProcess *startRun(const QStringList &arguments, const QString &folder, QString *error);
    QString window(const QString &title) const;
    // The screen point of a grid point, counted in grid steps from the scene's
    // origin, which lies in the middle of the canvas while the network fits in it.
    QPoint gridPoint(const QString &window, int columns, int rows) const;
    void drag(const QPoint &from, const QPoint &to) const;
    void focusCanvas(const QString &window) const;
    // Space to pause; what the capture hears until the pause's All Notes Off
    // has come, however long a busy machine takes to bring it, and a while
    // after.
    std::vector<PlaybackCapture::Event> pause();
    // Space on the canvas until a note reaches the capture port (false when
    // none does), then Space and back to the start: a busy machine can take
    // seconds to open a document's port, and its notes go nowhere meanwhile.
    bool playsOnCapture(const QString &window);
    // Space on the canvas, PlayMs of playback, Space again; the events heard.
    // A rewind half-way (Ctrl+Left) leaves the events from its new start on.
    std::vector<PlaybackCapture::Event> playAndPause(const QString &window, quint64 *pausedAt,
                                                      bool rewindHalfWay = false);
    // Compares what was heard with what the file says; empty when it matches.
    QString checkPlayback(const std::vector<PlaybackCapture::Event> &events, quint64 pausedAt,
                          const QString &fileName, QList<int> *pitches);

    Desktop m_desktop;
    PlaybackCapture m_capture;
    // A note that comes late only because the machine held up the program or
    // the MIDI system is no fault of the program; made in initTestCase, when
    // the JACK period is known.
    std::unique_ptr<LatenessJudge> m_judge;
    qint64 m_server = 0;   // the JACK server's process
    qint64 m_playedBy = 0; // the program's process in the last playback
    QString m_capturePort;
    QTemporaryDir m_work;
    QProcess *m_program = nullptr;
    int m_step = 0;
    bool m_failed = false;
    qint64 m_buildMs = 0;
    QElapsedTimer m_ownTime;
    QString m_drawnWindow;
    std::vector<PlaybackCapture::Event> m_firstPlayback;
    quint64 m_firstPausedAt = 0;
    QList<int> m_firstPitches;
    QString m_playWindow;
};

void EndToEnd::initTestCase()
{
    m_ownTime.start();
    QDir(ScreenshotFolder).removeRecursively();
    QVERIFY(QDir().mkpath(ScreenshotFolder));
    QVERIFY(m_work.isValid());
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
    QVERIFY2(m_capture.open(QStringLiteral("velka-e2e"), {QStringLiteral("capture")}, &error), qPrintable(error));
    m_capturePort = m_capture.fullPortName(0);
    m_server = jackServerProcess();
    QVERIFY2(m_server != 0, "the JACK server's process was not found");
    m_judge = std::make_unique<LatenessJudge>(
        ToleranceNs + quint64(1e9 * m_capture.periodFrames() / qMax(1u, m_capture.sampleRate())));
}

void EndToEnd::init()
{
    if (m_failed)
        QSKIP("an earlier step failed");
}

void EndToEnd::cleanup()
{
    ++m_step;
    const QString file = QDir(ScreenshotFolder)
                             .filePath(QStringLiteral("%1-%2.png")
                                           .arg(m_step, 2, 10, QLatin1Char('0'))
                                           .arg(QString::fromLatin1(QTest::currentTestFunction())));
    if (!m_desktop.display().isEmpty())
        m_desktop.screenshot(file, ScreenshotHelper);
    if (QTest::currentTestFailed()) {
        m_failed = true;
        qWarning("step %s failed; the screen: %s", QTest::currentTestFunction(), qPrintable(file));
        if (m_program) {
            const bool running = m_program->state() != QProcess::NotRunning;
            qWarning("the program %s; its output:\n%s",
                     running ? "runs"
                             : qPrintable(QStringLiteral("ended with status %1%2")
                                              .arg(m_program->exitCode())
                                              .arg(m_program->exitStatus() == QProcess::CrashExit
                                                       ? QStringLiteral(" (crashed)")
                                                       : QString())),
                     m_program->readAll().constData());
        }
    }
}

void EndToEnd::cleanupTestCase()
{
    m_desktop.stop();
    m_capture.close();
    qInfo("scripts/run until the program started (its build): %.1f s; the run itself: %.1f s",
          double(m_buildMs) / 1000, double(m_ownTime.elapsed() - m_buildMs) / 1000);
    if (m_judge)
        qInfo("%s", qPrintable(m_judge->summary()));
}

QProcess *EndToEnd::startRun(const QStringList &arguments, const QString &folder, QString *error)
{
    QElapsedTimer build;
    build.start();
    QProcess *process = m_desktop.launch(runScript(), arguments, folder);
    // The script replaces itself with the program once the build is done.
    const QString program = programFile();
    const bool built = pollUntil(
        [&] { return process->state() == QProcess::NotRunning || exeOf(process->processId()) == program; },
        BuildTimeoutMs);
    m_buildMs += build.elapsed();
    if (!built || (process->state() == QProcess::NotRunning && process->exitCode() != 0)) {
        *error = QStringLiteral("scripts/run %1 did not start the program:\n%2")
                     .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process->readAll()));
        return nullptr;
    }
    return process;
}

QString EndToEnd::window(const QString &title) const
{
    return m_desktop.windows(title).value(0);
}

QPoint EndToEnd::gridPoint(const QString &window, int columns, int rows) const
{
    const QRect inside = m_desktop.geometry(window);
    const QRect canvas = inside.adjusted(0, CanvasTop, -CanvasRightMargin, -CanvasBottomMargin);
    return canvas.topLeft() + QPoint(canvas.width() / 2, canvas.height() / 2) + QPoint(columns, rows) * GridPixels;
}

void EndToEnd::drag(const QPoint &from, const QPoint &to) const
{
    QStringList arguments = Desktop::pointAt(from) << QStringLiteral("mousedown") << QStringLiteral("1");
    // Moves in small steps, as a hand does.
    for (int i = 1; i <= 10; ++i) {
        const QPoint at = from + (to - from) * i / 10;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
                  << QString::number(at.x()) << QString::number(at.y());
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    m_desktop.xdotool(arguments);
}

void EndToEnd::focusCanvas(const QString &window) const
{
    m_desktop.activate(window);
    // An empty corner of the canvas takes the keyboard focus.
    const QRect frame = m_desktop.geometry(window);
    m_desktop.click(frame.topLeft() + QPoint(30, frame.height() - 60));
}

std::vector<PlaybackCapture::Event> EndToEnd::pause()
{
    const quint64 pressedAt = MonotonicClock::nanoseconds();
    m_desktop.keys(QStringLiteral("space"));
    std::vector<PlaybackCapture::Event> events;
    const auto hear = [&events, this] {
        const std::vector<PlaybackCapture::Event> more = m_capture.take();
        events.insert(events.end(), more.begin(), more.end());
    };
    pollUntil(
        [&] {
            hear();
            return std::any_of(events.begin(), events.end(), [pressedAt](const PlaybackCapture::Event &event) {
                return isAllNotesOff(event) && event.time >= pressedAt;
            });
        },
        PauseHeardMs);
    QThread::msleep(AfterPauseMs);
    hear();
    return events;
}

bool EndToEnd::playsOnCapture(const QString &window)
{
    focusCanvas(window);
    m_capture.take();
    m_desktop.keys(QStringLiteral("space"));
    const bool heard = pollUntil(
        [this] {
            const std::vector<PlaybackCapture::Event> events = m_capture.take();
            return std::any_of(events.begin(), events.end(), isNoteOn);
        },
        PortOpenMs);
    pause();
    m_desktop.keys(QStringLiteral("ctrl+Left"));
    return heard;
}

std::vector<PlaybackCapture::Event> EndToEnd::playAndPause(const QString &window, quint64 *pausedAt,
                                                           bool rewindHalfWay)
{
    focusCanvas(window);
    m_capture.take();
    // Velka, the JACK server and this test's capture carry the notes.
    m_playedBy = m_program->processId();
    m_judge->start({m_playedBy, m_server, QCoreApplication::applicationPid()});
    m_desktop.keys(QStringLiteral("space"));
    QThread::msleep(PlayMs / 2);
    const quint64 rewoundAt = MonotonicClock::nanoseconds();
    if (rewindHalfWay)
        m_desktop.keys(QStringLiteral("ctrl+Left"));
    QThread::msleep(PlayMs / 2);
    *pausedAt = MonotonicClock::nanoseconds();
    std::vector<PlaybackCapture::Event> events = m_capture.take();
    const std::vector<PlaybackCapture::Event> paused = pause();
    events.insert(events.end(), paused.begin(), paused.end());
    m_judge->stop();
    auto start = events.begin();
    if (rewindHalfWay) {
        // The rewind silences what still sounds (All Notes Off, maybe more
        // than once, none when nothing sounded); the run begins anew after
        // the last of those before the pause.
        start = std::find_if(events.begin(), events.end(), [rewoundAt](const PlaybackCapture::Event &event) {
            return event.time >= rewoundAt;
        });
        for (auto it = start; it != events.end() && it->time < *pausedAt; ++it) {
            if (isAllNotesOff(*it))
                start = it;
        }
    }
    // What came before the first note (the silence of an earlier stop that a
    // busy machine brought late) belongs to no run.
    events.erase(events.begin(), std::find_if(start, events.end(), isNoteOn));
    return events;
}

QString EndToEnd::checkPlayback(const std::vector<PlaybackCapture::Event> &events, quint64 pausedAt,
                                const QString &fileName, QList<int> *pitches)
{
    QString error;
    const std::optional<Network> network = readNetwork(fileName, &error);
    if (!network || !error.isEmpty())
        return error;
    if (network->pitchesA.isEmpty() || network->pitchesB.isEmpty())
        return QStringLiteral("a node of %1 has no pitches").arg(fileName);

    QList<Note> notes;
    std::optional<quint64> firstNotesOff;
    for (const PlaybackCapture::Event &event : events) {
        const int kind = event.bytes[0] & 0xF0;
        if (isNoteOn(event)) {
            if (firstNotesOff)
                return QStringLiteral("a note arrived after All Notes Off");
            notes.append({event.time, event.bytes[1]});
        } else if (isAllNotesOff(event)) {
            if (!firstNotesOff)
                firstNotesOff = event.time;
        } else if (firstNotesOff && kind != 0x80) {
            return QStringLiteral("MIDI status %1 arrived after All Notes Off").arg(event.bytes[0], 0, 16);
        }
    }
    if (!firstNotesOff || *firstNotesOff + 100000000 < pausedAt)
        return QStringLiteral("no All Notes Off after the pause");
    if (notes.size() < 4)
        return QStringLiteral("only %1 notes in %2 ms").arg(notes.size()).arg(PlayMs);

    // A mismatch shows every note's time, from the first note, in ms, and
    // how busy the machine was.
    const auto heard = [&notes, this] {
        QStringList times;
        for (const Note &note : std::as_const(notes))
            times.append(QString::number(double(note.time - notes.first().time) / 1e6, 'f', 1));
        QFile load(QStringLiteral("/proc/loadavg"));
        const QString loadAverage = load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readLine()).trimmed() : QString();
        return QStringLiteral(" (heard at %1; load average %2; %3)")
            .arg(times.join(QLatin1Char(' ')), loadAverage, m_judge->summary());
    };
    // Where each note belongs by the edge lengths, from the first; the note
    // least late of all gives the time the first was due.
    QList<double> placed;
    for (int i = 0; i < notes.size(); ++i) {
        const bool onA = i % 2 == 0;
        const QList<int> &list = onA ? network->pitchesA : network->pitchesB;
        const int expected = list.at((i / 2) % list.size());
        if (notes.at(i).pitch != expected)
            return QStringLiteral("note %1 is %2, not %3").arg(i).arg(noteNumberToName(notes.at(i).pitch),
                                                                     noteNumberToName(expected));
        placed.append(i == 0 ? 0.0 : placed.last() + (onA ? network->nsBA : network->nsAB));
    }
    double firstDue = double(notes.first().time);
    for (int i = 0; i < notes.size(); ++i)
        firstDue = std::min(firstDue, double(notes.at(i).time) - placed.at(i));
    // A note later than that by more than the tolerance is late in Velka or
    // in the MIDI system, which this test cannot tell apart: the time any of
    // their threads waited for a processor then excuses it.
    const std::vector<ThreadWaits::Threads> carriers{ThreadWaits::Threads::all(m_playedBy),
                                                    ThreadWaits::Threads::all(m_server),
                                                    ThreadWaits::Threads::all(QCoreApplication::applicationPid())};
    for (int i = 0; i < notes.size(); ++i) {
        const quint64 due = quint64(firstDue + placed.at(i));
        const std::vector<LatenessJudge::Stage> stages{
            {QStringLiteral("in Velka and the MIDI system"), due, notes.at(i).time, carriers}};
        if (!m_judge->onTime(stages)) {
            return QStringLiteral("note %1 comes %2 ms later than the others: %3")
                       .arg(i)
                       .arg(double(notes.at(i).time - due) / 1e6, 0, 'f', 1)
                       .arg(m_judge->account(stages))
                   + heard();
        }
    }
    if (pitches) {
        for (const Note &note : std::as_const(notes))
            pitches->append(note.pitch);
    }
    return {};
}

// ---- Steps ----

void EndToEnd::launch()
{
    QString error;
    m_program = startRun({}, m_work.path(), &error);
    QVERIFY2(m_program, qPrintable(error));
    QStringList found;
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("Untitled"), 1, WindowTimeoutMs, &found),
             "no window \"Untitled\"");
    const QString state = m_desktop.windowState(found.first());
    QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT"))
                 && state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ")),
             qPrintable(QStringLiteral("the window is not maximised: ") + state));
}

void EndToEnd::secondLaunch()
{
    // An example copied to a folder of its own, opened from another folder.
    const QString examples = QFileInfo(programFile()).dir().filePath(QStringLiteral("Examples"));
    const QStringList found = QDir(examples).entryList({QStringLiteral("*.vlk")}, QDir::Files, QDir::Name);
    QVERIFY2(!found.isEmpty(), "no example documents beside the program");
    QVERIFY(QDir(m_work.path()).mkpath(QStringLiteral("other/sub")));
    const QString other = m_work.filePath(QStringLiteral("other"));
    QVERIFY(QFile::copy(QDir(examples).filePath(found.first()), other + QStringLiteral("/sub/ref.vlk")));

    QString error;
    QProcess *second = startRun({QStringLiteral("sub/ref.vlk")}, other, &error);
    QVERIFY2(second, qPrintable(error));
    QVERIFY2(endsWithin(second, SecondLaunchMs), "the second launch did not end within 10 s");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("ref"), 1, WindowTimeoutMs), "no window \"ref\"");
    QCOMPARE(programProcesses(m_desktop), QList<qint64>{m_program->processId()});

    // The untouched start-up window may have taken the file: count anew.
    const int untitled = m_desktop.windows(QStringLiteral("Untitled")).size();
    QProcess *third = startRun({}, m_work.path(), &error);
    QVERIFY2(third, qPrintable(error));
    QVERIFY2(endsWithin(third, SecondLaunchMs), "the third launch did not end within 10 s");
    QCOMPARE(third->exitCode(), 0);
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("Untitled"), untitled + 1, WindowTimeoutMs),
             "no further \"Untitled\" window");
    QCOMPARE(programProcesses(m_desktop), QList<qint64>{m_program->processId()});
}

void EndToEnd::playPreparedDocument()
{
    // A network written beside the program's files, its instrument on the
    // capture port: it plays as its file says.
    const QString fileName = m_work.filePath(QStringLiteral("pair.vlk"));
    QVERIFY(writeNetwork(fileName, m_capturePort));
    QString error;
    QProcess *open = startRun({fileName}, m_work.path(), &error);
    QVERIFY2(open, qPrintable(error));
    QVERIFY(endsWithin(open, SecondLaunchMs));
    QStringList found;
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("pair"), 1, WindowTimeoutMs, &found), "no window \"pair\"");
    QVERIFY2(playsOnCapture(found.first()), "the program's notes never reached the capture port");
    quint64 pausedAt = 0;
    const std::vector<PlaybackCapture::Event> events = playAndPause(found.first(), &pausedAt);
    const QString mismatch = checkPlayback(events, pausedAt, fileName, nullptr);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    m_playWindow = found.first();
}

void EndToEnd::networkByMouse()
{
    m_drawnWindow = m_desktop.windows(QStringLiteral("Untitled")).value(0);
    QVERIFY(!m_drawnWindow.isEmpty());
    m_desktop.activate(m_drawnWindow);
    // Maximised (a double click on the title bar), the window shows the
    // network where the relaunched one will: the undo step finds B there.
    const QRect frame = m_desktop.geometry(m_drawnWindow);
    m_desktop.xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
                       QString::number(frame.top() - 8), QStringLiteral("click"), QStringLiteral("--repeat"),
                       QStringLiteral("2"), QStringLiteral("1")});
    QVERIFY2(pollUntil([&] { return m_desktop.windowState(m_drawnWindow).contains(QLatin1String("MAXIMIZED_HORZ")); },
                       WindowTimeoutMs),
             "the window does not maximise");
    // A and B on grid points, where the snap leaves them: the later
    // gestures find them there.
    const QPoint a = gridPoint(m_drawnWindow, -2, -1);
    const QPoint b = gridPoint(m_drawnWindow, 0, 0);
    m_desktop.keys(QStringLiteral("ctrl+3"));
    m_desktop.click(a);
    drag(a, b);
    drag(b, a);
    m_desktop.keys(QStringLiteral("ctrl+4"));
    m_desktop.click(a);
    m_desktop.keys(QStringLiteral("ctrl+1"));
    m_desktop.click(a);
    // The drawing is judged by the saved file (see save).
}

void EndToEnd::inspector()
{
    // Selecting A brought up the Node page.
    QThread::msleep(InspectorTransitionMs);
    m_desktop.click(m_desktop.fromTopRight(m_drawnWindow, PitchListField));
    m_desktop.keys(QStringLiteral("ctrl+a"));
    m_desktop.type(QStringLiteral("c3,e3,g3"));
    m_desktop.keys(QStringLiteral("Return"));

    m_desktop.click(m_desktop.fromTopRight(m_drawnWindow, InstrumentPageButton));
    QThread::msleep(InspectorTransitionMs);
    m_desktop.click(m_desktop.fromTopRight(m_drawnWindow, FirstInstrument));
    // The port box opens its list; typing the capture port's name picks it.
    m_desktop.click(m_desktop.fromTopRight(m_drawnWindow, PortBox));
    m_desktop.type(m_capturePort);
    m_desktop.keys(QStringLiteral("Return"));
    // Both are judged by the saved file and the playback (see save).
}

void EndToEnd::play()
{
    QVERIFY2(playsOnCapture(m_drawnWindow), "the program's notes never reached the capture port");
    m_firstPlayback = playAndPause(m_drawnWindow, &m_firstPausedAt);
    QVERIFY2(!m_firstPlayback.empty(), "nothing was heard");
    // The sequence is judged against the saved file (see save).
}

void EndToEnd::save()
{
    const QString fileName = m_work.filePath(QStringLiteral("net.vlk"));
    m_desktop.activate(m_drawnWindow);
    m_desktop.keys(QStringLiteral("ctrl+s"));
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("Save As"), 1, WindowTimeoutMs), "no Save As dialog");
    m_desktop.keys(QStringLiteral("ctrl+a"));
    m_desktop.type(fileName);
    m_desktop.keys(QStringLiteral("Return"));
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("net"), 1, WindowTimeoutMs), "no window \"net\"");
    QVERIFY2(pollUntil([&] { return QFileInfo::exists(fileName); }, WindowTimeoutMs), "net.vlk was not written");

    QString error;
    const std::optional<Network> network = readNetwork(fileName, &error);
    QVERIFY2(network && error.isEmpty(), qPrintable(error));
    QCOMPARE(QString(network->pitchListA).remove(QLatin1Char(' ')).toUpper(), QStringLiteral("C3,E3,G3"));
    const QString mismatch = checkPlayback(m_firstPlayback, m_firstPausedAt, fileName, &m_firstPitches);
    QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("first playback: ") + mismatch));
}

void EndToEnd::exitFromMenu()
{
    m_desktop.activate(window(QStringLiteral("net")));
    // The open menu takes the second key.
    m_desktop.keys(QStringLiteral("alt+f x"));
    QVERIFY2(m_program->waitForFinished(CloseWhilePlayingMs), "the program did not end");
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
    QVERIFY(programProcesses(m_desktop).isEmpty());
}

void EndToEnd::relaunch()
{
    QString error;
    m_program = startRun({QStringLiteral("net.vlk")}, m_work.path(), &error);
    QVERIFY2(m_program, qPrintable(error));
    QStringList found;
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("net"), 1, WindowTimeoutMs, &found), "no window \"net\"");
    QVERIFY2(playsOnCapture(found.first()), "the program's notes never reached the capture port");
    m_playWindow = found.first();
    const QString fileName = m_work.filePath(QStringLiteral("net.vlk"));

    quint64 pausedAt = 0;
    QList<int> pitches;
    QString mismatch = checkPlayback(playAndPause(m_playWindow, &pausedAt), pausedAt, fileName, &pitches);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const int common = qMin(pitches.size(), m_firstPitches.size());
    QCOMPARE(pitches.mid(0, common), m_firstPitches.mid(0, common));

    // Back to the start while playing: the notes begin again with A's first.
    pitches.clear();
    mismatch = checkPlayback(playAndPause(m_playWindow, &pausedAt, true), pausedAt, fileName,
                             &pitches);
    QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("after Ctrl+Left: ") + mismatch));
}

void EndToEnd::undoAndModifiedState()
{
    m_desktop.activate(m_playWindow);
    m_desktop.keys(QStringLiteral("ctrl+1"));
    drag(gridPoint(m_playWindow, 0, 0), gridPoint(m_playWindow, 2, 1));
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("net*"), 1, WindowTimeoutMs), "no modified marker");
    m_desktop.keys(QStringLiteral("ctrl+s"));
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("net"), 1, WindowTimeoutMs), "the marker stays after saving");
    m_desktop.keys(QStringLiteral("ctrl+z"));
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("Velka"), 1, WindowTimeoutMs), "no question before the undo");
    m_desktop.keys(QStringLiteral("Escape"));
    QVERIFY2(m_desktop.waitForWindows(QStringLiteral("Velka"), 0, WindowTimeoutMs), "the question stays open");
    QVERIFY2(m_desktop.windows(QStringLiteral("net*")).isEmpty(), "the undo went past the save");
    QCOMPARE(m_desktop.windows(QStringLiteral("net")).size(), 1);
}

void EndToEnd::closeWhilePlaying()
{
    QVERIFY(!m_playWindow.isEmpty());
    // Every other window goes first, so that the playing one is the last.
    for (const QString &title : {QStringLiteral("Untitled"), QStringLiteral("ref")}) {
        for (const QString &other : m_desktop.windows(title)) {
            m_desktop.activate(other);
            m_desktop.keys(QStringLiteral("alt+F4"));
        }
        QVERIFY2(m_desktop.waitForWindows(title, 0, WindowTimeoutMs),
                 qPrintable(QStringLiteral("a window \"%1\" stays open").arg(title)));
    }
    QVERIFY2(m_program->state() == QProcess::Running, "the program ended with its other windows");

    focusCanvas(m_playWindow);
    m_capture.take();
    m_desktop.keys(QStringLiteral("space"));
    QVERIFY2(pollUntil([&] { return !m_capture.take().empty(); }, PortOpenMs), "nothing plays");
    m_desktop.keys(QStringLiteral("alt+F4"));
    QVERIFY2(m_program->waitForFinished(CloseWhilePlayingMs), "the program did not end within 5 s");
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
    QVERIFY(programProcesses(m_desktop).isEmpty());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    EndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "endtoend.moc"
