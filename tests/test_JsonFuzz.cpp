#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringDecoder>

#include "core/Json.h"
#include "QtPrinters.h"

// Random JSON texts, valid ones and broken ones, read by our reader and by Qt's as the second opinion.
// The two readers differ where ours was made to differ; each such place is named in the comparison.

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// JSON texts from random trees of every kind of value, and mutations of them.
class JsonSource
{
public:
    explicit JsonSource(std::uint32_t seed)
        : m_random(seed)
    {}

    QByteArray document()
    {
        QByteArray out;
        blanks(out);
        m_chainLevels = 0;
        if (pick(0, 49) == 0)
            deepChain(out);
        else
            value(out, 0);
        blanks(out);
        return out;
    }

    // The levels of the last document when it was a deep chain, or 0.
    int chainLevels() const { return m_chainLevels; }

    QByteArray mutated(QByteArray text)
    {
        const int edits = pick(1, 3);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = text.isEmpty() ? 0 : pick(0, static_cast<int>(text.size()));
            switch (pick(0, 6)) {
            case 0:
                if (at < text.size())
                    text[at] = static_cast<char>(pick(0, 255));
                break;
            case 1:
                if (at < text.size())
                    text[at] = static_cast<char>(text[at] ^ (1 << pick(0, 7)));
                break;
            case 2:
                text.truncate(at);
                break;
            case 3:
            case 4: {
                static const char* const pieces[] = {
                    "\"", "[", "]", "{", "}", "\\", ",", ":", "e", "-", ".", "0", " ", "true", "null", "\x01", "\x1F",
                    "\x7F", "\x0B", "\x0C",
                    // Escapes whole, cut short and with a digit that is none.
                    "\\u", "\\uD83D", "\\uDC89", "\\u00G1", "\\uD83g", "\\u:",
                    // UTF-8 gone wrong: stray, cut short, overlong, a surrogate, beyond U+10FFFF; and
                    // its edges that are right.
                    "\x80", "\xBF", "\xFF", "\xC3", "\xE2\x82", "\xF0\x9F\x92", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF",
                    "\xE0\x9F\xBF", "\xF0\x80\x80\xAF", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80", "\xED\xBF\xBF",
                    "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xC2\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                    "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBB\xBF"};
                // One past the pieces: a NUL byte, which no piece can hold.
                const int which = pick(0, static_cast<int>(std::size(pieces)));
                if (which == static_cast<int>(std::size(pieces)))
                    text.insert(at, '\0');
                else
                    text.insert(at, pieces[which]);
                break;
            }
            case 5: {
                // A run repeated in place, often a member or element twice over.
                const qsizetype length = pick(0, static_cast<int>(std::min<qsizetype>(text.size() - at, 40)));
                text.insert(at + length, text.mid(at, length));
                break;
            }
            case 6: {
                const qsizetype length = pick(0, static_cast<int>(std::min<qsizetype>(text.size() - at, 8)));
                text.remove(at, length);
                break;
            }
            }
        }
        if (pick(0, 19) == 0)
            text.prepend(kBom);
        return text;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

private:
    void blanks(QByteArray& out)
    {
        static const char* const runs[] = {"", "", "", "", " ", "\t", "\r\n", "\n  ", " \r \t"};
        out += runs[pick(0, static_cast<int>(std::size(runs)) - 1)];
    }

    void value(QByteArray& out, int depth)
    {
        switch (pick(0, depth >= 6 ? 5 : 8)) {
        case 0:
        case 1:
            string(out);
            break;
        case 2:
        case 3:
            number(out);
            break;
        case 4:
            out += pick(0, 1) ? "true" : "false";
            break;
        case 5:
            out += "null";
            break;
        case 6:
        case 7:
            object(out, depth);
            break;
        default:
            array(out, depth);
        }
    }

    void object(QByteArray& out, int depth)
    {
        out += '{';
        const int members = pick(0, 5);
        for (int m = 0; m < members; ++m) {
            if (m > 0)
                out += ',';
            blanks(out);
            name(out);
            blanks(out);
            out += ':';
            blanks(out);
            value(out, depth + 1);
            blanks(out);
        }
        if (members == 0)
            blanks(out);
        out += '}';
    }

    void array(QByteArray& out, int depth)
    {
        out += '[';
        const int items = pick(0, 5);
        for (int i = 0; i < items; ++i) {
            if (i > 0)
                out += ',';
            blanks(out);
            value(out, depth + 1);
            blanks(out);
        }
        if (items == 0)
            blanks(out);
        out += ']';
    }

    // Few names, so that objects often repeat one.
    void name(QByteArray& out)
    {
        static const char* const names[] = {"\"a\"",        "\"b\"",       "\"access_token\"", "\"\"",
                                            "\"\xC3\xA9\"", "\"\\u0061\"", "\"\\uD800\""};
        const int which = pick(0, static_cast<int>(std::size(names)));
        if (which == static_cast<int>(std::size(names)))
            string(out);
        else
            out += names[which];
    }

    // Nesting around the reader's limit.
    void deepChain(QByteArray& out)
    {
        const int levels = m_chainLevels = pick(505, 520);
        QByteArray closers;
        for (int level = 0; level < levels; ++level) {
            if (pick(0, 1)) {
                out += "{\"k\":";
                closers.prepend('}');
            } else {
                out += '[';
                closers.prepend(']');
            }
        }
        string(out);
        out += closers;
    }

    void hex4(QByteArray& out, unsigned unit)
    {
        const char* digits = pick(0, 1) ? "0123456789ABCDEF" : "0123456789abcdef";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(unit >> shift) & 0xF];
    }

