/*
 * Gives the application-window tests their setup steps. holdActivation polls every 20 ms and
 * reactivates the window whenever it is inactive or a MIDI call is in progress. It succeeds once
 * the window stays active with no call for 500 ms, and gives up after 30 s.
 * prepareApplicationWindow waits for the single window, holds its activation, then sets the tool
 * to 0. The menu helpers wait out the focus changes that menus cause.
 */
#include "applicationwindow.h"

#include "midicallwatch.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "velkaapplication.h"
#include "velkawindow.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

bool holdActivation(VelkaWindow *window)
{
    constexpr int SteadyMs = 500;
    constexpr int TimeoutMs = 30000;
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer steady;
    steady.start();
    while (!waited.hasExpired(TimeoutMs)) {
        // Any reactivation restarts the steady timer, so a notice at 400 ms means another full 500
        // ms is needed.
        if (!window->isActiveWindow() || MidiCallWatch::callsInProgress() > 0) {
            window->activateWindow();
            steady.restart();
        } else if (steady.hasExpired(SteadyMs)) {
            return true;
        }
        QTest::qWait(20);
    }
    return false;
}

void prepareApplicationWindow(VelkaWindow **window)
{
    VelkaApplication *app = VelkaApplication::instance();
    QVERIFY(app);
    QTRY_COMPARE(app->windows().size(), 1);
    *window = app->windows().first();
    QVERIFY2(holdActivation(*window), "The window did not stay active.");
    QmdVelkaController *controller = (*window)->controller();
    // Choosing the tool with NoUndoHistory leaves no undo step; the request may apply later, hence
    // the retrying comparison.
    controller->requestSetData(QmdVelkaKeys::Tool, 0, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    QTRY_COMPARE(controller->data(QmdVelkaKeys::Tool).toInt(), 0);
}

void openMenuWithTheMouse(VelkaWindow *window, QMenu *menu)
{
    QMenuBar *bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    // Visibility comes first; the focus arrives later, so it is awaited separately.
    QTRY_COMPARE(QGuiApplication::focusWindow(), menu->windowHandle());
}

void activateAgain(VelkaWindow *window)
{
    window->activateWindow();
    QVERIFY2(holdActivation(window), "The window did not stay active.");
}
