/*
 * Claims the first free server name, kind plus 0 to 7, by taking a non-blocking exclusive flock on
 * a file of that name in slotFolder. The descriptor stays open until the destructor closes it. A
 * name is passed over when its file won't open, another holder has the lock, or a jackd of that
 * name still runs.
 */
#include "jackserverslot.h"

#include "jackserverprocess.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

JackServerSlot::JackServerSlot(const QString &kind)
{
    // Checks the longest name, the one with the most digits: "velka-late-" (11) plus "7" makes 12.
    if (kind.size() + QString::number(Slots - 1).size() > LongestName) {
        m_failure = QStringLiteral("The JACK server names \"%1<slot>\" are longer than %2 characters")
                        .arg(kind)
                        .arg(LongestName);
        return;
    }
    const QString folder = slotFolder();
    if (!QDir().mkpath(folder)) {
        m_failure = QStringLiteral("Cannot make the folder %1").arg(folder);
        return;
    }
    for (int slot = 0; slot < Slots; ++slot) {
        const QString name = kind + QString::number(slot);
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        // O_CLOEXEC keeps a child started later from inheriting the descriptor, and with it the
        // lock.
        const int lock = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0 && jackServerProcess(name.toLocal8Bit()) == 0) {
            m_name = name;
            m_lock = lock;
            return;
        }
        ::close(lock);
    }
    m_failure = QStringLiteral("Every one of the %1 JACK server names \"%2<slot>\" is in use").arg(Slots).arg(kind);
}

JackServerSlot::~JackServerSlot()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

void JackServerSlot::removeServerFiles() const
{
    if (m_name.isEmpty())
        return;
    const QString uid = QString::number(getuid());
    QDir shm(QStringLiteral("/dev/shm"));
    // For uid 1000 and name velka-late-0: "jack_sem.1000_velka-late-0_*" and
    // "jack_velka-late-0_1000_*".
    const QStringList patterns{QStringLiteral("jack_sem.%1_%2_*").arg(uid, m_name),
                               QStringLiteral("jack_%2_%1_*").arg(uid, m_name)};
    // QDir::System lets sockets, which are not regular files, be listed.
    for (const QString &file : shm.entryList(patterns, QDir::Files | QDir::System | QDir::CaseSensitive))
        shm.remove(file);
}

QString JackServerSlot::slotFolder()
{
    return QStringLiteral("/dev/shm/velka-jack-slots-%1").arg(getuid());
}
