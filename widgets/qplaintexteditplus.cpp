#include "qplaintexteditplus.h"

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
    if (!hasFocus())
        emit editingFinished();
}
