// Canvas figures: how long the grid background takes to repaint a 1280 x 800
// viewport, and how far behind the clock played nodes start to flash when
// records arrive faster than the scene drains them (32 per 16 ms pass); then,
// on a 1280 x 800 network view of 5,000 nodes and 10,000 edges: full repaints,
// loading a 10,000-element file up to its first paint, dragging 1,000 selected
// nodes, 64 voice groups flashing, and the items' cache modes.

#include "abstractsync.h"
#include "benchstats.h"
#include "canvascoordinates.h"
#include "displayscale.h"
#include "elementitem.h"
#include "networkscene.h"
#include "networkview.h"
#include "playerfactory.h"
#include "qmdmemmodel.h"
#include "qmdvelka.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"

#include <QApplication>
#include <QBitArray>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// Ticks in one principal; every tick count in this file is built from it.
constexpr quint64 P = QmdVelka::TicksPerPrincipal;
// At tempo 120 with one beat a principal, two principals pass each second, so a second is 2 * P
// ticks; a 16 ms pass below is ticksPerSecond * 16 / 1000 ticks, rounded down.
constexpr quint64 ticksPerSecond = 2 * P; // 120 bpm, one beat a principal

// A clock moved by hand.
class BenchSync : public AbstractSync
{
public:
    // The clock stands wherever the public tick is set and never moves by itself. Tempo and ratio
    // setters do nothing, so every conversion below uses 120 bpm and a 1:1 ratio of principals to
    // beats.
    QString type() const override { return QStringLiteral("bench"); }
    QString description() const override { return type(); }
    bool isPlaying() const override { return true; }
    void setPlaying(bool) override {}
    uint tempo() const override { return 120; }
    uint principalsToBeatsNumerator() const override { return 1; }
    uint principalsToBeatsDenominator() const override { return 1; }
    // Derived from tick through ticksToNanoseconds, so the nanosecond and tick readings of the
    // clock always agree.
    quint64 currentNanoseconds() const override { return ticksToNanoseconds(tick); }
    quint64 currentTick() const override { return tick; }
    quint64 currentBeatTick() const override { return tick; }
    // The product is formed in 128 bits (a GCC and Clang extension type) so that ns *
    // ticksPerSecond cannot overflow 64 bits before the division; the result is rounded down.
    quint64 nanosecondsToTicks(quint64 ns) const override { return quint64((unsigned __int128)ns * ticksPerSecond / 1000000000u); }
    quint64 ticksToNanoseconds(quint64 t) const override { return quint64((unsigned __int128)t * 1000000000u / ticksPerSecond); }
    // Beat ticks and ticks are the same here, since one beat is one principal.
    quint64 nanosecondsToBeatTicks(quint64 ns) const override { return nanosecondsToTicks(ns); }
    quint64 beatTicksToNanoseconds(quint64 t) const override { return ticksToNanoseconds(t); }
    quint64 ticksToBeatTicks(quint64 t) const override { return t; }
    quint64 beatTicksToTicks(quint64 t) const override { return t; }
    // Both counter queries answer zero whatever tick they are given.
    quint64 counterNanosecondsAtTick(quint64) const override { return 0; }
    quint64 counterNanosecondsAtBeatTick(quint64) const override { return 0; }
    void setTempo(uint) override {}
    void setPrincipalsToBeatsNumerator(uint) override {}
    void setPrincipalsToBeatsDenominator(uint) override {}

    // The hand-moved position: feedbackFigures and flashFigures set it before each pass, and every
    // time query above reads it.
    quint64 tick = 0;
};

// Gives the controller a BenchSync for any sync type asked for, and null for every instrument and
// voice group it asks to create.
class BenchFactory : public PlayerFactory
{
public:
    AbstractSync *createSync(const QString &, QObject *parent) override
    {
        // The parent is set after construction, so the sync is destroyed with the object the
        // controller passes.
        auto *sync = new BenchSync;
        sync->setParent(parent);
        return sync;
    }
    InstrumentPlayer *createInstrument(const QString &, QmdItemId) override { return nullptr; }
    VoicePlayer *createVoiceGroup(QmdItemId, QmdVelkaController *) override { return nullptr; }
};

// Five rounds of event processing, paints included, so queued signals and what they post in turn
// can run before timing starts; deliverQueued below is the narrower form that lets no paint
// through.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// For three division counts and two zooms, renders the scene 30 times into a 1280 x 800 image; at
// zoom 0.25 the source rectangle is 5120 x 3200 scene units squeezed into the same target, so four
// times as much grid is drawn on each axis.
void backgroundFigures(QmdVelkaController &controller, NetworkScene &scene)
{
    std::printf("background repaint, 1280 x 800 viewport (ms: median, p99, max of 30)\n");
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (int divs : {4, 64, 100000}) {
        // Set through the controller as a document change, and settle() lets the scene react to
        // the new division count before any render is timed.
        controller.requestSetData(QStringLiteral("DivsPerPrincipal"), divs, QmdIndex());
        settle();
        for (qreal zoom : {1.0, 0.25}) {
            std::vector<double> times;
            for (int i = 0; i < 30; ++i) {
                QPainter painter(&image);
                QElapsedTimer timer;
                timer.start();
                // The same source origin for every render, so only division count and zoom vary
                // between rows of figures.
                scene.render(&painter, QRectF(0, 0, 1280, 800), QRectF(-333, -222, 1280 / zoom, 800 / zoom));
                times.push_back(timer.nsecsElapsed() / 1e6);
            }
            // figures() from benchstats reduces the 30 samples to the median, 99th percentile and
            // maximum printed.
            const Figures f = figures(times);
            std::printf("  divisions %6d zoom %.2f: %.2f  %.2f  %.2f\n", divs, zoom, f.median, f.p99, f.maximum);
        }
    }
}