    void codePoint(QByteArray& out, char32_t c) { out += QString::fromUcs4(&c, 1).toUtf8(); }

    void string(QByteArray& out)
    {
        out += '"';
        const int pieces = pick(0, 10);
        for (int p = 0; p < pieces; ++p) {
            switch (pick(0, 9)) {
            case 0: {
                static const char* const escapes[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"};
                out += escapes[pick(0, static_cast<int>(std::size(escapes)) - 1)];
                break;
            }
            case 1: {
                out += "\\u";
                switch (pick(0, 4)) {
                case 0:
                    hex4(out, static_cast<unsigned>(pick(0, 0x1F)));
                    break;
                case 1: // a whole pair
                    hex4(out, static_cast<unsigned>(pick(0xD800, 0xDBFF)));
                    out += "\\u";
                    hex4(out, static_cast<unsigned>(pick(0xDC00, 0xDFFF)));
                    break;
                case 2: // half a pair
                    hex4(out, static_cast<unsigned>(pick(0xD800, 0xDFFF)));
                    break;
                default:
                    hex4(out, static_cast<unsigned>(pick(0x20, 0xD7FF)));
                }
                break;
            }
            case 2:
                codePoint(out, static_cast<char32_t>(pick(0x80, 0x7FF)));
                break;
            case 3:
                codePoint(out, static_cast<char32_t>(pick(0, 1) ? pick(0x800, 0xD7FF) : pick(0xE000, 0xFFFF)));
                break;
            case 4:
                codePoint(out, static_cast<char32_t>(pick(0x10000, 0x10FFFF)));
                break;
            default: {
                const int length = pick(1, 6);
                for (int i = 0; i < length; ++i) {
                    const char c = static_cast<char>(pick(0x20, 0x7E));
                    if (c != '"' && c != '\\')
                        out += c;
                }
            }
            }
        }
        out += '"';
    }

    void number(QByteArray& out)
    {
        if (pick(0, 1))
            out += '-';
        if (pick(0, 4) == 0) {
            out += '0';
        } else {
            out += static_cast<char>('1' + pick(0, 8));
            // Now and then digits enough to leave the range of a double.
            digits(out, pick(0, 29) == 0 ? 400 : pick(0, 1) ? pick(0, 3) : pick(0, 25));
        }
        if (pick(0, 2) == 0) {
            out += '.';
            digits(out, pick(1, 20));
        }
        if (pick(0, 2) == 0) {
            out += pick(0, 1) ? 'e' : 'E';
            const int sign = pick(0, 2);
            if (sign > 0)
                out += sign == 1 ? '+' : '-';
            digits(out, pick(1, 3));
        }
    }

    void digits(QByteArray& out, int count)
    {
        for (int i = 0; i < count; ++i)
            out += static_cast<char>('0' + pick(0, 9));
    }

    std::mt19937 m_random;
    int m_chainLevels = 0;
};

std::string shown(const QByteArray& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 0xF];
        }
    }
    return out;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Qt's reading of a text, told in the terms of ours.
