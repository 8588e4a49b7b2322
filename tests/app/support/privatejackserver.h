#ifndef PRIVATEJACKSERVER_H
#define PRIVATEJACKSERVER_H

#include <QProcess>
#include <QString>

// A JACK server of the test's own, on the dummy driver, named after the test
// process, which the test stops (SIGSTOP), resumes, and ends (SIGTERM) and
// starts again. Only this server is ever stopped or ended.
//
// A server leaves files in /dev/shm that nobody else removes: the semaphores
// of the clients it still had when it ended, and its own semaphores and
// socket when it was killed. Each server's name is new, so no later server
// takes them over: they are removed when the server ends, and those of a test
// that was aborted when the next server of the same kind starts.
class PrivateJackServer
{
public:
    // The longest server name JACK's clients can take: on a server whose name
    // is longer, a client overruns its memory (JACK 1.9.21), which ends
    // jack_lsp with a failed assertion of the allocator.
    static constexpr int LongestName = 23;

    // `name`: the start of the server's name; the process id follows.
    explicit PrivateJackServer(const QString &name);
    ~PrivateJackServer();

    QString name() const { return m_name; }
    // The running server's process id; 0 when none runs.
    qint64 processId() const { return m_process.processId(); }
    // What the server printed since the last call.
    QString said();

    // Why such a server cannot run here (JACK not chosen, jackd missing);
    // empty when it can.
    static QString unavailable();

    // Starts it and makes it the server this process's clients reach (and its
    // clients' clients, through JACK_DEFAULT_SERVER). False when it did not
    // answer a client within 30 s, or its name is longer than LongestName.
    bool start();
    void pause();
    void resume();
    // False when the server did not end within 30 s: a busy machine can take
    // a while to end one whose clients are still there. Its files are
    // removed once it has ended.
    bool end();
    // Ending while its clients are stopped or gone, the server can die of a
    // signal, and is then left in JACK's list of servers, which holds eight
    // for the whole machine.
    bool endedCleanly() const;

private:
    // Only to the server itself: with no server running the process id is 0,
    // which kill() takes for this test's whole process group.
    void signal(int number);
    // The files of the servers of this kind (m_kind and a process id) whose
    // test and server are both gone; never a running server's.
    void removeAbandonedFiles() const;
    // The files a server of that name keeps in /dev/shm: its socket and the
    // semaphores of its clients. Not the shared memory, which the next server
    // of any name reclaims, nor JACK's registry and metadata, which every
    // server of the machine shares.
    static void removeFiles(const QString &server);

    const QString m_kind;
    const QString m_name;
    QProcess m_process;
};

#endif // PRIVATEJACKSERVER_H
