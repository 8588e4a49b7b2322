/*
 * Tests writing a QmdMemModel as an XML property list and reading it back. writeDocument and
 * readDocument wrap QmdPropertyListExporter and QmdPropertyListImporter around an in-memory
 * buffer. The helpers plist, strDict, intDict and nested build files by hand, and each dict names
 * its kind under a ContainerType key. Models are compared through dumpModel and dumpValue, so a
 * round trip passes when the dumps match. RandomDocument builds seeded documents, and
 * PointExporter and PointImporter show a subclass converting one kind of value itself.
 */
#include "modeltestutil.h"
#include "qmdmemmodel.h"
#include "qmdpropertylistexporter.h"
#include "qmdpropertylistimporter.h"

#include <QBuffer>
#include <QFile>
#include <QPoint>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// These are the XML declaration and property-list doctype that the writer's output is expected to
// begin with.
const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\""
                          " \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// Wraps a body in a version 1.0 plist element after the header, with no line breaks.
QByteArray plist(const QByteArray &body)
{
    return header + "<plist version=\"1.0\">" + body + "</plist>";
}

// A StrDict names its kind first, under ContainerType; pairs holds key and value elements that are
// already written.
QByteArray strDict(const QByteArray &pairs)
{
    return "<dict><key>ContainerType</key><string>StrDict</string>" + pairs + "</dict>";
}

QByteArray intDict(const QByteArray &pairs)
{
    return "<dict><key>ContainerType</key><string>IntDict</string>" + pairs + "</dict>";
}

// StrDicts nested levels deep, each holding the next under "a", around true.
QByteArray nested(int levels)
{
    // nested(0) is the bare true, and each level adds one dict around it, so nested(2) holds true
    // two dicts deep.
    QByteArray value = "<true/>";
    for (int i = 0; i < levels; ++i)
        value = strDict("<key>a</key>" + value);
    return value;
}

QByteArray writeDocument(QmdModel *model, const QmdIndex &index = QmdIndex(),
                         const QSet<QmdIndex> &exclusions = QSet<QmdIndex>())
{
    // A QBuffer built without an array keeps its own. A failed write only logs a warning, and the
    // bytes written up to that point are still returned.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QmdPropertyListExporter exporter(model, &buffer);
    exporter.setExclusions(exclusions);
    if (!exporter.write(index))
        qWarning("the exporter reported an error");
    return buffer.data();
}

// ok is what read returned; error and warnings are copied from the importer after the read.
struct ReadResult
{
    bool ok = false;
    QString error;
    QStringList warnings;
};

// bytes is taken by value because the QBuffer reads from a non-const array that it is given.
ReadResult readDocument(QmdModel *model, QByteArray bytes, const QmdIndex &target = QmdIndex())
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QmdPropertyListImporter importer(model, &buffer);
    ReadResult result;
    // The error string and warnings are collected whether or not the read succeeded.
    result.ok = importer.read(target);
    result.error = importer.errorString();
    result.warnings = importer.warnings();
    return result;
}

// { Elements: [7: {Name, Pos}, 12: {}], Flag, Gain, Temp: {States: [3: true]}, Tempo }
void buildFixture(QmdMemModel &model)
{
    // The direct interface writes to the model at once, outside requests. Name holds markup
    // characters that the writer must escape.
    QmdDirectModelInterface doc(&model);
    const QmdIndex root;
    doc.setType(QStringLiteral("Elements"), Qmd::IntDict, root);
    const QmdIndex elements = doc.index(QStringLiteral("Elements"), root);
    doc.setType(7, Qmd::StrDict, elements);
    doc.setType(12, Qmd::StrDict, elements);
    doc.setData(QStringLiteral("Name"), QStringLiteral("Node <1> & \"2\""), doc.index(7, elements));
    doc.setData(QStringLiteral("Flag"), true, root);
    doc.setData(QStringLiteral("Gain"), 0.25, root);
    doc.setData(QStringLiteral("Tempo"), 120, root);
    doc.setType(QStringLiteral("Temp"), Qmd::StrDict, root);
    const QmdIndex temp = doc.index(QStringLiteral("Temp"), root);
    doc.setType(QStringLiteral("States"), Qmd::IntDict, temp);
    doc.setData(3, true, doc.index(QStringLiteral("States"), temp));
}

// Random documents: nested containers of both kinds holding bool, int,
// double and string leaves, with keys and texts that need care in XML.
class RandomDocument
{
public:
    // The same seed always builds the same document.
    explicit RandomDocument(quint32 seed)
        : m_rng(seed)
    {
    }

