/*
 * Tests how network documents are written to and read from their plist-style XML files, first one
 * value at a time and then as whole files through the controller. The value tests use placeValue,
 * writtenLeaf and readLeaf to build a minimal model or XML text, with the value at one of four
 * places: an element, an instrument, the root, or a dict inside an element. The same value can be
 * written differently depending on where it sits. The file tests cover save, load, failed loads,
 * backups, warnings and permissions on real files. Each test gets a fresh temporary folder, model
 * and controller from init, and the controller is bound to the model before any request is made.
 */
#include "controllertest.h"
#include "filesdocument.h"
#include "outputportnames.h"
#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"
#include "qmdvelkaexporter.h"
#include "qmdvelkaimporter.h"
#include "qmdvelkavalues.h"
#include "stylepresets.h"

#include <QBuffer>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

#include <sys/stat.h>
#include <sys/types.h>

using QmdVelka::TickPos;

namespace {

// Every request opened on the helpers' private models uses this id, the largest a QmdRequestId can
// hold, and each is opened without undo history.
const QmdRequestId scratchRequest = std::numeric_limits<QmdRequestId>::max();

// One value placed where the network conversions look: an element value,
// an instrument value, a root key, or deeper inside an element.
enum Place { ElementValue, InstrumentValue, RootValue, NestedValue };

// A model holding one value at key in the given place; returns its parent.
QmdIndex placeValue(QmdMemModel &model, Place place, const QString &key, const QVariant &value)
{
    // Writes straight into the model, outside any controller, so no conversion or request checking
    // comes between the test and the stored value.
    QmdDirectModelInterface m(&model);
    // The root is made a string-keyed dict, so root keys such as "StyleNodesColor" can sit in it
    // directly.
    m.setType(QmdIndex(), Qmd::StrDict);
    QmdIndex parent;
    // Element, nested and instrument values all live under id 7 of an id-keyed container; readLeaf
    // builds the same id 7, so written and read documents have the same shape.
    if (place == ElementValue || place == NestedValue || place == InstrumentValue) {
        // Only instrument values go under "Instruments"; every other non-root place uses
        // "Elements".
        const QString container = place == InstrumentValue ? "Instruments" : "Elements";
        m.setType(container, Qmd::IntDict, QmdIndex());
        m.setType(7, Qmd::StrDict, m.index(container, QmdIndex()));
        parent = m.index(7, m.index(container, QmdIndex()));
    }
    // The extra "Inner" dict puts the value one level below the element. Rows such as "type deeper
    // in an element" rely on this to show that the element-level words (Type 2 as "Node") are not
    // applied there.
    if (place == NestedValue) {
        m.setType("Inner", Qmd::StrDict, parent);
        parent = m.index("Inner", parent);
    }
    // An invalid QVariant stores nothing, and the parent is still returned.
    if (value.isValid())
        m.setData(key, value, parent);
    return parent;
}

// The text the writer gives the value, with its element name: "string:Edge".
QString writtenLeaf(Place place, const QString &key, const QVariant &value)
{
    QmdMemModel model;
    // The model only takes changes inside a request, so placing the value is wrapped between
    // beginRequest and endRequest.
    model.beginRequest(scratchRequest, Qmd::NoUndoHistory, QString());
    const QmdIndex parent = placeValue(model, place, key, value);
    model.endRequest();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The exporter writes into the in-memory buffer instead of a file, so the output can be parsed
    // at once.
    QmdVelkaExporter writer(&model, &buffer);
    // writeBegin and writeEnd open and close the document, and writeValue writes only the value
    // found at key under parent. The output is then a root element holding that single leaf.
    writer.writeBegin();
    writer.writeValue(QmdDirectModelInterface(&model).index(key, parent));
    writer.writeEnd();
    QDomDocument document;
    // Unparsable output returns the text "unreadable", which matches no expected "tag:text" row,
    // so the row fails.
    if (!document.setContent(buffer.data()))
        return "unreadable";
    // The leaf is the root's first child element, and its tag and text are joined with a colon.
    // For example, Type 1 in an element gives tag "string" and text "Edge", so the result is
    // "string:Edge".
    const QDomElement leaf = document.documentElement().firstChildElement();
    return leaf.tagName() + ":" + leaf.text();
}

// The value the reader makes of one leaf element at key in the given place.
QVariant readLeaf(Place place, const QString &key, const QString &leafXml)
{
    // The innermost dict holds the key and the caller's leaf XML. It is then wrapped from the
    // inside out to match the place.
    QString dict = "<dict><key>ContainerType</key><string>StrDict</string><key>" + key + "</key>" + leafXml
                 + "</dict>";
    // For a nested value, the dict is wrapped once more under "Inner", just as placeValue builds
    // it.
    if (place == NestedValue)
        dict = "<dict><key>ContainerType</key><string>StrDict</string><key>Inner</key>" + dict + "</dict>";
    // Every non-root place then sits under id 7 of an id-keyed container.
    if (place == ElementValue || place == NestedValue || place == InstrumentValue)
        dict = "<dict><key>ContainerType</key><string>IntDict</string><key>7</key>" + dict + "</dict>";
    const QString container = place == InstrumentValue ? "Instruments" : "Elements";
    // A root value's dict becomes the plist's only dict. Any other place gets a root string-keyed
    // dict that holds the container under "Elements" or "Instruments".
    const QString text = place == RootValue
        ? "<plist version=\"1.0\">" + dict + "</plist>"
        : "<plist version=\"1.0\"><dict><key>ContainerType</key><string>StrDict</string><key>" + container
              + "</key>" + dict + "</dict></plist>";
    // The bytes are kept in a named variable because the QBuffer reads from them in place.
    QByteArray bytes = text.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QmdMemModel model;
    // The importer writes into the model, so a request must be open around read.
    model.beginRequest(scratchRequest, Qmd::NoUndoHistory, QString());
    QmdVelkaImporter reader(&model, &buffer);
    // When read returns false, the text "unreadable" is returned in place of the value.
    if (!reader.read(QmdIndex()))
        return QStringLiteral("unreadable");
    model.endRequest();
    QmdDirectModelInterface m(&model);
    QmdIndex parent;
    // Walks back down the same path that was built above: container, then id 7, then "Inner" for
    // nested values.
    if (place != RootValue)
        parent = m.index(7, m.index(container, QmdIndex()));
    if (place == NestedValue)
        parent = m.index("Inner", parent);
    return m.data(key, parent);
}

// Builds a bit array with one bit per character, set only where the character is '1'. For example,
// "011" gives three bits with bits 1 and 2 set.
QBitArray bits(const QString &text)
{
    QBitArray array(text.size());
    for (int i = 0; i < text.size(); ++i)
        array.setBit(i, text.at(i) == QLatin1Char('1'));
    return array;
}

// A file that cannot be opened reads as an empty array, so a missing file compares like an empty
// one.
QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records a test failure if the file cannot be opened for writing or if fewer bytes are written
// than were given.
void writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Each test builds its own document on a model and controller pair that init recreates, so no
// state passes from one test to the next.
class TestQmdVelkaFile : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase runs once for the suite. init and cleanup run around every test, including each
    // data row.
    void initTestCase();
    void init();
    void cleanup();

    void writesNetworkValues_data();
    void writesNetworkValues();
    void readsNetworkValues_data();
    void readsNetworkValues();

