#ifndef APPLICATIONWINDOW_H
#define APPLICATIONWINDOW_H

class QMenu;
class VelkaWindow;

// What the tests that press keys and click menus in the running application's
// window do on the way.

// A call into the MIDI system that waits long while the application starts
// (the machine busy, JACK's registry held by other tests' servers) shows a
// notice, and the offscreen platform makes every window it shows the active
// one, where a window manager leaves the document window active. Activates
// the window until it has held the activation for a while with no such call
// left, so that no notice comes after this returns true to take the
// activation or to stand among the questions a test answers or counts.
bool holdActivation(VelkaWindow *window);

// Fills in the application's one document window, shown and active, with the
// selection tool chosen, so that a click on the canvas selects, edits or gives
// the canvas the focus, and makes nothing. Fails the test when there is no
// such window.
void prepareApplicationWindow(VelkaWindow **window);

// Opens the menu of the window's menu bar with a click on its title. The
// offscreen platform makes an open menu the active window, later than it
// shows: this waits for that, so that it does not happen once the menu has
// closed.
void openMenuWithTheMouse(VelkaWindow *window, QMenu *menu);

// Makes the window active again once a menu or a question has closed: the
// offscreen platform leaves the closed one the active window, where a window
// manager keeps the document window active throughout; so it does with a
// notice that a slow MIDI call shows meanwhile.
void activateAgain(VelkaWindow *window);

#endif // APPLICATIONWINDOW_H