    void fill(QmdMemModel &model)
    {
        QmdDirectModelInterface doc(&model);
        fillContainer(doc, QmdIndex(), Qmd::StrDict, 0);
    }

private:
    void fillContainer(QmdDirectModelInterface &doc, const QmdIndex &container, Qmd::ContainerType type,
                       int depth)
    {
        // The root gets 4 to 8 entries and deeper containers get 0 to 6. A third of the entries
        // nest while the depth is below 4, so documents are at most five containers deep.
        const int count = depth == 0 ? 4 + m_rng.bounded(5) : m_rng.bounded(7);
        for (int i = 0; i < count; ++i) {
            const bool nested = depth < 4 && m_rng.bounded(3) == 0;
            const Qmd::ContainerType childType = m_rng.bounded(2) ? Qmd::IntDict : Qmd::StrDict;
            QmdIndex child;
            if (type == Qmd::IntDict) {
                const QmdItemId id = randomId();
                if (nested)
                    doc.setType(id, childType, container);
                else
                    doc.setData(id, randomLeaf(), container);
                // The index of the entry just written becomes the parent when that entry nests.
                child = doc.index(id, container);
            } else {
                QString key;
                // A StrDict key may be neither empty nor ContainerType, the key that the written
                // form uses for a dict's kind.
                do
                    key = randomText();
                while (key.isEmpty() || key == QLatin1String("ContainerType"));
                if (nested)
                    doc.setType(key, childType, container);
                else
                    doc.setData(key, randomLeaf(), container);
                child = doc.index(key, container);
            }
            if (nested)
                fillContainer(doc, child, childType, depth + 1);
        }
    }

    QmdItemId randomId()
    {
        // A quarter of the ids are 1, a quarter are the largest id, and the rest are random but
        // never 0; the reading side refuses id 0.
        switch (m_rng.bounded(4)) {
        case 0:
            return 1;
        case 1:
            return std::numeric_limits<QmdItemId>::max();
        default:
            return qMax<quint32>(1, m_rng.generate());
        }
    }

    QVariant randomLeaf()
    {
        // Bools, ints, doubles and strings are equally likely.
        switch (m_rng.bounded(4)) {
        case 0:
            return bool(m_rng.bounded(2));
        case 1:
            return int(m_rng.generate());
        case 2: {
            double value;
            // Any 64-bit pattern except a NaN is accepted, so infinities, signed zeros and
            // subnormals all occur.
            do {
                const quint64 bits = m_rng.generate64();
                memcpy(&value, &bits, sizeof value);
            } while (std::isnan(value));
            return value;
        }
        default:
            return randomText();
        }
    }

    // Up to eight characters from a pool of markup, white space, non-ASCII
    // and digits. White-space-only texts never hold a carriage return: the
    // reader cannot keep one there (see the exporter).
    QString randomText()
    {
        static const QString pool = QStringLiteral("a Z<>&\"']%1\t\n\r\u00e9\u20ac") + QChar(0xD83C)
            + QChar(0xDFB5);
        QString text;
        const int length = m_rng.bounded(9);
        for (int i = 0; i < length; ++i) {
            // The bound leaves out the pool's last unit, its low surrogate. That unit is only
            // added as the second half of the pair taken when the high surrogate at index 16 is
            // drawn.
            const int at = m_rng.bounded(pool.size() - 1);
            if (pool.at(at).isHighSurrogate())
                text += pool.mid(at, 2);
            else if (!pool.at(at).isLowSurrogate())
                text += pool.at(at);
        }
        if (text.trimmed().isEmpty())
            text.remove(u'\r');
        return text;
    }

    QRandomGenerator m_rng;
};

// A writer and a reader that keep points as "x,y" strings, as a document
// with values of its own does.
class PointExporter : public QmdPropertyListExporter
{
public:
    using QmdPropertyListExporter::QmdPropertyListExporter;
    void writeLeaf(const QmdIndex &index) override
    {
        const QVariant value = data(index);
        // Only QPoint values are written as an "x,y" string; every other value goes to the base
        // writer.
        if (value.typeId() != QMetaType::QPoint)
            return QmdPropertyListExporter::writeLeaf(index);
        const QPoint point = value.toPoint();
        writeTextElement(QStringLiteral("string"), QStringLiteral("%1,%2").arg(point.x()).arg(point.y()));
    }
};

