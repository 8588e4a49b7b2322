/*
 * Drives the inspector pages with simulated keys and mouse clicks, then checks what reached the
 * document. Each test builds an InspectorFixture and adds nodes, edges, voice groups or
 * instruments to it. It then selects them and finds a page widget by form and object name. Most
 * tests mark the history before acting and call settle afterwards, then compare stored values, the
 * number of undo steps since the mark, and the undo text. initTestCase installs ConnectWarnings
 * once, and cleanup fails a test if any warnings were taken during it. Each `_data` function feeds
 * rows to the test of the same name, which reads them with QFETCH.
 */
#include "channelsbox.h"
#include "chooser.h"
#include "colorchooserbutton.h"
#include "connectwarnings.h"
#include "inspectorfixture.h"
#include "midiportscombobox.h"
#include "qwpcombobox.h"
#include "shareddialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeLine>
#include <QtTest>

// What the user edits in the pages, checked in the document afterwards: one
// undo step per change, several elements or instruments at once, mixed values
// that write nothing.
class TestInspectorBindings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once before the first test, and cleanup after every test function,
    // including each data row.
    void initTestCase();
    void cleanup();

    void pitchListOverTwoNodesIsOneStep();
    void finishingWithoutChangeWritesNothing();
    void signallingChoiceOverMixedMethods();
    void instrumentComboBoxShowsTheCommonInstrument();
    void instrumentChangeCouplingAfterRebind();
    // Slots ending in `_data` only build tables of rows; QtTest runs the slot of the same name
    // once per row.
    void voiceGroupFieldsRefuseWhatCannotPlay_data();
    void voiceGroupFieldsRefuseWhatCannotPlay();
    void pathChooserWritesTheSelectedEdges();
    void mixedPathsShowNoChoice();
    void tempoTypedIsOneStep();
    void outOfRangeValueIsShownClampedAndKept();
    void presetIsOneStepAndOnlyOnChange();
    void labelEditIsOneStepPerFinishedEdit();
    void colorDialogSessionIsOneStep();
    void programChangeEnablesItsFields();
    void vanishedPortShowsItsNameMarkedAndKeepsTheKey();
    void portAbsentFromTheStartIsShownMarked();
    void channelsOverTwoInstruments();
    void listFieldsEditInTheMiddle_data();
    void listFieldsEditInTheMiddle();
    void unfinishedTextIsTurnedBack_data();
    void unfinishedTextIsTurnedBack();
    void unfinishedTextStaysWhileAMenuHasTheKeyboard_data();
    void unfinishedTextStaysWhileAMenuHasTheKeyboard();
};

namespace {

// Focus, everything selected, the text typed, Return.
void typeInto(QWidget *field, const QString &text)
{
    // Ctrl+A selects the whole text, so the typed text replaces it; in a QSpinBox it replaces the
    // value too. Return finishes the edit, and settle lets the write reach the document before the
    // caller compares.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    InspectorFixture::settle();
}

} // namespace

void TestInspectorBindings::initTestCase()
{
    // Installed before any test runs, so warnings raised by any test are collected and reported by
    // cleanup.
    ConnectWarnings::install();
}