    void savedDocumentLoadsEqual();
    void savedFileFormat();
    void saveReplacesAndKeepsPermissions();
    void saveFailures_data();
    void saveFailures();
    void loadClearsUndoHistory();
    void loadsHandWrittenOlderDocument();
    void loadFailuresKeepDocument_data();
    void loadFailuresKeepDocument();
    void hostileFiles_data();
    void hostileFiles();
    void valuesSurviveCycles_data();
    void valuesSurviveCycles();
    void backupKeepsSkippedParts();
    void colourThatIsNoColour_data();
    void colourThatIsNoColour();
    void longValuesAreQuotedShort_data();
    void longValuesAreQuotedShort();
    void replacedCharactersAreReported();

private:
    // Destroyed in cleanup after the controller, which holds only a raw pointer to this model.
    std::unique_ptr<QmdMemModel> m_model;
    std::unique_ptr<QmdVelkaController> m_controller;
    // The per-test folder is removed with everything written into it when cleanup resets it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestQmdVelkaFile::initTestCase()
{
    // The available MIDI output ports become a fixed set holding one name for the whole suite. The
    // hand-written document's port "Synth 2" is not in this set, yet it is still expected to load
    // unchanged.
    OutputPortNames::setSource([] { return QSet<QString>{"Synth Out 1"}; });
}

void TestQmdVelkaFile::init()
{
    // An invalid temporary folder fails the test before any file work starts.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_model = std::make_unique<QmdMemModel>();
    m_controller = std::make_unique<QmdVelkaController>();
    // The controller is given the model before any request. Every later request therefore changes
    // m_model.
    m_controller->setModel(m_model.get());
}

void TestQmdVelkaFile::cleanup()
{
    // The controller is reset before the model because setModel received a raw pointer into
    // m_model.
    m_controller.reset();
    m_model.reset();
    m_dir.reset();
}

// The place is stored as an int and cast back to Place in the test, since the rows carry it as a
// plain number.
void TestQmdVelkaFile::writesNetworkValues_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("written");

    // Element Type numbers 1 to 4 are written as the words Edge, Node, TextBox and VoiceGroup.
    // Rows "type 0" and "type 5" show that numbers without a word stay integers.
    QTest::newRow("edge") << int(ElementValue) << "Type" << QVariant(1) << "string:Edge";
    QTest::newRow("node") << int(ElementValue) << "Type" << QVariant(2) << "string:Node";
    QTest::newRow("text box") << int(ElementValue) << "Type" << QVariant(3) << "string:TextBox";
    QTest::newRow("voice group") << int(ElementValue) << "Type" << QVariant(4) << "string:VoiceGroup";
    QTest::newRow("type 0") << int(ElementValue) << "Type" << QVariant(0) << "integer:0";
    QTest::newRow("type 5") << int(ElementValue) << "Type" << QVariant(5) << "integer:5";
    // Path 3 has no word and stays an integer, while 2 and 1 become Direct and CityBlockFlipped.
    // The text "2" is also written as Direct, but the real 2.0 stays a real.
    QTest::newRow("path 3") << int(ElementValue) << "Path" << QVariant(3) << "integer:3";
    QTest::newRow("path as text") << int(ElementValue) << "Path" << QVariant("2") << "string:Direct";
    QTest::newRow("path as real") << int(ElementValue) << "Path" << QVariant(2.0) << "real:2";
    QTest::newRow("direct") << int(ElementValue) << "Path" << QVariant(2) << "string:Direct";
    QTest::newRow("flipped") << int(ElementValue) << "Path" << QVariant(1) << "string:CityBlockFlipped";
    QTest::newRow("random") << int(ElementValue) << "SignallingMethod" << QVariant(2) << "string:Random";
    // The same Type 2 one level deeper is written as the integer, not the word.
    QTest::newRow("type deeper in an element") << int(NestedValue) << "Type" << QVariant(2) << "integer:2";
    // An instrument's Type is text and is written as it stands.
    QTest::newRow("instrument type") << int(InstrumentValue) << "Type" << QVariant("midi") << "string:midi";
    // Style colours at the root always carry an alpha pair, even when opaque: white becomes
    // "#ffffffff".
    QTest::newRow("style colour") << int(RootValue) << "StyleNodesColor" << QVariant(QColor(255, 0, 0, 128))
                                  << "string:#ff000080";
    QTest::newRow("opaque style colour") << int(RootValue) << "StyleEdgesColor" << QVariant(QColor(Qt::white))
                                         << "string:#ffffffff";
    // Instrument colours add the alpha pair only when it is not 255. An invalid colour is written
    // as an empty string.
    QTest::newRow("instrument colour") << int(InstrumentValue) << "Color" << QVariant(QColor(0, 128, 255))
                                       << "string:#0080ff";
    QTest::newRow("translucent instrument colour") << int(InstrumentValue) << "Color"
                                                   << QVariant(QColor(0, 128, 255, 16)) << "string:#0080ff10";
    QTest::newRow("no instrument colour") << int(InstrumentValue) << "Color" << QVariant(QColor()) << "string:";
    // Positions are written as "{x, y}" with a comma and one blank, at any place and for any
    // qint64, including the minimum.
    QTest::newRow("position") << int(ElementValue) << "TickPos" << QVariant::fromValue(TickPos(-12, 48))
                              << "string:{-12, 48}";
    QTest::newRow("position anywhere") << int(RootValue) << "Anchor"
                                       << QVariant::fromValue(TickPos(std::numeric_limits<qint64>::min(), 0))
                                       << "string:{-9223372036854775808, 0}";
    // MIDI channels are written as one character per bit, in bit order.
    QTest::newRow("channels") << int(InstrumentValue) << "MidiChannels" << QVariant(bits("1010000000000000"))
                              << "string:1010000000000000";
    // An unsigned value under a key with no conversion is written as a plain integer.
    QTest::newRow("plain int") << int(ElementValue) << "Instrument" << QVariant(3u) << "integer:3";
}

void TestQmdVelkaFile::writesNetworkValues()
{
    QFETCH(int, place);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, written);
    // Compares the whole "tag:text" form, so a value written with the right text but the wrong tag
    // also fails.
    QCOMPARE(writtenLeaf(Place(place), key, value), written);
}

