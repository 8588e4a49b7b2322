/*
 * Tests MidiPortsComboBox through its currentKey property, written as a binding would write it. A
 * chosen port missing from the list is appended last as "name (offline)" and flagged absent.
 * setPortNames keeps the choice across list changes. The user's activation drops the absent item
 * before other activated handlers read the key. Writing the same absent key again leaves an open
 * popup's rows in place.
 */
#include "midiportscombobox.h"

#include <QAbstractItemView>
#include <QtTest>

// A port box shows the port the document or the settings keep, also while the
// port is not there, under its name marked absent; the mark goes when the
// port is back or the user chooses another.

namespace {

// Item texts in order, so the whole list is compared in one step.
QStringList texts(const QComboBox &box)
{
    QStringList shown;
    for (int i = 0; i < box.count(); ++i)
        shown << box.itemText(i);
    return shown;
}

// Indices flagged absent; setCurrentKey removes stale absent items before adding one, so at most
// one index is expected.
QList<int> absentItems(const MidiPortsComboBox &box)
{
    QList<int> absent;
    for (int i = 0; i < box.count(); ++i) {
        if (box.isAbsentAt(i))
            absent << i;
    }
    return absent;
}

} // namespace

class TestMidiPortsComboBox : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void chosenPortIsShown_data();
    void chosenPortIsShown();
    void markFollowsThePortLists();
    void choosingAnotherPortDropsTheAbsentOne();
    void openListStaysWhileTheChoiceIsShownAgain();
};

void TestMidiPortsComboBox::init()
{
    // Turns warnings from a failed connect or property access into failures, so a misnamed slot,
    // signal or property cannot pass silently.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect|No such (slot|signal)|QMetaProperty")));
}

void TestMidiPortsComboBox::chosenPortIsShown_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QVariant>("chosen");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("absent");

    const QStringList ports{QStringLiteral("Synth 2"), QStringLiteral("Synth 10")};
    QTest::newRow("present") << ports << QVariant(QStringLiteral("Synth 10")) << ports << 1 << QList<int>();
    // "ghost:in" is not among the ports, so its item is appended after both, at index 2, and is
    // the only one flagged.
    QTest::newRow("absent") << ports << QVariant(QStringLiteral("ghost:in"))
                            << (ports + QStringList{QStringLiteral("ghost:in (offline)")}) << 2 << QList<int>{2};
    QTest::newRow("absent, no port at all") << QStringList() << QVariant(QStringLiteral("ghost:in"))
                                            << QStringList{QStringLiteral("ghost:in (offline)")} << 0
                                            << QList<int>{0};
    // The name lookup uses QStringList::contains with its default case sensitivity, so "synth 2"
    // does not match "Synth 2" and counts as absent.
    QTest::newRow("differs in case") << ports << QVariant(QStringLiteral("synth 2"))
                                     << (ports + QStringList{QStringLiteral("synth 2 (offline)")}) << 2
                                     << QList<int>{2};
    // An empty name is never absent, so no item is added and none is expected current.
    QTest::newRow("none chosen") << ports << QVariant(QString()) << ports << -1 << QList<int>();
    // A key that is not a string yields an empty name and is handled like the empty string above.
    QTest::newRow("several differing (no value)") << ports << QVariant() << ports << -1 << QList<int>();
}

// As a binding writes the document's value.
void TestMidiPortsComboBox::chosenPortIsShown()
{
    QFETCH(QStringList, ports);
    QFETCH(QVariant, chosen);
    QFETCH(QStringList, shown);
    QFETCH(int, current);
    QFETCH(QList<int>, absent);

    MidiPortsComboBox box;
    box.setPortNames(ports);
    // setProperty returns false unless currentKey exists and is writable; it goes through
    // MidiPortsComboBox's own setter, not the base class's.
    QVERIFY(box.setProperty("currentKey", chosen));
    QCOMPARE(texts(box), shown);
    QCOMPARE(box.currentIndex(), current);
    QCOMPARE(absentItems(box), absent);
    // With nothing current, the key read back is expected to be invalid, not the empty string that
    // was written.
    QCOMPARE(box.property("currentKey"), current < 0 ? QVariant() : chosen);
}

void TestMidiPortsComboBox::markFollowsThePortLists()
{
    MidiPortsComboBox box;
    box.setPortNames({QStringLiteral("Drums"), QStringLiteral("Synth")});
    box.setProperty("currentKey", QStringLiteral("Synth"));

    // setPortNames saves the key before clear() and reapplies it, so the vanished "Synth" comes
    // back as an absent item.
    box.setPortNames({QStringLiteral("Drums")});
    QCOMPARE(box.currentText(), QStringLiteral("Synth (offline)"));
    QCOMPARE(box.currentKey(), QVariant(QStringLiteral("Synth")));

    // "Synth" is present again: its absent item is removed and the listed one, at index 2, becomes
    // current.
    box.setPortNames({QStringLiteral("Drums"), QStringLiteral("Keys"), QStringLiteral("Synth")});
    QCOMPARE(texts(box), (QStringList{"Drums", "Keys", "Synth"}));
    QCOMPARE(box.currentText(), QStringLiteral("Synth"));
    QCOMPARE(absentItems(box), QList<int>());
}

void TestMidiPortsComboBox::choosingAnotherPortDropsTheAbsentOne()
{
    MidiPortsComboBox box;
    box.setPortNames({QStringLiteral("Drums"), QStringLiteral("Keys")});
    box.setProperty("currentKey", QStringLiteral("ghost:in"));
    QVariant keyWhenActivated;
    // Connected after the box's constructor made its own connection, so this handler runs second
    // and sees the key after the absent item has gone.
    connect(&box, QOverload<int>::of(&QComboBox::activated), this,
            [&] { keyWhenActivated = box.property("currentKey"); });
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();

    // From the absent item at index 2, Up moves to "Keys" at index 1 and emits activated(1).
    QTest::keyClick(&box, Qt::Key_Up);
    // What a binding reads as the user chooses.
    QCOMPARE(keyWhenActivated, QVariant(QStringLiteral("Keys")));
    QCOMPARE(texts(box), (QStringList{"Drums", "Keys"}));
    QCOMPARE(box.currentText(), QStringLiteral("Keys"));
}

// A binding shows the document's value again whenever the record changes.
void TestMidiPortsComboBox::openListStaysWhileTheChoiceIsShownAgain()
{
    MidiPortsComboBox box;
    box.setPortNames({QStringLiteral("Drums"), QStringLiteral("Keys")});
    box.setProperty("currentKey", QStringLiteral("ghost:in"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.showPopup();
    QTRY_VERIFY(box.view()->isVisible());
    const QModelIndex drums = box.model()->index(0, 0);

    // The stored absent item matches the key and stays; the last item is already absent, so
    // nothing is removed or added.
    box.setProperty("currentKey", QStringLiteral("ghost:in"));
    QVERIFY(box.view()->isVisible());
    QCOMPARE(box.model()->index(0, 0), drums);
    QCOMPARE(box.currentText(), QStringLiteral("ghost:in (offline)"));
    box.hidePopup();
}

QTEST_MAIN(TestMidiPortsComboBox)
#include "tst_midiportscombobox.moc"