void TestInspectorBindings::cleanup()
{
    // Any warning taken here fails the test that just ran, with the warnings joined one per line
    // as the failure message.
    const QStringList warnings = ConnectWarnings::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestInspectorBindings::pitchListOverTwoNodesIsOneStep()
{
    InspectorFixture f;
    const QmdItemId a = f.addNode(0);
    const QmdItemId b = f.addNode(3);
    const QString pitch = QStringLiteral("PitchList");
    f.setElement(a, pitch, QStringLiteral("C3"));
    f.setElement(b, pitch, QStringLiteral("E3"));
    f.select({a, b});
    auto *field = f.widget<QLineEdit>("InspectNodeForm", "pitchListEdit");
    // The two nodes hold different pitch lists, so the shared field shows empty text rather than
    // either value.
    QCOMPARE(field->text(), QString());

    // The mark is set after the setup writes, so stepsSinceMark counts only the typed edit.
    f.markHistory();
    typeInto(field, QStringLiteral("D3"));
    QCOMPARE(f.element(a, pitch), QVariant(QStringLiteral("D3")));
    QCOMPARE(f.element(b, pitch), QVariant(QStringLiteral("D3")));
    // One edit over two nodes must be one undo step, not one step per node.
    QCOMPARE(f.stepsSinceMark(), 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Pitch List"));

    // Undo gives each node back its own value, and the field shows the mixed state (empty) again.
    f.controller()->requestUndo();
    InspectorFixture::settle();
    QCOMPARE(f.element(a, pitch), QVariant(QStringLiteral("C3")));
    QCOMPARE(f.element(b, pitch), QVariant(QStringLiteral("E3")));
    QCOMPARE(field->text(), QString());
}

void TestInspectorBindings::finishingWithoutChangeWritesNothing()
{
    InspectorFixture f;
    const QmdItemId a = f.addNode(0);
    const QmdItemId b = f.addNode(3);
    f.setElement(a, QStringLiteral("VelocityList"), QStringLiteral("100"));
    f.setElement(b, QStringLiteral("VelocityList"), QStringLiteral("90"));
    // Only node a is selected at first, so the pitch field shows a's own value.
    f.select({a});
    f.markHistory();
    auto *field = f.widget<QLineEdit>("InspectNodeForm", "pitchListEdit");
    field->setFocus();
    // Return with nothing typed finishes an edit that changed nothing.
    QTest::keyClick(field, Qt::Key_Return);
    // A mixed field left as it is writes nothing either.
    f.select({a, b});
    auto *velocities = f.widget<QLineEdit>("InspectNodeForm", "velocityListEdit");
    // 100 and 90 differ, so the velocity field shows empty text.
    QCOMPARE(velocities->text(), QString());
    velocities->setFocus();
    QTest::keyClick(velocities, Qt::Key_Return);
    // Moving focus to another field is a second way of ending the velocity edit, besides the
    // Return above.
    f.widget<QLineEdit>("InspectNodeForm", "durationListEdit")->setFocus();
    InspectorFixture::settle();
    // Neither ending wrote anything, and a's velocity was not overwritten with the empty mixed
    // text.
    QCOMPARE(f.stepsSinceMark(), 0);
    QCOMPARE(f.element(a, QStringLiteral("VelocityList")), QVariant(QStringLiteral("100")));
}

void TestInspectorBindings::signallingChoiceOverMixedMethods()
{
    InspectorFixture f;
    const QmdItemId a = f.addNode(0);
    const QmdItemId b = f.addNode(3);
    const QString method = QStringLiteral("SignallingMethod");
    f.setElement(a, method, 0);
    f.setElement(b, method, 2);
    f.select({a, b});
    auto *comboBox = f.widget<QComboBox>("InspectNodeForm", "sigMethodComboBox");
    // Methods 0 and 2 differ, so the combo box shows no current item.
    QCOMPARE(comboBox->currentIndex(), -1);

    f.markHistory();
    comboBox->setFocus();
    // QComboBox keyboard search moves to the first item starting with the typed letter, here
    // "Parallel" at index 1.
    QTest::keyClicks(comboBox, QStringLiteral("P"));
    InspectorFixture::settle();
    QCOMPARE(comboBox->currentText(), QStringLiteral("Parallel"));
    // Index 1 is written into both nodes as a single undo step.
    QCOMPARE(f.element(a, method).toInt(), 1);
    QCOMPARE(f.element(b, method).toInt(), 1);
    QCOMPARE(f.stepsSinceMark(), 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Signalling"));

    f.select({a});
    // Reselecting one node shows the stored value, so the box reads from the document rather than
    // keeping the last choice.
    QCOMPARE(comboBox->currentIndex(), 1);
}

void TestInspectorBindings::instrumentComboBoxShowsTheCommonInstrument()
{
    InspectorFixture f;
    const QmdItemId piano = f.addInstrument(QStringLiteral("Piano"));
    const QmdItemId bass = f.addInstrument(QStringLiteral("Bass"));
    const QmdItemId a = f.addNode(0);
    const QmdItemId b = f.addNode(3);
    // The instrument combo box is only enabled while DoInstrumentChange is set, so both nodes turn
    // it on.
    for (QmdItemId node : {a, b})
        f.setElement(node, QStringLiteral("DoInstrumentChange"), true);
    f.setElement(a, QStringLiteral("Instrument"), piano);
    f.setElement(b, QStringLiteral("Instrument"), bass);
    auto *comboBox = f.widget<QwpComboBox>("InspectNodeForm", "instrumentComboBox");

    f.select({b});
    // A single selection shows that node's instrument by its label.
    QCOMPARE(comboBox->currentText(), QStringLiteral("Bass"));
    f.select({a, b});
    QCOMPARE(comboBox->currentIndex(), -1);

    // Choosing one writes it into both; a relabelled instrument shows its new label.
    f.markHistory();
    comboBox->setFocus();
    QTest::keyClicks(comboBox, QStringLiteral("B"));
    InspectorFixture::settle();
    // The box stores the instrument's item id, compared here as an unsigned number.
    QCOMPARE(f.element(a, QStringLiteral("Instrument")).toUInt(), bass);
    QCOMPARE(f.stepsSinceMark(), 1);
    // Relabelling without any new selection must still update the text shown.
    f.setInstrument(bass, QStringLiteral("Label"), QStringLiteral("Cello"));
    QCOMPARE(comboBox->currentText(), QStringLiteral("Cello"));

    // The instrument goes: the boxes show none rather than a neighbour.
    f.controller()->requestRemove(QmdItemIdList{bass}, f.controller()->instrumentsIndex());
    InspectorFixture::settle();
    QCOMPARE(comboBox->currentIndex(), -1);
}

void TestInspectorBindings::instrumentChangeCouplingAfterRebind()
{
    InspectorFixture f;
    const QmdItemId a = f.addNode(0);
    const QmdItemId b = f.addNode(3);
    f.setElement(a, QStringLiteral("DoInstrumentChange"), true);
    f.setElement(b, QStringLiteral("DoInstrumentChange"), false);
    auto *checkBox = f.widget<QCheckBox>("InspectNodeForm", "instrumentChangeCheckBox");
    auto *comboBox = f.widget<QwpComboBox>("InspectNodeForm", "instrumentComboBox");

    // The combo box follows the check box each time the selection changes: on for a, off for b, on
    // again for a.
    f.select({a});
    QVERIFY(checkBox->isChecked());
    QVERIFY(comboBox->isEnabled());
    f.select({b});
    QVERIFY(!checkBox->isChecked());
    QVERIFY(!comboBox->isEnabled());
    f.select({a});
    QVERIFY(comboBox->isEnabled());
    // Deselected: the fallback is unchecked, and so the box is off.
    f.select(QmdItemIdList());
    QVERIFY(!checkBox->isChecked());
    QVERIFY(!comboBox->isEnabled());

    f.select({b});
    // The click lands 5 pixels from the left edge at half the check box's height, and toggles b's
    // flag.
    QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(5, checkBox->height() / 2));
    InspectorFixture::settle();
    // The click writes true into b, and the combo box is enabled at once, without a reselect.
    QCOMPARE(f.element(b, QStringLiteral("DoInstrumentChange")), QVariant(true));
    QVERIFY(comboBox->isEnabled());
}

void TestInspectorBindings::voiceGroupFieldsRefuseWhatCannotPlay_data()
{
    // `field` names a line edit in the voice group page, `typed` is the key sequence, and `kept`
    // is the text left after every key. For "E#3" the '#' is refused and '3' is kept, giving "E3".
    // For "G#8" the final '8' is refused. For "128" the last '8' would exceed 127. For "12345" the
    // fifth digit is over the four-digit limit.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("H is no note") << "pitchEdit" << "H3" << "";
    QTest::newRow("no E sharp") << "pitchEdit" << "E#3" << "E3";
    QTest::newRow("no B sharp") << "pitchEdit" << "B#3" << "B3";
    QTest::newRow("sharp in octave -2") << "pitchEdit" << "C#-2" << "C#-2";
    QTest::newRow("G8 is the top") << "pitchEdit" << "G8" << "G8";
    QTest::newRow("nothing above G8") << "pitchEdit" << "G#8" << "G#";
    QTest::newRow("velocity 127") << "velocityEdit" << "127" << "127";
    QTest::newRow("velocity 128") << "velocityEdit" << "128" << "12";
    QTest::newRow("duration decimals") << "durationEdit" << "12.25" << "12.25";
    QTest::newRow("four digits at most") << "durationEdit" << "12345" << "1234";
}

void TestInspectorBindings::voiceGroupFieldsRefuseWhatCannotPlay()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    InspectorFixture f;
    const QmdItemId node = f.addNode(0);
    const QmdItemId group = f.addVoiceGroup(node);
    f.select({group});
    // The object name comes from the data row, converted to the char pointer the fixture takes.
    auto *edit = f.widget<QLineEdit>("InspectVoiceGroupForm", field.toLatin1().constData());
    edit->setFocus();
    // Select all, then Delete, clears the stored value so the keys go into an empty field.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    // Only the text is compared; nothing is finished with Return, so the document is not checked.
    QCOMPARE(edit->text(), kept);
}

void TestInspectorBindings::pathChooserWritesTheSelectedEdges()
{
    InspectorFixture f;
    const QmdItemId a = f.addNode(0);
    const QmdItemId b = f.addNode(3);
    const QmdItemId first = f.addEdge(a, b);
    const QmdItemId second = f.addEdge(b, a);
    // Only the first edge gets a scale list; it is checked after the path click.
    f.setElement(first, QStringLiteral("ScaleList"), QStringLiteral("1,2"));
    f.select({first, second});
    auto *chooser = f.widget<Chooser>("InspectEdgeForm", "pathChooser");
    // The chooser has three tabs, and the tab at index 2 carries the tooltip "Direct".
    QCOMPARE(chooser->count(), 3);
    QCOMPARE(chooser->tabToolTip(2), QStringLiteral("Direct"));

    f.markHistory();
    // Clicking the centre of tab 2 writes path 2 into both selected edges in one step.
    QTest::mouseClick(chooser, Qt::LeftButton, {}, chooser->tabRect(2).center());
    InspectorFixture::settle();
    QCOMPARE(f.element(first, QStringLiteral("Path")).toInt(), 2);
    QCOMPARE(f.element(second, QStringLiteral("Path")).toInt(), 2);
    QCOMPARE(f.stepsSinceMark(), 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Path"));

    // The scale list is never shown, yet follows the edge.
    auto *scaleList = f.widget<QLineEdit>("InspectEdgeForm", "scaleListEdit");
    // The scale list field stays hidden but is still bound to the selection.
    QVERIFY(scaleList->isHidden());
    // With the first edge alone selected, the hidden field holds that edge's "1,2".
    f.select({first});
    QCOMPARE(scaleList->text(), QStringLiteral("1,2"));
}

// Edges of different paths show no path as chosen; a click on any path, also
// the tab bar's current one, gives it to every selected edge in one step.
void TestInspectorBindings::mixedPathsShowNoChoice()
{
    InspectorFixture f;
    const QmdItemId a = f.addNode(0);
    const QmdItemId b = f.addNode(3);
    const QmdItemId first = f.addEdge(a, b);
    const QmdItemId second = f.addEdge(b, a);
    const QString path = QStringLiteral("Path");
    // Path values are enum members stored as ints; the chooser's tab index equals the stored
    // value.
    f.setElement(first, path, int(QmdVelka::CityBlock));
    f.setElement(second, path, int(QmdVelka::Direct));
    auto *chooser = f.widget<Chooser>("InspectEdgeForm", "pathChooser");

    f.select({second});
    QCOMPARE(chooser->choice(), int(QmdVelka::Direct));
    f.select({first});
    QCOMPARE(chooser->choice(), int(QmdVelka::CityBlock));
    // Grabbed while a single edge's path is shown as chosen, to compare with the mixed look below.
    const QImage chosen = chooser->grab().toImage();
    f.select({first, second});
    // A choice of -1 means the two differing paths show no chosen tab.
    QCOMPARE(chooser->choice(), -1);
    const QImage mixed = chooser->grab().toImage();
    // Both images are written under /tmp; the test does not read them back.
    chosen.save(QStringLiteral("/tmp/chooser-chosen.png"));
    mixed.save(QStringLiteral("/tmp/chooser-mixed.png"));
    // The first tab no longer looks chosen.
    const QRect tab = chooser->tabRect(0);
    // The pixels of tab 0 must differ between the chosen and mixed images.
    QVERIFY(chosen.copy(tab) != mixed.copy(tab));

    f.markHistory();
    // Clicking the CityBlock tab writes it into both edges in one step and makes it the chooser's
    // choice again.
    QTest::mouseClick(chooser, Qt::LeftButton, {}, chooser->tabRect(int(QmdVelka::CityBlock)).center());
    InspectorFixture::settle();
    QCOMPARE(chooser->choice(), int(QmdVelka::CityBlock));
    QCOMPARE(f.element(first, path).toInt(), int(QmdVelka::CityBlock));
    QCOMPARE(f.element(second, path).toInt(), int(QmdVelka::CityBlock));
    QCOMPARE(f.stepsSinceMark(), 1);
    QCOMPARE(f.controller()->undoText(), path);
}

void TestInspectorBindings::tempoTypedIsOneStep()
{
    InspectorFixture f;
    // Tempo starts at 90, written through the controller before the widget is looked up.
    f.controller()->requestSetData(QStringLiteral("Tempo"), 90);
    InspectorFixture::settle();
    QList<int> written;
    // The qOverload picks the three-argument itemsChanged. The lambda takes only the first two,
    // which Qt allows. It records Tempo each time a change at the root (empty parent key) lists
    // it.
    QObject::connect(f.controller(), qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged),
                     f.controller(), [&](const QmdIndex &parent, const QStringList &keys) {
                         if (parent.key().isEmpty() && keys.contains(QStringLiteral("Tempo")))
                             written.append(f.controller()->data(QStringLiteral("Tempo")).toInt());
                     });
    auto *tempo = f.widget<QSpinBox>("InspectDocForm", "tempoSpinBox");
    QCOMPARE(tempo->minimum(), 1);
    QCOMPARE(tempo->maximum(), 999);

    f.markHistory();
    typeInto(tempo, QStringLiteral("120"));
    QCOMPARE(f.controller()->data(QStringLiteral("Tempo")).toInt(), 120);
    // Typing "120" key by key writes once, on Return, not once per digit such as 1 or 12.
    QCOMPARE(written, QList<int>{120});
    QCOMPARE(f.stepsSinceMark(), 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Tempo"));

    typeInto(tempo, QStringLiteral("999"));
    QCOMPARE(f.controller()->data(QStringLiteral("Tempo")).toInt(), 999);
    // With a maximum of 999, the spin box refuses the fourth digit. "1000" ends as 100, and 100 is
    // written.
    typeInto(tempo, QStringLiteral("1000"));
    QCOMPARE(f.controller()->data(QStringLiteral("Tempo")).toInt(), 100);
    QCOMPARE(tempo->value(), 100);
}

void TestInspectorBindings::outOfRangeValueIsShownClampedAndKept()
{
    InspectorFixture f;
    // 96 is written straight into the document, past what the spin box can show.
    f.controller()->requestSetData(QStringLiteral("DivsPerPrincipal"), 96);
    InspectorFixture::settle();
    auto *divs = f.widget<QSpinBox>("InspectDocForm", "divsSpinBox");
    // The spin box shows 64 instead of 96.
    QCOMPARE(divs->value(), 64);
    f.markHistory();
    // Focus enters and leaves the spin box without any edit; the document keeps 96 and no step is
    // added.
    divs->setFocus();
    f.widget<QLineEdit>("InspectDocForm", "authorEdit")->setFocus();
    InspectorFixture::settle();
    QCOMPARE(f.controller()->data(QStringLiteral("DivsPerPrincipal")).toInt(), 96);
    QCOMPARE(f.stepsSinceMark(), 0);

    // Edited by the user, it is written.
    typeInto(divs, QStringLiteral("32"));
    QCOMPARE(f.controller()->data(QStringLiteral("DivsPerPrincipal")).toInt(), 32);
}

void TestInspectorBindings::presetIsOneStepAndOnlyOnChange()
{
    InspectorFixture f;
    auto *presets = f.widget<QComboBox>("InspectDocForm", "presetsComboBox");
    // The page starts on the "Dark" preset; its background colour is kept to compare after the
    // switch.
    QCOMPARE(presets->currentText(), QStringLiteral("Dark"));
    auto *background = f.widget<ColorChooserButton>("InspectDocForm", "backgroundColorButton");
    const QColor dark = background->color();

    f.markHistory();
    presets->setFocus();
    // Keyboard search on "L" picks "Light", applied as one step named after the preset.
    QTest::keyClicks(presets, QStringLiteral("L"));
    InspectorFixture::settle();
    QCOMPARE(presets->currentText(), QStringLiteral("Light"));
    QCOMPARE(f.stepsSinceMark(), 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Color Preset: Light"));
    // The colour button shows the colour now stored in the document, and it differs from the Dark
    // one.
    QCOMPARE(background->color(), f.controller()->data(QStringLiteral("StyleBackgroundColor")).value<QColor>());
    QVERIFY(background->color() != dark);

    // A second "L" adds no step, so the step count stays at 1.
    QTest::keyClicks(presets, QStringLiteral("L"));
    InspectorFixture::settle();
    QCOMPARE(f.stepsSinceMark(), 1);
}

void TestInspectorBindings::labelEditIsOneStepPerFinishedEdit()
{
    InspectorFixture f;
    const QmdItemId piano = f.addInstrument(QStringLiteral("Piano"));
    f.selectInstruments({piano});
    auto *label = f.widget<QLineEdit>("InspectInstrumentForm", "labelEdit");
    QCOMPARE(label->text(), QStringLiteral("Piano"));

    f.markHistory();
    label->setFocus();
    // End puts the cursor after "Piano"; the two letters and Return give "Pianoab".
    QTest::keyClick(label, Qt::Key_End);
    QTest::keyClicks(label, QStringLiteral("ab"));
    QTest::keyClick(label, Qt::Key_Return);
    InspectorFixture::settle();
    QCOMPARE(f.instrument(piano, QStringLiteral("Label")), QVariant(QStringLiteral("Pianoab")));
    // Two keystrokes and Return make one step, not one per key.
    QCOMPARE(f.stepsSinceMark(), 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Label"));
}

void TestInspectorBindings::colorDialogSessionIsOneStep()
{
    InspectorFixture f;
    const QmdItemId piano = f.addInstrument(QStringLiteral("Piano"), Qt::red);
    const QmdItemId bass = f.addInstrument(QStringLiteral("Bass"), Qt::blue);
    f.selectInstruments({piano, bass});
    auto *button = f.widget<ColorChooserButton>("InspectInstrumentForm", "colorButton");
    // Red and blue differ, so the shared button shows an invalid (mixed) colour.
    QVERIFY(!button->color().isValid());

    f.markHistory();
    // The click opens the shared colour dialog, fetched below from SharedDialogs.
    QTest::mouseClick(button, Qt::LeftButton);
    QColorDialog *dialog = SharedDialogs::instance()->colorDialog();
    // Three colours, each settled, go into both instruments. The whole session still counts as one
    // step, and the last colour, 70,80,90, is kept.
    for (const QColor &color : {QColor(10, 20, 30), QColor(40, 50, 60), QColor(70, 80, 90)}) {
        dialog->setCurrentColor(color);
        InspectorFixture::settle();
    }
    QCOMPARE(f.instrument(piano, QStringLiteral("Color")).value<QColor>(), QColor(70, 80, 90));
    QCOMPARE(f.instrument(bass, QStringLiteral("Color")).value<QColor>(), QColor(70, 80, 90));
    QCOMPARE(f.stepsSinceMark(), 1);
    QCOMPARE(f.controller()->undoText(), QStringLiteral("Color"));

    // A second session is a second step.
    QTest::mouseClick(button, Qt::LeftButton);
    dialog->setCurrentColor(QColor(1, 2, 3));
    dialog->setCurrentColor(QColor(4, 5, 6));
    InspectorFixture::settle();
    QCOMPARE(f.stepsSinceMark(), 2);
    // Undo takes back only the second session, so bass returns to 70,80,90 and not to blue.
    f.controller()->requestUndo();
    InspectorFixture::settle();
    QCOMPARE(f.instrument(bass, QStringLiteral("Color")).value<QColor>(), QColor(70, 80, 90));
    // The dialog is a shared instance, so it is hidden before the test ends.
    dialog->hide();
}

void TestInspectorBindings::programChangeEnablesItsFields()
{
    InspectorFixture f;
    const QmdItemId piano = f.addInstrument(QStringLiteral("Piano"));
    f.setInstrument(piano, QStringLiteral("MidiDoProgramChange"), true);
    f.setInstrument(piano, QStringLiteral("MidiProgram"), 5);
    f.selectInstruments({piano});
    auto *group = f.widget<QGroupBox>("InspectInstrumentForm", "midiProgramChangeGroupBox");
    auto *checkBox = f.widget<QCheckBox>("InspectInstrumentForm", "midiProgramChangeCheckBox");
    // The program change flag is set, so the group box is enabled and the program spin box shows
    // 5.
    QVERIFY(group->isEnabled());
    QCOMPARE(f.widget<QSpinBox>("InspectInstrumentForm", "midiProgramSpinBox")->value(), 5);

    // Unchecking writes false, disables the group at once, and names the step "MIDI Program
    // Change".
    QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(5, checkBox->height() / 2));
    InspectorFixture::settle();
    QCOMPARE(f.instrument(piano, QStringLiteral("MidiDoProgramChange")), QVariant(false));
    QVERIFY(!group->isEnabled());
    QCOMPARE(f.controller()->undoText(), QStringLiteral("MIDI Program Change"));

    // Nothing selected: the edit frame is off.
    f.inspector()->findChild<QWidget *>(QStringLiteral("listView"))->setFocus();
    f.selectInstruments({});
    QVERIFY(!f.widget<QWidget>("InspectInstrumentForm", "editFrame")->isEnabled());
}

void TestInspectorBindings::vanishedPortShowsItsNameMarkedAndKeepsTheKey()
{
    InspectorFixture f;
    const QmdItemId piano = f.addInstrument(QStringLiteral("Piano"));
    f.setInstrument(piano, QStringLiteral("MidiPort"), QStringLiteral("Synth 2"));
    // "Synth 2" is given twice but listed once, so the box holds 2 items. "Synth 2" is at index 0
    // although it was given second.
    f.inspector()->setMidiOutputPortNames({QStringLiteral("Synth 10"), QStringLiteral("Synth 2"),
                                           QStringLiteral("Synth 2")});
    f.selectInstruments({piano});
    auto *ports = f.widget<MidiPortsComboBox>("InspectInstrumentForm", "midiPortsComboBox");
    QCOMPARE(ports->count(), 2);
    QCOMPARE(ports->itemText(0), QStringLiteral("Synth 2"));
    QCOMPARE(ports->currentText(), QStringLiteral("Synth 2"));

    // The port disappears: the box shows its name marked "(offline)", and the instrument keeps
    // "Synth 2".
    f.inspector()->setMidiOutputPortNames({QStringLiteral("Synth 10")});
    InspectorFixture::settle();
    QCOMPARE(ports->currentText(), QStringLiteral("Synth 2 (offline)"));
    QVERIFY(ports->isAbsentAt(ports->currentIndex()));
    QCOMPARE(f.instrument(piano, QStringLiteral("MidiPort")), QVariant(QStringLiteral("Synth 2")));

    // Once the port is listed again, the mark goes and the plain name is shown.
    f.inspector()->setMidiOutputPortNames({QStringLiteral("Synth 10"), QStringLiteral("Synth 2")});
    QCOMPARE(ports->currentText(), QStringLiteral("Synth 2"));

    // Choosing another port writes it.
    ports->setFocus();
    // Down moves from "Synth 2" at index 0 to "Synth 10" at index 1, which is written as a "MIDI
    // Port" step.
    QTest::keyClick(ports, Qt::Key_Down);
    InspectorFixture::settle();
    QCOMPARE(f.instrument(piano, QStringLiteral("MidiPort")), QVariant(QStringLiteral("Synth 10")));
    QCOMPARE(f.controller()->undoText(), QStringLiteral("MIDI Port"));
}

// A document whose instrument plays to a port that is not there: the box
// shows that port, marked, until the user chooses another, which Undo
// brings back.
void TestInspectorBindings::portAbsentFromTheStartIsShownMarked()
{
    InspectorFixture f;
    const QmdItemId piano = f.addInstrument(QStringLiteral("Piano"));
    f.setInstrument(piano, QStringLiteral("MidiPort"), QStringLiteral("ghost:in"));
    f.inspector()->setMidiOutputPortNames({QStringLiteral("Drums"), QStringLiteral("Synth")});
    f.selectInstruments({piano});
    auto *ports = f.widget<MidiPortsComboBox>("InspectInstrumentForm", "midiPortsComboBox");
    // The missing port is shown marked and added as a third item beside "Drums" and "Synth".
    QCOMPARE(ports->currentText(), QStringLiteral("ghost:in (offline)"));
    QCOMPARE(ports->count(), 3);

    ports->setFocus();
    // Up moves from the marked entry to "Synth", so the marked entry sits after "Synth" in the
    // list.
    QTest::keyClick(ports, Qt::Key_Up);
    InspectorFixture::settle();
    QCOMPARE(f.instrument(piano, QStringLiteral("MidiPort")), QVariant(QStringLiteral("Synth")));
    // Once another port is chosen, the marked entry is dropped, leaving the 2 real ports.
    QCOMPARE(ports->count(), 2);
    QCOMPARE(ports->currentText(), QStringLiteral("Synth"));

    // Undo restores "ghost:in", and the box shows it marked again.
    f.controller()->requestUndo();
    InspectorFixture::settle();
    QCOMPARE(f.instrument(piano, QStringLiteral("MidiPort")), QVariant(QStringLiteral("ghost:in")));
    QCOMPARE(ports->currentText(), QStringLiteral("ghost:in (offline)"));
}

void TestInspectorBindings::channelsOverTwoInstruments()
{
    InspectorFixture f;
    const QmdItemId piano = f.addInstrument(QStringLiteral("Piano"));
    const QmdItemId bass = f.addInstrument(QStringLiteral("Bass"));
    f.setInstrument(piano, QStringLiteral("MidiProgram"), 7);
    f.setInstrument(bass, QStringLiteral("MidiProgram"), 9);
    f.selectInstruments({piano, bass});
    // Mixed program: the spin box shows its minimum and writes nothing.
    auto *program = f.widget<QSpinBox>("InspectInstrumentForm", "midiProgramSpinBox");
    // Programs 7 and 9 differ, so the spin box shows its minimum.
    QCOMPARE(program->value(), program->minimum());

    f.markHistory();
    QPushButton *none = nullptr;
    // The ChannelsBox's "None" button is found by its text among the box's push buttons.
    for (QPushButton *button : f.widget<ChannelsBox>("InspectInstrumentForm", "midiChannelsBox")
                                   ->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("None"))
            none = button;
    }
    QVERIFY(none);
    QTest::mouseClick(none, Qt::LeftButton);
    InspectorFixture::settle();
    // "None" clears every channel bit in both instruments in one step.
    QCOMPARE(f.instrument(piano, QStringLiteral("MidiChannels")).toBitArray().count(true), 0);
    QCOMPARE(f.instrument(bass, QStringLiteral("MidiChannels")).toBitArray().count(true), 0);
    QCOMPARE(f.stepsSinceMark(), 1);
    // The mixed program spin box was not written along with the channels, so piano keeps 7.
    QCOMPARE(f.instrument(piano, QStringLiteral("MidiProgram")).toInt(), 7);
}

namespace {

// The field's flash: the time line of its validator.
QTimeLine *flashOf(QLineEdit *field)
{
    // Returns the QTimeLine child of the field's validator, or null for a field without a
    // validator. Tests check its state: NotRunning means no flash, Running means a flash is under
    // way.
    return field->validator() ? field->validator()->findChild<QTimeLine *>() : nullptr;
}

} // namespace

// Deleting in the middle of a list leaves text that typing can still complete:
// every keystroke takes effect, nothing flashes, and the finished list reaches
// the node.
void TestInspectorBindings::listFieldsEditInTheMiddle_data()
{
    // `cursor` is the caret position reached from Home, `deletes` and `backspaces` are key counts
    // applied there, and `typed` is inserted after them. In row one, cursor 3 in "C3,E3,G3" is
    // after "C3,". Two Deletes leave "C3,,G3", and "F#3" gives "C3,F#3,G3". In the messages row,
    // cursor 15 is after "0x90 0x3c 0x64,". Eight Deletes remove "0xc0 0x5".
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("deletes");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");

    QTest::newRow("pitch: Delete after a comma")
        << "pitchListEdit" << "PitchList" << "C3,E3,G3" << 3 << 2 << 0 << "F#3" << "C3,F#3,G3";
    // The Backspace removes the comma at index 2, giving "C3E3,G3" with the caret at 2. Typing
    // ",D3," there restores the split.
    QTest::newRow("pitch: Backspace joins two entries")
        << "pitchListEdit" << "PitchList" << "C3,E3,G3" << 3 << 0 << 1 << ",D3," << "C3,D3,E3,G3";
    // From cursor 6, three Backspaces remove "E3," and leave "C3,G3" with the caret at 3.
    QTest::newRow("pitch: Backspace over a whole entry")
        << "pitchListEdit" << "PitchList" << "C3,E3,G3" << 6 << 0 << 3 << "+7," << "C3,+7,G3";
    QTest::newRow("velocity: Delete after a comma")
        << "velocityListEdit" << "VelocityList" << "10,20,30" << 3 << 2 << 0 << "25" << "10,25,30";
    QTest::newRow("duration: Delete inside a number")
        << "durationListEdit" << "DurationList" << "1,2.5,3" << 2 << 3 << 0 << "*2" << "1,*2,3";
    QTest::newRow("messages: replace the second")
        << "userMidiMessageListEdit" << "UserMidiMessageList" << "0x90 0x3c 0x64,0xc0 0x5" << 15 << 8 << 0
        << "0xb0 0x7 0x64" << "0x90 0x3c 0x64,0xb0 0x7 0x64";
}

void TestInspectorBindings::listFieldsEditInTheMiddle()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, cursor);
    QFETCH(int, deletes);
    QFETCH(int, backspaces);
    QFETCH(QString, typed);
    QFETCH(QString, result);

    InspectorFixture f;
    const QmdItemId node = f.addNode(0);
    f.setElement(node, key, stored);
    f.select({node});
    auto *edit = f.widget<QLineEdit>("InspectNodeForm", field.toLatin1().constData());
    QVERIFY(edit);
    QCOMPARE(edit->text(), stored);

    // QTRY_VERIFY waits until the click has given the field focus.
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Home);
    for (int i = 0; i < cursor; ++i)
        QTest::keyClick(edit, Qt::Key_Right);
    // `expected` follows each key: Delete removes the character at the caret without moving it,
    // and Backspace removes the one before and moves the caret back. Comparing after every key
    // shows that no keystroke was refused.
    QString expected = stored;
    for (int i = 0; i < deletes; ++i) {
        QTest::keyClick(edit, Qt::Key_Delete);
        expected.remove(cursor, 1);
        QCOMPARE(edit->text(), expected);
    }
    for (int i = 0; i < backspaces; ++i) {
        QTest::keyClick(edit, Qt::Key_Backspace);
        expected.remove(--cursor, 1);
        QCOMPARE(edit->text(), expected);
    }
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), result);
    // Text in the middle of an edit must not start the flash.
    QCOMPARE(flashOf(edit)->state(), QTimeLine::NotRunning);

    // Return writes the finished list into the node.
    QTest::keyClick(edit, Qt::Key_Return);
    InspectorFixture::settle();
    QCOMPARE(f.element(node, key).toString(), result);
}