// Each row gives the raw leaf XML and the exact value, with its type, that the reader should
// store.
void TestQmdVelkaFile::readsNetworkValues_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QVariant>("value");

    const auto element = int(ElementValue);
    // Type words are read without regard to case. Older words are also accepted: "aRc" reads as 1
    // (edge) and "PLAYER" reads as 4 (voice group).
    QTest::newRow("Edge") << element << "Type" << "<string>Edge</string>" << QVariant(1);
    QTest::newRow("EDGE") << element << "Type" << "<string>EDGE</string>" << QVariant(1);
    QTest::newRow("older arc") << element << "Type" << "<string>aRc</string>" << QVariant(1);
    QTest::newRow("older player") << element << "Type" << "<string>PLAYER</string>" << QVariant(4);
    QTest::newRow("textbox") << element << "Type" << "<string>textbox</string>" << QVariant(3);
    // An empty Type text and a word the reader does not know, such as "Curved" for Path, both read
    // as 0, not as text.
    QTest::newRow("empty type") << element << "Type" << "<string/>" << QVariant(0);
    QTest::newRow("unknown word") << element << "Path" << "<string>Curved</string>" << QVariant(0);
    // An integer leaf under a word-valued key stays the number.
    QTest::newRow("number stays") << element << "Type" << "<integer>2</integer>" << QVariant(2);
    QTest::newRow("parallel") << element << "SignallingMethod" << "<string>Parallel</string>" << QVariant(1);
    // Below the element level a word is not converted and stays a string.
    QTest::newRow("word deeper in an element") << int(NestedValue) << "Type" << "<string>Node</string>"
                                               << QVariant("Node");
    QTest::newRow("instrument type") << int(InstrumentValue) << "Type" << "<string>midi</string>"
                                     << QVariant("midi");

    // Wraps a pair of coordinates as the TickPos QVariant the reader is expected to produce.
    const auto pos = [](qint64 x, qint64 y) { return QVariant::fromValue(TickPos(x, y)); };
    // A blank after the comma is optional, and a leading '+' and several blanks after the comma
    // are accepted.
    QTest::newRow("position") << element << "TickPos" << "<string>{-12, 48}</string>" << pos(-12, 48);
    QTest::newRow("position, no blank") << element << "TickPos" << "<string>{-12,48}</string>" << pos(-12, 48);
    QTest::newRow("position, blanks") << element << "TickPos" << "<string>{+12,    -48}</string>" << pos(12, -48);
    // A blank right after the brace or before the comma fails the whole text, and both coordinates
    // read as 0.
    QTest::newRow("blank after brace") << element << "TickPos" << "<string>{ -12, 48}</string>" << pos(0, 0);
    QTest::newRow("blank before comma") << element << "TickPos" << "<string>{-12 , 48}</string>" << pos(0, 0);
    // Nineteen digits still fit a qint64. Twenty digits do not: only that coordinate reads as 0,
    // and the other, 5, is kept.
    QTest::newRow("position, 18 digits") << element << "TickPos"
                                         << "<string>{999999999999999999, -999999999999999999}</string>"
                                         << pos(999999999999999999, -999999999999999999);
    QTest::newRow("position, 19 digits") << element << "TickPos" << "<string>{1000000000000000000, 5}</string>"
                                         << pos(1000000000000000000, 5);
    QTest::newRow("position, too large") << element << "TickPos" << "<string>{99999999999999999999, 5}</string>"
                                         << pos(0, 5);
    // A tab after the comma and a line feed after the closing brace are both accepted.
    QTest::newRow("position, tab after comma") << element << "TickPos" << "<string>{1,\t2}</string>" << pos(1, 2);
    QTest::newRow("position, line feed after") << element << "TickPos" << "<string>{1, 2}\n</string>" << pos(1, 2);
    QTest::newRow("position, no digits") << element << "TickPos" << "<string>{-, 2}</string>" << pos(0, 0);

    const auto root = int(RootValue);
    // Hex digits are read in either case. Without an alpha pair a colour is opaque.
    QTest::newRow("colour with alpha") << root << "StyleNodesColor" << "<string>#FF000080</string>"
                                       << QVariant(QColor(255, 0, 0, 128));
    QTest::newRow("colour without alpha") << root << "StyleNodesColor" << "<string>#ff0000</string>"
                                          << QVariant(QColor(255, 0, 0));
    // An alpha pair that is not hex keeps the red but gives alpha 0, so "#ff0000zz" reads as red
    // with alpha 0.
    QTest::newRow("colour, bad alpha") << root << "StyleNodesColor" << "<string>#ff0000zz</string>"
                                       << QVariant(QColor(255, 0, 0, 0));
    // Colour conversion applies only to the exact style key names. "StyleNodesColour" is not one
    // of them, so its value stays the text "#ff0000".
    QTest::newRow("not a style key") << root << "StyleNodesColour" << "<string>#ff0000</string>"
                                     << QVariant("#ff0000");
    QTest::newRow("instrument colour") << int(InstrumentValue) << "Color" << "<string>#0080FF</string>"
                                       << QVariant(QColor(0, 128, 255));
    // An empty instrument colour reads as an invalid QColor rather than as an empty string.
    QTest::newRow("no instrument colour") << int(InstrumentValue) << "Color" << "<string/>" << QVariant(QColor());
    QTest::newRow("channels") << int(InstrumentValue) << "MidiChannels" << "<string>1010000000000000</string>"
                              << QVariant(bits("1010000000000000"));
    // Channel text of any length is read, with one bit per character. At the root, "011" gives a
    // three-bit array.
    QTest::newRow("short channels") << root << "MidiChannels" << "<string>011</string>" << QVariant(bits("011"));
    // Text with characters other than '0' and '1' stays text, and an empty channels text stays an
    // empty string.
    QTest::newRow("not channels") << int(InstrumentValue) << "MidiChannels" << "<string>10x1</string>"
                                  << QVariant("10x1");
    QTest::newRow("empty channels text") << int(InstrumentValue) << "MidiChannels" << "<string/>"
                                         << QVariant(QString());
    // Text under a key with no conversion keeps its case and blanks exactly.
    QTest::newRow("text keeps its case") << element << "PitchList" << "<string>C3, Eb3</string>"
                                         << QVariant("C3, Eb3");
}

void TestQmdVelkaFile::readsNetworkValues()
{
    QFETCH(int, place);
    QFETCH(QString, key);
    QFETCH(QString, leaf);
    QFETCH(QVariant, value);
    const QVariant read = readLeaf(Place(place), key, leaf);
    // The types are compared before the values, so an int where a uint was expected, or text where
    // a colour was expected, fails even when the values compare equal.
    QCOMPARE(read.metaType(), value.metaType());
    QCOMPARE(read, value);
    // For colours, the alpha is also compared on its own, so a changed alpha shows up as its own
    // failure.
    if (value.metaType() == QMetaType::fromType<QColor>())
        QCOMPARE(read.value<QColor>().alpha(), value.value<QColor>().alpha());
}

void TestQmdVelkaFile::savedDocumentLoadsEqual()
{
    // Builds the sample document through the controller, so its values carry the types the
    // controller gives them.
    FilesDocument::buildSample(*m_controller);
    const QString fileName = m_dir->filePath("sample.vlk");
    QSignalSpy saved(m_controller.get(), &QmdDocController::fileSaved);
    m_controller->requestSave(fileName);
    // The count is checked right after requestSave returns, which shows that the save, and its
    // signal, finish within the call.
    QCOMPARE(saved.count(), 1);

    // Loads into a second, separate model and controller, so nothing can carry over from the
    // document that was saved.
    QmdMemModel loadedModel;
    QmdVelkaController loaded;
    loaded.setModel(&loadedModel);
    QSignalSpy loadedSpy(&loaded, &QmdDocController::fileLoaded);
    loaded.requestLoad(fileName);
    QCOMPARE(loadedSpy.count(), 1);

    // Cuts the "Temp" dict, with its indented lines, out of a dump. The cut runs from its heading
    // line to the next line that starts without a blank. For example, "...\nTemp [StrDict]\n  X
    // 1\nTempo 120" keeps "...\nTempo 120". A dump without Temp is returned whole.
    const auto withoutTemp = [](QmdModel *model) {
        QString text = FilesDocument::dump(model);
        const qsizetype temp = text.indexOf("\nTemp [StrDict]\n");
        const qsizetype next = text.indexOf(QRegularExpression("\n\\S"), temp + 1);
        return temp < 0 ? text : text.left(temp) + text.mid(next);
    };
    // Every value comes back with its type.
    const QString expected = withoutTemp(m_model.get());
    // Makes sure the sample really has elements, so the comparison below is not between two nearly
    // empty documents.
    QVERIFY(expected.contains("Elements [IntDict]"));
    QCOMPARE(withoutTemp(&loadedModel), expected);
    // The loaded document's file name is the absolute path, even when a relative or differently
    // formed one was asked for.
    QCOMPARE(loaded.fileName(), QFileInfo(fileName).absoluteFilePath());
}

void TestQmdVelkaFile::savedFileFormat()
{
    FilesDocument::buildSample(*m_controller);
    const QString fileName = m_dir->filePath("format.vlk");
    m_controller->requestSave(fileName);
    const QString text = QString::fromUtf8(fileBytes(fileName));

    // The file must start with the XML declaration naming UTF-8.
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Neither the Temp dict nor ElementStates are written to the file.
    QVERIFY(!text.contains("<key>Temp</key>"));
    QVERIFY(!text.contains("ElementStates"));
    // The first entry also pins the indentation: the Type leaf of an element sits on its own line
    // after sixteen blanks. The colour entries show both forms: style colours with alpha and an
    // opaque instrument colour without it.
    for (const char *leaf : {"<key>Type</key>\n                <string>Node</string>",
                             "<string>Edge</string>", "<string>VoiceGroup</string>", "<string>TextBox</string>",
                             "<string>Direct</string>", "<string>CityBlockFlipped</string>",
                             "<string>CityBlock</string>", "<string>Random</string>", "<string>Sequential</string>",
                             "<string>{-665280, 1330560}</string>", "<string>{2000000, -7}</string>",
                             "<string>#0a141e80</string>", "<string>#ffffffff</string>",
                             "<string>#0080ff</string>", "<string>1010000000000000</string>",
                             "<key>Tool</key>", "<string>midi</string>"}) {
        // The leaf text is passed as the failure message, so a failing run names the missing
        // piece.
        QVERIFY2(text.contains(QString::fromUtf8(leaf)), leaf);
    }
}