class PointImporter : public QmdPropertyListImporter
{
public:
    using QmdPropertyListImporter::QmdPropertyListImporter;
    QVariant readLeaf(const Leaf &leaf) override
    {
        // Any leaf under the key Pos is parsed as a point, at any depth; missing parts read as 0.
        if (leaf.key() != QLatin1String("Pos"))
            return QmdPropertyListImporter::readLeaf(leaf);
        const QStringList parts = leaf.text.split(u',');
        return QPoint(parts.value(0).toInt(), parts.value(1).toInt());
    }
};

} // namespace

class tst_QmdPropertyList : public QObject
{
    Q_OBJECT

private slots:
    void writtenForm();
    void randomDocumentsRoundTrip_data();
    void randomDocumentsRoundTrip();
    void leafTypes_data();
    void leafTypes();
    void exclusions();
    void pieceWiseWriting();
    void subclassConversionsAtEveryDepth();
    void deviceFailure();
    void refusedFiles_data();
    void refusedFiles();
    void skippedParts_data();
    void skippedParts();
    void shownText_data();
    void shownText();
    void longPartsAreQuotedShort_data();
    void longPartsAreQuotedShort();
    void readingIntoAnEntry();
};

// Temp is excluded, so the expected text lacks it. Each entry is a key element followed by its
// value, indented four spaces per level, and the Name text is escaped. Comparing lists of lines
// makes a mismatch show the line where it occurs.
void tst_QmdPropertyList::writtenForm()
{
    QmdMemModel model(Qmd::StrDict);
    buildFixture(model);
    QmdDirectModelInterface doc(&model);
    const QmdIndex temp = doc.index(QStringLiteral("Temp"), QmdIndex());

    const QByteArray expected = header
        + "<plist version=\"1.0\">\n"
          "    <dict>\n"
          "        <key>ContainerType</key>\n"
          "        <string>StrDict</string>\n"
          "        <key>Elements</key>\n"
          "        <dict>\n"
          "            <key>ContainerType</key>\n"
          "            <string>IntDict</string>\n"
          "            <key>7</key>\n"
          "            <dict>\n"
          "                <key>ContainerType</key>\n"
          "                <string>StrDict</string>\n"
          "                <key>Name</key>\n"
          "                <string>Node &lt;1&gt; &amp; &quot;2&quot;</string>\n"
          "            </dict>\n"
          "            <key>12</key>\n"
          "            <dict>\n"
          "                <key>ContainerType</key>\n"
          "                <string>StrDict</string>\n"
          "            </dict>\n"
          "        </dict>\n"
          "        <key>Flag</key>\n"
          "        <true/>\n"
          "        <key>Gain</key>\n"
          "        <real>0.25</real>\n"
          "        <key>Tempo</key>\n"
          "        <integer>120</integer>\n"
          "    </dict>\n"
          "</plist>";
    QCOMPARE(QString::fromUtf8(writeDocument(&model, QmdIndex(), {temp})).split(u'\n'),
             QString::fromUtf8(expected).split(u'\n'));
}

// Forty fixed seeds are used, so any failing document can be rebuilt from its row name.
void tst_QmdPropertyList::randomDocumentsRoundTrip_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 40; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void tst_QmdPropertyList::randomDocumentsRoundTrip()
{
    QFETCH(quint32, seed);
    QmdMemModel original(Qmd::StrDict);
    RandomDocument(seed).fill(original);

    QmdMemModel copy(Qmd::StrDict);
    // A copy that has been written and then read must match the original, with no warnings at all.
    const ReadResult result = readDocument(&copy, writeDocument(&original));
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY2(result.warnings.isEmpty(), qPrintable(result.warnings.join('\n')));
    QCOMPARE(dumpModel(copy), dumpModel(original));
}

