/*
 * Converts network values between the form the document holds and the text written in files and on
 * the clipboard, and tells a reader which conversion a leaf needs. leafPlace classifies a leaf by
 * its path; the place and key then pick the conversion: the word table, read both ways, for the
 * three word keys; unsigned reading; clamped timing values; colours with optional alpha digits;
 * "{x, y}" positions; and 0/1 channel masks. The functions keep no state beyond the constant word
 * table and two patterns compiled once in function statics.
 */
#include "qmdvelkavalues.h"
#include "qmdvelkakeys.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace QmdVelkaValues {

namespace {

// One row of the word table: the element key, its int value, and the text for that value.
struct Word
{
    QLatin1StringView key;
    int value;
    QLatin1StringView word;
};

// The written word of each value comes first; later rows are older words
// that are still read.
const Word words[] = {
    {QLatin1StringView("Type"), 1, QLatin1StringView("Edge")},
    {QLatin1StringView("Type"), 2, QLatin1StringView("Node")},
    {QLatin1StringView("Type"), 3, QLatin1StringView("TextBox")},
    {QLatin1StringView("Type"), 4, QLatin1StringView("VoiceGroup")},
    {QLatin1StringView("Type"), 1, QLatin1StringView("Arc")},
    {QLatin1StringView("Type"), 4, QLatin1StringView("Player")},
    {QLatin1StringView("Path"), 0, QLatin1StringView("CityBlock")},
    {QLatin1StringView("Path"), 1, QLatin1StringView("CityBlockFlipped")},
    {QLatin1StringView("Path"), 2, QLatin1StringView("Direct")},
    {QLatin1StringView("SignallingMethod"), 0, QLatin1StringView("Sequential")},
    {QLatin1StringView("SignallingMethod"), 1, QLatin1StringView("Parallel")},
    {QLatin1StringView("SignallingMethod"), 2, QLatin1StringView("Random")},
};

} // namespace

LeafPlace leafPlace(const QStringList &path)
{
    // Compiled once, on the first call, and shared by later calls.
    static const QRegularExpression styleColourKey(QStringLiteral("^Style.*Color$"));
    if (path.isEmpty())
        return LeafPlace::Other;
    // A single key is a root key: one starting "Style" and ending "Color" is a style colour, any
    // other a document-wide value.
    if (path.size() == 1)
        return styleColourKey.match(path.first()).hasMatch() ? LeafPlace::StyleColour : LeafPlace::RootValue;
    // A path of two keys names a child of a root container, never a value of one element or
    // instrument.
    if (path.size() < 3)
        return LeafPlace::Other;
    // The last key is the leaf's own and the one before it names the element or record, so the key
    // two above the leaf is the container's: for the path Elements, an element's key, Type, it is
    // "Elements".
    const QString &grandparentKey = path.at(path.size() - 3);
    if (grandparentKey == QmdVelkaKeys::Elements)
        return LeafPlace::ElementValue;
    if (grandparentKey == QmdVelkaKeys::Instruments)
        return LeafPlace::InstrumentValue;
    return LeafPlace::Other;
}

bool isWordKey(const QString &key)
{
    return key == QmdVelkaKeys::Type || key == QmdVelkaKeys::Path || key == QmdVelkaKeys::SignallingMethod;
}

QString wordOf(const QString &key, int value)
{
    // The first matching row wins, and written words come before older ones, so value 1 of "Type"
    // gives "Edge", not "Arc".
    for (const Word &entry : words) {
        if (key == entry.key && value == entry.value)
            return QString(entry.word);
    }
    return QString();
}