void TestQmdVelkaFile::saveReplacesAndKeepsPermissions()
{
    const QString fileName = m_dir->filePath("kept.vlk");
    // An existing file with other contents and non-default permissions is what the save must
    // replace.
    writeFile(fileName, "old contents");
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(fileName, permissions));

    m_controller->requestAddNode(TickPos(1, 2));
    QSignalSpy saved(m_controller.get(), &QmdDocController::fileSaved);
    m_controller->requestSave(fileName);
    QCOMPARE(saved.count(), 1);
    QVERIFY(fileBytes(fileName).contains("<string>{1, 2}</string>"));
    // The mask clears the 0x0f00 bits, which are QFile's user flags and follow whoever runs the
    // test, not the file. Owner, group and other bits are compared.
    const QFile::Permissions modeBits = QFile::Permissions(0xf0ff);
    QCOMPARE(QFile::permissions(fileName) & modeBits, permissions);
    // Only the target file is left in the folder, so the save leaves no temporary or backup file
    // behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"kept.vlk"});
    // A successful save marks the undo stack clean.
    QVERIFY(m_controller->isAtCleanState());
}

void TestQmdVelkaFile::saveFailures_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("error");

    // A file the owner cannot write reports PermissionsError. A target in a missing folder, or a
    // target that is itself a folder, reports OpenError.
    QTest::newRow("read-only file") << "readonly.vlk" << int(QFile::PermissionsError);
    QTest::newRow("missing folder") << "missing/file.vlk" << int(QFile::OpenError);
    QTest::newRow("folder") << "folder" << int(QFile::OpenError);
}

void TestQmdVelkaFile::saveFailures()
{
    QFETCH(QString, target);
    QFETCH(int, error);
    const QString fileName = m_dir->filePath(target);
    const QString earlierName = m_dir->filePath("earlier.vlk");
    // Every row sets up the folder and the read-only file, even though each row targets only one
    // of them.
    QDir(m_dir->path()).mkdir("folder");
    writeFile(m_dir->filePath("readonly.vlk"), "precious bytes");
    QVERIFY(QFile::setPermissions(m_dir->filePath("readonly.vlk"), QFile::ReadOwner | QFile::ReadGroup));
    // The earlier save gives the controller a file name. The node added afterwards leaves unsaved
    // changes, which the failed save must not clear.
    m_controller->requestSave(earlierName);
    m_controller->requestAddNode(TickPos(0, 0));

    QSignalSpy failed(m_controller.get(), &QmdDocController::fileSaveError);
    QSignalSpy renamed(m_controller.get(), &QmdDocController::fileNameChanged);
    m_controller->requestSave(fileName);
    QCOMPARE(failed.count(), 1);
    // The error signal carries the target name first and the QFile::FileError second.
    QCOMPARE(failed.at(0).at(0).toString(), fileName);
    QCOMPARE(int(failed.at(0).at(1).value<QFile::FileError>()), error);
    // A failed save neither renames the document nor marks it clean.
    QCOMPARE(renamed.count(), 0);
    QCOMPARE(m_controller->fileName(), earlierName);
    QVERIFY(!m_controller->isAtCleanState());
    // The read-only file's bytes are untouched, even in the row that targets it.
    QCOMPARE(fileBytes(m_dir->filePath("readonly.vlk")), QByteArray("precious bytes"));
    // Exactly two files remain, readonly.vlk and earlier.vlk, so the failed save leaves no partial
    // or temporary file. The folder is not counted as a file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);
}

void TestQmdVelkaFile::loadClearsUndoHistory()
{
    m_controller->requestAddNode(TickPos(3, 4));
    const QString fileName = m_dir->filePath("one.vlk");
    m_controller->requestSave(fileName);
    // This node comes after the save, so the loaded file lacks it and an undo step exists before
    // the load.
    m_controller->requestAddNode(TickPos(5, 6));
    QVERIFY(m_controller->canUndo());

    QSignalSpy loaded(m_controller.get(), &QmdDocController::fileLoaded);
    m_controller->requestLoad(fileName);
    QCOMPARE(loaded.count(), 1);
    // Loading replaces the undo history, so nothing is left to undo and the state is clean.
    QVERIFY(!m_controller->canUndo());
    QVERIFY(m_controller->isAtCleanState());
    // Only the node saved at (3, 4) is present.
    QCOMPARE(m_controller->elementIds().size(), 1);
    QCOMPARE(m_controller->elementData(m_controller->elementIds().first(), "TickPos").value<TickPos>(),
             TickPos(3, 4));
}

// As a person or an older version of the program wrote it: other letter case,
// older words, colours without alpha, instrument settings on the voice group.
void TestQmdVelkaFile::loadsHandWrittenOlderDocument()
{
    const QString fileName = m_dir->filePath("older.vlk");
    // The raw string is written byte for byte. It keeps ContainerType after Type in element 3,
    // which shows that key order inside a dict does not matter.
    writeFile(fileName, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>ContainerType</key><string>StrDict</string>
  <key>Tempo</key><integer>100</integer>
  <key>StyleNodesColor</key><string>#FF8000</string>
  <key>Elements</key>
  <dict>
    <key>ContainerType</key><string>IntDict</string>
    <key>3</key>
    <dict>
      <key>Type</key><string>NODE</string>
      <key>ContainerType</key><string>StrDict</string>
      <key>TickPos</key><string>{665280,-665280}</string>
      <key>SignallingMethod</key><string>parallel</string>
    </dict>
    <key>4</key>
    <dict>
      <key>ContainerType</key><string>StrDict</string>
      <key>Type</key><string>Arc</string>
      <key>FromNode</key><integer>3</integer>
      <key>ToNode</key><integer>3</integer>
      <key>Path</key><string>direct</string>
    </dict>
    <key>5</key>
    <dict>
      <key>ContainerType</key><string>StrDict</string>
      <key>Type</key><string>Player</string>
      <key>ToNode</key><integer>3</integer>
      <key>Identifier</key><integer>1</integer>
      <key>OutputType</key><string>midi</string>
      <key>MidiChannels</key><string>0010000000000000</string>
      <key>MidiPort</key><string>Synth 2</string>
    </dict>
  </dict>
</dict>
</plist>
)");
    QSignalSpy loaded(m_controller.get(), &QmdDocController::fileLoaded);
    m_controller->requestLoad(fileName);
    QCOMPARE(loaded.count(), 1);
    QmdVelkaController &c = *m_controller;

    // The file's integer Tempo comes back as a signed int 100.
    QCOMPARE(c.data("Tempo"), QVariant(100));
    // A colour without alpha reads as opaque. The style colour the file lacks is filled in with a
    // valid colour.
    QCOMPARE(c.data("StyleNodesColor"), QVariant(QColor(255, 128, 0)));
    QVERIFY(c.data("StyleEdgesColor").value<QColor>().isValid());
    // Element ids keep the keys the file gave them.
    QCOMPARE(c.elementIds(), (QmdItemIdList{3, 4, 5}));
    // "NODE" and "Arc" map to 2 and 1, "parallel" maps to 1, "direct" maps to 2 and "Player" maps
    // to 4. The position text without a blank after the comma is read.
    QCOMPARE(c.elementData(3, "Type"), QVariant(2));
    QCOMPARE(c.elementData(3, "TickPos"), QVariant::fromValue(TickPos(665280, -665280)));
    QCOMPARE(c.elementData(3, "SignallingMethod"), QVariant(1));
    QCOMPARE(c.elementData(4, "Type"), QVariant(1));
    QCOMPARE(c.elementData(4, "Path"), QVariant(2));
    QCOMPARE(c.elementData(5, "Type"), QVariant(4));
    // The voice group's Identifier is not kept after loading.
    QVERIFY(!c.elementData(5, "Identifier").isValid());

    // The player's output settings move into one new instrument, which the voice group names
    // through InitialInstrument. "0010000000000000" sets only bit 2, OutputType becomes the
    // instrument's Type, and the port name is kept as written.
    const QmdItemId instrument = c.elementData(5, "InitialInstrument").toUInt();
    QCOMPARE(c.instrumentIds(), QmdItemIdList{instrument});
    QBitArray channels(16);
    channels.setBit(2);
    QCOMPARE(c.instrumentData(instrument, "MidiChannels"), QVariant(channels));
    QCOMPARE(c.instrumentData(instrument, "MidiPort"), QVariant("Synth 2"));
    QCOMPARE(c.instrumentData(instrument, "Type"), QVariant("midi"));
}

