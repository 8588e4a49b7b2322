#ifndef QPLAINTEXTEDITPLUS_H
#define QPLAINTEXTEDITPLUS_H

#include <QPlainTextEdit>

// A plain-text editor that announces the end of editing when it loses the
// focus, or a menu other than its own context menu opens, as a line edit
// does, so that its text can be written back once rather than at every
// keystroke.
class QPlainTextEditPlus : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit QPlainTextEditPlus(QWidget *parent = nullptr);

public slots:
    // Announces the end of editing now, the focus staying: a command that
    // saves or ends the document takes the text being typed. Return cannot,
    // as it does in a line edit: here it starts a new line.
    void finishEditing();

signals:
    void editingFinished();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

#endif // QPLAINTEXTEDITPLUS_H