void tst_QmdPropertyList::leafTypes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QVariant>("readBack");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("true") << QVariant(true) << QByteArray("<true/>") << QVariant(true);
    QTest::newRow("false") << QVariant(false) << QByteArray("<false/>") << QVariant(false);
    QTest::newRow("int") << QVariant(INT_MIN) << QByteArray("<integer>-2147483648</integer>") << QVariant(INT_MIN);
    // Integers read back as the smallest of int, qlonglong and qulonglong that holds them:
    // 4294967295 becomes a qlonglong, and -5 stored as a qlonglong becomes an int.
    QTest::newRow("uint above int")
        << QVariant(4294967295u) << QByteArray("<integer>4294967295</integer>") << QVariant(qlonglong(4294967295));
    QTest::newRow("ulonglong max") << QVariant(std::numeric_limits<qulonglong>::max())
                                   << QByteArray("<integer>18446744073709551615</integer>")
                                   << QVariant(std::numeric_limits<qulonglong>::max());
    QTest::newRow("longlong within int") << QVariant(qlonglong(-5)) << QByteArray("<integer>-5</integer>")
                                         << QVariant(-5);
    QTest::newRow("longlong beyond int") << QVariant(qlonglong(-3000000000)) << QByteArray("<integer>-3000000000</integer>")
                                         << QVariant(qlonglong(-3000000000));
    QTest::newRow("longlong min") << QVariant(std::numeric_limits<qlonglong>::min())
                                  << QByteArray("<integer>-9223372036854775808</integer>")
                                  << QVariant(std::numeric_limits<qlonglong>::min());
    // Doubles are written in the shortest form that reads back as the same value: 0.1 + 0.2 needs
    // 17 digits, and the smallest subnormal is written as 5e-324.
    QTest::newRow("double shortest") << QVariant(0.1 + 0.2) << QByteArray("<real>0.30000000000000004</real>")
                                     << QVariant(0.1 + 0.2);
    QTest::newRow("double tiny") << QVariant(5e-324) << QByteArray("<real>5e-324</real>") << QVariant(5e-324);
    // Negative infinity is written as -inf and negative zero as -0, and both read back.
    QTest::newRow("double infinite") << QVariant(-inf) << QByteArray("<real>-inf</real>") << QVariant(-inf);
    QTest::newRow("negative zero") << QVariant(-0.0) << QByteArray("<real>-0</real>") << QVariant(-0.0);
    // An unset value is written as an empty string, so it reads back as an empty QString; values
    // of other types are written as their text.
    QTest::newRow("unset") << QVariant() << QByteArray("<string></string>") << QVariant(QString(""));
    QTest::newRow("other types as text")
        << QVariant(QByteArray("raw")) << QByteArray("<string>raw</string>") << QVariant(QStringLiteral("raw"));
    // Text made only of white space goes in CDATA, and carriage returns are written as character
    // references, so the reader keeps them.
    QTest::newRow("white space only") << QVariant(QStringLiteral(" \t\n"))
                                      << QByteArray("<string><![CDATA[ \t\n]]></string>")
                                      << QVariant(QStringLiteral(" \t\n"));
    QTest::newRow("carriage return") << QVariant(QStringLiteral("a\r\nb\r"))
                                     << QByteArray("<string>a&#13;\nb&#13;</string>")
                                     << QVariant(QStringLiteral("a\r\nb\r"));
    // Markup, including a literal ]]> and an entity-like &amp;, is escaped character by character
    // rather than put in CDATA.
    QTest::newRow("markup") << QVariant(QStringLiteral("]]> <x/> &amp;"))
                            << QByteArray("<string>]]&gt; &lt;x/&gt; &amp;amp;</string>")
                            << QVariant(QStringLiteral("]]> <x/> &amp;"));
    // A control character and an unpaired surrogate each become U+FFFD in the file, and they stay
    // that way on reading.
    QTest::newRow("control character")
        << QVariant(QStringLiteral("a\u0001b")) << QByteArray("<string>a\xef\xbf\xbd" "b</string>")
        << QVariant(QStringLiteral("a\ufffdb"));
    QTest::newRow("unpaired surrogate")
        << QVariant(QStringLiteral("x") + QChar(0xD83C)) << QByteArray("<string>x\xef\xbf\xbd</string>")
        << QVariant(QStringLiteral("x\ufffd"));
}

void tst_QmdPropertyList::leafTypes()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, element);
    QFETCH(QVariant, readBack);

    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface(&model).setData(QStringLiteral("Value"), value, QmdIndex());
    const QByteArray file = writeDocument(&model);
    // The file must hold the element right after the key, at the root's indentation.
    QVERIFY2(file.contains("<key>Value</key>\n        " + element + "\n"), file.constData());

    // What a file gives back keeps its type and value through further saves and loads.
    QByteArray written = file;
    // Each cycle reads the previous cycle's output, so the first cycle reads the original file.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        QmdMemModel copy(Qmd::StrDict);
        QVERIFY(readDocument(&copy, written).ok);
        const QVariant read = copy.data(copy.index(QStringLiteral("Value"), QmdIndex()));
        // Comparing type and text rather than the variants tells -0 apart from 0.
        QCOMPARE(read.typeId(), readBack.typeId());
        QCOMPARE(read.toString(), readBack.toString());
        written = writeDocument(&copy);
    }
}