void TestQmdVelkaFile::loadFailuresKeepDocument_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("error");

    // A root dict that is valid in itself, used to test the wrappers around it.
    const QByteArray document = "<dict><key>ContainerType</key><string>StrDict</string></dict>";
    // A null array means no file is written, giving OpenError. An empty but non-null array writes
    // a zero-byte file, giving ReadError.
    QTest::newRow("missing file") << QByteArray() << int(QFile::OpenError);
    QTest::newRow("empty file") << QByteArray("") << int(QFile::ReadError);
    QTest::newRow("not xml") << QByteArray("Tempo = 120\n") << int(QFile::ReadError);
    QTest::newRow("cut short") << QByteArray("<plist version=\"1.0\"><dict><key>Tempo</key>") << int(QFile::ReadError);
    // Each of the rest is readable bytes that are still refused: the wrong root element, plist
    // version 1.1, a plist holding no dict, an id-keyed top dict, or an empty plist.
    QTest::newRow("not a plist") << QByteArray("<html>" + document + "</html>") << int(QFile::ReadError);
    QTest::newRow("other version") << QByteArray("<plist version=\"1.1\">" + document + "</plist>")
                                   << int(QFile::ReadError);
    QTest::newRow("no document") << QByteArray("<plist version=\"1.0\"><string>x</string></plist>")
                                 << int(QFile::ReadError);
    QTest::newRow("id-keyed top") << QByteArray("<plist version=\"1.0\"><dict><key>ContainerType</key>"
                                                "<string>IntDict</string></dict></plist>")
                                  << int(QFile::ReadError);
    QTest::newRow("empty plist") << QByteArray("<plist version=\"1.0\"/>") << int(QFile::ReadError);
}

void TestQmdVelkaFile::loadFailuresKeepDocument()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, error);
    const QString fileName = m_dir->filePath("broken.vlk");
    // isNull, not isEmpty, separates the missing-file row from the empty-file row.
    if (!contents.isNull())
        writeFile(fileName, contents);
    const QString earlierName = m_dir->filePath("earlier.vlk");
    FilesDocument::buildSample(*m_controller);
    // Saving, then adding a node, gives the document a file name, unsaved changes and an undo
    // step, all of which the failed load must keep.
    m_controller->requestSave(earlierName);
    m_controller->requestAddNode(TickPos(9, 9));
    const QString before = FilesDocument::dump(m_model.get());
    const QString undoText = m_controller->undoText();

    QSignalSpy failed(m_controller.get(), &QmdDocController::fileLoadError);
    QSignalSpy reset(m_controller.get(), &QmdController::modelReset);
    // For every file that exists, a warning is expected and silenced by this pattern. The
    // missing-file row expects none.
    if (!contents.isNull())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    m_controller->requestLoad(fileName);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(int(failed.at(0).at(1).value<QFile::FileError>()), error);
    // No modelReset signal is emitted, so views are never told to rebuild for a refused file.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(FilesDocument::dump(m_model.get()), before);
    QCOMPARE(m_controller->fileName(), earlierName);
    // The undo text and the ability to undo survive the refused load.
    QCOMPARE(m_controller->undoText(), undoText);
    QVERIFY(m_controller->canUndo());
}

namespace {

// A document file around the root dict's pairs (the container type is added).
QByteArray documentFile(const QByteArray &pairs, const QByteArray &doctype = QByteArray())
{
    // Wraps the given key and value pairs in a root StrDict inside a version 1.0 plist. An
    // optional DOCTYPE goes between the XML declaration and the plist.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype + "<plist version=\"1.0\"><dict>"
           "<key>ContainerType</key><string>StrDict</string>" + pairs + "</dict></plist>\n";
}

// One element dict of the "Elements" container under the given id.
QByteArray elementsPairs(const QByteArray &elements)
{
    // The given pairs become the children of an "Elements" IntDict. Each pair is a "<key>id</key>"
    // followed by an element dict.
    return "<key>Elements</key><dict><key>ContainerType</key><string>IntDict</string>" + elements + "</dict>";
}

// A complete node at {1, 2}. Tests place it under id 4 and later find that position to show the
// element was read.
const QByteArray validNode = "<dict><key>ContainerType</key><string>StrDict</string>"
                             "<key>Type</key><string>Node</string><key>TickPos</key><string>{1, 2}</string></dict>";

} // namespace

// Files a user may be handed or pick by mistake, loaded over a document with
// unsaved changes: a refused one leaves everything as it was; one read with
// skipped parts says what it skipped.
void TestQmdVelkaFile::hostileFiles_data()
{
    // kind selects how the target is made. A warnings value of -1 leaves the warning count
    // unchecked.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("warnings");

    const int ok = int(QFile::NoError);
    // A named pipe, an endless device and a folder are refused before reading, so no read can hang
    // on them.
    QTest::newRow("named pipe") << "fifo" << QByteArray() << int(QFile::OpenError) << "not a regular file" << 0;
    QTest::newRow("endless device") << "/dev/zero" << QByteArray() << int(QFile::OpenError)
                                    << "not a regular file" << 0;
    QTest::newRow("folder") << "folder" << QByteArray() << int(QFile::OpenError) << "not a regular file" << 0;
    // The file is sized one byte over the importer's limit; the message quotes the limit.
    QTest::newRow("too large") << "huge" << QByteArray() << int(QFile::ReadError) << "larger than 256 MB" << 0;
    QTest::newRow("not a document") << "file" << QByteArray("<plist version=\"1.0\"><integer>1</integer></plist>")
                                    << int(QFile::ReadError) << "holds no document" << 0;
    QTest::newRow("plain text") << "file" << QByteArray("Shopping list\n- milk\n- bread\n") << int(QFile::ReadError)
                                << "This is not a Velka document." << 0;
    // The explicit length of 16 keeps the embedded zero bytes, which would otherwise end the
    // literal early.
    QTest::newRow("picture") << "file" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << int(QFile::ReadError)
                             << "This is not a Velka document." << 0;
    QTest::newRow("other XML") << "file" << QByteArray("<html><body>Tempo</body></html>") << int(QFile::ReadError)
                               << "This is not a Velka document." << 0;
    // Cutting the document to 120 bytes ends it mid-element. The message gives the line of the XML
    // error.
    QTest::newRow("cut short") << "file" << documentFile("<key>Tempo</key><integer>1").left(120)
                               << int(QFile::ReadError) << "The file is not well-formed at line " << 0;
    // From here on, files load with parts skipped. Each skipped value gives one warning quoting
    // what was refused, and the rest of the document loads.
    QTest::newRow("value of unknown type")
        << "file" << documentFile("<key>Tempo</key><date>2001-01-01</date>") << ok << "<date>" << 1;
    QTest::newRow("unreadable value")
        << "file" << documentFile("<key>Tempo</key><integer>x</integer>") << ok << "\"x\"" << 1;
    // Element 3 lacks its container type and is skipped whole, while element 4 still loads.
    QTest::newRow("element without container type")
        << "file" << documentFile(elementsPairs("<key>3</key><dict><key>Type</key><string>Node</string></dict>"
                                                "<key>4</key>" + validNode))
        << ok << "unknown kind" << 1;
    QTest::newRow("malformed id")
        << "file" << documentFile(elementsPairs("<key>x3</key>" + validNode + "<key>4</key>" + validNode))
        << ok << "\"x3\"" << 1;
    // The DOCTYPE defines an entity read from secret.txt. The load must succeed without the file's
    // text reaching the document or any warning.
    QTest::newRow("external entity")
        << "file"
        << documentFile("<key>Title</key><string>&secret;</string>",
                        "<!DOCTYPE plist [<!ENTITY secret SYSTEM \"secret.txt\">]>\n")
        << ok << QString() << -1;
    // A clean file gives no warnings.
    QTest::newRow("valid") << "file" << documentFile(elementsPairs("<key>4</key>" + validNode)) << ok << QString()
                           << 0;
}

