// The program's notices as a musician meets them under a window manager
// (Xvfb, openbox): a notice comes while the musician types in a document
// window, and stays above that window, a click on the window too, while the
// keyboard stays in the field typed in, before, while and after the notice.
// The program is this build's, on a JACK server of the test's own; the notice
// tells of the program of an instrument's port that has not started, which
// the test starts when it wants the notice gone.
#include "desktop.h"
#include "documentwriter.h"
#include "privatejackserver.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "soundmodule.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString ScreenshotFolder = QStringLiteral(VELKA_E2E_OUTPUT_DIR);
const QString ScreenshotHelper = QStringLiteral(VELKA_E2E_SCREENSHOT);

// A busy machine can take that long to start the program and show its window.
constexpr int WindowTimeoutMs = 60000;
// How long the program may take to tell of the port's program, and to see
// that it started: the notice comes three seconds after the port was refused.
constexpr int NoticeMs = 60000;
// How long the window manager is given to raise the window after a click.
constexpr int RaiseMs = 2000;
constexpr int QuitMs = 30000;
// The document page's Tempo field, from the top right of a window's inside.
const QPoint TempoField(-200, 295);

const QString DocumentTitle = QStringLiteral("notices");
// The notices' title, the program's name.
const QString NoticeTitle = QStringLiteral("Velka");

// The document's tempo; 0 when it does not load.
uint tempoOf(const QString &fileName)
{
    QmdMemModel model;
    QmdVelkaController controller;
    controller.setModel(&model);
    QSignalSpy loaded(&controller, &QmdDocController::fileLoaded);
    controller.requestLoad(fileName);
    pollUntil([&] { return loaded.count() > 0; }, 10000);
    const uint tempo = loaded.isEmpty() ? 0 : controller.data(QStringLiteral("Tempo")).toUInt();
    controller.setModel(nullptr);
    return tempo;
}

} // namespace

class Notices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void noticeStaysAboveTheWindowTypedIn();

private:
    bool isAbove(const QString &upper, const QString &lower) const;

    PrivateJackServer m_server{QStringLiteral("velka-notices-")};
    Desktop m_desktop;
    QTemporaryDir m_work;
    // They end with the server.
    std::unique_ptr<SoundModule> m_late;
    std::unique_ptr<SoundModule> m_other;
};

void Notices::initTestCase()
{
    if (const QString missing = PrivateJackServer::unavailable(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY(m_work.isValid());
    QVERIFY2(m_server.start(), qPrintable(m_server.said()));
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
}

void Notices::cleanup()
{
    if (!QTest::currentTestFailed() || m_desktop.display().isEmpty())
        return;
    QDir().mkpath(ScreenshotFolder);
    const QString file = QDir(ScreenshotFolder)
                             .filePath(QStringLiteral("notices-%1.png")
                                           .arg(QString::fromLatin1(QTest::currentTestFunction())));
    m_desktop.screenshot(file, ScreenshotHelper);
    qWarning("the screen: %s", qPrintable(file));
}

void Notices::cleanupTestCase()
{
    m_desktop.stop();
    m_server.end();
    if (!m_server.endedCleanly() && !(m_server.start() && m_server.end() && m_server.endedCleanly()))
        qWarning().noquote() << "The test's JACK server did not end cleanly:" << m_server.said().right(500);
    m_late.reset();
    m_other.reset();
}

bool Notices::isAbove(const QString &upper, const QString &lower) const
{
    const QStringList stacking = m_desktop.stacking();
    return stacking.contains(lower) && stacking.indexOf(upper) > stacking.indexOf(lower);
}

void Notices::noticeStaysAboveTheWindowTypedIn()
{
    // The port is not there yet: the program opens without a notice.
    const QString port = QStringLiteral("velka-notices-late-%1:in").arg(QCoreApplication::applicationPid());
    const QString fileName = m_work.filePath(DocumentTitle + QStringLiteral(".vlk"));
    QVERIFY(writeDocument(fileName, port));
    QProcess *program = m_desktop.launch(QStringLiteral(VELKA_EXECUTABLE), {fileName}, m_work.path());
    QStringList found;
    QVERIFY2(m_desktop.waitForWindows(DocumentTitle, 1, WindowTimeoutMs, &found), "no document window");
    const QString window = found.first();
    // The first window opens maximised: the field is where it stays.
    QVERIFY2(pollUntil([&] { return m_desktop.windowState(window).contains(QLatin1String("MAXIMIZED_HORZ")); },
                       WindowTimeoutMs),
             "the window does not maximise");
    m_desktop.activate(window);
    m_desktop.click(m_desktop.fromTopRight(window, TempoField));
    m_desktop.keys(QStringLiteral("ctrl+a"));
    m_desktop.type(QStringLiteral("1"));

    // The port comes, of a program that has not started; another program
    // coming changes the port lists too.
    m_late = std::make_unique<SoundModule>(QStringLiteral("velka-notices-late"), SoundModule::StartsWhenTold);
    QVERIFY(m_late->isReady());
    QCOMPARE(m_late->name(), port);
    m_other = std::make_unique<SoundModule>(QStringLiteral("velka-notices-other"));
    QVERIFY(m_other->isReady());
    QVERIFY2(m_desktop.waitForWindows(NoticeTitle, 1, NoticeMs, &found), "no notice");
    const QString notice = found.first();
    QVERIFY2(isAbove(notice, window), "the notice opens below the window");
    QCOMPARE(m_desktop.focusedWindow(), window);
    m_desktop.type(QStringLiteral("3"));

    // A click on the window's title bar raises the window, as a click
    // anywhere in it does, and leaves the keyboard where it is.
    const QRect inside = m_desktop.geometry(window);
    m_desktop.click(QPoint(inside.center().x(), inside.top() - 8));
    QVERIFY2(!pollUntil([&] { return !isAbove(notice, window); }, RaiseMs),
             "a click on the window hides the notice behind it");
    QCOMPARE(m_desktop.focusedWindow(), window);
    m_desktop.type(QStringLiteral("0"));

    // The program starts: the notice goes, and the keyboard stays.
    m_late->startNow();
    QVERIFY2(m_desktop.waitForWindows(NoticeTitle, 0, NoticeMs), "the notice stays after the program started");
    QCOMPARE(m_desktop.focusedWindow(), window);
    m_desktop.keys(QStringLiteral("Return"));
    QVERIFY2(m_desktop.waitForWindows(DocumentTitle + QLatin1Char('*'), 1, WindowTimeoutMs),
             "the typing changed nothing");
    m_desktop.keys(QStringLiteral("ctrl+s"));
    QVERIFY2(m_desktop.waitForWindows(DocumentTitle, 1, WindowTimeoutMs), "the document was not saved");
    // A new document's tempo is 120.
    QCOMPARE(tempoOf(fileName), 130u);

    m_desktop.keys(QStringLiteral("ctrl+q"));
    QVERIFY2(program->waitForFinished(QuitMs), "the program did not end");
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Notices test;
    return QTest::qExec(&test, argc, argv);
}

#include "notices.moc"