// An edit that ends on unfinished text does not leave it on screen: the field
// flashes and shows what the document holds; Escape turns it back as well.
void TestInspectorBindings::unfinishedTextIsTurnedBack_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    // Each typed text is shown as typed before the edit ends. Every row except Escape ends on text
    // the field does not finish: a lone "C", "C3,E", "128" or "12.".
    QTest::addColumn<int>("end"); // a key, or 0 for a click on another field

    const QString node = QStringLiteral("InspectNodeForm");
    QTest::newRow("pitch list, Tab") << node << "pitchListEdit" << "PitchList" << "C4,E4" << "C" << int(Qt::Key_Tab);
    QTest::newRow("pitch list, Return") << node << "pitchListEdit" << "PitchList" << "C4,E4" << "C"
                                        << int(Qt::Key_Return);
    QTest::newRow("pitch list, Enter") << node << "pitchListEdit" << "PitchList" << "C4,E4" << "C9"
                                       << int(Qt::Key_Enter);
    QTest::newRow("pitch list, click elsewhere") << node << "pitchListEdit" << "PitchList" << "C4,E4" << "C3,E"
                                                 << 0;
    // "C3,E5" is a complete list, yet Escape still turns it back to the stored value.
    QTest::newRow("pitch list, Escape") << node << "pitchListEdit" << "PitchList" << "C4,E4" << "C3,E5"
                                        << int(Qt::Key_Escape);
    QTest::newRow("velocity list, Tab") << node << "velocityListEdit" << "VelocityList" << "64" << "128"
                                        << int(Qt::Key_Tab);
    QTest::newRow("duration list, Return") << node << "durationListEdit" << "DurationList" << "1,2" << "12."
                                           << int(Qt::Key_Return);
    QTest::newRow("messages, Return") << node << "userMidiMessageListEdit" << "UserMidiMessageList"
                                      << "0xb0 0x7b 0x0" << "0xb00x7b 0x0" << int(Qt::Key_Return);
    QTest::newRow("initial pitch, Tab") << "InspectVoiceGroupForm" << "pitchEdit" << "InitialPitch" << "C3" << "F#"
                                        << int(Qt::Key_Tab);
}