void TestQmdVelkaFile::hostileFiles()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, contents);
    QFETCH(int, error);
    QFETCH(QString, message);
    QFETCH(int, warnings);

    QString fileName = m_dir->filePath("hostile.vlk");
    // secret.txt is written for every row, so the entity row has a real file to point at.
    writeFile(m_dir->filePath("secret.txt"), "private words");
    // Only a kind naming something the test makes creates a target in the folder. Any other kind,
    // such as "/dev/zero", is itself the path loaded.
    if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(fileName).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir(m_dir->path()).mkdir("hostile.vlk"));
    } else if (kind == "huge") {
        // Sparse: takes no room on the disk.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing to one byte over MaxFileSize is enough to be refused by size.
        QVERIFY(file.resize(QmdVelkaImporter::MaxFileSize + 1));
    } else if (kind == "file") {
        writeFile(fileName, contents);
    } else {
        // The path is used directly, not inside the temporary folder.
        fileName = kind;
    }

    const QString earlierName = m_dir->filePath("earlier.vlk");
    FilesDocument::buildSample(*m_controller);
    // As in loadFailuresKeepDocument: a saved file name, then an unsaved node and an undo step, so
    // a refusal can be checked against all three.
    m_controller->requestSave(earlierName);
    m_controller->requestAddNode(TickPos(9, 9));
    const QString before = FilesDocument::dump(m_model.get());
    const QString undoText = m_controller->undoText();

    QSignalSpy failed(m_controller.get(), &QmdDocController::fileLoadError);
    QSignalSpy loaded(m_controller.get(), &QmdDocController::fileLoaded);
    QSignalSpy reported(m_controller.get(), &QmdDocController::fileWarningsReported);
    // Any logged warning containing the secret file's text fails the test, including in rows that
    // load.
    QTest::failOnWarning(QRegularExpression("private words"));
    // Refused rows log a warning, which is expected and silenced here.
    if (error != int(QFile::NoError))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    m_controller->requestLoad(fileName);

    if (error != int(QFile::NoError)) {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(int(failed.at(0).at(1).value<QFile::FileError>()), error);
        QVERIFY2(m_controller->fileErrorString().contains(message), qPrintable(m_controller->fileErrorString()));
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(FilesDocument::dump(m_model.get()), before);
        QCOMPARE(m_controller->fileName(), earlierName);
        QCOMPARE(m_controller->undoText(), undoText);
        QVERIFY(m_controller->canUndo());
        // A refused load keeps the unsaved state as well as the document.
        QVERIFY(!m_controller->isAtCleanState());
        return;
    }
    QCOMPARE(loaded.count(), 1);
    QVERIFY(m_controller->fileErrorString().isEmpty());
    QVERIFY(!FilesDocument::dump(m_model.get()).contains("private words"));
    const QStringList lines = m_controller->fileWarnings();
    if (warnings >= 0)
        QCOMPARE(lines.size(), warnings);
    // The warnings signal fires once when there are warnings and not at all for a clean load, and
    // it carries the file name and the same lines.
    QCOMPARE(reported.count(), lines.isEmpty() ? 0 : 1);
    if (!lines.isEmpty()) {
        QCOMPARE(reported.at(0).at(0).toString(), fileName);
        QCOMPARE(reported.at(0).at(1).toStringList(), lines);
    }
    if (!message.isEmpty())
        QVERIFY2(lines.join('\n').contains(message), qPrintable(lines.join('\n')));
    // What was skipped is gone whole: the defaults apply.
    QCOMPARE(m_controller->data("Tempo"), QVariant(120u));
    QVERIFY(!m_controller->elementIndex(3).isValid());
    // Element 4 is at (1, 2) only in rows whose file holds it. Otherwise the default TickPos is
    // read for the absent element.
    QCOMPARE(m_controller->elementData(4, "TickPos").value<TickPos>(),
             kind == "file" && contents.contains("<key>4</key>") ? TickPos(1, 2) : TickPos());
}

// Every kind of value a network document holds, saved and loaded three times.
void TestQmdVelkaFile::valuesSurviveCycles_data()
{
    // Each value must come back with the same type and value after every one of three save and
    // load rounds.
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    const int root = int(RootValue);
    const int element = int(ElementValue);
    const int instrument = int(InstrumentValue);
    // Root settings cover unsigned, real, bool, colour and text values. The "Wide" rows add 64-bit
    // values up to both extremes, signed and unsigned.
    QTest::newRow("tempo") << root << "Tempo" << QVariant(97u);
    QTest::newRow("grid divisions") << root << "DivsPerPrincipal" << QVariant(12u);
    QTest::newRow("ratio numerator") << root << "PrincipalsToBeatsNumerator" << QVariant(3u);
    QTest::newRow("ratio denominator") << root << "PrincipalsToBeatsDenominator" << QVariant(2u);
    QTest::newRow("zoom") << root << "ZoomScale" << QVariant(1.0 / 3.0);
    QTest::newRow("switch") << root << "ShowGrid" << QVariant(false);
    QTest::newRow("style colour") << root << "StyleNodesColor" << QVariant(QColor(1, 2, 3, 4));
    QTest::newRow("sync type") << root << "SyncType" << QVariant(QStringLiteral("internal"));
    QTest::newRow("64-bit") << root << "Wide" << QVariant(qlonglong(1) << 40);
    QTest::newRow("64-bit negative") << root << "Wide" << QVariant(-(qlonglong(1) << 40));
    QTest::newRow("64-bit extremes") << root << "Wide" << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("unsigned 64-bit") << root << "Wide" << QVariant(std::numeric_limits<qulonglong>::max());
    // Element values with a word (Type 2, Path 2) and without one (Type 9, Path 3 or -1,
    // SignallingMethod 7) both have to return as the same int.
    QTest::newRow("type with a word") << element << "Type" << QVariant(2);
    QTest::newRow("type without a word") << element << "Type" << QVariant(9);
    QTest::newRow("type 0") << element << "Type" << QVariant(0);
    QTest::newRow("path with a word") << element << "Path" << QVariant(2);
    QTest::newRow("path without a word") << element << "Path" << QVariant(3);
    QTest::newRow("negative path") << element << "Path" << QVariant(-1);
    QTest::newRow("signalling without a word") << element << "SignallingMethod" << QVariant(7);
    // The largest quint32 as a node reference must not lose its top bit.
    QTest::newRow("from-node") << element << "FromNode" << QVariant(4294967295u);
    QTest::newRow("to-node") << element << "ToNode" << QVariant(17u);
    QTest::newRow("instrument of a voice group") << element << "InitialInstrument" << QVariant(3u);
    QTest::newRow("position") << element << "TickPos"
                              << QVariant::fromValue(TickPos(std::numeric_limits<qint64>::min(), 665280));
    QTest::newRow("hidden") << element << "IsHidden" << QVariant(true);
    QTest::newRow("pitches") << element << "PitchList" << QVariant(QStringLiteral("C3, Eb3"));
    // Text cases cover carriage returns, tabs, markup-like characters, a character outside the
    // BMP, blanks only and empty text. Any of these could be changed by XML writing or reading.
    QTest::newRow("text with CR and tabs") << element << "Text" << QVariant(QStringLiteral("a\r\n\tb\r"));
    QTest::newRow("text with markup") << element << "Text" << QVariant(QStringLiteral("x ]]> <y/> &amp;"));
    QTest::newRow("text with emoji") << element << "Text" << QVariant(QStringLiteral("\U0001F3B9 keys"));
    QTest::newRow("white space only") << element << "Text" << QVariant(QStringLiteral(" \t "));
    QTest::newRow("empty text") << element << "Text" << QVariant(QString(""));
    QTest::newRow("channels") << instrument << "MidiChannels" << QVariant(bits("0100000000000001"));
    // Channels given as empty text must stay text, not become an empty bit array.
    QTest::newRow("channels as an empty text") << instrument << "MidiChannels" << QVariant(QString(""));
    QTest::newRow("instrument colour") << instrument << "Color" << QVariant(QColor(0, 128, 255));
    QTest::newRow("program") << instrument << "MidiProgram" << QVariant(127);
    QTest::newRow("instrument type") << instrument << "Type" << QVariant(QStringLiteral("midi"));
}

