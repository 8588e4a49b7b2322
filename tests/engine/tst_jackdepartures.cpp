#include "jackdepartures.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <unistd.h>

// A client leaving a JACK server is seen by the semaphore file the server
// removes; here the files are made and removed by the test, for a server name
// no server has.
class TestJackDepartures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void departures_data();
    void departures();

private:
    static QString semaphore(const QString &server, const QString &client);
    static bool make(const QString &file);

    const QString m_server = QStringLiteral("velka-departures-%1").arg(QCoreApplication::applicationPid());
    const QString m_other = QStringLiteral("velka-elsewhere-%1").arg(QCoreApplication::applicationPid());
    QStringList m_made;
};

QString TestJackDepartures::semaphore(const QString &server, const QString &client)
{
    return QStringLiteral("/dev/shm/jack_sem.%1_%2_%3").arg(getuid()).arg(server, client);
}

bool TestJackDepartures::make(const QString &file)
{
    QFile made(file);
    return made.open(QIODevice::WriteOnly);
}

void TestJackDepartures::initTestCase()
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        QSKIP("needs a writable /dev/shm");
    qputenv("JACK_DEFAULT_SERVER", m_server.toLocal8Bit());
}

void TestJackDepartures::cleanup()
{
    for (const QString &file : std::as_const(m_made))
        QFile::remove(file);
    m_made.clear();
}

void TestJackDepartures::departures_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<bool>("seen");
    QTest::newRow("a client of the server") << semaphore(m_server, QStringLiteral("lsp")) << true;
    // A server whose name begins with this one's is another server.
    QTest::newRow("a client of a server named longer")
        << semaphore(m_server + QStringLiteral("0"), QStringLiteral("lsp")) << false;
    QTest::newRow("a client of another server") << semaphore(m_other, QStringLiteral("lsp")) << false;
    QTest::newRow("nothing") << QString() << false;
}

void TestJackDepartures::departures()
{
    QFETCH(QString, removed);
    QFETCH(bool, seen);
    // A client that left before the watch began is not seen.
    const QString before = semaphore(m_server, QStringLiteral("before"));
    QVERIFY(make(before));
    m_made.append(before);
    QVERIFY(QFile::remove(before));
    if (!removed.isEmpty()) {
        QVERIFY(make(removed));
        m_made.append(removed);
    }

    const JackDepartures departures;
    QVERIFY(!departures.seen());
    if (!removed.isEmpty())
        QVERIFY(QFile::remove(removed));
    QCOMPARE(departures.seen(), seen);
}

QTEST_MAIN(TestJackDepartures)
#include "tst_jackdepartures.moc"