void tst_QmdPropertyList::exclusions()
{
    QmdMemModel model(Qmd::StrDict);
    buildFixture(model);
    QmdDirectModelInterface doc(&model);
    const QmdIndex elements = doc.index(QStringLiteral("Elements"), QmdIndex());

    // A nested entry and a root key are left out, key and value.
    QmdMemModel copy(Qmd::StrDict);
    // Entry 7 and Temp are excluded; removing the same two entries from model afterwards must make
    // the dumps agree.
    QVERIFY(readDocument(&copy, writeDocument(&model, QmdIndex(),
                                              {doc.index(7, elements), doc.index(QStringLiteral("Temp"), QmdIndex())}))
                .ok);
    doc.remove(7, elements);
    doc.remove(QStringLiteral("Temp"), QmdIndex());
    QCOMPARE(dumpModel(copy), dumpModel(model));

    // Excluding the written index leaves an empty plist, which reads nothing.
    const QByteArray empty = writeDocument(&model, elements, {elements});
    QCOMPARE(empty, header + "<plist version=\"1.0\"/>");
    const ReadResult result = readDocument(&copy, empty);
    QVERIFY(result.ok);
    QVERIFY(result.warnings.isEmpty());
    QCOMPARE(dumpModel(copy), dumpModel(model));
}

void tst_QmdPropertyList::pieceWiseWriting()
{
    QmdMemModel model(Qmd::StrDict);
    buildFixture(model);
    QmdDirectModelInterface doc(&model);
    const QmdIndex elements = doc.index(QStringLiteral("Elements"), QmdIndex());

    // The exporter writes into this buffer piece by piece instead of through write().
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QmdPropertyListExporter exporter(&model, &buffer);
    // writeBegin, one writeIntDict and writeEnd write a single IntDict of the two listed entries.
    // Elements holds only these two entries, so a paste of them matches Elements.
    exporter.writeBegin();
    exporter.writeIntDict({doc.index(12, elements), doc.index(7, elements)});
    exporter.writeEnd();
    // Success is checked once, after all three calls.
    QVERIFY(!exporter.hasError());

    QmdMemModel target(Qmd::StrDict);
    QmdDirectModelInterface pasted(&target);
    pasted.setType(QStringLiteral("Paste"), Qmd::IntDict, QmdIndex());
    // Reading into the Paste container places the pasted entries inside it.
    QVERIFY(readDocument(&target, buffer.data(), pasted.index(QStringLiteral("Paste"), QmdIndex())).ok);
    QCOMPARE(dumpValue(target, pasted.index(QStringLiteral("Paste"), QmdIndex())), dumpValue(model, elements));
}

void tst_QmdPropertyList::subclassConversionsAtEveryDepth()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface doc(&model);
    doc.setType(QStringLiteral("A"), Qmd::IntDict, QmdIndex());
    const QmdIndex a = doc.index(QStringLiteral("A"), QmdIndex());
    doc.setType(4, Qmd::StrDict, a);
    // Pos sits both two containers deep and at the root, so the overrides must be reached at every
    // depth.
    doc.setData(QStringLiteral("Pos"), QPoint(-3, 8), doc.index(4, a));
    doc.setData(QStringLiteral("Pos"), QPoint(1, 2), QmdIndex());

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PointExporter exporter(&model, &out);
    QVERIFY(exporter.write(QmdIndex()));
    QVERIFY(out.data().contains("<string>-3,8</string>"));

    QmdMemModel copy(Qmd::StrDict);
    // in reads the same array that out wrote to.
    QBuffer in(&out.buffer());
    in.open(QIODevice::ReadOnly);
    PointImporter importer(&copy, &in);
    QVERIFY(importer.read(QmdIndex()));
    // The copy matches only if both points went out as strings and came back as QPoint values.
    QCOMPARE(dumpModel(copy), dumpModel(model));
}