void TestQmdVelkaFile::valuesSurviveCycles()
{
    QFETCH(int, place);
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    QmdIndex parent;
    // Element and instrument values go onto a freshly added node or instrument. Root values use
    // the invalid index as parent.
    if (place == ElementValue) {
        m_controller->requestAddNode(TickPos(0, 0));
        parent = m_controller->elementIndex(m_controller->elementIds().first());
    } else if (place == InstrumentValue) {
        m_controller->requestAddInstrument();
        parent = m_controller->instrumentIndex(m_controller->instrumentIds().first());
    }
    QVERIFY(place == RootValue || parent.isValid());
    const QString path = parent.isValid() ? QString::number(parent.id()) : QString();
    // Set through a request like a user edit, then settled, so the value is in the model before
    // the first save.
    m_controller->requestSetData(key, value, parent);
    ControllerTest::settle();
    // Checks that the controller stores the value as given, before any file is involved.
    QCOMPARE(m_controller->data(key, parent), value);

    const QString fileName = m_dir->filePath("cycles.vlk");
    for (int cycle = 1; cycle <= 3; ++cycle) {
        QSignalSpy saved(m_controller.get(), &QmdDocController::fileSaved);
        m_controller->requestSave(fileName);
        QCOMPARE(saved.count(), 1);
        // Saving this value gives no warnings.
        QVERIFY(m_controller->fileWarnings().isEmpty());
        QSignalSpy loaded(m_controller.get(), &QmdDocController::fileLoaded);
        m_controller->requestLoad(fileName);
        QCOMPARE(loaded.count(), 1);
        QVERIFY2(m_controller->fileWarnings().isEmpty(), qPrintable(m_controller->fileWarnings().join('\n')));
        // Loading replaces the model, so the parent index is found again from the only element or
        // instrument.
        if (place == ElementValue)
            parent = m_controller->elementIndex(m_controller->elementIds().first());
        else if (place == InstrumentValue)
            parent = m_controller->instrumentIndex(m_controller->instrumentIds().first());
        const QVariant read = m_controller->data(key, parent);
        // Type and value are checked after every round, so a value whose type changes only on a
        // later round is still caught.
        QCOMPARE(read.metaType(), value.metaType());
        QCOMPARE(read, value);
        if (value.metaType() == QMetaType::fromType<QColor>())
            QCOMPARE(read.value<QColor>().alpha(), value.value<QColor>().alpha());
    }
}

void TestQmdVelkaFile::backupKeepsSkippedParts()
{
    const QString skippedName = m_dir->filePath("skipped.vlk");
    // The Extra value is of a type the reader skips, so loading this file gives exactly one
    // warning while Tempo and element 4 load.
    const QByteArray original = documentFile("<key>Tempo</key><integer>100</integer><key>Extra</key><data>AA==</data>"
                                             + elementsPairs("<key>4</key>" + validNode));
    writeFile(skippedName, original);
    const QString cleanName = m_dir->filePath("clean.vlk");
    writeFile(cleanName, documentFile(elementsPairs("<key>4</key>" + validNode)));

    // A clean file is saved over without a backup.
    m_controller->requestLoad(cleanName);
    QVERIFY(m_controller->fileWarnings().isEmpty());
    // A file loaded without warnings is saved over directly, and no backup appears.
    m_controller->requestSave(cleanName);
    QVERIFY(!QFile::exists(QmdDocController::backupFileName(cleanName)));

    // One that lost parts keeps the original beside it on the first save over it.
    m_controller->requestLoad(skippedName);
    QCOMPARE(m_controller->fileWarnings().size(), 1);
    const QString backupName = QmdDocController::backupFileName(skippedName);
    // The backup name is the file name with ".bak" added.
    QCOMPARE(backupName, skippedName + ".bak");
    // Loading alone does not create the backup. The first save over the file copies the original
    // bytes there before replacing them.
    QVERIFY(!QFile::exists(backupName));
    QSignalSpy saved(m_controller.get(), &QmdDocController::fileSaved);
    m_controller->requestSave(skippedName);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(fileBytes(backupName), original);
    QVERIFY(fileBytes(skippedName) != original);

    // Later saves leave the backup alone; a later load with skipped parts replaces it.
    m_controller->requestSetData("Tempo", 80u);
    m_controller->requestSave(skippedName);
    QCOMPARE(fileBytes(backupName), original);
    // A real holding "x" is unreadable, so reloading this file counts as lost parts again. Its
    // first save then replaces the old backup.
    const QByteArray second = documentFile("<key>Tempo</key><real>x</real>");
    writeFile(skippedName, second);
    m_controller->requestLoad(skippedName);
    m_controller->requestSave(skippedName);
    QCOMPARE(fileBytes(backupName), second);

    // A backup that cannot be written stops the save and leaves the file as it was.
    writeFile(skippedName, second);
    m_controller->requestLoad(skippedName);
    QVERIFY(QFile::remove(backupName));
    // A folder with the backup's name makes the backup impossible to write.
    QVERIFY(QDir(m_dir->path()).mkdir("skipped.vlk.bak"));
    QSignalSpy failed(m_controller.get(), &QmdDocController::fileSaveError);
    m_controller->requestSave(skippedName);
    QCOMPARE(failed.count(), 1);
    // The error names the backup, and the document file keeps its old bytes.
    QVERIFY(m_controller->fileErrorString().contains("skipped.vlk.bak"));
    QCOMPARE(fileBytes(skippedName), second);
}

// A colour key whose value is no colour text is left out with a warning that
// names the key and the colour shown instead (a style key's default, an
// instrument's own look without a colour); nothing is ever written as black
// in its place, and the file as it was stays beside the first save.
void TestQmdVelkaFile::colourThatIsNoColour_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("leaf");
    QTest::addColumn<bool>("warned");

    // All eight style colour keys are tried with each of five forms that are not colour text.
    // Every pair is warned about.
    const QStringList styleKeys{"StyleBackgroundColor",    "StylePrincipalLinesColor", "StylePrincipalPointsColor",
                                "StyleDivisionLinesColor", "StyleDivisionPointsColor", "StyleAnnotationColor",
                                "StyleNodesColor",         "StyleEdgesColor"};
    const QList<QPair<const char *, QByteArray>> forms{{"integer", "<integer>2</integer>"},
                                                       {"true", "<true/>"},
                                                       {"real", "<real>1.5</real>"},
                                                       {"garbage", "<string>garbage</string>"},
                                                       {"empty", "<string></string>"}};
    for (const QString &key : styleKeys) {
        for (const auto &form : forms)
            QTest::addRow("%s %s", qPrintable(key), form.first) << int(RootValue) << key << form.second << true;
    }
    // An empty text is how an instrument without a colour of its own is
    // written (the ninth instrument finds no free colour): it stays so.
    for (const auto &form : forms) {
        QTest::addRow("instrument Color %s", form.first)
            << int(InstrumentValue) << "Color" << form.second << (QByteArray(form.first) != "empty");
    }
    // A text box keeps its colours in its rich text, which is kept as it
    // stands, whatever it names.
    QTest::newRow("text box Text naming no colour")
        << int(ElementValue) << "Text" << QByteArray("<string>&lt;span style=\"color:garbage\"&gt;a&lt;/span&gt;</string>")
        << false;
}