QString wordOf(const QString &key, const QVariant &value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // toLongLong also accepts a text of a whole number, but a double or bool is refused even when
    // it converts (1.0 or true get no word), as is any number outside int's range.
    if (!ok || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Bool
        || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return QString();
    return wordOf(key, int(number));
}

int valueOfWord(const QString &key, const QString &word, bool *known)
{
    if (known)
        *known = true;
    // The word as written first; then in any letter case, which folds one
    // UTF-16 unit to one, so that a word of another length cannot match.
    for (const Word &entry : words) {
        // An exact match is tried over the whole table before any case-insensitive one.
        if (word == entry.word && key == entry.key)
            return entry.value;
    }
    for (const Word &entry : words) {
        // A case-insensitive match comes second: "node" for "Type" fails the first pass and gives
        // 2 here.
        if (word.size() == entry.word.size() && key == entry.key
            && word.compare(entry.word, Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    if (known)
        *known = false;
    // 0 is also the value of "CityBlock" and "Sequential", so only *known tells an unknown word
    // from those.
    return 0;
}

bool isUnsignedKey(LeafPlace place, const QString &key)
{
    switch (place) {
    case LeafPlace::RootValue:
        return key == QmdVelkaKeys::Tempo || key == QmdVelkaKeys::PrincipalsToBeatsNumerator
            || key == QmdVelkaKeys::PrincipalsToBeatsDenominator || key == QmdVelkaKeys::DivsPerPrincipal;
    case LeafPlace::ElementValue:
        return key == QmdVelkaKeys::FromNode || key == QmdVelkaKeys::ToNode
            || key == QmdVelkaKeys::InitialInstrument || key == QmdVelkaKeys::Instrument;
    // Keys at any other place, such as a root "Instrument", are never read as unsigned.
    default:
        return false;
    }
}

// *range is left untouched when the key has no range.
bool timingRange(const QString &key, TimingRange *range)
{
    if (key == QmdVelkaKeys::Tempo)
        *range = TimingRange{1, 999, 120};
    else if (key == QmdVelkaKeys::PrincipalsToBeatsNumerator || key == QmdVelkaKeys::PrincipalsToBeatsDenominator)
        *range = TimingRange{1, 128, 1};
    else
        return false;
    return true;
}

QVariant boundedTimingValue(const TimingRange &range, const QVariant &value, bool *changed)
{
    bool number = false;
    double given = 0.0;
    // Only numbers and texts can give a value; any other type, bool included, falls to the
    // default.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        given = value.toDouble(&number);
        break;
    case QMetaType::QString:
        given = value.toString().trimmed().toDouble(&number);
        break;
    default:
        break;
    }
    if (!number || std::isnan(given)) {
        *changed = true;
        return QVariant(range.fallback);
    }
    // Rounding and clamping in double keep a huge value from overflowing before it becomes a uint.
    // For 150.4 the result is 150 with *changed true; for the int 0 it is 1; for the text " 90 "
    // it is 90, still changed because the type was a text.
    const uint bounded = uint(std::clamp(std::round(given), double(range.lowest), double(range.highest)));
    *changed = value.typeId() == QMetaType::QString || double(bounded) != given;
    return QVariant(bounded);
}

QString colourText(const QColor &colour)
{
    // name() gives "#rrggbb"; the alpha follows as two lower-case hex digits, so opaque red is
    // "#ff0000ff".
    return QStringLiteral("%1%2").arg(colour.name()).arg(colour.alpha(), 2, 16, QLatin1Char('0'));
}

QString opaqueColourText(const QColor &colour)
{
    if (!colour.isValid())
        return QString();
    return colour.alpha() == 255 ? colour.name() : colourText(colour);
}

QColor colourFromText(const QString &text)
{
    const QString lower = text.toLower();
    // The first seven characters give the colour, "#rrggbb" after lower-casing; a text of seven or
    // fewer is returned as QColor reads it, opaque.
    QColor colour(lower.left(7));
    if (!colour.isValid() || lower.size() <= 7)
        return colour;
    bool ok = false;
    const int alpha = lower.mid(7, 2).toInt(&ok, 16);
    // Digits 8 and 9 give the alpha: "#FF000080" is red with alpha 128; unreadable digits give
    // alpha 0.
    colour.setAlpha(ok ? alpha : 0);
    return colour;
}

QString positionText(const QmdVelka::TickPos &pos)
{
    return QStringLiteral("{%1, %2}").arg(pos.x).arg(pos.y);
}

namespace {

// Reads an optional sign and up to 18 decimal digits (never too many for a
// qint64) at text[*at]; false when there are none or more.
bool readPlainNumber(QStringView text, qsizetype *at, qint64 *number)
{
    qsizetype i = *at;
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qint64 value = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        // A 19th digit is refused: 18 digits stay below 10^18, so value * 10 cannot overflow a
        // qint64; the caller then falls back to the pattern.
        if (digits == 18)
            return false;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    if (digits == 0)
        return false;
    *at = i;
    *number = negative ? -value : value;
    return true;
}

// The form the program writes, "{x, y}" with numbers of up to 18 digits, read
// without the general pattern; false for anything else.
bool readPlainPosition(QStringView text, QmdVelka::TickPos *pos)
{
    // Starts past the opening brace. For "{12, -3}" x reads 12 and stops at the comma, the space
    // is skipped, y reads -3 and must stop on the final "}".
    qsizetype at = 1;
    qint64 x = 0;
    qint64 y = 0;
    if (text.isEmpty() || text[0] != u'{' || !readPlainNumber(text, &at, &x) || at == text.size()
        || text[at] != u',')
        return false;
    ++at;
    // Only spaces are skipped here; a tab or other blank falls through to the general pattern.
    while (at < text.size() && text[at] == u' ')
        ++at;
    if (!readPlainNumber(text, &at, &y) || at != text.size() - 1 || text[at] != u'}')
        return false;
    *pos = QmdVelka::TickPos(x, y);
    return true;
}

} // namespace

QmdVelka::TickPos positionFromText(const QString &text)
{
    QmdVelka::TickPos plain;
    // The fast path handles the program's own form without running the pattern.
    if (readPlainPosition(text, &plain))
        return plain;
    static const QRegularExpression form(QStringLiteral("^\\{([+-]?\\d+),\\s*([+-]?\\d+)\\}$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return QmdVelka::TickPos();
    // A capture too long for a qint64 makes toLongLong give 0 for that coordinate.
    return QmdVelka::TickPos(match.captured(1).toLongLong(), match.captured(2).toLongLong());
}

QString channelText(const QBitArray &bits)
{
    // One character per bit: 16 bits with bits 0 and 2 set give "1010000000000000".
    QString text(bits.size(), QLatin1Char('0'));
    for (qsizetype i = 0; i < bits.size(); ++i) {
        if (bits.testBit(i))
            text[i] = QLatin1Char('1');
    }
    return text;
}

bool isChannelText(const QString &text)
{
    // The empty text is refused so that an empty text reads back as a text, not as an empty mask.
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return false;
    }
    return true;
}

QBitArray channelsFromText(const QString &text)
{
    // The result is exactly as long as the text, so channelText and this function round-trip.
    QBitArray bits(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('1'))
            bits.setBit(i);
    }
    return bits;
}

} // namespace QmdVelkaValues