struct QtReading
{
    std::optional<QJsonValue> value;
    QJsonParseError::ParseError error = QJsonParseError::NoError;
};

QtReading readWithQt(const QByteArray& text)
{
    QtReading reading;
    QJsonParseError error;
    // Qt reads a document only when it is an object or an array; any other value is read as the
    // one element of an array around it (a BOM goes first, before the bracket).
    const qsizetype start = text.startsWith(kBom) ? kBom.size() : 0;
    qsizetype first = start;
    while (first < text.size() && isBlank(text[first]))
        ++first;
    if (first < text.size() && (text[first] == '{' || text[first] == '[')) {
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (!document.isNull())
            reading.value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    } else {
        const QJsonDocument document = QJsonDocument::fromJson('[' + text.mid(start) + ']', &error);
        if (!document.isNull() && document.array().size() == 1)
            reading.value = document.array().at(0);
    }
    reading.error = error.error;
    return reading;
}

// Qt keeps an escaped half of a surrogate pair as it is; ours reads it as U+FFFD, since such a half
// has no character and the writer would write U+FFFD for it anyway.
QString halvesReplaced(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// Qt drops a U+FEFF written as it is at the start of a text or a name; ours keeps every character.
QString theirText(const QString& ours)
{
    return ours.startsWith(QChar(0xFEFF)) ? ours.mid(1) : ours;
}

// A number no double holds: beyond its largest, or so small that it would read as zero.
bool outsideDoubleRange(const QString& number)
{
    const QByteArray digits = number.toLatin1();
    errno = 0;
    const double d = std::strtod(digits.constData(), nullptr);
    return !std::isfinite(d) || (d == 0 && errno == ERANGE);
}

bool holdsNumberOutsideDoubleRange(const TJSONValue& value)
{
    if (const auto* number = dynamic_cast<const TJSONNumber*>(&value))
        return outsideDoubleRange(number->Value());
    if (const auto* object = dynamic_cast<const TJSONObject*>(&value)) {
        for (int i = 0; i < object->Count(); ++i)
            if (holdsNumberOutsideDoubleRange(*object->Pairs(i)->JsonValue()))
                return true;
    }
    if (const auto* array = dynamic_cast<const TJSONArray*>(&value)) {
        for (int i = 0; i < array->Count(); ++i)
            if (holdsNumberOutsideDoubleRange(*array->Items(i)))
                return true;
    }
    return false;
}

int depthOf(const QJsonValue& value)
{
    int deepest = 0;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            deepest = std::max(deepest, depthOf(it.value()));
        return deepest + 1;
    }
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            deepest = std::max(deepest, depthOf(item));
        return deepest + 1;
    }
    return 0;
}

// What Qt reads that JSON does not allow, in a text Qt has read; empty when there is nothing of it.
std::string qtLeniency(const QByteArray& text)
{
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (inString) {
            if (c == '\\') {
                ++i;
                if (i >= text.size() || !QByteArrayView("\"\\/bfnrtu").contains(text[i]))
                    return "an unknown escape, read as the character itself";
            } else if (c == '"') {
                inString = false;
            } else if (c < 0x20) {
                return "a control character written as it is inside a string";
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '.') {
            const bool digitBefore = i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9';
            const bool digitAfter = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
            if (!digitBefore || !digitAfter)
                return "a number with no digit on one side of its point";
        }
    }
    return {};
}

