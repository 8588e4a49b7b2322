#ifndef MENUESCAPE_H
#define MENUESCAPE_H

#include <QObject>

class QMenuBar;

// Escape in a menu of the menu bar closes the menu and gives the keyboard back
// to where it was: the field being typed in, the text box being edited, the
// canvas. Left to Qt, the menu bar would keep the keyboard after that Escape
// (a second Escape gives it back), so that the letters typed next went
// nowhere, or opened another menu, and Space started playback.
class MenuEscape : public QObject
{
    Q_OBJECT

public:
    // Watches the menus of the menu bar, its parent.
    explicit MenuEscape(QMenuBar *menuBar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenuBar *m_menuBar;
    // Set while a menu carries out the Escape that was caught.
    bool m_passing = false;
};

#endif // MENUESCAPE_H
