/*
 * Holds a JSON value tree and its text form. Each node writes itself as compact or indented text.
 * One iterative reader walks UTF-8 text and reports each token to a handler, and three handlers
 * share it: one builds the tree for ParseJSONValue, one rewrites the text in the indented layout
 * under a length bound for FormatJSONText, and one picks out a single top-level member for
 * TryGetJSONMemberText. Text given as a QString first becomes UTF-8 with every lone surrogate half
 * turned into U+FFFD, so reading and writing treat such halves alike.
 */
#include "core/Json.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>

#include <QLocale>

#include "core/Exceptions.h"

namespace {

// Deeper documents are refused: freeing and writing a tree recurse once per level.
constexpr std::size_t kMaxDepth = 512;

// Both the tree writers and the Reformatter start indented lines with this break, so their layouts
// match.
const QString kLineBreak = QStringLiteral("\r\n");

// Starts a new line and indents Indentation × depth blanks, e.g. Indentation 2 at depth 3 gives CR
// LF and six blanks.
void writeIndent(QString& out, int Indentation, int depth)
{
    out += kLineBreak;
    out += QString(static_cast<qsizetype>(Indentation) * depth, u' ');
}

char16_t hexDigit(unsigned v)
{
    // v must lie in 0..15; letters are upper case, e.g. 11 gives 'B'.
    return static_cast<char16_t>(v < 10 ? u'0' + v : u'A' + (v - 10));
}

void writeUnicodeEscape(QString& out, char16_t c)
{
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QChar(hexDigit((c >> shift) & 0xF));
}

// The character's escape, or nullptr when it is written as it stands.
const char16_t* shortEscape(char16_t c)
{
    // The slash is on this list, so the writer escapes every '/'.
    switch (c) {
    case u'"':
        return u"\\\"";
    case u'\\':
        return u"\\\\";
    case u'/':
        return u"\\/";
    case u'\b':
        return u"\\b";
    case u'\t':
        return u"\\t";
    case u'\n':
        return u"\\n";
    case u'\f':
        return u"\\f";
    case u'\r':
        return u"\\r";
    default:
        return nullptr;
    }
}

void writeString(QString& out, const QString& text)
{
    out += u'"';
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    qsizetype run = 0; // start of the characters not yet written
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        // Plain characters are not copied one by one: they stay in the pending run that starts at
        // run and are appended in one piece before the next escape or at the end.
        const bool plain = c >= 0x20 && c != u'"' && c != u'\\' && c != u'/' && (c < 0xD800 || c > 0xDFFF);
        if (plain)
            continue;
        // A well-formed pair stays in the pending run; i steps over its low half.
        if (QChar::isHighSurrogate(c) && i + 1 < n && data[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // Flush the plain characters before this one, then move the run start past it.
        out.append(data + run, i - run);
        run = i + 1;
        if (const char16_t* escape = shortEscape(c))
            out += QStringView(escape);
        else if (c < 0x20)
            writeUnicodeEscape(out, c);
        else
            // A half pair has no UTF-8 form and readers refuse it even escaped.
            out += QChar::ReplacementCharacter;
    }
    // The characters after the last escape, or the whole text when none was needed.
    out.append(data + run, n - run);
    out += u'"';
}

// The number grammar of JSON: -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
template <typename View> bool isJSONNumber(View t)
{
    // Accepts a QStringView or a Latin-1 view; at() yields the code unit for either. "-0.5e+3"
    // passes; "01" fails because the '1' is left over after the lone zero; "1." and ".5" fail for
    // want of digits.
    const qsizetype n = t.size();
    const auto at = [&t](qsizetype i) -> char16_t {
        if constexpr (std::is_same_v<View, QStringView>)
            return t[i].unicode();
        else
            return static_cast<unsigned char>(t.data()[i]);
    };
    qsizetype i = 0;
    const auto isDigit = [&](qsizetype k) { return k < n && at(k) >= u'0' && at(k) <= u'9'; };
    const auto digits = [&] {
        const qsizetype start = i;
        while (isDigit(i))
            ++i;
        return i > start;
    };
    if (i < n && at(i) == u'-')
        ++i;
    // A leading zero stands alone; any digit after it is left over and fails the final check.
    if (i < n && at(i) == u'0')
        ++i;
    else if (!isDigit(i) || !digits())
        return false;
    if (i < n && at(i) == u'.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (at(i) == u'e' || at(i) == u'E')) {
        ++i;
        if (i < n && (at(i) == u'+' || at(i) == u'-'))
            ++i;
        if (!digits())
            return false;
    }
    // The whole text must match: anything after the number refuses it.
    return i == n;
}

// The value of one hex digit in either case, or -1 for any other byte.
int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads UTF-8 JSON text and reports what it finds to a handler, in document order; a handler
// that returns false stops the reading. Numbers are handed over as written, whatever their size;
// an escaped half of a surrogate pair stands for U+FFFD, as the writer writes it.
template <typename Handler> class Reader
{
public:
    // Neither the bytes nor the handler are owned; both must outlive the reader.
    Reader(const char* data, std::size_t size, Handler& handler)
        : m_p(reinterpret_cast<const unsigned char*>(data))
        , m_end(m_p + size)
        , m_handler(handler)
    {}

    // Works with a loop and the m_open stack instead of recursion, so nesting depth costs no
    // native stack. E.g. "[1,2]": '[' calls StartArray and pushes false; 1 is a scalar; ',' asks
    // for a value again; 2 is a scalar; ']' pops and calls EndArray; the stack is empty, so the
    // loop ends.
    bool Parse()
    {
        skipBlanks();
        bool wantValue = true;
        for (;;) {
            if (wantValue) {
                if (m_p == m_end)
                    return false;
                const unsigned char c = *m_p;
                if (c == '{' || c == '[') {
                    const bool object = c == '{';
                    // Checked before the bracket is consumed: 512 open containers are allowed, and
                    // one more is refused.
                    if (m_open.size() >= kMaxDepth)
                        return false;
                    ++m_p;
                    if (!(object ? m_handler.StartObject() : m_handler.StartArray()))
                        return false;
                    skipBlanks();
                    // An empty container is ended at once and never pushed, so the handler sees
                    // its start and end back to back.
                    if (m_p < m_end && *m_p == (object ? '}' : ']')) {
                        ++m_p;
                        if (!(object ? m_handler.EndObject() : m_handler.EndArray()))
                            return false;
                        wantValue = false;
                    } else {
                        m_open.push_back(object);
                        // An object's first key is read here, so when the loop continues the
                        // position is on that member's value.
                        if (object && !key())
                            return false;
                        continue;
                    }
                } else if (!scalar()) {
                    return false;
                }
            }
            wantValue = false;
            // With no container open, the top-level value is complete.
            if (m_open.empty())
                break;
            skipBlanks();
            if (m_p == m_end)
                return false;
            const bool object = m_open.back();
            if (*m_p == ',') {
                ++m_p;
                skipBlanks();
                if (object && !key())
                    return false;
                wantValue = true;
            } else if (*m_p == (object ? '}' : ']')) {
                ++m_p;
                m_open.pop_back();
                if (!(object ? m_handler.EndObject() : m_handler.EndArray()))
                    return false;
            } else {
                return false;
            }
        }
        skipBlanks();
        // Only blanks may follow the top-level value, so "1 2" is refused.
        return m_p == m_end;
    }

private:
    void skipBlanks()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    // The length test comes first, so "tru" at the end of the input fails without reading past
    // m_end.
    bool literal(const char* word, std::size_t length)
    {
        if (static_cast<std::size_t>(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            return false;
        m_p += length;
        return true;
    }

    // A member's name, the colon and the blanks up to its value.
    bool key()
    {
        // The name must be a quoted string, and the handler's Key may still refuse it.
        QString name;
        if (m_p == m_end || *m_p != '"' || !string(name) || !m_handler.Key(std::move(name)))
            return false;
        skipBlanks();
        if (m_p == m_end || *m_p != ':')
            return false;
        ++m_p;
        skipBlanks();
        return true;
    }

    bool scalar()
    {
        // Any other first byte is tried as a number, which refuses whatever does not start one.
        switch (*m_p) {
        case '"': {
            QString text;
            return string(text) && m_handler.String(std::move(text));
        }
        case 't':
            return literal("true", 4) && m_handler.Bool(true);
        case 'f':
            return literal("false", 5) && m_handler.Bool(false);
        case 'n':
            return literal("null", 4) && m_handler.Null();
        default:
            return number();
        }
    }

    bool digits()
    {
        const unsigned char* start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool number()
    {
        // The same grammar as isJSONNumber. The handler gets the bytes as written, so large
        // numbers keep every digit. "01" reads as 0, and the '1' that follows is then refused by
        // Parse.
        const unsigned char* start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (!(m_p < m_end && *m_p >= '1' && *m_p <= '9') || !digits())
            return false;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        return m_handler.Number(reinterpret_cast<const char*>(start), static_cast<std::size_t>(m_p - start));
    }

    // Four hexadecimal digits at p, or -1.
    int hex4(const unsigned char* p) const
    {
        // Fewer than four bytes left gives -1 rather than a read past the end.
        if (m_end - p < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(p[i]);
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    // The bytes of one character beyond ASCII, checked to be UTF-8 in its shortest form and no
    // surrogate; false for anything else.
    bool multiByte(QString& out)
    {
        // The second-byte limits refuse every form that is not UTF-8. C0 and C1 leads would be
        // overlong, E0 needs A0..BF, ED stops at 9F so that no surrogate is encoded, F0 needs
        // 90..BF, and F4 stops at 8F to stay within U+10FFFF. E.g. E2 82 AC gives 0x2, then 0x82,
        // then 0x20AC.
        const unsigned char lead = *m_p;
        int length = 0;
        char32_t code = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const unsigned char c = m_p[i];
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        m_p += length;
        // A QString holds UTF-16, so code points above U+FFFF go in as a pair, e.g. F0 9F 98 80
        // gives U+1F600, stored as D83D DE00.
        if (code > 0xFFFF) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(static_cast<char16_t>(code));
        }
        return true;
    }

    bool escape(QString& out)
    {
        // m_p is on the backslash.
        if (m_end - m_p < 2)
            return false;
        const unsigned char c = m_p[1];
        m_p += 2;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += QLatin1Char(static_cast<char>(c));
            return true;
        case 'b':
            out += u'\b';
            return true;
        case 'f':
            out += u'\f';
            return true;
        case 'n':
            out += u'\n';
            return true;
        case 'r':
            out += u'\r';
            return true;
        case 't':
            out += u'\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const int unit = hex4(m_p);
        if (unit < 0)
            return false;
        m_p += 4;
        if (!QChar::isSurrogate(static_cast<char32_t>(unit))) {
            out += QChar(static_cast<char16_t>(unit));
            return true;
        }
        // A whole pair is one character; either half alone has none, so it reads as U+FFFD,
        // whichever half it is and whatever follows.
        if (QChar::isHighSurrogate(static_cast<char32_t>(unit)) && m_end - m_p >= 6 && m_p[0] == '\\' &&
            m_p[1] == 'u') {
            // The next escape is consumed only when it is a low half; otherwise it stays in place
            // and string() reads it on its own.
            const int next = hex4(m_p + 2);
            if (next >= 0 && QChar::isLowSurrogate(static_cast<char32_t>(next))) {
                m_p += 6;
                out += QChar(static_cast<char16_t>(unit));
                out += QChar(static_cast<char16_t>(next));
                return true;
            }
        }
        out += QChar::ReplacementCharacter;
        return true;
    }

    // A string from its opening quote, decoded into out.
    bool string(QString& out)
    {
        // Starts past the opening quote.
        ++m_p;
        const unsigned char* start = m_p;
        // Most texts are plain ASCII without escapes: one copy, of the right size.
        while (m_p < m_end && *m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\')
            ++m_p;
        // A string of ASCII without escapes is copied once; Latin-1 decoding is exact for bytes
        // below 0x80.
        if (m_p < m_end && *m_p == '"') {
            out = QString::fromLatin1(reinterpret_cast<const char*>(start), m_p - start);
            ++m_p;
            return true;
        }
        // Otherwise the ASCII prefix is kept and decoding goes on from the first quote, backslash,
        // control or non-ASCII byte.
        out = QString::fromLatin1(reinterpret_cast<const char*>(start), m_p - start);
        while (m_p < m_end) {
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            // Raw control bytes are refused inside a string: they must appear escaped.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else if (c < 0x80) {
                const unsigned char* run = m_p;
                while (m_p < m_end && *m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\')
                    ++m_p;
                out += QLatin1StringView(reinterpret_cast<const char*>(run), m_p - run);
            } else if (!multiByte(out)) {
                return false;
            }
        }
        // The input ended before the closing quote.
        return false;
    }

    // The next unread byte; it only moves forward and never passes m_end.
    const unsigned char* m_p;
    const unsigned char* const m_end;
    Handler& m_handler;
    // The containers open around the reading position: true for an object.
    std::vector<bool> m_open;
};

// Builds the tree as the reader walks the text; each container is handed to its parent as soon as
// it opens, so whatever stage the reader stops at, the tree has one owner.
class TreeBuilder
{
public:
    // Set by the first value added while no container is open, that is the top-level value or
    // container.
    std::unique_ptr<TJSONValue> root;

    bool Null() { return add(std::make_unique<TJSONNull>()); }
    bool Bool(bool b) { return add(std::make_unique<TJSONBool>(b)); }
    bool Number(const char* text, std::size_t length)
    {
        return add(TJSONNumber::FromJSONText(QLatin1StringView(text, static_cast<qsizetype>(length))));
    }
    bool String(QString&& text) { return add(std::make_unique<TJSONString>(std::move(text))); }
    bool Key(QString&& name)
    {
        // Kept in the innermost frame until its value arrives. The reader calls Key only inside an
        // object, so a frame is always there.
        m_stack.back().key = std::move(name);
        return true;
    }
    bool StartObject() { return open(std::make_unique<TJSONObject>()); }
    bool EndObject() { return close(); }
    bool StartArray() { return open(std::make_unique<TJSONArray>()); }
    bool EndArray() { return close(); }

private:
    struct Frame
    {
        TJSONObject* object = nullptr;
        TJSONArray* array = nullptr;
        QString key;
    };

    // A null value, which FromJSONText gives for number text it refuses, stops the reading.
    bool add(std::unique_ptr<TJSONValue> value)
    {
        if (!value)
            return false;
        if (m_stack.empty()) {
            root = std::move(value);
            return true;
        }
        // The member takes the stored key by move, so each key serves one value.
        Frame& top = m_stack.back();
        if (top.object)
            // Not through the name check of AddPair: a document may well hold a member named "".
            top.object->AddPair(std::make_unique<TJSONPair>(std::move(top.key), std::move(value)));
        else
            top.array->Add(std::move(value));
        return true;
    }

    // The container goes to its parent, or becomes root, before its frame is pushed. Pushing first
    // would make add place the container inside itself. The frame keeps only a raw pointer, which
    // is valid while the parent owns the node.
    template <typename Container> bool open(std::unique_ptr<Container> container)
    {
        Frame frame;
        if constexpr (std::is_same_v<Container, TJSONObject>)
            frame.object = container.get();
        else
            frame.array = container.get();
        // The result is not checked: the container is never null.
        add(std::move(container));
        m_stack.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        // Nothing is handed over on close, because the container already sits in its parent.
        m_stack.pop_back();
        return true;
    }

    std::vector<Frame> m_stack;
};

// Writes what the reader reports in the layout of TJSONValue::Format, and stops once the text
// would grow past its bound.
class Reformatter
{
public:
    // out never grows past maxLength; a call that would make it do so returns false and stops the
    // reader.
    Reformatter(int indentation, qsizetype maxLength)
        : m_indentation(indentation)
        , m_maxLength(maxLength)
    {}

    QString out;

    // value() writes the separator first, then the literal is added within the bound.
    bool Null() { return value() && append(u"null"); }
    bool Bool(bool b) { return value() && append(b ? QStringView(u"true") : QStringView(u"false")); }
    // Numbers go out as written, as the tree writer writes them.
    bool Number(const char* text, std::size_t length)
    {
        if (!value() || !fits(static_cast<qsizetype>(length)))
            return false;
        out += QLatin1StringView(text, static_cast<qsizetype>(length));
        return true;
    }
    bool String(QString&& text) { return value() && string(text); }
    // A member's comma and indentation come before its name, then ": ", so its value adds nothing
    // in front.
    bool Key(QString&& name) { return element() && string(name) && append(u": "); }
    bool StartObject() { return open(u'{'); }
    bool EndObject() { return close(u'}'); }
    bool StartArray() { return open(u'['); }
    bool EndArray() { return close(u']'); }

private:
    // True when out would stay at or under the bound, e.g. with a bound of 10 and 8 characters
    // written, fits(2) holds and fits(3) does not.
    bool fits(qsizetype more) const { return more <= m_maxLength - out.size(); }

    bool append(QStringView text)
    {
        if (!fits(text.size()))
            return false;
        out += text;
        return true;
    }

    // The comma and line break in front of an element or member, as the tree writes them.
    bool element()
    {
        // The top-level value needs nothing in front of it. The first element of a container gets
        // no comma, and every element starts a line at the depth of the open containers. The
        // second element of a top-level array gets "," and a line break, then one indentation.
        if (m_first.empty())
            return true;
        if (!m_first.back() && !append(u","))
            return false;
        m_first.back() = false;
        return lineBreak(static_cast<int>(m_first.size()));
    }

    // A value stands on its own line in an array; in an object its member's name went first.
    bool value() { return m_first.empty() || m_inObject.back() || element(); }

    // The break and all its blanks are checked together before any of them is written.
    bool lineBreak(int depth)
    {
        const qsizetype blanks = static_cast<qsizetype>(m_indentation) * depth;
        if (!fits(kLineBreak.size() + blanks))
            return false;
        writeIndent(out, m_indentation, depth);
        return true;
    }

    bool string(const QString& text)
    {
        // The longest a text can be written is six characters for each of its own.
        if (fits(2 + 6 * text.size())) {
            writeString(out, text);
            return true;
        }
        // Written, a text is never shorter than itself and its quotes: one that cannot fit is not
        // written out first.
        if (!fits(2 + text.size()))
            return false;
        // Between the two bounds the text is written aside and its real length checked. E.g. 100
        // characters with room for 300: 602 fails the first test, 102 passes the second, and the
        // copy is appended only if it fits.
        QString written;
        writeString(written, text);
        return append(written);
    }

    // The bracket follows the separator that value() wrote; the new level starts with no element
    // written.
    bool open(char16_t bracket)
    {
        if (!value() || !fits(1))
            return false;
        out += QChar(bracket);
        m_first.push_back(true);
        m_inObject.push_back(bracket == u'{');
        return true;
    }

    // The level is popped first, so the closing bracket's line break uses the outer depth. An
    // empty container comes out as "{", a break at the outer depth, then "}", as the tree writer
    // writes it.
    bool close(char16_t bracket)
    {
        m_first.pop_back();
        m_inObject.pop_back();
        return lineBreak(static_cast<int>(m_first.size())) && append(QStringView(&bracket, 1));
    }

    const int m_indentation;
    const qsizetype m_maxLength;
    // For each open container: whether no element has been written yet, and whether it is an object.
    std::vector<bool> m_first;
    std::vector<bool> m_inObject;
};

// Follows the reader for the first top-level member of one name and takes its value as text.
class MemberFinder
{
public:
    // Only a reference to the name is kept, so the name must outlive the finder.
    explicit MemberFinder(const QString& name)
        : m_name(name)
    {}

    bool found = false;
    bool isText = false;
    QString text;

    // Only the member's own value is recorded; a null gives an empty text, as
    // TJSONNull::TryGetText does.
    bool Null() { return !m_atMember || scalar(QString()); }
    bool Bool(bool b) { return !m_atMember || scalar(b ? QStringLiteral("true") : QStringLiteral("false")); }
    // Only the member's own value becomes a text; every other number costs nothing.
    bool Number(const char* value, std::size_t length)
    {
        return !m_atMember || scalar(QString::fromLatin1(value, static_cast<qsizetype>(length)));
    }
    // Every string passes through scalar, which keeps it only at the wanted member.
    bool String(QString&& value) { return scalar(std::move(value)); }
    bool Key(QString&& name)
    {
        // Matches only names directly in a root object, compared exactly and case-sensitively.
        // Once found is set, later members of the same name are ignored, so the first one wins.
        m_atMember = m_depth == 1 && m_rootIsObject && !found && name == m_name;
        return true;
    }
    bool StartObject() { return open(true); }
    bool EndObject() { return close(); }
    bool StartArray() { return open(false); }
    bool EndArray() { return close(); }

private:
    bool scalar(QString value)
    {
        if (m_atMember) {
            found = isText = true;
            text = std::move(value);
            m_atMember = false;
        }
        return true;
    }

    bool open(bool object)
    {
        // The first container opened decides whether the root is an object; with an array root, no
        // key ever matches.
        if (m_depth == 0)
            m_rootIsObject = object;
        // A member that is an object or an array has no text.
        if (m_atMember) {
            found = true;
            m_atMember = false;
        }
        ++m_depth;
        return true;
    }

    bool close()
    {
        --m_depth;
        return true;
    }

    const QString& m_name;
    int m_depth = 0;
    bool m_rootIsObject = false;
    bool m_atMember = false;
};

// The text in UTF-8 for the reader. Half a surrogate pair has no UTF-8 form: it stands for U+FFFD,
// as an escaped half reads and as the writer writes it (toUtf8 alone would make it a '?').
QByteArray readerBytes(const QString& text)
{
    // The text is copied only once a lone half turns up; a text without one goes to UTF-8 as it
    // stands.
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    QString whole;
    for (qsizetype i = 0; i < n; ++i) {
        if (!data[i].isSurrogate())
            continue;
        if (data[i].isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // Made on the first lone half; later ones are replaced in the same copy. E.g. "a", U+D800,
        // "b" becomes "a", U+FFFD, "b".
        if (whole.isNull())
            whole = text;
        whole[i] = QChar::ReplacementCharacter;
    }
    return whole.isNull() ? text.toUtf8() : whole.toUtf8();
}

// An exception derived from std::exception during reading, such as std::bad_alloc from a large
// document, gives a null result like any other failure.
std::unique_ptr<TJSONValue> parseUtf8(const char* data, std::size_t size)
{
    try {
        TreeBuilder builder;
        Reader<TreeBuilder> reader(data, size, builder);
        if (!reader.Parse())
            return nullptr;
        // On failure the builder's partial tree is freed with the builder.
        return std::move(builder.root);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

// The default is no text; the scalar kinds below give theirs.
bool TJSONValue::TryGetText(QString&) const
{
    return false;
}

// Works only on an object. It takes the first member with exactly that name and gives false when
// the value is no object, the member is missing, or its value has no text.
bool TJSONValue::TryGetValue(const QString& name, QString& text) const
{
    const auto* object = dynamic_cast<const TJSONObject*>(this);
    const TJSONValue* member = object ? object->GetValue(name) : nullptr;
    return member && member->TryGetText(text);
}

QString TJSONValue::ToString() const
{
    QString out;
    // Indentation -1 selects the compact form: no line breaks and no blank after a colon.
    WriteTo(out, -1, 0);
    return out;
}

QString TJSONValue::Format(int Indentation) const
{
    QString out;
    // A negative indentation becomes 0, which still breaks lines but indents nothing. Format(2) of
    // {"a":1} gives "{", a break, two blanks, "\"a\": 1", a break and "}".
    WriteTo(out, Indentation < 0 ? 0 : Indentation, 0);
    return out;
}

TJSONString::TJSONString(QString value)
    : m_value(std::move(value))
{}

bool TJSONString::TryGetText(QString& text) const
{
    text = m_value;
    return true;
}

void TJSONString::WriteTo(QString& out, int, int) const
{
    writeString(out, m_value);
}

TJSONNumber::TJSONNumber(QLatin1StringView text)
    : m_size(static_cast<std::uint32_t>(text.size()))
{
    // A long number keeps its heap pointer in m_bytes, so the pointer must fit there.
    static_assert(sizeof(char*) <= kLocalSize);
    // Short text lives inline. Longer text is copied to the heap, and the pointer is stored into
    // m_bytes with memcpy.
    if (m_size <= kLocalSize) {
        std::memcpy(m_bytes, text.data(), m_size);
        return;
    }
    char* heap = new char[m_size];
    std::memcpy(heap, text.data(), m_size);
    std::memcpy(m_bytes, &heap, sizeof heap);
}

// The temporary digits live until the delegated constructor has copied them.
TJSONNumber::TJSONNumber(qint64 value)
    : TJSONNumber(QLatin1StringView(QByteArray::number(value)))
{}

// A NaN or an infinity has no JSON form and throws EConvertError. A finite value uses the shortest
// text that reads back as the same double, e.g. 0.1 gives "0.1".
TJSONNumber::TJSONNumber(double value)
    : TJSONNumber(std::isfinite(value)
                      ? QLatin1StringView(QByteArray::number(value, 'g', QLocale::FloatingPointShortest))
                      : throw EConvertError(QStringLiteral("Invalid floating point value for JSON")))
{}

TJSONNumber::~TJSONNumber()
{
    // The same size test as in the constructor tells whether a heap copy exists.
    if (m_size > kLocalSize)
        delete[] Data();
}

// For long text, the heap pointer is read back out of m_bytes with memcpy.
const char* TJSONNumber::Data() const
{
    if (m_size <= kLocalSize)
        return m_bytes;
    const char* heap = nullptr;
    std::memcpy(&heap, m_bytes, sizeof heap);
    return heap;
}

QLatin1StringView TJSONNumber::Text() const
{
    return QLatin1StringView(Data(), static_cast<qsizetype>(m_size));
}

std::unique_ptr<TJSONNumber> TJSONNumber::FromJSONText(QStringView text)
{
    // The length must fit the 32-bit m_size. After the grammar check every character is ASCII, so
    // the Latin-1 copy keeps them all.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() || !isJSONNumber(text))
        return nullptr;
    return std::unique_ptr<TJSONNumber>(new TJSONNumber(QLatin1StringView(text.toLatin1())));
}

std::unique_ptr<TJSONNumber> TJSONNumber::FromJSONText(QLatin1StringView text)
{
    if (text.size() > std::numeric_limits<std::uint32_t>::max() || !isJSONNumber(text))
        return nullptr;
    return std::unique_ptr<TJSONNumber>(new TJSONNumber(text));
}

// The text as stored, not normalized, e.g. "1.50" stays "1.50".
QString TJSONNumber::Value() const
{
    return Text().toString();
}

bool TJSONNumber::TryGetText(QString& text) const
{
    text = Value();
    return true;
}

void TJSONNumber::WriteTo(QString& out, int, int) const
{
    out += Text();
}

bool TJSONBool::TryGetText(QString& text) const
{
    text = m_value ? QStringLiteral("true") : QStringLiteral("false");
    return true;
}

void TJSONBool::WriteTo(QString& out, int, int) const
{
    out += m_value ? u"true" : u"false";
}

bool TJSONNull::TryGetText(QString& text) const
{
    // Null counts as text, and that text is empty.
    text.clear();
    return true;
}

void TJSONNull::WriteTo(QString& out, int, int) const
{
    out += u"null";
}

TJSONPair::TJSONPair(QString name, std::unique_ptr<TJSONValue> value)
    : m_name(std::move(name))
    , m_value(std::move(value))
{}

TJSONPair::TJSONPair(QString name, const QString& text)
    : m_name(std::move(name))
    , m_value(std::make_unique<TJSONString>(text))
{}

TJSONObject::TJSONObject(std::unique_ptr<TJSONPair> first)
{
    // Goes through the pair overload, so a null pair, or one without a value, leaves the object
    // empty.
    AddPair(std::move(first));
}

TJSONObject& TJSONObject::AddPair(const QString& name, const QString& text)
{
    // A member named "" is dropped here, and a null value in the next overload as well; only the
    // pair overload accepts an empty name.
    if (!name.isEmpty())
        m_members.emplace_back(name, text);
    return *this;
}

TJSONObject& TJSONObject::AddPair(const QString& name, std::unique_ptr<TJSONValue> value)
{
    if (!name.isEmpty() && value)
        m_members.emplace_back(name, std::move(value));
    return *this;
}

TJSONObject& TJSONObject::AddPair(std::unique_ptr<TJSONPair> pair)
{
    // The pair's contents are moved into the list, and the emptied pair is destroyed with its
    // pointer.
    if (pair && pair->JsonValue())
        m_members.push_back(std::move(*pair));
    return *this;
}

const TJSONPair* TJSONObject::Pairs(int index) const
{
    // An index outside 0..Count()-1 gives nullptr.
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_members[static_cast<std::size_t>(index)];
}

// A linear scan that returns the first member with exactly this name.
const TJSONPair* TJSONObject::Get(const QString& name) const
{
    for (const TJSONPair& pair : m_members)
        if (pair.Name() == name)
            return &pair;
    return nullptr;
}

TJSONValue* TJSONObject::GetValue(const QString& name) const
{
    const TJSONPair* pair = Get(name);
    return pair ? pair->JsonValue() : nullptr;
}

std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(const QString& text)
{
    return ::ParseJSONValue(text);
}

// Each member starts its own line one level deeper, and the closing brace goes back to this level.
// Each nesting level adds one recursive call, and kMaxDepth bounds that depth for parsed trees.
void TJSONObject::WriteTo(QString& out, int Indentation, int depth) const
{
    const bool compact = Indentation < 0;
    out += u'{';
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out += u',';
        if (!compact)
            writeIndent(out, Indentation, depth + 1);
        writeString(out, m_members[i].Name());
        out += compact ? u":" : u": ";
        m_members[i].JsonValue()->WriteTo(out, Indentation, depth + 1);
    }
    if (!compact)
        writeIndent(out, Indentation, depth);
    out += u'}';
}

TJSONArray::TJSONArray(std::unique_ptr<TJSONValue> first)
{
    Add(std::move(first));
}

TJSONArray& TJSONArray::Add(const QString& text)
{
    // Always added, even when the text is empty.
    m_items.push_back(std::make_unique<TJSONString>(text));
    return *this;
}

TJSONArray& TJSONArray::Add(std::unique_ptr<TJSONValue> value)
{
    // A null value is ignored.
    if (value)
        m_items.push_back(std::move(value));
    return *this;
}

TJSONValue* TJSONArray::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

// The same layout as the object writer, with the items in order.
void TJSONArray::WriteTo(QString& out, int Indentation, int depth) const
{
    const bool compact = Indentation < 0;
    out += u'[';
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            out += u',';
        if (!compact)
            writeIndent(out, Indentation, depth + 1);
        m_items[i]->WriteTo(out, Indentation, depth + 1);
    }
    if (!compact)
        writeIndent(out, Indentation, depth);
    out += u']';
}

std::unique_ptr<TJSONValue> ParseJSONValue(const QString& text)
{
    const QByteArray utf8 = readerBytes(text);
    return parseUtf8(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::unique_ptr<TJSONValue> ParseJSONValue(const QByteArray& utf8)
{
    // A byte-order mark in front is no part of the text: decoding the bytes to characters drops
    // it too, and the bytes read as their characters do.
    const qsizetype skip = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    return parseUtf8(utf8.constData() + skip, static_cast<std::size_t>(utf8.size() - skip));
}

bool TryGetJSONMemberText(const QString& Text, const QString& Name, QString& Value)
{
    try {
        const QByteArray utf8 = readerBytes(Text);
        MemberFinder finder(Name);
        Reader<MemberFinder> reader(utf8.constData(), static_cast<std::size_t>(utf8.size()), finder);
        // Parse runs to the end even after a match, so a text that is broken further on gives
        // false, as does a member whose value is an object or an array.
        if (!reader.Parse() || !finder.isText)
            return false;
        Value = std::move(finder.text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<QString> FormatJSONText(const QString& text, int Indentation, qsizetype MaxLength)
{
    try {
        const QByteArray utf8 = readerBytes(text);
        // Reformats without building a tree. A negative indentation becomes 0, as in Format.
        Reformatter formatter(Indentation < 0 ? 0 : Indentation, MaxLength);
        Reader<Reformatter> reader(utf8.constData(), static_cast<std::size_t>(utf8.size()), formatter);
        if (!reader.Parse())
            return std::nullopt;
        // nullopt covers invalid text and output that would pass MaxLength alike.
        return std::move(formatter.out);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
