#include "applicationwindow.h"

#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "velkaapplication.h"
#include "velkawindow.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

void prepareApplicationWindow(VelkaWindow **window)
{
    VelkaApplication *app = VelkaApplication::instance();
    QVERIFY(app);
    QTRY_COMPARE(app->windows().size(), 1);
    *window = app->windows().first();
    (*window)->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(*window));
    QmdVelkaController *controller = (*window)->controller();
    controller->requestSetData(QmdVelkaKeys::Tool, 0, QmdIndex(), QmdRequestOptions(Qmd::NoUndoHistory));
    QTRY_COMPARE(controller->data(QmdVelkaKeys::Tool).toInt(), 0);
}

void openMenuWithTheMouse(VelkaWindow *window, QMenu *menu)
{
    QMenuBar *bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    QTRY_COMPARE(QGuiApplication::focusWindow(), menu->windowHandle());
}

void activateAgain(VelkaWindow *window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}
