#include "qplaintexteditplus.h"

#include <QApplication>
#include <QFocusEvent>

QPlainTextEditPlus::QPlainTextEditPlus(QWidget *parent)
    : QPlainTextEdit(parent)
{
}

void QPlainTextEditPlus::finishEditing()
{
    emit editingFinished();
}

void QPlainTextEditPlus::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A menu keeps the focus here while it is open, yet what is chosen in it
    // (an Undo, say) is to meet the text typed so far, as it does in a line
    // edit; only the editor's own context menu, which edits this text (made
    // on the viewport, where the editor takes its mouse events), does not end
    // the editing.
    const QWidget *popup = QApplication::activePopupWidget();
    const bool ownMenu = popup && (popup->parentWidget() == this || popup->parentWidget() == viewport());
    const bool otherMenu = event->reason() == Qt::PopupFocusReason && !ownMenu;
    if (!hasFocus() || otherMenu)
        emit editingFinished();
}
