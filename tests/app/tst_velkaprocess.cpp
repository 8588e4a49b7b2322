#include "singleinstance.h"
#include "threadwaits.h"
#include "velkaapplication.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// What a loaded machine can take to start the program under the sanitizers.
constexpr int StartedMs = 60000;
// Pairs of launches a machine too busy to tell may leave undecided, at most.
constexpr int MostUndecidedPairs = 3;

} // namespace

// The program as processes: which launch becomes the running instance, what
// a crash leaves behind, and how quiet it stays without a MIDI system.
class TestVelkaProcess : public QObject
{
    Q_OBJECT

private slots:
    void simultaneousLaunchesGiveOnePrimaryEach();
    void launchAfterAKilledInstanceBecomesPrimary();
    void launchThatCannotHandOverFailsAndSaysSo();
    void withoutAMidiSystemTheWindowShowsQuietly_data();
    void withoutAMidiSystemTheWindowShowsQuietly();

private:
    // A launch with its own runtime and settings folders and no MIDI system
    // at all (withoutAMidiSystemTheWindowShowsQuietly names one).
    std::unique_ptr<QProcess> start(const QTemporaryDir &runtime,
                                    const QProcessEnvironment &extra = QProcessEnvironment(),
                                    const QStringList &arguments = QStringList());
    static void stop(QProcess &process);

    QTemporaryDir m_config;
};

std::unique_ptr<QProcess> TestVelkaProcess::start(const QTemporaryDir &runtime,
                                                  const QProcessEnvironment &extra,
                                                  const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    // Instances here are killed: they never touch a MIDI system (see README).
    environment.insert(QStringLiteral("VELKA_MIDI_API"), QStringLiteral("none"));
    environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"),
                       QStringLiteral("velka-absent-%1").arg(QCoreApplication::applicationPid()));
    environment.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));

    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(VELKA_EXECUTABLE), arguments);
    return process;
}

void TestVelkaProcess::stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

void TestVelkaProcess::simultaneousLaunchesGiveOnePrimaryEach()
{
    QVERIFY(m_config.isValid());
    ThreadWaits waits;
    int undecided = 0;
    for (int pair = 0; pair < 10; ++pair) {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        std::unique_ptr<QProcess> first = start(runtime);
        std::unique_ptr<QProcess> second = start(runtime);
        QVERIFY(first->waitForStarted() && second->waitForStarted());
        const quint64 launched = ThreadWaits::now();
        waits.start({first->processId(), second->processId()});

        // The launch that finds the other running hands over and ends.
        QDeadlineTimer deadline(StartedMs);
        while (first->state() != QProcess::NotRunning && second->state() != QProcess::NotRunning
               && !deadline.hasExpired()) {
            first->waitForFinished(20);
            second->waitForFinished(20);
        }
        QProcess *ended = first->state() == QProcess::NotRunning ? first.get() : second.get();
        QProcess *running = ended == first.get() ? second.get() : first.get();
        QVERIFY2(ended->state() == QProcess::NotRunning, qPrintable(QStringLiteral("pair %1").arg(pair)));
        QCOMPARE(ended->exitStatus(), QProcess::NormalExit);
        if (ended->exitCode() != 0) {
            // The running one has its window to make before it answers: a
            // machine that kept its main thread from a processor for half
            // the later launch's wait or more leaves the pair undecided.
            const QString said = QString::fromLocal8Bit(ended->readAllStandardError());
            const quint64 gaveUp = ThreadWaits::now();
            const std::vector<ThreadWaits::Threads> mainThread{
                ThreadWaits::Threads::one(running->processId(), running->processId())};
            const quint64 waited = waits.waited(mainThread, launched, gaveUp);
            const bool heldByTheMachine = said.contains(QStringLiteral("did not answer within"))
                                          && waited >= (gaveUp - launched) / 2;
            QVERIFY2(heldByTheMachine && ++undecided <= MostUndecidedPairs,
                     qPrintable(QStringLiteral("pair %1: the later launch ended with %2 (%3 of %4 ms waiting for "
                                               "a processor; %5): %6")
                                    .arg(pair)
                                    .arg(ended->exitCode())
                                    .arg(waits.describe(mainThread, launched, gaveUp, 0))
                                    .arg((gaveUp - launched) / 1000000)
                                    .arg(waits.summary(), said)));
            qWarning("pair %d: the running launch waited for a processor too long to answer; made again", pair);
            waits.stop();
            stop(*running);
            --pair;
            continue;
        }
        waits.stop();
        QVERIFY2(!running->waitForFinished(500), qPrintable(QStringLiteral("pair %1").arg(pair)));
        stop(*running);
    }
}

