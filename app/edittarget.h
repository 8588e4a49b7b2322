#ifndef EDITTARGET_H
#define EDITTARGET_H

#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;
class QMenuBar;
class QWidget;

// The widget that the Edit commands of one menu bar are for: the focus
// widget, or, while the menu bar itself holds the keyboard (after Alt, a
// mnemonic, or a menu closed with Escape), the widget that held it before.
// Qt drops a line edit's selection when the menu bar takes the keyboard; the
// field gets it back with the keyboard, or as soon as a command is for it, so
// that the command meets the text the user selected.
class EditTarget : public QObject
{
    Q_OBJECT

public:
    // Follows the application's focus on behalf of the menu bar, its parent.
    explicit EditTarget(QMenuBar *menuBar);

    // The widget a command given now is for; null when there is none.
    QWidget *widget();
    // The widget the menu bar took the keyboard from, while it holds it;
    // null otherwise.
    QWidget *field() const { return m_field; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFocusChanged(QWidget *old, QWidget *now);
    void giveSelectionBack();

    QMenuBar *m_menuBar;
    // The widget the menu bar took the keyboard from.
    QPointer<QWidget> m_field;
    // Its line edit's selection at that moment; null once given back.
    QPointer<QLineEdit> m_lineEdit;
    QString m_text;
    int m_selectionStart = 0;
    int m_selectionLength = 0;
    bool m_cursorAtSelectionStart = false;
};

#endif // EDITTARGET_H
