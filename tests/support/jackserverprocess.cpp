/*
 * Finds the process id of a running jackd by scanning each numeric /proc entry. Its command line,
 * split at NULs, gives the program, whose file name must be jackd, and the server name that
 * serverName reads from it. A match also needs the same mount namespace link as this process. The
 * second overload takes the name from JACK_DEFAULT_SERVER.
 */
#include "jackserverprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// A process's mount namespace, "mnt:[number]".
QByteArray mountNamespace(const QByteArray &process)
{
    char target[64];
    // readlink writes no terminating NUL, so the count it returns sizes the array; on failure it
    // returns -1 and the result is empty.
    const ssize_t size = readlink(("/proc/" + process + "/ns/mnt").constData(), target, sizeof(target));
    return size > 0 ? QByteArray(target, int(size)) : QByteArray();
}

// The server name on a jackd command line: its -n or --name before the
// driver's own options.
QByteArray serverName(const QList<QByteArray> &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments.at(i);
        // Options after -d or --driver belong to the driver, whose own -n is not the server name.
        if (argument == "-d" || argument.startsWith("--driver"))
            break;
        if ((argument == "-n" || argument == "--name") && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (argument.startsWith("--name="))
            return argument.mid(7);
        // The attached form: "-nvelka-late-0" gives "velka-late-0".
        if (argument.startsWith("-n"))
            return argument.mid(2);
    }
    // With no name option, jackd serves under "default".
    return "default";
}

} // namespace

qint64 jackServerProcess(const QByteArray &name)
{
    const QByteArray ownShm = mountNamespace("self");
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 process = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(process));
        if (!command.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = command.readAll().split('\0');
        const QString program = arguments.isEmpty() ? QString() : QString::fromLocal8Bit(arguments.first());
        if (QFileInfo(program).fileName() != QLatin1String("jackd"))
            continue;
        if (serverName(arguments) == name
            && mountNamespace(QByteArray::number(process)) == ownShm)
            return process;
    }
    return 0;
}

qint64 jackServerProcess()
{
    return jackServerProcess(qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER") ? qgetenv("JACK_DEFAULT_SERVER")
                                                                              : QByteArray("default"));
}
