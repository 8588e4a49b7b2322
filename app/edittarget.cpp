#include "edittarget.h"

#include "editcommand.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenuBar>

EditTarget::EditTarget(QMenuBar *menuBar)
    : QObject(menuBar)
    , m_menuBar(menuBar)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &EditTarget::onFocusChanged);
}

QWidget *EditTarget::widget()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus != m_menuBar)
        return focus;
    giveSelectionBack();
    return m_field;
}

bool EditTarget::eventFilter(QObject *watched, QEvent *event)
{
    // The field hears that it lost the keyboard after this filter: its
    // selection is still there. The menu bar holds the focus already.
    if (event->type() == QEvent::FocusOut && watched != m_menuBar && watched->isWidgetType()
        && static_cast<QFocusEvent *>(event)->reason() == Qt::MenuBarFocusReason
        && QApplication::focusWidget() == m_menuBar) {
        m_field = static_cast<QWidget *>(watched);
        m_lineEdit = textFieldLineEdit(m_field);
        if (m_lineEdit && m_lineEdit->hasSelectedText()) {
            m_text = m_lineEdit->text();
            m_selectionStart = m_lineEdit->selectionStart();
            m_selectionLength = m_lineEdit->selectionLength();
            m_cursorAtSelectionStart = m_lineEdit->cursorPosition() == m_selectionStart;
        } else {
            m_lineEdit = nullptr;
        }
    }
    return QObject::eventFilter(watched, event);
}

void EditTarget::onFocusChanged(QWidget *old, QWidget *now)
{
    if (now == m_menuBar)
        return;
    if (old == m_menuBar && now == m_field)
        giveSelectionBack();
    // A window of its own taking the keyboard leaves the menu bar holding its
    // window's, for the field it was taken from: one of its menus (a menu
    // once walked with the arrow keys takes the keyboard when it opens), or
    // another window.
    if (m_menuBar->window()->focusWidget() == m_menuBar)
        return;
    m_field = nullptr;
    m_lineEdit = nullptr;
}

void EditTarget::giveSelectionBack()
{
    // Only onto the text it was taken from, and only once: a command may have
    // changed the text or selected anew since.
    if (m_lineEdit && m_lineEdit->text() == m_text && !m_lineEdit->hasSelectedText()) {
        if (m_cursorAtSelectionStart)
            m_lineEdit->setSelection(m_selectionStart + m_selectionLength, -m_selectionLength);
        else
            m_lineEdit->setSelection(m_selectionStart, m_selectionLength);
    }
    m_lineEdit = nullptr;
}
