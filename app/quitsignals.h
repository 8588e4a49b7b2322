#ifndef QUITSIGNALS_H
#define QUITSIGNALS_H

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in a terminal, a session that
// ends) brought to the window's thread as a signal of Qt's: the handler only
// writes the signal's number to a socket pair, which a notifier reads in the
// event loop. A program that such a signal simply ends leaves its JACK
// clients registered in the server. One object at a time; the default
// handling comes back when it goes.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // Whether the handlers are in place (a second object, or a failed socket
    // pair, leaves them out).
    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};

#endif // QUITSIGNALS_H
