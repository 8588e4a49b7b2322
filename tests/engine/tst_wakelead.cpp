/*
 * Feeds WakeLead a sequence of lateness samples through record() and checks the lead() it reports
 * afterwards. The table's values are multiplied by 1000 both when recorded and when compared.
 */
#include "wakelead.h"

#include <QtTest>

class TestWakeLead : public QObject
{
    Q_OBJECT

private slots:
    void leadFollowsTheLateWakeUps_data();
    void leadFollowsTheLateWakeUps();
};

// Read together, the rows expect a lead of 100 until four samples are seen, and otherwise the
// fourth-largest of the latest 64 samples plus 20, at most 500. Four samples of 150 give 170,
// three stalls among 64 samples give 10 + 20 = 30, and with 74 samples the ten early 300s fall out
// of the window.
void TestWakeLead::leadFollowsTheLateWakeUps_data()
{
    QTest::addColumn<QList<quint64>>("lateness"); // microseconds, oldest first
    QTest::addColumn<quint64>("lead");            // microseconds

    const auto times = [](int count, quint64 value) { return QList<quint64>(count, value); };
    QTest::newRow("nothing seen yet") << QList<quint64>{} << quint64(100);
    QTest::newRow("fewer than four seen") << times(3, 10) << quint64(100);
    QTest::newRow("steady wake-ups") << times(64, 10) << quint64(30);
    QTest::newRow("one stall of the machine") << times(40, 10) + times(1, 100000) + times(23, 10) << quint64(30);
    QTest::newRow("three stalls") << times(3, 100000) + times(61, 10) << quint64(30);
    QTest::newRow("a spread of late wake-ups") << times(4, 150) + times(60, 10) << quint64(170);
    QTest::newRow("never beyond the most") << times(4, 100000) + times(60, 10) << quint64(500);
    QTest::newRow("late ones slide out of the window") << times(10, 300) + times(64, 5) << quint64(25);
}

void TestWakeLead::leadFollowsTheLateWakeUps()
{
    QFETCH(QList<quint64>, lateness);
    QFETCH(quint64, lead);
    WakeLead wakeLead;
    for (quint64 microseconds : lateness)
        wakeLead.record(microseconds * 1000);
    QCOMPARE(wakeLead.lead(), lead * 1000);
}

QTEST_GUILESS_MAIN(TestWakeLead)
#include "tst_wakelead.moc"
