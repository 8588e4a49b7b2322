/*
 * Runs the sound module program as a child, with a client name suffixed by the test's process id
 * and a start delay. It parses the program's stdout lines "registered <port>", "started <time>"
 * and "message <time> <hex bytes>". The constructor starts the program, starting it again until it
 * is ready or 30 s pass. take() drains the messages received. firstNoteOn() polls take() for a
 * note on. end(), startNow() and restart() control the process.
 */
#include "soundmodule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>

namespace {
constexpr int StartWithinMs = 30000;
}

SoundModule::SoundModule(const QString &client, int startAfterMs)
    : m_clientStart(client),
      m_client(client + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid())),
      m_startAfterMs(startAfterMs)
{
    // Ends with the test, even when the test is killed.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QDeadlineTimer deadline(StartWithinMs);
    while (!isReady() && !deadline.hasExpired()) {
        // A module started again may find its former self still leaving the
        // server, which refuses a second client of the name meanwhile.
        if (m_process.state() == QProcess::NotRunning) {
            // The 100 ms pause lets a former client of the same name finish leaving before the
            // next attempt.
            QTest::qWait(100);
            m_process.start(QStringLiteral(VELKA_SOUND_MODULE), {m_client, QString::number(startAfterMs)});
        }
        // Waits up to 10 ms for output, so read() can find the "registered" line.
        m_process.waitForReadyRead(10);
        read();
    }
}

SoundModule::~SoundModule()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
}

void SoundModule::read()
{
    while (m_process.canReadLine()) {
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.size() == 2 && words[0] == "registered") {
            m_port = QString::fromUtf8(words[1]);
        } else if (words.size() == 2 && words[0] == "started") {
            m_startedAt = words[1].toULongLong();
        } else if (words.size() > 2 && words[0] == "message") {
            Message message{words[1].toULongLong(), {}};
            for (int n = 2; n < words.size(); ++n)
                message.bytes.push_back(static_cast<unsigned char>(words[n].toUInt(nullptr, 16)));
            m_messages.push_back(message);
        }
    }
}

quint64 SoundModule::startedAt()
{
    m_process.waitForReadyRead(0);
    read();
    return m_startedAt;
}

std::vector<SoundModule::Message> SoundModule::take()
{
    m_process.waitForReadyRead(0);
    read();
    std::vector<Message> taken;
    // The swap leaves m_messages empty, so each message is returned by one take() only.
    taken.swap(m_messages);
    return taken;
}

quint64 SoundModule::firstNoteOn(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // Every message in the batch is consumed, including those after the note on, so later
        // take() calls no longer see them.
        for (const Message &message : take()) {
            if (noteOns({message}) != 0)
                return message.time;
        }
        // Keeps the event loop running between 5 ms polls.
        QTest::qWait(5);
    }
    return 0;
}

int SoundModule::noteOns(const std::vector<Message> &messages)
{
    return int(std::count_if(messages.cbegin(), messages.cend(), [](const Message &message) {
        // A note on is a three-byte message with status 0x9n and nonzero velocity; velocity 0
        // counts as a note off.
        return message.bytes.size() == 3 && (message.bytes[0] & 0xf0) == 0x90 && message.bytes[2] != 0;
    }));
}

QStringList SoundModule::sourcesOf(const QString &port)
{
    QProcess lister;
    lister.start(QStringLiteral("jack_lsp"), {QStringLiteral("-c"), port});
    lister.waitForFinished(10000);
    QStringList sources;
    for (const QByteArray &line : lister.readAllStandardOutput().split('\n')) {
        // Lines indented under the port's own line are taken as its connections.
        if (line.startsWith(' ') || line.startsWith('\t'))
            sources.append(QString::fromUtf8(line.trimmed()));
    }
    return sources;
}

void SoundModule::end(int signal)
{
    const qint64 pid = m_process.processId();
    if (m_process.state() == QProcess::NotRunning || pid <= 0)
        return;
    ::kill(pid_t(pid), signal);
    // Waits 10 s for the signalled program, then kills it.
    if (!m_process.waitForFinished(10000))
        m_process.kill();
}

void SoundModule::startNow()
{
    kill(pid_t(m_process.processId()), SIGUSR1);
}

void SoundModule::restart(std::unique_ptr<SoundModule> &module)
{
    // Copied first, because reset() destroys the module that holds them.
    const QString client = module->m_clientStart;
    const int startAfterMs = module->m_startAfterMs;
    // The old process is ended before the new one starts under the same name; the constructor's
    // retry covers a server that has not yet dropped the old client.
    module.reset();
    module = std::make_unique<SoundModule>(client, startAfterMs);
}
