#ifndef QPLAINTEXTEDITPLUS_H
#define QPLAINTEXTEDITPLUS_H

#include <QPlainTextEdit>

// A plain-text editor that announces the end of editing when it loses the
// focus, or a menu other than its own context menu opens, as a line edit
// does, so that its text can be written back once rather than at every
// keystroke. As in a line edit, only an editing that changed the text is
// announced: text set from outside (the document's, after an undo) is not
// written back, which would make a step of its own and lose the redo.
class QPlainTextEditPlus : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit QPlainTextEditPlus(QWidget *parent = nullptr);

public slots:
    // Announces the end of editing now, the focus staying: a command that
    // saves or ends the document takes the text being typed, if any. Return cannot,
    // as it does in a line edit: here it starts a new line.
    void finishEditing();

signals:
    void editingFinished();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void announceEditingFinished();
};

#endif // QPLAINTEXTEDITPLUS_H