void TestQmdVelkaFile::colourThatIsNoColour()
{
    QFETCH(int, place);
    QFETCH(QString, key);
    QFETCH(QByteArray, leaf);
    QFETCH(bool, warned);

    // At the root the pair goes straight into the root dict. For the other places it is wrapped
    // below.
    QByteArray pairs = "<key>" + key.toUtf8() + "</key>" + leaf;
    // Instrument 1 is a midi instrument with a label, plus the pair under test.
    if (place == InstrumentValue) {
        pairs = "<key>Instruments</key><dict><key>ContainerType</key><string>IntDict</string><key>1</key><dict>"
                "<key>ContainerType</key><string>StrDict</string><key>Type</key><string>midi</string>"
                "<key>Label</key><string>Lead</string>" + pairs + "</dict></dict>";
    } else if (place == ElementValue) {
        // Element 4 is a text box at {1, 2}, plus the pair under test.
        pairs = elementsPairs("<key>4</key><dict><key>ContainerType</key><string>StrDict</string>"
                              "<key>Type</key><string>TextBox</string><key>TickPos</key><string>{1, 2}</string>"
                              + pairs + "</dict>");
    }
    const QByteArray original = documentFile(pairs);
    const QString fileName = m_dir->filePath("colours.vlk");
    writeFile(fileName, original);
    // The default style preset's value for this key, which the root rows expect in place of the
    // refused value.
    const QVariant preset = StylePresets::preset(StylePresets::defaultName()).value(key);
    // Checks the document after each load. The root key holds the preset colour. A warned
    // instrument colour is absent. An empty one is an invalid QColor. The text box keeps its text
    // unescaped and unchanged.
    const auto checkDocument = [&](const char *when) {
        const QmdIndex at = place == InstrumentValue ? m_controller->instrumentIndex(1)
                          : place == ElementValue    ? m_controller->elementIndex(4)
                                                     : QmdIndex();
        QVERIFY2(place == RootValue || at.isValid(), when);
        const QVariant value = m_controller->data(key, at);
        if (place == RootValue) {
            QVERIFY2(value == preset, when); // the default colour, filled in as for a missing key
        } else if (place == InstrumentValue && warned) {
            QVERIFY2(!value.isValid(), when);
        } else if (place == InstrumentValue) {
            QVERIFY2(value == QVariant(QColor()), when);
        } else {
            QVERIFY2(value == QVariant(QStringLiteral("<span style=\"color:garbage\">a</span>")), when);
        }
    };

    m_controller->requestLoad(fileName);
    // A load with warnings still takes the file as the document's file.
    QCOMPARE(m_controller->fileName(), QFileInfo(fileName).absoluteFilePath());
    const QStringList warnings = m_controller->fileWarnings();
    QCOMPARE(warnings.size(), warned ? 1 : 0);
    if (warned) {
        // The warning names the key, followed by a blank. For style keys it also gives the default
        // colour shown, in the text form the file uses.
        QVERIFY2(warnings.first().contains(key + " "), qPrintable(warnings.first()));
        if (place == RootValue) {
            const QString colour = QmdVelkaValues::colourText(preset.value<QColor>());
            QVERIFY2(warnings.first().contains("default colour " + colour), qPrintable(warnings.first()));
        }
    }
    checkDocument("loaded");

    // This save over the loaded file is the first one, and it creates the backup.
    m_controller->requestSave(fileName);
    QVERIFY(m_controller->fileErrorString().isEmpty());
    const QByteArray saved = fileBytes(fileName);
    // Black, opaque as a style colour writes it and as an instrument's does.
    QVERIFY2(!saved.contains("#000000ff") && !saved.contains("<string>#000000</string>"), saved.constData());
    // The backup exists only when something was warned about, and then it holds the original
    // bytes.
    QCOMPARE(QFile::exists(QmdDocController::backupFileName(fileName)), warned);
    if (warned)
        QCOMPARE(fileBytes(QmdDocController::backupFileName(fileName)), original);

    // The saved file has nothing left to warn about, and reading it gives the same document.
    m_controller->requestLoad(fileName);
    QVERIFY2(m_controller->fileWarnings().isEmpty(), qPrintable(m_controller->fileWarnings().join('\n')));
    checkDocument("loaded again");
}

// A warning about a network value quotes a long value (or key, or element
// name) in part, so that a line of thousands of characters in a file makes
// no message as wide.
void TestQmdVelkaFile::longValuesAreQuotedShort_data()
{
    QTest::addColumn<QByteArray>("pairs");

    // A value 2000 characters wide. Each row puts it where a different warning would quote it.
    const QByteArray wide(2000, 'w');
    QTest::newRow("element kind") << elementsPairs("<key>4</key><dict><key>ContainerType</key><string>StrDict</string>"
                                                   "<key>Type</key><string>" + wide + "</string></dict>");
    QTest::newRow("style colour") << "<key>StyleNodesColor</key><string>" + wide + "</string>";
    QTest::newRow("style colour key") << "<key>Style" + wide + "Color</key><string>none</string>";
    // Here the wide text is the tag of an unknown value type, not its contents.
    QTest::newRow("style colour of another kind") << "<key>StyleNodesColor</key><" + wide + "/>";
    QTest::newRow("instrument colour")
        << "<key>Instruments</key><dict><key>ContainerType</key><string>IntDict</string><key>1</key><dict>"
           "<key>ContainerType</key><string>StrDict</string><key>Color</key><string>" + wide + "</string></dict></dict>";
    QTest::newRow("tempo") << "<key>Tempo</key><string>" + wide + "</string>";
}

void TestQmdVelkaFile::longValuesAreQuotedShort()
{
    QFETCH(QByteArray, pairs);
    const QString fileName = m_dir->filePath("wide.vlk");
    writeFile(fileName, documentFile(pairs));
    QSignalSpy loaded(m_controller.get(), &QmdDocController::fileLoaded);
    m_controller->requestLoad(fileName);
    QCOMPARE(loaded.count(), 1);
    const QStringList warnings = m_controller->fileWarnings();
    QCOMPARE(warnings.size(), 1);
    // The quote is cut and ends with an ellipsis after some of the 'w' characters. The whole
    // warning stays under 200 characters.
    QVERIFY2(warnings.first().contains(QStringLiteral("w…")), qPrintable(warnings.first()));
    QVERIFY2(warnings.first().size() < 200, qPrintable(warnings.first()));
}

void TestQmdVelkaFile::replacedCharactersAreReported()
{
    // The text holds U+0007, a character XML 1.0 cannot hold.
    m_controller->requestAddTextBox(TickPos(0, 0), QStringLiteral("bell \u0007 here"));
    const QmdItemId box = m_controller->elementIds().first();
    const QString fileName = m_dir->filePath("bell.vlk");
    QSignalSpy reported(m_controller.get(), &QmdDocController::fileWarningsReported);
    QSignalSpy saved(m_controller.get(), &QmdDocController::fileSaved);
    // The save still succeeds, with one warnings signal.
    m_controller->requestSave(fileName);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(reported.count(), 1);
    const QStringList warnings = m_controller->fileWarnings();
    QCOMPARE(warnings.size(), 1);
    // The warning names where the character was, as the path "Elements/<id>/Text".
    QVERIFY2(warnings.first().contains(QStringLiteral("\"Elements/%1/Text\"").arg(box)), qPrintable(warnings.first()));
    // The character is written as the UTF-8 bytes of U+FFFD, the Unicode replacement character,
    // and the text around it is kept.
    QVERIFY(fileBytes(fileName).contains("bell \xef\xbf\xbd here"));
}

// Runs the suite under a full QApplication, since tests such as savedDocumentLoadsEqual use QColor
// values.
QTEST_MAIN(TestQmdVelkaFile)
#include "tst_qmdvelkafile.moc"
