// The preferences and the application-wide dialogs inside the running
// application: its port polling reads fixed port lists, its settings live in
// a temporary folder.
#include "abstractsettingsview.h"
#include "applicationenvironment.h"
#include "csettingschangevalueevent.h"
#include "fixedportsbackend.h"
#include "midiinstrument.h"
#include "midisynth.h"
#include "midisynthdialog.h"
#include "mvcevent.h"
#include "preferencesdialog.h"
#include "qwpcombobox.h"
#include "settingscontroller.h"
#include "settingsmodel.h"
#include "velkaapplication.h"
#include "vsettingsvaluechangedevent.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QtTest>

namespace {

// The settings keys under which the chosen input and thru port names are stored; the tests write
// them with storeSetting() and read them back with stored().
const QString MidiInputPortKey = QStringLiteral("MidiInputPort");
const QString MidiThruPortKey = QStringLiteral("MidiThruPort");

// Hears every settings change the controller announces.
class SettingsSpy : public QObject, public AbstractSettingsView
{
public:
    SettingsSpy() : AbstractSettingsView(this) {}

    // Keys in the order the controller announced them, with repeats kept, so the refill test can
    // demand that nothing at all arrived.
    QStringList changedKeys;

    void settingsValueChangedEvent(VSettingsValueChangedEvent *event) override
    {
        changedKeys.append(event->key());
    }

protected:
    // Events posted to the spy arrive here; only those that are MvcEvent go on to the view base's
    // mvcEvent(), and all others are ignored.
    void customEvent(QEvent *event) override
    {
        if (auto *mvc = dynamic_cast<MvcEvent *>(event))
            mvcEvent(mvc);
    }
};

// Lists each entry's key in display order, so a comparison checks both which ports are offered and
// how they are sorted; an empty box gives an empty list.
QStringList keys(const QwpComboBox *box)
{
    QStringList all;
    for (int i = 0; i < box->count(); ++i)
        all.append(box->keyAt(i).toString());
    return all;
}

// Counts the live top-level widgets of that type, whether shown or not, so waiting for zero waits
// until closed dialogs are actually destroyed.
template <typename Dialog>
int existing()
{
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        count += qobject_cast<Dialog *>(w) ? 1 : 0;
    return count;
}

// The top-level widget of that kind, the last found where there are several.
template <typename Widget>
Widget *topLevel()
{
    Widget *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *widget = qobject_cast<Widget *>(w))
            found = widget;
    }
    return found;
}

} // namespace

class TestApplicationPreferences : public QObject
{
    Q_OBJECT

public:
    // The backend is only borrowed: setPorts() changes what it reports, and openPorts() on it
    // shows what the application opened.
    explicit TestApplicationPreferences(FixedPortsBackend *backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void cleanup();

    void portBoxesListTheApplicationsPortsInOrder();
    void refillKeepsTheSelectedPortAndWritesNothing();
    void absentPortIsShownMarkedWithTheStoredName();
    void choosingAPortStoresItAndTheApplicationOpensIt();
    void preferencesOneAtATime();
    void synthDialogOpenAndClose();
    void aboutBoxIsTheSplashWithoutStepLine();
    void aboutBoxClosesWithEscape();

private:
    VelkaApplication *app() const { return VelkaApplication::instance(); }
    PreferencesDialog *openPreferences();
    void storeSetting(const QString &key, const QVariant &value);
    QVariant stored(const QString &key) const;
    void setPorts(MidiDirection direction, const QStringList &names);

    FixedPortsBackend *m_backend;
};

// Each QTRY_ check runs the event loop until it holds or times out, so these wait, step by step,
// for start-up to provide settings, a window and the controller.
void TestApplicationPreferences::initTestCase()
{
    QVERIFY(app());
    QTRY_VERIFY(app()->settings());
    QTRY_VERIFY(!app()->windows().isEmpty());
    QTRY_VERIFY(app()->settingsController());
    // The application stored its first-start defaults.
    QTRY_COMPARE(stored(QStringLiteral("MidiInputEnabled")).toBool(), true);
    QTRY_COMPARE(stored(QStringLiteral("MidiThruEnabled")).toBool(), true);
}

// Runs after every test so the next one starts with no preferences or synth dialog; the counts
// must reach zero, not just the windows be hidden.
void TestApplicationPreferences::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<PreferencesDialog *>(w))
            w->close();
    }
    // Called even when the dialog is already closed; synthDialogOpenAndClose shows that this emits
    // no toggle signal.
    app()->setSynthDialogOpen(false);
    QTRY_COMPARE(existing<PreferencesDialog>(), 0);
    QTRY_COMPARE(existing<MidiSynthDialog>(), 0);
}

// Looks up the dialog right after showAppPrefs() returns, so it finds it only if that call creates
// or shows it synchronously; otherwise it gives nullptr and the caller's QVERIFY fails.
PreferencesDialog *TestApplicationPreferences::openPreferences()
{
    app()->showAppPrefs();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<PreferencesDialog *>(w))
            return dialog;
    }
    return nullptr;
}

