#ifndef PRIVATEJACKSERVER_H
#define PRIVATEJACKSERVER_H

#include "jackserverslot.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// A JACK server of the test's own, on the dummy driver, which the test stops
// (SIGSTOP), resumes, and ends (SIGTERM) and starts again. Only this server is
// ever stopped or ended. Its name is its kind and a slot number
// (JackServerSlot), the same from run to run: a server that died takes back
// its place in JACK's registry of servers when the next of its name starts.
//
// A server leaves files in /dev/shm that nobody else removes: the semaphores
// of the clients it still had when it ended, and its own semaphores and
// socket when it was killed. They are removed when the server ends, and those
// of a test that was aborted when the next server of the same name starts.
class PrivateJackServer
{
public:
    static constexpr int LongestName = JackServerSlot::LongestName;

    // `name`: the server's kind, the start of its name; the slot follows.
    // `options`: jackd's own, before its driver's ("-v": the server and its
    // clients tell every step they take).
    explicit PrivateJackServer(const QString &name, const QStringList &options = QStringList());
    ~PrivateJackServer();

    QString name() const { return m_name; }
    // The running server's process id; 0 when none runs.
    qint64 processId() const { return m_process.processId(); }
    // What the server printed since the last call.
    QString said();

    // Why such a server cannot run here (JACK not chosen, jackd missing);
    // empty when it can.
    static QString unavailable();

    // What a server that was killed left in /dev/shm: removed before the
    // next starts, or met by it, as a server started again after a crash
    // meets them.
    enum class Leftovers { Removed, Met };

    // Starts it and makes it the server this process's clients reach (and its
    // clients' clients, through JACK_DEFAULT_SERVER). False when it did not
    // answer a client within 30 s, or it has no name (every slot of its kind
    // is in use, or the name would be longer than LongestName).
    bool start(Leftovers leftovers = Leftovers::Removed);
    void pause();
    void resume();
    // False when the server did not end within 30 s: a busy machine can take
    // a while to end one whose clients are still there. Its files are
    // removed once it has ended.
    bool end();
    // Ends it with SIGKILL, as a crash of the server would: its clients find
    // their connections gone, nobody is told, and its files stay (start()
    // says what becomes of them). False when it had not ended within 30 s.
    bool kill();
    // Ending while its clients are stopped or gone, the server can die of a
    // signal, and is then left in JACK's list of servers, which holds eight
    // for the whole machine.
    bool endedCleanly() const;

private:
    // Only to the server itself: with no server running the process id is 0,
    // which kill() takes for this test's whole process group.
    void signal(int number);

    const JackServerSlot m_slot;
    const QString m_name;
    const QStringList m_options;
    QProcess m_process;
};

#endif // PRIVATEJACKSERVER_H
