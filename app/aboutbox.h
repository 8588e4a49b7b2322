#ifndef ABOUTBOX_H
#define ABOUTBOX_H

#include <QSplashScreen>

// The splash screen of the start-up, shown again as the About box. It hides
// when clicked, as a splash screen does, and on Escape, as a dialog does: it
// holds the keyboard while it shows, and a user who opened it from the
// keyboard leaves it from the keyboard.
class AboutBox : public QSplashScreen
{
    Q_OBJECT

public:
    AboutBox();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#endif // ABOUTBOX_H