void TestInspectorBindings::unfinishedTextIsTurnedBack()
{
    QFETCH(QString, form);
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(int, end);

    InspectorFixture f;
    const QmdItemId node = f.addNode(0);
    QmdItemId element = node;
    // The initial pitch row edits a voice group added under the node, not the node itself.
    if (form == QLatin1String("InspectVoiceGroupForm"))
        element = f.addVoiceGroup(node);
    f.setElement(element, key, stored);
    f.select({element});
    auto *edit = f.widget<QLineEdit>(form.toLatin1().constData(), field.toLatin1().constData());
    QVERIFY(edit);
    QCOMPARE(edit->text(), stored);
    f.markHistory();

    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, typed);
    // The unfinished text is kept while typing, and no flash has started yet.
    QCOMPARE(edit->text(), typed);
    QCOMPARE(flashOf(edit)->state(), QTimeLine::NotRunning);

    if (end) {
        QTest::keyClick(edit, Qt::Key(end));
    } else {
        // Another field of the same page takes the focus.
        QLineEdit *other = nullptr;
        // The first visible line edit other than the edited one, among the descendants of its
        // parent, takes the click.
        for (QLineEdit *candidate : edit->parentWidget()->findChildren<QLineEdit *>()) {
            if (candidate != edit && candidate->isVisible() && !other)
                other = candidate;
        }
        QVERIFY(other);
        QTest::mouseClick(other, Qt::LeftButton);
        QTRY_VERIFY(other->hasFocus());
    }
    InspectorFixture::settle();
    // Every ending brings back the stored text, leaves the document unchanged, and adds no step.
    QCOMPARE(edit->text(), stored);
    QCOMPARE(f.element(element, key).toString(), stored);
    QCOMPARE(f.stepsSinceMark(), 0);
    // Escape keeps the focus in the field; the other endings start the flash.
    if (end == Qt::Key_Escape) {
        QVERIFY(edit->hasFocus());
    } else {
        QCOMPARE(flashOf(edit)->state(), QTimeLine::Running);
    }

    // What the field shows is what the next edit starts from.
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Return);
    InspectorFixture::settle();
    QCOMPARE(f.stepsSinceMark(), 0);
}