// Simulates 10 s in 16 ms passes: each pass feeds the records due by then at a steady rate, moves
// the clock, lets the scene drain the pipe, and for each record taken notes how far the clock had
// run past the record's tick.
void feedbackFigures(QmdVelkaController &controller, NetworkScene &scene)
{
    std::printf("feedback lag, 16 ms passes over 10 s of simulated time (clock tick at the flash minus the "
                "record's tick, ms)\n");
    auto *sync = static_cast<BenchSync *>(controller.sync());
    QList<QmdItemId> nodes;
    for (QmdItemId id : controller.elementIds())
        nodes.append(id);
    for (int rate : {1000, 2000, 4000}) {
        // Each rate starts from an empty pipe and a clock at zero, with one check at tick 0 so the
        // scene takes up the reset clock before the first pass.
        controller.feedbackPipe().clear();
        sync->tick = 0;
        scene.checkFeedbackPipe();
        std::vector<double> lags;
        int dropped = 0;
        quint64 fed = 0;
        const quint64 passTicks = ticksPerSecond * 16 / 1000;
        const quint64 total = 10 * ticksPerSecond;
        quint32 voice = 0;
        // The first pass is at one pass length, not zero, and the last at or below 10 s.
        for (quint64 now = passTicks; now <= total; now += passTicks) {
            // Records due up to now, evenly spaced at the rate.
            const quint64 until = now * quint64(rate) / ticksPerSecond;
            for (; fed < until; ++fed) {
                // Record fed sits at fed / rate seconds; e.g. at 2000 records/s record 3 sits 1.5
                // ms in, 3 * ticksPerSecond / 2000 ticks.
                const quint64 tick = fed * ticksPerSecond / quint64(rate);
                // Nodes are taken round-robin, so successive records flash different nodes.
                const QmdItemId node = nodes[int(fed % quint64(nodes.size()))];
                // ++voice % 24 + 1 cycles the voice number through 1 to 24 (starting at 2). A
                // false insert means the pipe was at its limit; the record is counted as dropped
                // and never fed again.
                if (!controller.feedbackPipe().insert(FeedbackEvent(0, tick, 1, ++voice % 24 + 1, node, 0, 60, 100, P / 8)))
                    ++dropped;
            }
            // Which records this pass takes: those left after it.
            const int before = controller.feedbackPipe().size();
            quint64 front = 0;
            // Whether the earliest queued record is due by now; frontTick fails on an empty pipe,
            // which leaves any false.
            const bool any = controller.feedbackPipe().frontTick(&front) && front <= now;
            sync->tick = now;
            scene.checkFeedbackPipe();
            // How many records this pass removed from the pipe.
            const int taken = before - controller.feedbackPipe().size();
            // Records leave in tick order: the taken ones run from front on.
            if (any && taken > 0) {
                for (int i = 0; i < taken; ++i) {
                    // The pipe is read as holding the last `before` records fed, oldest first, so
                    // the taken ones are records fed - before onward; e.g. fed 64, before 10,
                    // taken 4 gives records 54 to 57.
                    const quint64 index = (fed - quint64(before)) + quint64(i);
                    const quint64 tick = index * ticksPerSecond / quint64(rate);
                    // Lag in ms: ticks from the record's tick to the clock at the flash, over
                    // ticksPerSecond ticks a second, times 1000.
                    lags.push_back(double(now - tick) * 1000.0 / double(ticksPerSecond));
                }
            }
        }
        std::sort(lags.begin(), lags.end());
        // Lags are sorted, so the upper middle value serves as the median for even counts.
        const double median = lags.empty() ? 0 : lags[lags.size() / 2];
        // Index 0.95 * (n - 1) rounded to nearest and clamped to the last; e.g. 101 lags gives
        // index 95.
        const double p95 = lags.empty() ? 0 : lags[std::min(lags.size() - 1, size_t(0.95 * double(lags.size() - 1) + 0.5))];
        std::printf("  %5d records/s: shown %zu, median %.1f ms, p95 %.1f ms, max %.1f ms, dropped at the pipe's limit %d, left %d\n",
                    rate, lags.size(), median, p95, lags.empty() ? 0.0 : lags.back(), dropped,
                    controller.feedbackPipe().size());
    }
}

// ---- The view over a large network ----

constexpr int columns = 100;
constexpr int rows = 50;
// Node spacing in ticks: a quarter principal. The scene-unit figure in this comment holds with the
// 96 DPI set up in main.
constexpr qint64 spacing = qint64(P) / 4; // one division: 40 scene units at 96 DPI