void TestVelkaProcess::launchAfterAKilledInstanceBecomesPrimary()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString socket = SingleInstance::socketPath(VelkaApplication::instanceIdentity());

    std::unique_ptr<QProcess> crashed = start(runtime);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), StartedMs);
    crashed->kill();
    QVERIFY(crashed->waitForFinished());
    // Lock file and socket are left behind.
    QVERIFY(QFile::exists(socket + QStringLiteral(".lock")));

    std::unique_ptr<QProcess> next = start(runtime);
    QVERIFY(next->waitForStarted());
    QVERIFY(!next->waitForFinished(3000));

    // And it answers the launch after it.
    std::unique_ptr<QProcess> later = start(runtime);
    QVERIFY(later->waitForFinished(StartedMs));
    QCOMPARE(later->exitCode(), 0);
    QVERIFY(next->state() == QProcess::Running);
    stop(*next);
}

void TestVelkaProcess::launchThatCannotHandOverFailsAndSaysSo()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString socket = SingleInstance::socketPath(VelkaApplication::instanceIdentity());
    // An instance that holds the identity but never listens.
    QLockFile held(socket + QStringLiteral(".lock"));
    QVERIFY(held.tryLock(0));

    const QString file = runtime.filePath(QStringLiteral("piece.vlk"));
    std::unique_ptr<QProcess> launch = start(runtime, QProcessEnvironment(), {file});
    QVERIFY(launch->waitForFinished(SingleInstance::SendTimeoutMs + 10000));
    QCOMPARE(launch->exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch->exitCode(), 1);
    const QString said = QString::fromLocal8Bit(launch->readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("did not answer")) && said.contains(file), qPrintable(said));
}

void TestVelkaProcess::withoutAMidiSystemTheWindowShowsQuietly_data()
{
    QTest::addColumn<QString>("api");
    QTest::newRow("JACK without a server") << QStringLiteral("jack");
    QTest::newRow("unknown API name") << QStringLiteral("no-such-api");
}

void TestVelkaProcess::withoutAMidiSystemTheWindowShowsQuietly()
{
    QFETCH(QString, api);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VELKA_MIDI_API"), api);
    std::unique_ptr<QProcess> velka = start(runtime, extra);
    QVERIFY(velka->waitForStarted());
    // However long a loaded machine takes the program to start and look for
    // its ports; then five port polls and more, which say nothing again.
    QString said;
    const QString notice = QStringLiteral("Cannot list MIDI ports");
    QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromLocal8Bit(velka->readAllStandardError())).contains(notice)
                                 || velka->state() == QProcess::NotRunning,
                             StartedMs);
    QVERIFY(!velka->waitForFinished(5500));
    stop(*velka);

    QStringList lines;
    const QStringList output = (said + QString::fromLocal8Bit(velka->readAllStandardError())).split(QLatin1Char('\n'));
    for (const QString &line : output) {
        // The offscreen platform's own notices are not the program's.
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("This plugin does not support")))
            lines << line;
    }
    QVERIFY2(lines.size() <= 2, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(lines.filter(notice).size() == 1,
             qPrintable(lines.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestVelkaProcess)
#include "tst_velkaprocess.moc"
