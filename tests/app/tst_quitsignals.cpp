#include "applicationenvironment.h"
#include "applicationwindow.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkakeys.h"
#include "quitsignals.h"
#include "velkaapplication.h"
#include "velkawindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <signal.h>

#include <vector>

// A signal that asks the program to end (kill, Ctrl+C in a terminal, the end
// of the session) quits it as Quit does, but asks nothing, for nobody may be
// there to answer: a window with unsaved changes, or with the question about
// them already open, closes unsaved. The signals are raised in this process,
// the running application's.

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestQuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit TestQuitSignals(const QString &work) : m_work(work) {}

private slots:
    void initTestCase();

    void signalQuitsWithoutQuestions_data();
    void signalQuitsWithoutQuestions();
    void onlyOneObjectHandlesTheSignals();

private:
    VelkaApplication *app() const { return VelkaApplication::instance(); }

    QString m_work;
};

void TestQuitSignals::initTestCase()
{
    QVERIFY(app());
    QTRY_COMPARE(app()->windows().size(), 1);
}

void TestQuitSignals::signalQuitsWithoutQuestions_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("questionOpen");
    QTest::newRow("SIGTERM, unsaved change") << SIGTERM << false;
    QTest::newRow("SIGINT, unsaved change") << SIGINT << false;
    QTest::newRow("SIGHUP, unsaved change") << SIGHUP << false;
    QTest::newRow("SIGTERM, the save question open") << SIGTERM << true;
}

void TestQuitSignals::signalQuitsWithoutQuestions()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, questionOpen);

    VelkaWindow *window = app()->newDocument();
    QVERIFY(window);
    // A notice of a slow MIDI call is no question, but would be counted as one.
    QVERIFY2(holdActivation(window), "The window did not stay active.");
    const QString path = QDir(m_work).filePath(QStringLiteral("%1.vlk").arg(QTest::currentDataTag()));
    window->controller()->requestSave(path);
    QTRY_VERIFY(window->controller()->isAtCleanState() && QFile::exists(path));
    const QByteArray saved = contents(path);
    window->controller()->requestSetData(QmdVelkaKeys::Tempo, 97, QmdIndex());
    QTRY_VERIFY(!window->controller()->isAtCleanState());

    // Every question shown meanwhile is told of, and answered with Cancel
    // so that the test goes on.
    QStringList asked;
    QPointer<QMessageBox> leftOpen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible() || box == leftOpen)
                continue;
            if (questionOpen && !leftOpen && box->text().startsWith(QStringLiteral("Do you want to save"))) {
                // The user asked to close, and walked away from the question.
                leftOpen = box;
                ::raise(signalNumber);
                continue;
            }
            asked << box->text();
            box->reject();
        }
    });
    watch.start(20);
    if (questionOpen)
        QTimer::singleShot(0, window, &QWidget::close);
    else
        QTimer::singleShot(0, this, [signalNumber] { ::raise(signalNumber); });
    // A quit that does not come within 10 s fails.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
    limit.start(10000);

    const int status = QCoreApplication::exec();
    watch.stop();
    QCOMPARE(status, 0);
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char('\n'))));
    QCOMPARE(contents(path), saved);
    QVERIFY(!window->closeAfterSave());
}

void TestQuitSignals::onlyOneObjectHandlesTheSignals()
{
    // The application's object holds them.
    QuitSignals second;
    QVERIFY(!second.isInstalled());
}

int main(int argc, char *argv[])
{
    // Qt Test's own handlers of these signals would take them from the
    // application's.
    std::vector<char *> arguments(argv, argv + argc);
    char noCrashHandler[] = "-nocrashhandler";
    arguments.push_back(noCrashHandler);
    return runWithApplication<TestQuitSignals>(int(arguments.size()), arguments.data());
}

#include "tst_quitsignals.moc"