// Lets queued controller signals arrive, and nothing else: no paint sneaks into
// what is being timed.
void deliverQueued()
{
    // Only posted MetaCall events, which carry queued slot calls; four rounds let calls posted by
    // delivered calls arrive too, to a depth of four, while paint events stay queued.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Wall time since the timer started, in ms with sub-millisecond precision.
double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Processor time of the whole process (Qt's painting threads included), in ms:
// on a loaded machine it tells the work apart from the waiting for a processor.
double processCpuMs()
{
    // CLOCK_PROCESS_CPUTIME_ID is the POSIX clock of processor time used by all threads of the
    // process.
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return used.tv_sec * 1e3 + used.tv_nsec / 1e6;
}

// One line per measurement: label padded to 44 columns, then median, p95 and maximum in ms and the
// sample count.
void printFigures(const char *label, const std::vector<double> &times)
{
    const Figures f = figures(times);
    std::printf("  %-44s %7.2f %7.2f %7.2f  (%zu)\n", label, f.median, f.p95, f.maximum, f.count);
}

// View keys go through the controller without undo history, so zoom and tool changes never sit
// between the drag's Move step and the undo that dragFigures asks for.
void setViewKey(QmdVelkaController &controller, const char *key, const QVariant &value)
{
    controller.requestSetData(QString::fromLatin1(key), value, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    deliverQueued();
}

// Counts the paints of the viewport, to be sure a repaint painted.
class PaintCounter : public QObject
{
public:
    // Counts paint events and returns false, so the viewport still receives and handles every
    // paint.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// The network view, timing its own paints.
class TimedView : public NetworkView
{
public:
    // Accumulates over all paints; callers take the difference across a step.
    double paintMs = 0;

protected:
    // Only the base class's painting is timed, not event delivery around it.
    void paintEvent(QPaintEvent *event) override
    {
        QElapsedTimer timer;
        timer.start();
        NetworkView::paintEvent(event);
        paintMs += timer.nsecsElapsed() / 1e6;
    }
};

// A document, its scene and a shown 1280 x 800 view, as a window holds them.
struct Canvas
{
    // The order matters: the controller gets its model before the scene attaches to it, and the
    // view gets scene and controller before it is shown; the filter goes on after show, and the
    // event rounds let the first paints happen before any timing.
    Canvas()
    {
        controller.setModel(&model);
        scene.setController(&controller);
        view.setDragMode(QGraphicsView::RubberBandDrag);
        view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        view.resize(1280, 800);
        view.setNetworkScene(&scene);
        view.setController(&controller);
        view.show();
        view.viewport()->installEventFilter(&counter);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Unhooks in reverse of the constructor's order before the members are destroyed in reverse
    // order of declaration (counter, view, scene, controller, model).
    ~Canvas()
    {
        view.setController(nullptr);
        view.setNetworkScene(nullptr);
        scene.setController(nullptr);
    }

    // A synchronous repaint: the whole viewport paints before repaint() returns. Returns wall ms,
    // keeps processor ms in lastCpu, and prints a note when no paint event reached the viewport.
    double repaint()
    {
        const int before = counter.paints;
        const double cpuBefore = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        view.viewport()->repaint();
        const double ms = msSince(timer);
        lastCpu = processCpuMs() - cpuBefore;
        if (counter.paints == before)
            std::printf("  (the viewport did not paint)\n");
        return ms;
    }

    QmdMemModel model;
    QmdVelkaController controller;
    NetworkScene scene;
    TimedView view;
    PaintCounter counter;
    // Processor time of the last repaint(), ms.
    double lastCpu = 0;
};

QmdVelka::TickPos gridPos(int index)
{
    // Index to grid position: column index % 100, row index / 100; e.g. 250 lands at column 50,
    // row 2, that is (50 * spacing, 2 * spacing) ticks.
    return QmdVelka::TickPos((index % columns) * spacing, (index / columns) * spacing);
}

// 5,000 nodes one division apart in 100 columns and 50 rows; 10,000 edges:
// each node to its right and lower neighbours (9,850 edges) and 150 straight
// edges across cells, so that no edge runs over a node. The file is saved
// when 5,000 edges are in: 10,000 elements.
QList<QmdItemId> buildNetwork(QmdVelkaController &controller, const QString &halfwayFile)
{
    // All 5,000 node requests are made first; their queued results arrive in one delivery after.
    for (int i = 0; i < columns * rows; ++i)
        controller.requestAddNode(gridPos(i));
    deliverQueued();
    // Positions in this list are used as grid indexes below: nodes[i] is taken as the node placed
    // at gridPos(i).
    const QmdItemIdList ids = controller.elementIds();
    const QList<QmdItemId> nodes(ids.cbegin(), ids.cend());
    struct Edge
    {
        int from, to;
        QmdVelka::EdgePath path;
    };
    std::vector<Edge> edges;
    // Edges to the right neighbour, skipping the last column: 99 in each of 50 rows, 4,950.
    for (int i = 0; i < columns * rows; ++i) {
        if (i % columns + 1 < columns)
            edges.push_back({i, i + 1, QmdVelka::CityBlock});
    }
    // Edges to the neighbour below, skipping the last row: 100 in each of 49 rows, 4,900; with the
    // above, 9,850.
    for (int i = 0; i + columns < columns * rows; ++i)
        edges.push_back({i, i + columns, QmdVelka::CityBlock});
    // Diagonal Direct edges down and right from every third node, skipping the last column, until
    // the list holds 10,000: 150 more, all from the first few rows.
    for (int i = 0; edges.size() < 10000; i += 3) {
        if (i % columns + 1 < columns)
            edges.push_back({i, i + columns + 1, QmdVelka::Direct});
    }
    for (size_t e = 0; e < edges.size(); ++e) {
        // Before edge 5,000 is requested, the first 5,000 edges are delivered and the document
        // saved: 5,000 nodes plus 5,000 edges, the 10,000-element file loadFigures loads.
        if (e == 5000) {
            deliverQueued();
            controller.requestSave(halfwayFile);
        }
        controller.requestAddEdge(controller.elementIndex(nodes[edges[e].from]),
                                  controller.elementIndex(nodes[edges[e].to]), edges[e].path);
    }
    deliverQueued();
    return nodes;
}

QPointF sceneCenterOfNetwork()
{
    // The grid's middle: (99 * spacing / 2, 49 * spacing / 2) ticks, converted to scene
    // coordinates.
    return tickPosToScene(QmdVelka::TickPos((columns - 1) * spacing / 2, (rows - 1) * spacing / 2));
}

// For each zoom, three untimed repaints first, then 30 timed ones with their processor time; then
// the cost of switching zoom each way, key change and first repaint together.
void repaintFigures(Canvas &canvas, const char *title)
{
    std::printf("%s (ms: median, p95, max (count))\n", title);
    for (double zoom : {1.0, 0.25}) {
        setViewKey(canvas.controller, "ZoomScale", zoom);
        canvas.view.centerOn(sceneCenterOfNetwork());
        for (int i = 0; i < 3; ++i)
            canvas.repaint();
        std::vector<double> times, cpu;
        for (int i = 0; i < 30; ++i) {
            times.push_back(canvas.repaint());
            cpu.push_back(canvas.lastCpu);
        }
        // Items under the visible scene area, counted only for the label.
        const QList<QGraphicsItem *> shown = canvas.scene.items(canvas.view.mapToScene(canvas.view.viewport()->rect()));
        char label[64];
        std::snprintf(label, sizeof label, "zoom %.2f, %lld items in view", zoom, static_cast<long long>(shown.size()));
        printFigures(label, times);
        printFigures("  processor time", cpu);
    }
    // Zooming out far enough hands the edges to one layer and drops the
    // scene's index; zooming in again undoes both.
    std::vector<double> outward, inward;
    // Five rounds of zoom 1 then 0.25; since the loop above ends at 0.25, each 1.0 step is a zoom
    // in and each 0.25 step a zoom out, five samples each.
    for (int i = 0; i < 5; ++i) {
        for (double zoom : {1.0, 0.25}) {
            QElapsedTimer timer;
            timer.start();
            setViewKey(canvas.controller, "ZoomScale", zoom);
            canvas.view.centerOn(sceneCenterOfNetwork());
            canvas.repaint();
            (zoom < 1.0 ? outward : inward).push_back(msSince(timer));
        }
    }
    printFigures("zoom 1.00 to 0.25 and its first repaint", outward);
    printFigures("zoom 0.25 to 1.00 and its first repaint", inward);
    // Leaves the view at zoom 1 for the parts that follow.
    setViewKey(canvas.controller, "ZoomScale", 1.0);
}

// Five runs, each on a fresh Canvas, split into the load request itself, the delivery of queued
// signals that creates the items, and the synchronous first paint.
void loadFigures(const QString &fileName)
{
    std::printf("load of a 10,000-element file to the first completed paint (ms: median, p95, max (count))\n");
    std::vector<double> loads, creations, paints, totals;
    for (int run = 0; run < 5; ++run) {
        Canvas canvas;
        QElapsedTimer timer;
        timer.start();
        canvas.controller.requestLoad(fileName);
        const double load = msSince(timer);
        deliverQueued();
        const double created = msSince(timer);
        canvas.view.viewport()->repaint();
        const double painted = msSince(timer);
        // A note when the scene did not end with one item for each of the file's 10,000 elements.
        if (canvas.scene.elementItems().size() != 10000)
            std::printf("  (%lld items made)\n", static_cast<long long>(canvas.scene.elementItems().size()));
        loads.push_back(load);
        creations.push_back(created - load);
        paints.push_back(painted - created);
        totals.push_back(painted);
    }
    printFigures("document load", loads);
    printFigures("item creation (scene and view follow the load)", creations);
    printFigures("first paint", paints);
    printFigures("in all", totals);
}

// Maps the scene position to the viewport and the screen, and sends the event synchronously, so
// the view has handled it when sendMouse returns.
void sendMouse(NetworkView &view, QEvent::Type type, const QPointF &scenePos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QWidget *viewport = view.viewport();
    const QPointF local = view.mapFromScene(scenePos);
    QMouseEvent event(type, local, viewport->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Drags 1,000 selected nodes back and forth in 64 steps, timing each from the move event through
// delivery of everything it posted, paint included.
void dragFigures(Canvas &canvas, const QList<QmdItemId> &nodes)
{
    std::printf("dragging 1,000 selected nodes, one step from the move event through the repaint it causes, "
                "as the event loop delivers them (ms: median, p95, max (count))\n");
    setViewKey(canvas.controller, "Tool", NetworkView::SelectionTool);
    canvas.scene.clearSelection();
    // The first 1,000 nodes: rows 0 to 9 in full.
    for (int i = 0; i < 1000; ++i)
        canvas.scene.elementItem(nodes[i])->graphicsItem()->setSelected(true);
    deliverQueued();
    // The node at row 5, column 50, inside the selected block, so pressing on it takes the whole
    // selection.
    const QPointF start = canvas.scene.elementItem(nodes[5 * columns + 50])->graphicsItem()->pos();
    canvas.view.centerOn(start);
    canvas.repaint();
    // Flushes what selecting and centring posted, so none of it lands in the first step.
    QCoreApplication::sendPostedEvents();

    // The press goes through the view as a user's would; the move that follows is the drag.
    sendMouse(canvas.view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    std::vector<double> steps, requests, notifications, paints, cpu;
    int unpainted = 0;
    // Offsets in steps of 40 scene units, out to +4, back through 0 to -4 and back to 0: 16 steps,
    // four rounds, 64 samples.
    const int path[] = {1, 2, 3, 4, 3, 2, 1, 0, -1, -2, -3, -4, -3, -2, -1, 0};
    for (int round = 0; round < 4; ++round) {
        for (int offset : path) {
            const double cpuBefore = processCpuMs();
            const int paintsBefore = canvas.counter.paints;
            const double paintBefore = canvas.view.paintMs;
            QElapsedTimer timer;
            timer.start();
            // No button changes on a move, but the left button stays held, which makes it a drag.
            sendMouse(canvas.view, QEvent::MouseMove, start + QPointF(offset * 40.0, 0), Qt::NoButton, Qt::LeftButton);
            const double requested = msSince(timer);
            // Everything the step posted: the notifications, the items'
            // updates and the repaint of what they changed.
            QCoreApplication::sendPostedEvents();
            // When the step's posted events caused no paint, a repaint is forced so every sample
            // includes one; such steps are counted and reported.
            if (canvas.counter.paints == paintsBefore) {
                ++unpainted;
                canvas.view.viewport()->repaint();
            }
            const double delivered = msSince(timer);
            const double painted = canvas.view.paintMs - paintBefore;
            requests.push_back(requested);
            // Of the time after the move event, what was not painting: signal delivery and item
            // updates.
            notifications.push_back(delivered - requested - painted);
            paints.push_back(painted);
            steps.push_back(delivered);
            cpu.push_back(processCpuMs() - cpuBefore);
        }
    }
    sendMouse(canvas.view, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    deliverQueued();
    printFigures("move event and request", requests);
    printFigures("notifications and item updates", notifications);
    printFigures("repaint", paints);
    printFigures("step", steps);
    printFigures("  processor time", cpu);
    if (unpainted)
        std::printf("  (%d steps painted nothing of themselves: the viewport was repainted)\n", unpainted);
    // The whole drag is expected to be one undo step named Move; undoing it puts the nodes back
    // for the parts that follow.
    if (canvas.controller.undoText() != QLatin1String("Move"))
        std::printf("  (the drag made no \"Move\" step)\n");
    canvas.controller.requestUndo();
    deliverQueued();
    canvas.scene.clearSelection();
}

// 64 voice groups on an 8 x 8 block of nodes, a note each every 16th at 120 bpm; each 16 ms frame
// is one scene pass over the pipe plus a full synchronous repaint.
void flashFigures(Canvas &canvas, const QList<QmdItemId> &nodes)
{
    std::printf("64 voice groups flashing, 16th notes at 120 bpm over 10 s of hand-moved clock, one frame the "
                "timer pass plus a full repaint (ms: median, p95, max (count))\n");
    // The groups sit on an 8 x 8 block of nodes in the middle of the view;
    // each walks its own row of that block, one node a note.
    const int firstRow = rows / 2 - 4;
    const int firstColumn = columns / 2 - 4;
    QList<QmdItemId> groups;
    for (int g = 0; g < 64; ++g) {
        // Group g sits at row firstRow + g / 8, column firstColumn + g % 8; e.g. g 10 is at row
        // 22, column 48.
        const int node = (firstRow + g / 8) * columns + firstColumn + g % 8;
        canvas.controller.requestAddVoiceGroup(canvas.controller.elementIndex(nodes[node]));
    }
    deliverQueued();
    // Group ids are picked out by element type, as elementIds lists nodes and edges too.
    for (QmdItemId id : canvas.controller.elementIds()) {
        if (canvas.controller.elementType(id) == QmdVelka::VoiceGroup)
            groups.append(id);
    }
    canvas.view.centerOn(canvas.scene.elementItem(nodes[(rows / 2) * columns + columns / 2])->graphicsItem()->pos());
    canvas.repaint();

    auto *sync = static_cast<BenchSync *>(canvas.controller.sync());
    sync->tick = 0;
    canvas.controller.feedbackPipe().clear();
    canvas.scene.checkFeedbackPipe();
    // A quarter principal a note, eight notes a second at this clock.
    const quint64 noteTicks = P / 4;
    const quint64 passTicks = ticksPerSecond * 16 / 1000;
    quint64 nextNote = 0;
    quint32 noteNumber = 0;
    std::vector<double> frames, cpu;
    int dropped = 0;
    for (quint64 now = passTicks; now <= 10 * ticksPerSecond; now += passTicks) {
        // The voice threads queue their notes a little ahead of the clock.
        for (; nextNote <= now + passTicks; nextNote += noteTicks, ++noteNumber) {
            for (int g = 0; g < groups.size(); ++g) {
                // Group g's note n lands at column firstColumn + (n + g) % 8 of the group's own
                // row: one node right a note, wrapping after eight.
                const int node = (firstRow + g / 8) * columns + firstColumn + int((noteNumber + quint32(g)) % 8);
                // Pitch 60 to 71 by group, velocity 40 to 119 varying with note and group, length
                // nine tenths of a note.
                const FeedbackEvent record(0, nextNote, groups[g], 1, nodes[node], 0, quint8(60 + g % 12),
                                           quint8(40 + (noteNumber * 7 + quint32(g)) % 80), noteTicks * 9 / 10);
                if (!canvas.controller.feedbackPipe().insert(record))
                    ++dropped;
            }
        }
        sync->tick = now;
        const double cpuBefore = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        // Timed together: the scene takes the due records and starts or ends flashes, then the
        // viewport repaints.
        canvas.scene.checkFeedbackPipe();
        canvas.view.viewport()->repaint();
        frames.push_back(msSince(timer));
        cpu.push_back(processCpuMs() - cpuBefore);
    }
    printFigures("frame", frames);
    printFigures("  processor time", cpu);
    if (dropped)
        std::printf("  (%d records dropped at the pipe's limit)\n", dropped);
    // Leaves the pipe empty for the parts that follow.
    canvas.controller.feedbackPipe().clear();
}

void setCacheMode(NetworkScene &scene, QGraphicsItem::CacheMode mode)
{
    // Every item of the scene, edges and nodes alike.
    const QList<QGraphicsItem *> items = scene.items();
    for (QGraphicsItem *item : items)
        item->setCacheMode(mode);
}

// For each cache mode and zoom: one first repaint after the change timed apart, as it fills the
// caches, then 20 repaints and 10 renders of the visible area into a white image, as printing
// draws.
void cacheFigures(Canvas &canvas)
{
    std::printf("item cache modes: repaint of the view and render() of the visible area into an image, as printing "
                "does (ms: median, p95, max (count))\n");
    const struct
    {
        const char *name;
        QGraphicsItem::CacheMode mode;
    } modes[] = {{"NoCache", QGraphicsItem::NoCache}, {"DeviceCoordinateCache", QGraphicsItem::DeviceCoordinateCache}};
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (const auto &mode : modes) {
        setCacheMode(canvas.scene, mode.mode);
        for (double zoom : {1.0, 0.25}) {
            setViewKey(canvas.controller, "ZoomScale", zoom);
            canvas.view.centerOn(sceneCenterOfNetwork());
            const QRectF visible = canvas.view.mapToScene(canvas.view.viewport()->rect()).boundingRect();
            std::vector<double> first, repaints, renders;
            first.push_back(canvas.repaint());
            for (int i = 0; i < 20; ++i)
                repaints.push_back(canvas.repaint());
            for (int i = 0; i < 10; ++i) {
                image.fill(Qt::white);
                QPainter painter(&image);
                QElapsedTimer timer;
                timer.start();
                canvas.scene.render(&painter, QRectF(image.rect()), visible);
                renders.push_back(msSince(timer));
            }
            char label[80];
            std::snprintf(label, sizeof label, "%s zoom %.2f first repaint", mode.name, zoom);
            printFigures(label, first);
            std::snprintf(label, sizeof label, "%s zoom %.2f repaint", mode.name, zoom);
            printFigures(label, repaints);
            std::snprintf(label, sizeof label, "%s zoom %.2f render", mode.name, zoom);
            printFigures(label, renders);
        }
    }
    // Restores NoCache and zoom 1 for the parts that follow.
    setCacheMode(canvas.scene, QGraphicsItem::NoCache);
    setViewKey(canvas.controller, "ZoomScale", 1.0);
}

// ---- Pictures of a small network, to compare the drawing before and after a change ----

// Nodes of each signalling method, muted and not, with counters shown; edges of
// each path kind, with a short jog each way and a wormhole; a voice group with
// an instrument's colour and one without; a text box; nodes flashing with one,
// two and three voices; a selected node, edge and voice group; and one node
// selected alone, whose outgoing edges take their numbers' colours.
QmdItemId buildPictureNetwork(Canvas &canvas)
{
    QmdVelkaController &c = canvas.controller;
    // Positions in places are in quarters of a division; since a division is P / 4 ticks, {8, 8}
    // is two divisions from the origin on each axis.
    const qint64 quarter = qint64(P) / 16; // a quarter of a division
    // Each helper delivers its request's results at once, so elementIds().last() is the element
    // just added.
    const auto node = [&](qint64 x, qint64 y) {
        c.requestAddNode(QmdVelka::TickPos(x * quarter, y * quarter));
        deliverQueued();
        return c.elementIds().last();
    };
    const auto set = [&](QmdItemId id, const QString &key, const QVariant &value) {
        c.requestSetData(key, value, c.elementIndex(id));
        deliverQueued();
    };
    const auto edge = [&](QmdItemId from, QmdItemId to, QmdVelka::EdgePath path) {
        c.requestAddEdge(c.elementIndex(from), c.elementIndex(to), path);
        deliverQueued();
        return c.elementIds().last();
    };
    QList<QmdItemId> n;
    // In quarters of a division.
    const int places[][2] = {{8, 8},  {32, 8},  {56, 8},  {80, 8},  {8, 32},  {32, 33}, {56, 40}, {80, 48},
                             {8, 56}, {32, 56}, {33, 72}, {80, 72}, {104, 16}, {104, 40}};
    for (const auto &place : places)
        n.append(node(place[0], place[1]));
    set(n[1], QmdVelkaKeys::SignallingMethod, 1);
    set(n[2], QmdVelkaKeys::SignallingMethod, 2);
    set(n[3], QmdVelkaKeys::DontPlayNote, true);
    set(n[6], QmdVelkaKeys::SignallingMethod, 1);
    set(n[6], QmdVelkaKeys::DontPlayNote, true);
    edge(n[0], n[1], QmdVelka::Direct);
    edge(n[1], n[5], QmdVelka::CityBlock);
    edge(n[1], n[6], QmdVelka::CityBlockFlipped);
    edge(n[2], n[3], QmdVelka::CityBlock);
    edge(n[4], n[5], QmdVelka::CityBlock);       // a short vertical jog
    edge(n[8], n[9], QmdVelka::CityBlockFlipped); // straight: same row
    edge(n[9], n[10], QmdVelka::CityBlockFlipped); // a short horizontal jog
    // The wormhole edge is kept to set its flag after it exists.
    const QmdItemId wormhole = edge(n[10], n[11], QmdVelka::Direct);
    set(wormhole, QmdVelkaKeys::IsWormhole, true);
    const QmdItemId selectedEdge = edge(n[6], n[7], QmdVelka::CityBlock);
    edge(n[12], n[3], QmdVelka::Direct);
    edge(n[12], n[13], QmdVelka::CityBlockFlipped);
    edge(n[12], n[7], QmdVelka::CityBlock);
    // An instrument with a colour and a 16-bit array with every bit set; its id is then set on one
    // voice group so that group draws in the instrument's colour.
    c.requestAddInstrument(QStringLiteral("Bass"), QColor(200, 60, 40), QBitArray(16, true));
    deliverQueued();
    const QmdItemId instrument = c.instrumentIds().last();
    c.requestAddVoiceGroup(c.elementIndex(n[0]));
    deliverQueued();
    const QmdItemId coloured = c.elementIds().last();
    set(coloured, QmdVelkaKeys::InitialInstrument, instrument);
    c.requestAddVoiceGroup(c.elementIndex(n[8]));
    deliverQueued();
    const QmdItemId plain = c.elementIds().last();
    c.requestAddTextBox(QmdVelka::TickPos(56 * quarter, 60 * quarter),
                        QStringLiteral("<html><body>A <b>text</b> box</body></html>"));
    deliverQueued();
    // One toggle, so node counters show as the pictures expect.
    c.requestToggleShowNodeCounters();
    deliverQueued();
    // Selection and keyboard focus are cleared so no leftover focus or caret from the added text
    // box reaches the pictures.
    canvas.scene.clearSelection();
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    canvas.scene.setFocusItem(nullptr);

    const QColor colours[] = {QColor(200, 60, 40, 150), QColor(40, 120, 220, 150), QColor(60, 180, 60, 150)};
    // Nodes n[9], n[10] and n[11] flash with one, two and three voices, each voice in its own
    // translucent colour, all under the plain group.
    for (int voices = 1; voices <= 3; ++voices) {
        ElementItem *item = canvas.scene.elementItem(n[voices + 8]);
        for (int v = 0; v < voices; ++v)
            item->startFlash(plain, quint32(v), colours[v], false);
    }
    // Node n[5], the kept edge and the plain group become selected together.
    for (QmdItemId id : {n[5], selectedEdge, plain})
        canvas.scene.elementItem(id)->graphicsItem()->setSelected(true);
    deliverQueued();
    // n[12] is returned for the picture of a node selected alone: it has three outgoing edges, one
    // of each path kind.
    return n[12];
}

QImage grabCanvas(Canvas &canvas, double zoom)
{
    setViewKey(canvas.controller, "ZoomScale", zoom);
    // Centres on (14, 10) divisions, which is (56, 40) in quarters: the middle of the places used
    // above.
    canvas.view.centerOn(tickPosToScene(QmdVelka::TickPos(qint64(P) * 14 / 4, qint64(P) * 10 / 4)));
    canvas.repaint();
    // Converted to ARGB32, the format comparePictures reads both files in.
    return canvas.view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Writes the pictures into folder: the network at zoom 1 and 0.25 with several
// elements selected, and at zoom 1 with one node selected alone.
void pictures(const QString &folder)
{
    Canvas canvas;
    canvas.view.resize(1280, 800);
    // The network is built once and shared by all three pictures.
    const QmdItemId hub = buildPictureNetwork(canvas);
    QDir().mkpath(folder);
    grabCanvas(canvas, 1.0).save(QDir(folder).filePath(QStringLiteral("zoom1.png")));
    grabCanvas(canvas, 0.25).save(QDir(folder).filePath(QStringLiteral("zoom025.png")));
    canvas.scene.clearSelection();
    canvas.scene.elementItem(hub)->graphicsItem()->setSelected(true);
    deliverQueued();
    grabCanvas(canvas, 1.0).save(QDir(folder).filePath(QStringLiteral("zoom1-alone.png")));
    std::printf("pictures written to %s\n", qPrintable(folder));
}

// The pixels in which two pictures differ, and the rectangle around them.
int comparePictures(const QString &first, const QString &second)
{
    // Returns 2 when a file is missing, unreadable or of another size, 1 when any pixel differs, 0
    // when none does; main keeps the largest over the three pictures.
    const QImage a = QImage(first).convertToFormat(QImage::Format_ARGB32);
    const QImage b = QImage(second).convertToFormat(QImage::Format_ARGB32);
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        std::printf("cannot compare %s and %s: missing, unreadable or of different sizes\n", qPrintable(first),
                    qPrintable(second));
        return 2;
    }
    int differing = 0;
    int largest = 0;
    QRect around;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p != q) {
                ++differing;
                // The union grows to the bounding rectangle of every differing pixel.
                around |= QRect(x, y, 1, 1);
                // The largest difference in any one channel, alpha included, over all differing
                // pixels.
                largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            }
        }
    }
    std::printf("%s: %d pixels differ", qPrintable(QFileInfo(second).fileName()), differing);
    if (differing)
        std::printf(" in (%d, %d) %d x %d, by at most %d in a channel", around.x(), around.y(), around.width(),
                    around.height(), largest);
    std::printf("\n");
    return differing ? 1 : 0;
}

// All figures of the view, or those of one part ("repaint", "drag", "flash",
// "cache", "load", "index": repaint, drag and flash without the scene's
// spatial index, every item walked as before it had one).
void viewFigures(const QString &part)
{
    // The temporary folder holds the file saved halfway through building and is removed on return,
    // after loadFigures has used it.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("network.vlk"));
    Canvas canvas;
    QElapsedTimer timer;
    timer.start();
    // The network is built once through controller requests and shared by every part that follows.
    const QList<QmdItemId> nodes = buildNetwork(canvas.controller, fileName);
    std::printf("network of %lld elements built through requests in %.0f ms\n",
                static_cast<long long>(canvas.controller.elementIds().size()), msSince(timer));
    // An empty part selects everything, the index runs included.
    const auto wanted = [&](const char *name) { return part.isEmpty() || part == QLatin1String(name); };
    if (wanted("repaint"))
        repaintFigures(canvas, "full repaint of 5,000 nodes and 10,000 edges, 1280 x 800");
    if (wanted("drag"))
        dragFigures(canvas, nodes);
    if (wanted("flash"))
        flashFigures(canvas, nodes);
    if (wanted("cache"))
        cacheFigures(canvas);
    if (wanted("index")) {
        // The index runs repeat repaint, drag and flash with the scene's spatial index off, then
        // restore the BSP tree index.
        canvas.scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        repaintFigures(canvas, "the same without the scene's index");
        dragFigures(canvas, nodes);
        flashFigures(canvas, nodes);
        canvas.scene.setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    }
    if (wanted("load"))
        loadFigures(fileName);
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication is created, so the offscreen platform is used and no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lines come out as they are printed, so a profiler can be started when the network is built.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Set before QApplication exists; together with setDisplayScale(96, 96) it fixes the scene
    // units per division assumed by the spacing comment.
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    setDisplayScale(96, 96);
    // The limit is in kilobytes: 64 MB for pixmaps such as item caches.
    QPixmapCache::setCacheLimit(65536);
    BenchFactory factory;
    // Set before any controller is created, so each one gets a BenchSync.
    QmdVelkaController::setPlayerFactory(&factory);
    // The small scene: 16 nodes in a 4 x 4 grid one principal apart, for the background and
    // feedback figures.
    if (only.isEmpty() || only == QLatin1String("scene")) {
        QmdMemModel model;
        QmdVelkaController controller;
        controller.setModel(&model);
        settle();
        for (int i = 0; i < 16; ++i)
            controller.requestAddNode(QmdVelka::TickPos(qint64(i % 4) * qint64(P), qint64(i / 4) * qint64(P)));
        settle();
        NetworkScene scene;
        scene.setController(&controller);
        settle();
        backgroundFigures(controller, scene);
        feedbackFigures(controller, scene);
        scene.setController(nullptr);
    }
    // Pictures need a folder argument, and the run ends after writing them.
    if (only == QLatin1String("pictures") && argc > 2) {
        pictures(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    // Compares the three pictures of two folders; the exit code is the worst result.
    if (only == QLatin1String("compare") && argc > 3) {
        int result = 0;
        for (const char *name : {"zoom1.png", "zoom1-alone.png", "zoom025.png"}) {
            const QString file = QString::fromLatin1(name);
            result = std::max(result, comparePictures(QDir(QString::fromLocal8Bit(argv[2])).filePath(file),
                                                      QDir(QString::fromLocal8Bit(argv[3])).filePath(file)));
        }
        return result;
    }
    // The view figures, optionally one part named by the second argument.
    if (only.isEmpty() || only == QLatin1String("view"))
        viewFigures(argc > 2 ? QString::fromLatin1(argv[2]) : QString());
    QmdVelkaController::setPlayerFactory(nullptr);
    return 0;
}