// The first difference between our tree and Qt's value, or nothing.
std::string difference(const TJSONValue& ours, const QJsonValue& qt, const std::string& path = "$")
{
    if (const auto* object = dynamic_cast<const TJSONObject*>(&ours)) {
        if (!qt.isObject())
            return path + ": an object for us only";
        const QJsonObject theirs = qt.toObject();
        // Qt keeps the last member of a repeated name and sorts the names; we keep every member in
        // order, so the names compare as sets and Qt's value with our last one of that name.
        QSet<QString> names;
        for (int i = 0; i < object->Count(); ++i)
            names.insert(object->Pairs(i)->Name());
        QHash<QString, QJsonValue> theirMembers;
        QSet<QString> merged; // different halves that all read as U+FFFD for us
        for (auto it = theirs.begin(); it != theirs.end(); ++it) {
            const QString name = halvesReplaced(it.key());
            if (theirMembers.contains(name))
                merged.insert(name);
            theirMembers.insert(name, it.value());
        }
        QSet<QString> matched;
        for (const QString& name : names)
            matched.insert(theirMembers.contains(name) ? name : theirText(name));
        if (matched != QSet<QString>(theirMembers.keyBegin(), theirMembers.keyEnd()))
            return path + ": other member names";
        for (int i = object->Count() - 1; i >= 0; --i) {
            const TJSONPair* pair = object->Pairs(i);
            if (merged.contains(pair->Name()) || !names.remove(pair->Name()))
                continue;
            const QString theirName = theirMembers.contains(pair->Name()) ? pair->Name() : theirText(pair->Name());
            const std::string inner =
                difference(*pair->JsonValue(), theirMembers.value(theirName), path + '.' + pair->Name().toStdString());
            if (!inner.empty())
                return inner;
        }
        return {};
    }
    if (const auto* array = dynamic_cast<const TJSONArray*>(&ours)) {
        if (!qt.isArray())
            return path + ": an array for us only";
        const QJsonArray theirs = qt.toArray();
        if (theirs.size() != array->Count())
            return path + ": another number of elements";
        for (int i = 0; i < array->Count(); ++i) {
            const std::string inner = difference(*array->Items(i), theirs.at(i), path + '[' + std::to_string(i) + ']');
            if (!inner.empty())
                return inner;
        }
        return {};
    }
    if (const auto* string = dynamic_cast<const TJSONString*>(&ours)) {
        const QString theirs = halvesReplaced(qt.toString());
        if (!qt.isString() || (theirs != string->Value() && theirs != theirText(string->Value())))
            return path + ": another text";
        return {};
    }
    if (const auto* number = dynamic_cast<const TJSONNumber*>(&ours)) {
        const QByteArray digits = number->Value().toLatin1();
        if (!qt.isDouble() || std::strtod(digits.constData(), nullptr) != qt.toDouble())
            return path + ": another number than " + digits.toStdString();
        return {};
    }
    if (const auto* boolean = dynamic_cast<const TJSONBool*>(&ours)) {
        if (!qt.isBool() || qt.toBool() != boolean->AsBoolean())
            return path + ": another truth value";
        return {};
    }
    if (dynamic_cast<const TJSONNull*>(&ours)) {
        if (!qt.isNull())
            return path + ": null for us only";
        return {};
    }
    return path + ": a value of no known kind";
}

// Our reading against Qt's; empty when they agree, or differ only where ours means to.
std::string disagreement(const QByteArray& text)
{
    const std::unique_ptr<TJSONValue> ours = ParseJSONValue(text);
    const QtReading qt = readWithQt(text);
    if (qt.value) {
        // What Qt reads beyond JSON, and what nests deeper than the 512 levels we allow (Qt allows
        // twice that), we refuse.
        const std::string leniency = qtLeniency(text);
        if (!leniency.empty())
            return ours ? "read by us, though it holds " + leniency : std::string();
        if (depthOf(*qt.value) > 512)
            return ours ? "read by us, though it nests deeper than 512 levels" : std::string();
        return ours ? difference(*ours, *qt.value) : "refused by us only";
    }
    if (ours && !qt.value) {
        // Qt refuses any number it cannot hold in a double; we keep it as written.
        if (qt.error == QJsonParseError::IllegalNumber && holdsNumberOutsideDoubleRange(*ours))
            return {};
        return "refused by Qt only (" + std::to_string(qt.error) + ')';
    }
    return {};
}

