/*
 * Hides the About box on the Cancel key sequence (Escape); every other key goes on to
 * QSplashScreen's own handling.
 */
#include "aboutbox.h"

#include <QKeyEvent>

AboutBox::AboutBox()
    : QSplashScreen(QPixmap())
{
}

void AboutBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        hide();
        // Marks the key as handled, so Qt does not pass it on.
        event->accept();
        return;
    }
    QSplashScreen::keyPressEvent(event);
}