// The change goes through the controller as the dialog's would, and the wait on the model means
// the write has landed before the test goes on.
void TestApplicationPreferences::storeSetting(const QString &key, const QVariant &value)
{
    app()->postToController(new CSettingsChangeValueEvent(key, value));
    QTRY_COMPARE(stored(key), value);
}

// Gives an invalid QVariant until the model exists, which the start-up waits in initTestCase
// tolerate.
QVariant TestApplicationPreferences::stored(const QString &key) const
{
    return app()->settingsModel() ? app()->settingsModel()->value(key) : QVariant();
}

// Replaces the backend's port list for one direction and polls at once instead of waiting for the
// application's own timer.
void TestApplicationPreferences::setPorts(MidiDirection direction, const QStringList &names)
{
    m_backend->setPorts(direction, names);
    app()->pollMidiPorts();
    // The lists come back by a queued signal.
    const QSet<QString> expected(names.begin(), names.end());
    // Compared as sets, so this only checks that the names arrived; the dialog tests check the
    // order themselves.
    QTRY_COMPARE(direction == MidiDirection::Input ? app()->midiInputPortNames() : app()->midiOutputPortNames(),
                 expected);
}

void TestApplicationPreferences::portBoxesListTheApplicationsPortsInOrder()
{
    setPorts(MidiDirection::Input, {"Keys 10", "Keys 2", "Keys 9"});
    setPorts(MidiDirection::Output, {"Synth"});
    PreferencesDialog *dialog = openPreferences();
    QVERIFY(dialog);
    // The order is numeric-aware: plain string order would put "Keys 10" before "Keys 2".
    QCOMPARE(keys(dialog->form().inputPortsComboBox), (QStringList{"Keys 2", "Keys 9", "Keys 10"}));
    QCOMPARE(keys(dialog->form().thruPortsComboBox), QStringList{"Synth"});

    // A list that changes while the dialog is open is taken up at once.
    setPorts(MidiDirection::Output, {"Synth", "Drums"});
    // The new "Drums" is sorted ahead of "Synth" instead of being added at the end.
    QCOMPARE(keys(dialog->form().thruPortsComboBox), (QStringList{"Drums", "Synth"}));
}

void TestApplicationPreferences::refillKeepsTheSelectedPortAndWritesNothing()
{
    setPorts(MidiDirection::Input, {"A", "B"});
    storeSetting(MidiInputPortKey, QStringLiteral("B"));
    PreferencesDialog *dialog = openPreferences();
    QVERIFY(dialog);
    QwpComboBox *box = dialog->form().inputPortsComboBox;
    QCOMPARE(box->currentKey(), QVariant(QStringLiteral("B")));

    // Attached only after the dialog has been filled, so it counts only the writes the refill
    // itself might cause.
    SettingsSpy spy;
    app()->settingsController()->attachView(&spy);
    // Once the spy has a model, the attachment has been processed and later announcements will
    // reach it.
    QTRY_VERIFY(spy.settingsModel());
    setPorts(MidiDirection::Input, {"B", "C"});
    QCOMPARE(keys(box), (QStringList{"B", "C"}));
    QCOMPARE(box->currentKey(), QVariant(QStringLiteral("B")));
    QTest::qWait(50); // posted settings events would have arrived by now
    QCOMPARE(spy.changedKeys, QStringList());
    QCOMPARE(stored(MidiInputPortKey), QVariant(QStringLiteral("B")));
    // The spy lives on the stack and is destroyed when the function returns, so it is detached
    // first.
    app()->settingsController()->detachView(&spy);
}

void TestApplicationPreferences::absentPortIsShownMarkedWithTheStoredName()
{
    setPorts(MidiDirection::Input, {"A", "B"});
    storeSetting(MidiInputPortKey, QStringLiteral("B"));
    // Waits until "B" is open, so the next step removes a port the application is using.
    QTRY_COMPARE(m_backend->openPorts(MidiDirection::Input), QStringList{"B"});
    PreferencesDialog *dialog = openPreferences();
    QVERIFY(dialog);
    MidiPortsComboBox *box = dialog->form().inputPortsComboBox;

    setPorts(MidiDirection::Input, {"A"});
    // The missing port stays selected under its stored name with " (offline)" added, and neither
    // the key nor the setting is dropped.
    QCOMPARE(box->currentText(), QStringLiteral("B (offline)"));
    QCOMPARE(box->currentKey(), QVariant(QStringLiteral("B")));
    QCOMPARE(stored(MidiInputPortKey), QVariant(QStringLiteral("B")));

    // The device is plugged in again: the box and the application take it up.
    setPorts(MidiDirection::Input, {"A", "B"});
    QCOMPARE(box->currentKey(), QVariant(QStringLiteral("B")));
    // When the port comes back, the application opens it again without any new choice.
    QTRY_COMPARE(m_backend->openPorts(MidiDirection::Input), QStringList{"B"});
}

