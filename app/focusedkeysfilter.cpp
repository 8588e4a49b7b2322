#include "focusedkeysfilter.h"

#include "networkscene.h"
#include "velkamenubar.h"
#include "velkawindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool isTextField(const QObject *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget);
}

// A text box edited in place on the canvas is the scene's focus item, or,
// while a menu or the menu bar has the keyboard, the canvas's open editor.
bool isEditingOnCanvas(const QObject *widget)
{
    const auto *view = qobject_cast<const QGraphicsView *>(widget);
    if (!view || !view->scene())
        return false;
    const auto *scene = qobject_cast<const NetworkScene *>(view->scene());
    return view->scene()->focusItem() || (scene && scene->textBoxEdit());
}

} // namespace

FocusedKeysFilter::FocusedKeysFilter(QObject *parent)
    : QObject(parent)
{
}

bool FocusedKeysFilter::keepsKey(const QObject *widget, int key, Qt::KeyboardModifiers modifiers)
{
    if (!widget || (modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Space:
        return isTextField(widget) || qobject_cast<const QAbstractButton *>(widget)
               || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
               || qobject_cast<const QAbstractItemView *>(widget) || isEditingOnCanvas(widget);
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return isTextField(widget) || qobject_cast<const QAbstractItemView *>(widget) || isEditingOnCanvas(widget);
    default:
        return false;
    }
}

bool FocusedKeysFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Space once the menu bar has taken the keyboard from a field that types
    // it (after Alt, or a menu opened from the keyboard) is neither the menu
    // bar's, which would open a menu, nor playback's: it does nothing.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        const auto *bar = qobject_cast<const VelkaMenuBar *>(watched);
        if (bar && keyEvent->key() == Qt::Key_Space
            && keepsKey(bar->keyboardTakenFrom(), keyEvent->key(), keyEvent->modifiers())) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Consumed here: an override the widget leaves unhandled would be
        // reset on its way to the parents.
        if (keepsKey(watched, keyEvent->key(), keyEvent->modifiers())) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