// Where written JSON text writes a text otherwise than the writer's rules say, or nothing. With the
// text read back unchanged, the rules leave one way to write each text: the double quote, the
// backslash and the slash escaped with a backslash; backspace, tab, line feed, form feed and carriage
// return as \b \t \n \f \r; every other control character as \u00XX with capital digits; every
// other character, beyond ASCII too, as it stands.
std::string escapeRuleBroken(const QString& written)
{
    bool inString = false;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const char16_t c = written[i].unicode();
        if (c == u'"') {
            inString = !inString;
            continue;
        }
        if (!inString)
            continue;
        if (c == u'/')
            return "a slash written as it stands";
        if (c < 0x20)
            return "a control character written as it stands";
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 == written.size() || !written[i + 1].isLowSurrogate())
                return "half a surrogate pair written";
            ++i;
            continue;
        }
        if (c != u'\\')
            continue;
        if (++i == written.size())
            return "a backslash at the end";
        const char16_t escaped = written[i].unicode();
        if (QStringView(u"\"\\/bfnrt").contains(QChar(escaped)))
            continue;
        if (escaped != u'u' || i + 4 >= written.size())
            return "an escape the writer does not make";
        unsigned unit = 0;
        for (int k = 1; k <= 4; ++k) {
            const char16_t digit = written[i + k].unicode();
            const int value = digit >= u'0' && digit <= u'9'   ? digit - u'0'
                              : digit >= u'A' && digit <= u'F' ? digit - u'A' + 10
                                                               : -1;
            if (value < 0)
                return "a hexadecimal escape with a digit the writer does not write";
            unit = unit * 16 + static_cast<unsigned>(value);
        }
        if (unit >= 0x20 || QStringView(u"\b\t\n\f\r").contains(QChar(static_cast<char16_t>(unit))))
            return "a hexadecimal escape for a character the writer writes otherwise";
        i += 4;
    }
    return {};
}

// The readers without a tree against the tree of the same text.
std::string treelessDisagreement(const QString& text, JsonSource& source)
{
    const std::unique_ptr<TJSONValue> tree = ParseJSONValue(text);
    const int indentation = source.pick(-1, 4);
    const std::optional<QString> formatted = FormatJSONText(text, indentation, 1 << 28);
    if (!tree)
        return formatted ? "formatted, though it is no JSON" : std::string();
    const QString expected = tree->Format(indentation);
    if (formatted != expected)
        return "formatted otherwise than the tree with " + std::to_string(indentation) + " blanks";
    for (const QString& written : {expected, tree->ToString()}) {
        const std::string broken = escapeRuleBroken(written);
        if (!broken.empty())
            return broken + " in " + written.toStdString();
    }
    const std::unique_ptr<TJSONValue> again = ParseJSONValue(expected);
    if (!again || again->ToString() != tree->ToString())
        return "written text read back otherwise";
    const qsizetype bound = source.pick(0, static_cast<int>(expected.size()));
    if (FormatJSONText(text, indentation, bound) != (bound == expected.size() ? formatted : std::nullopt))
        return "bound " + std::to_string(bound) + " not kept";
    if (FormatJSONText(text, indentation, expected.size() - 1))
        return "formatted past its bound";

    QStringList names = {QStringLiteral("access_token"), QStringLiteral("absent")};
    if (const auto* object = dynamic_cast<const TJSONObject*>(tree.get())) {
        for (int i = 0; i < object->Count(); ++i)
            names += object->Pairs(i)->Name();
    }
    for (const QString& name : names) {
        QString fromTree = QStringLiteral("kept");
        QString fromText = fromTree;
        const bool inTree = tree->TryGetValue(name, fromTree);
        if (TryGetJSONMemberText(text, name, fromText) != inTree || fromText != fromTree)
            return "member " + name.toStdString() + " read otherwise than from the tree";
    }
    return {};
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

// Every text, valid or broken, reads as Qt reads it, but where ours means to differ; the readers
// without a tree agree with the tree; and bytes read as the characters they decode to.
TEST(JsonFuzz, ReadersAgreeOnRandomTexts)
{
    JsonSource source(20261212);
    for (int round = 0; round < 2000; ++round) {
        const QByteArray valid = source.document();
        if (!ParseJSONValue(valid) != (source.chainLevels() > 512)) {
            ADD_FAILURE() << "a document of " << source.chainLevels() << " levels read otherwise\n  in "
                          << shown(valid);
            return;
        }
        std::vector<QByteArray> texts = {valid};
        for (int m = 0; m < 6; ++m)
            texts.push_back(source.mutated(valid));
        for (const QByteArray& text : texts) {
            std::string problem = disagreement(text);
            const QString characters = QString::fromUtf8(text);
            if (problem.empty())
                problem = treelessDisagreement(characters, source);
            if (problem.empty() && isUtf8(text)) {
                const auto fromBytes = ParseJSONValue(text);
                const auto fromCharacters = ParseJSONValue(characters);
                if (!fromBytes != !fromCharacters || (fromBytes && fromBytes->ToString() != fromCharacters->ToString()))
                    problem = "bytes read otherwise than their characters";
            }
            if (!problem.empty()) {
                ADD_FAILURE() << problem << "\n  in " << shown(text);
                return;
            }
        }
    }
}