void TestApplicationPreferences::choosingAPortStoresItAndTheApplicationOpensIt()
{
    setPorts(MidiDirection::Input, {"A", "B"});
    setPorts(MidiDirection::Output, {"Synth", "Drums"});
    storeSetting(MidiInputPortKey, QStringLiteral("A"));
    // An empty stored thru port leaves the thru box with no current entry, as checked below.
    storeSetting(MidiThruPortKey, QString());
    PreferencesDialog *dialog = openPreferences();
    QVERIFY(dialog);
    // Key clicks reach the box only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    QwpComboBox *input = dialog->form().inputPortsComboBox;
    input->setFocus();
    // One step down from "A" selects "B", and the selection alone stores it.
    QTest::keyClick(input, Qt::Key_Down);
    QTRY_COMPARE(stored(MidiInputPortKey), QVariant(QStringLiteral("B")));
    QTRY_COMPARE(m_backend->openPorts(MidiDirection::Input), QStringList{"B"});

    QwpComboBox *thru = dialog->form().thruPortsComboBox;
    QCOMPARE(thru->currentIndex(), -1);
    thru->setFocus();
    QTest::keyClick(thru, Qt::Key_Down); // the first port, "Drums"
    QTRY_COMPARE(stored(MidiThruPortKey), QVariant(QStringLiteral("Drums")));
    QTRY_COMPARE(app()->thruInstrument()->portName(), QStringLiteral("Drums"));

    // Unticking the switch is how no port is used.
    dialog->form().thruCheckBox->setFocus();
    QTest::keyClick(dialog->form().thruCheckBox, Qt::Key_Space);
    QTRY_VERIFY(!app()->thruInstrument()->isOpen());
    // Unticking closes the instrument but keeps the stored port, so ticking again returns to
    // "Drums".
    QCOMPARE(stored(MidiThruPortKey), QVariant(QStringLiteral("Drums")));
    // The checkbox still has focus, so a second Space ticks it again.
    QTest::keyClick(dialog->form().thruCheckBox, Qt::Key_Space);
    QTRY_COMPARE(app()->thruInstrument()->portName(), QStringLiteral("Drums"));
}

void TestApplicationPreferences::preferencesOneAtATime()
{
    PreferencesDialog *first = openPreferences();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(openPreferences(), first);
    QCOMPARE(existing<PreferencesDialog>(), 1);

    // The guard becomes null when the dialog is deleted, which shows that closing destroys it and
    // the next open builds a new one.
    QPointer<PreferencesDialog> guard(first);
    first->close();
    QTRY_VERIFY(!guard);
    PreferencesDialog *second = openPreferences();
    QVERIFY(second);
    QVERIFY(second->isVisible());
}

void TestApplicationPreferences::synthDialogOpenAndClose()
{
    QSignalSpy toggled(app(), &VelkaApplication::synthDialogToggled);
    // Closing an already closed dialog must not emit synthDialogToggled.
    app()->setSynthDialogOpen(false);
    QCOMPARE(toggled.count(), 0);

    app()->toggleSynthDialog();
    QVERIFY(app()->isSynthDialogOpen());
    QCOMPARE(toggled.count(), 1);
    MidiSynthDialog *dialog = topLevel<MidiSynthDialog>();
    QVERIFY(dialog);
    // The dialog shows the application's own synthesizer, compared through the SynthInstruments
    // pointer type.
    QCOMPARE(dialog->synth(), static_cast<SynthInstruments *>(app()->synth()));
    // The synthesizer as built holds no sound bank.
    QCOMPARE(dialog->soundBankLabel->text(), QString());
    // One row for each of the 16 MIDI channels.
    QCOMPARE(dialog->channelsView->model()->rowCount(), 16);

    app()->toggleSynthDialog();
    QVERIFY(!app()->isSynthDialogOpen());
    // The dialog is destroyed when toggled off, not just hidden.
    QTRY_COMPARE(existing<MidiSynthDialog>(), 0);
    QCOMPARE(toggled.count(), 2);
}

// The about box reuses the splash screen, and its launch-step label stays empty.
void TestApplicationPreferences::aboutBoxIsTheSplashWithoutStepLine()
{
    app()->showAppAbout();
    QSplashScreen *splash = topLevel<QSplashScreen>();
    QVERIFY(splash);
    QVERIFY(splash->isVisible());
    auto *step = splash->findChild<QLabel *>(QStringLiteral("launchInfoLabel"));
    QVERIFY(step);
    QCOMPARE(step->text(), QString());
    // A click anywhere on the splash hides it.
    QTest::mouseClick(splash, Qt::LeftButton);
    QTRY_VERIFY(!splash->isVisible());
}

void TestApplicationPreferences::aboutBoxClosesWithEscape()
{
    // It holds the keyboard, and Escape hides it as it closes a dialog.
    app()->showAppAbout();
    QSplashScreen *splash = topLevel<QSplashScreen>();
    QVERIFY(splash);
    // Escape goes to the focus window, so the test first waits until the splash has the focus.
    QTRY_COMPARE(QGuiApplication::focusWindow(), splash->windowHandle());
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    QTRY_VERIFY(!splash->isVisible());
}

int main(int argc, char *argv[])
{
    return runWithFixedPorts<TestApplicationPreferences>(argc, argv);
}

#include "tst_applicationpreferences.moc"