// The menu bar taking the keyboard, or a menu opening, does not end the edit:
// the unfinished text is there when the field gets the keyboard back, for an
// Edit command meanwhile to act on, and for the user to finish.
void TestInspectorBindings::unfinishedTextStaysWhileAMenuHasTheKeyboard_data()
{
    // true opens the menu bar with the Alt key; false opens the Edit menu with a mouse click.
    QTest::addColumn<bool>("alt");
    QTest::newRow("Alt") << true;
    QTest::newRow("menu opened with the mouse") << false;
}

void TestInspectorBindings::unfinishedTextStaysWhileAMenuHasTheKeyboard()
{
    QFETCH(bool, alt);

    InspectorFixture f;
    // An Edit menu with a Delete action gives the menu bar something to open.
    QMenuBar *bar = f.window()->menuBar();
    QMenu *menu = bar->addMenu(QStringLiteral("&Edit"));
    menu->addAction(QStringLiteral("&Delete"));
    // Key events below go to the window handle, so the window must be active first.
    f.window()->show();
    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    const QmdItemId node = f.addNode(0);
    f.setElement(node, QStringLiteral("PitchList"), QStringLiteral("C4,E4"));
    f.select({node});
    auto *edit = f.widget<QLineEdit>("InspectNodeForm", "pitchListEdit");
    QVERIFY(edit);
    QTRY_COMPARE(edit->text(), QStringLiteral("C4,E4"));
    f.markHistory();
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_End);
    // ",G" leaves "C4,E4,G", an unfinished list.
    QTest::keyClicks(edit, QStringLiteral(",G"));

    QWindow *handle = f.window()->windowHandle();
    if (alt) {
        // Pressing and releasing Alt gives the menu bar the focus while the text stays as typed.
        QTest::keyPress(handle, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(handle, Qt::Key_Alt);
        QTRY_COMPARE(QApplication::focusWidget(), bar);
        QCOMPARE(edit->text(), QStringLiteral("C4,E4,G"));
        // Escape leaves the menu bar.
        QTest::keyClick(handle, Qt::Key_Escape);
    } else {
        // The click hits the centre of the Edit menu's title in the bar.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        // The offscreen platform makes an open menu the active window.
        QTRY_COMPARE(QGuiApplication::focusWindow(), menu->windowHandle());
        QCOMPARE(edit->text(), QStringLiteral("C4,E4,G"));
        // The menu is closed and the main window activated again, so focus can return to the
        // field.
        menu->hide();
        f.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window()));
    }
    // The field gets the keyboard back and no flash has run.
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(flashOf(edit)->state(), QTimeLine::NotRunning);
    // Typing "4" completes "G4", and Return writes "C4,E4,G4" as a single step.
    QTest::keyClicks(edit, QStringLiteral("4"));
    QTest::keyClick(edit, Qt::Key_Return);
    InspectorFixture::settle();
    QCOMPARE(f.element(node, QStringLiteral("PitchList")).toString(), QStringLiteral("C4,E4,G4"));
    QCOMPARE(f.stepsSinceMark(), 1);
}

// QTEST_MAIN provides main, creates the application object and runs every private slot.
QTEST_MAIN(TestInspectorBindings)
#include "tst_inspectorbindings.moc"
