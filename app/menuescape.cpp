#include "menuescape.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

MenuEscape::MenuEscape(QMenuBar *menuBar)
    : QObject(menuBar)
    , m_menuBar(menuBar)
{
    // A submenu's Escape only goes back to the menu it came from.
    for (QAction *title : menuBar->actions()) {
        if (QMenu *menu = title->menu())
            menu->installEventFilter(this);
    }
}

bool MenuEscape::eventFilter(QObject *watched, QEvent *event)
{
    if (m_passing || event->type() != QEvent::KeyPress
        || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
        return QObject::eventFilter(watched, event);
    // The menu closes as its Escape closes it, handing the keyboard to the
    // menu bar; the menu bar's own Escape then gives it back.
    m_passing = true;
    QCoreApplication::sendEvent(watched, event);
    m_passing = false;
    if (QApplication::focusWidget() == m_menuBar) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(m_menuBar, &escape);
    }
    return true;
}