void tst_QmdPropertyList::deviceFailure()
{
    QmdMemModel model(Qmd::StrDict);
    buildFixture(model);

    QBuffer closed;
    QmdPropertyListExporter toClosed(&model, &closed);
    // Writing to a QBuffer that was never opened logs this Qt warning and fails.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): device not open");
    QVERIFY(!toClosed.write(QmdIndex()));

    // Writes to /dev/full fail for lack of space, and opening it unbuffered makes each write reach
    // the device at once. Where the device is missing the test stops here, which skips the import
    // check too.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full on this system");
    QmdPropertyListExporter toFull(&model, &full);
    QVERIFY(!toFull.write(QmdIndex()));

    QmdPropertyListImporter fromClosed(&model, &closed);
    // Reading from the unopened buffer fails and leaves an error string.
    QVERIFY(!fromClosed.read(QmdIndex()));
    QVERIFY(!fromClosed.errorString().isEmpty());
}

void tst_QmdPropertyList::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    // Each row's error is the exact text the reader reports; the rows for files that are not
    // well-formed name the line and column where the XML parse stopped.
    QTest::newRow("unclosed element")
        << QByteArray("<plist version=\"1.0\">\n<dict>\n</plist>")
        << QStringLiteral("The file is not well-formed at line 3, column 8: Opening and ending tag mismatch.");
    QTest::newRow("cut short") << QByteArray("<plist version=\"1.0\">\n<dict><key>Tempo")
                               << QStringLiteral("The file is not well-formed at line 2, column 16: "
                                                 "Premature end of document.");
    // An empty file, a binary property list, plain text and XML whose root element is not plist
    // all fail as not a plist file.
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("The file is not a plist file.");
    QTest::newRow("binary property list") << QByteArray("bplist00\xd1\x01\x02", 11)
                                          << QStringLiteral("The file is not a plist file.");
    QTest::newRow("plain text") << QByteArray("Shopping list\n- milk\n") << QStringLiteral("The file is not a plist file.");
    QTest::newRow("other root") << QByteArray("<dict><key>A</key><true/></dict>")
                                << QStringLiteral("The file is not a plist file.");
    // A version other than 1.0, including an empty one, is refused, while a missing version
    // attribute is read (see skippedParts).
    QTest::newRow("other version") << QByteArray("<plist version=\"1.1\"><integer>1</integer></plist>")
                                   << QStringLiteral("The file is not a plist version 1.0 file.");
    // 255 dicts around a leaf are refused, while skippedParts reads 254 of them.
    QTest::newRow("nested too deep") << plist(nested(255))
                                     << QStringLiteral("The file nests values deeper than 256 levels.");
    QTest::newRow("empty version") << QByteArray("<plist version=\"\"><integer>1</integer></plist>")
                                   << QStringLiteral("The file is not a plist version 1.0 file.");
}

void tst_QmdPropertyList::refusedFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);

    QmdMemModel model(Qmd::StrDict);
    buildFixture(model);
    const QString before = dumpModel(model);
    const int steps = model.undoRedoCount();

    // The reader also prints the error as a debug message, which the test expects.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(error));
    const ReadResult result = readDocument(&model, file);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, error);
    // A refused file leaves the model as it was and adds no undo step.
    QCOMPARE(dumpModel(model), before);
    QCOMPARE(model.undoRedoCount(), steps);
}

void tst_QmdPropertyList::skippedParts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("dump");
    QTest::addColumn<int>("warnings");

    // Dumps show a StrDict as {key:value} and an IntDict as [id:value], with each leaf as
    // type(value); warnings counts what the reader skipped.
    QTest::newRow("no version attribute")
        << QByteArray("<plist>" + strDict("<key>A</key><true/>") + "</plist>") << QStringLiteral("{A:bool(true)}") << 0;
    QTest::newRow("empty plist") << plist("") << QStringLiteral("{}") << 0;
    // The dump of nested(254) is 254 openings of {a:, then the leaf, then 254 closing braces.
    QTest::newRow("nested as deep as allowed")
        << plist(nested(254)) << QString(QStringLiteral("{a:").repeated(254) + "bool(true)" + QString(254, u'}'))
        << 0;
    QTest::newRow("leaf on top") << plist("<integer>7</integer>") << QStringLiteral("int(7)") << 0;
    // ContainerType may come after other entries of its dict.
    QTest::newRow("kind named after its entries")
        << plist("<dict><key>A</key><integer>1</integer><key>ContainerType</key><string>StrDict</string>"
                 "<key>B</key><true/></dict>")
        << QStringLiteral("{A:int(1),B:bool(true)}") << 0;
    // A dict of unknown kind, with no kind, or with a kind that is not a string is skipped whole,
    // with one warning.
    QTest::newRow("unknown kind") << plist("<dict><key>ContainerType</key><string>Array</string>"
                                           "<key>A</key><integer>1</integer></dict>")
                                  << QStringLiteral("{}") << 1;
    QTest::newRow("no kind") << plist("<dict><key>A</key><integer>1</integer></dict>") << QStringLiteral("{}") << 1;
    QTest::newRow("kind not a string")
        << plist("<dict><key>ContainerType</key><integer>1</integer><key>A</key><true/></dict>")
        << QStringLiteral("{}") << 1;
    // A value with no key before it is skipped, and the next pair is still read.
    QTest::newRow("value where a key belongs")
        << plist(strDict("<integer>3</integer><key>A</key><false/>")) << QStringLiteral("{A:bool(false)}") << 1;
    QTest::newRow("empty key") << plist(strDict("<key></key><integer>3</integer><key>A</key><false/>"))
                               << QStringLiteral("{A:bool(false)}") << 2;
    QTest::newRow("key after key")
        << plist(strDict("<key>A</key><key>B</key><integer>3</integer><key>C</key><true/>"))
        << QStringLiteral("{C:bool(true)}") << 2;
    // A key at the end of a dict with no value is skipped with a warning.
    QTest::newRow("last key without value")
        << plist(strDict("<key>A</key><true/><key>B</key>")) << QStringLiteral("{A:bool(true)}") << 1;
    // Of these ids only 5 and 4294967295 are kept; 0, abc, -1, the one with a leading space and
    // 4294967296 each give a warning.
    QTest::newRow("ids that are not ids")
        << plist(intDict("<key>5</key><integer>1</integer>"
                         "<key>0</key>" + strDict("") + "<key>abc</key>" + strDict("")
                         + "<key>-1</key><integer>2</integer><key> 6</key><integer>2</integer>"
                           "<key>4294967296</key><integer>3</integer><key>4294967295</key><integer>4</integer>"))
        << QStringLiteral("[5:int(1),4294967295:int(4)]") << 5;
    // A skipped value leaves no key behind, so that a reader's default applies.
    QTest::newRow("unknown leaves")
        << plist(strDict("<key>A</key><array/><key>B</key><date>2001</date><key>C</key><true/>"))
        << QStringLiteral("{C:bool(true)}") << 2;
    // Surrounding spaces in a number are accepted, and so is the smallest qlonglong. Trailing
    // letters, non-numbers, 18446744073709551616 and 1e999 are each skipped with a warning.
    QTest::newRow("numbers")
        << plist(strDict("<key>A</key><integer>12abc</integer><key>B</key><real>fast</real>"
                         "<key>C</key><integer> 42 </integer><key>D</key><integer>-9223372036854775808</integer>"
                         "<key>E</key><integer>18446744073709551616</integer><key>F</key><real>1e999</real>"))
        << QStringLiteral("{C:int(42),D:qlonglong(-9223372036854775808)}") << 4;
    // A broken inner dict is skipped together with its key, and reading goes on with B.
    QTest::newRow("broken inner dict keeps its siblings")
        << plist(strDict("<key>A</key><dict><key>ContainerType</key><string>Set</string></dict>"
                         "<key>B</key><integer>2</integer>"))
        << QStringLiteral("{B:int(2)}") << 1;
    // In an IntDict, a bad leaf and a dict with no kind are skipped together with their ids, and
    // id 5 survives.
    QTest::newRow("skipped id entry")
        << plist(intDict("<key>3</key><integer>x</integer><key>4</key><dict><key>A</key><true/></dict>"
                         "<key>5</key><integer>5</integer>"))
        << QStringLiteral("[5:int(5)]") << 2;
    // A repeated key keeps the later value unless that value is skipped; in that case the earlier
    // value stays and the repeat adds a second warning.
    QTest::newRow("key met twice")
        << plist(strDict("<key>A</key><integer>1</integer><key>A</key><integer>2</integer>"))
        << QStringLiteral("{A:int(2)}") << 1;
    QTest::newRow("key met twice, later value skipped")
        << plist(strDict("<key>A</key><integer>1</integer><key>A</key><integer>x</integer>"))
        << QStringLiteral("{A:int(1)}") << 2;
}

void tst_QmdPropertyList::skippedParts()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, dump);
    QFETCH(int, warnings);

    QmdMemModel model(Qmd::StrDict);
    const ReadResult result = readDocument(&model, file);
    // Skipped parts only produce warnings; the read as a whole still succeeds.
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(dumpModel(model), dump);
    QCOMPARE(result.warnings.size(), warnings);
    for (const QString &warning : result.warnings)
        QVERIFY2(warning.startsWith(QLatin1String("Line ")), qPrintable(warning));
}

void tst_QmdPropertyList::shownText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // Text of up to 80 UTF-16 units is shown whole; longer text is cut to 80 units and ends with
    // an ellipsis.
    const QString ellipsis(QChar(0x2026));
    const QString keys = QStringLiteral("0123456789").repeated(8);
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("many") << QStringLiteral("many");
    QTest::newRow("as long as shown") << keys << keys;
    QTest::newRow("one more") << keys + "x" << keys + ellipsis;
    QTest::newRow("a whole line") << QString(2000, u'w') << QString(80, u'w') + ellipsis;
    // A character of two UTF-16 units across the cut is left out whole.
    const QString keyboard = QStringLiteral("\U0001F3B9");
    // 79 units plus a two-unit pair would exceed 80, so the pair is dropped and 79 units are
    // shown; with 78 units the pair fits exactly.
    QTest::newRow("pair across the cut") << QString(79, u'a') + keyboard + "b" << QString(79, u'a') + ellipsis;
    QTest::newRow("pair before the cut") << QString(78, u'a') + keyboard + "b" << QString(78, u'a') + keyboard + ellipsis;
}

void tst_QmdPropertyList::shownText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // shownText is static, so it can be tested without a file.
    QCOMPARE(QmdPropertyListImporter::shownText(text), shown);
}

// Every warning that quotes a part of the file quotes a long one in part.
void tst_QmdPropertyList::longPartsAreQuotedShort_data()
{
    QTest::addColumn<QByteArray>("file");

    // Each row places 2000 w characters in a different part that a warning quotes: a value, an
    // element name, a key or a dict's kind.
    const QByteArray wide(2000, 'w');
    QTest::newRow("value") << plist(strDict("<key>A</key><integer>" + wide + "</integer>"));
    QTest::newRow("kind of value") << plist(strDict("<key>A</key><" + wide + "/>"));
    QTest::newRow("value where a key belongs") << plist(strDict("<" + wide + "/><key>A</key><true/>"));
    QTest::newRow("key without value") << plist(strDict("<key>" + wide + "</key><key>A</key><true/>"));
    QTest::newRow("last key without value") << plist(strDict("<key>" + wide + "</key>"));
    QTest::newRow("kind of dict") << plist("<dict><key>ContainerType</key><string>" + wide + "</string></dict>");
    QTest::newRow("id") << plist(intDict("<key>" + wide + "</key><true/>"));
    // The same long key appears twice, so the repeated-key warning quotes it.
    QTest::newRow("key met twice")
        << plist(strDict("<key>" + wide + "</key><true/><key>" + wide + "</key><false/>"));
}

void tst_QmdPropertyList::longPartsAreQuotedShort()
{
    QFETCH(QByteArray, file);

    QmdMemModel model(Qmd::StrDict);
    const ReadResult result = readDocument(&model, file);
    QVERIFY2(result.ok, qPrintable(result.error));
    const QString all = result.warnings.join(u'\n');
    // Some warning must quote the first 80 w characters followed by an ellipsis, and no warning
    // may reach 200 units.
    QVERIFY2(all.contains(QString(80, u'w') + QChar(0x2026)), qPrintable(all));
    for (const QString &warning : result.warnings)
        QVERIFY2(warning.size() < 200, qPrintable(warning));
}

void tst_QmdPropertyList::readingIntoAnEntry()
{
    QmdMemModel model(Qmd::StrDict);
    buildFixture(model);
    QmdDirectModelInterface doc(&model);
    const QmdIndex elements = doc.index(QStringLiteral("Elements"), QmdIndex());
    const QmdIndex element = doc.index(12, elements);

    // Reading with element 12 as the target fills that entry: its new Name appears, while entry 7
    // and the root's Tempo stay as they were.
    QVERIFY(readDocument(&model, plist(strDict("<key>Name</key><string>Pasted</string>")), element).ok);
    QCOMPARE(dumpValue(model, elements), QStringLiteral("[7:{Name:QString(Node <1> & \"2\")},12:{Name:QString(Pasted)}]"));
    QCOMPARE(dumpValue(model, doc.index(QStringLiteral("Tempo"), QmdIndex())), QStringLiteral("int(120)"));
}

QTEST_GUILESS_MAIN(tst_QmdPropertyList)
#include "tst_qmdpropertylist.moc"
