#include "Json.h"

#include <cmath>
#include <exception>
#include <type_traits>

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <QLocale>

#include "Exceptions.h"

namespace {

// Deeper documents are refused: freeing and writing a tree recurse once per level.
constexpr std::size_t kMaxDepth = 512;

const QString kLineBreak = QStringLiteral("\r\n");

void writeIndent(QString& out, int Indentation, int depth)
{
    out += kLineBreak;
    out += QString(static_cast<qsizetype>(Indentation) * depth, u' ');
}

char16_t hexDigit(unsigned v)
{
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
    switch (c) {
    case u'"':
        return u"\\\"";
    case u'\\':
        return u"\\\\";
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
        const bool plain = c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF);
        if (plain)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && data[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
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
    out.append(data + run, n - run);
    out += u'"';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number grammar of JSON: -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
bool isJSONNumber(const QString& t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isDigit(t.at(i)))
            ++i;
        return i > start;
    };
    if (i < n && t.at(i) == u'-')
        ++i;
    if (i < n && t.at(i) == u'0')
        ++i;
    else if (!(i < n && isDigit(t.at(i))) || !digits())
        return false;
    if (i < n && t.at(i) == u'.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (t.at(i) == u'e' || t.at(i) == u'E')) {
        ++i;
        if (i < n && (t.at(i) == u'+' || t.at(i) == u'-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

// Builds the tree as the reader walks the text; each container is handed to its parent as soon as
// it opens, so whatever stage the reader stops at, the tree has one owner.
class TreeBuilder
{
public:
    using Ch = char;

    std::unique_ptr<TJSONValue> root;

    bool Null() { return add(std::make_unique<TJSONNull>()); }
    bool Bool(bool b) { return add(std::make_unique<TJSONBool>(b)); }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const Ch* str, rapidjson::SizeType length, bool)
    {
        auto number = TJSONNumber::FromJSONText(QString::fromUtf8(str, length));
        return number && add(std::move(number));
    }
    bool String(const Ch* str, rapidjson::SizeType length, bool)
    {
        return add(std::make_unique<TJSONString>(QString::fromUtf8(str, length)));
    }
    bool Key(const Ch* str, rapidjson::SizeType length, bool)
    {
        m_stack.back().key = QString::fromUtf8(str, length);
        return true;
    }
    bool StartObject() { return open(std::make_unique<TJSONObject>()); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(std::make_unique<TJSONArray>()); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    struct Frame
    {
        TJSONObject* object = nullptr;
        TJSONArray* array = nullptr;
        QString key;
    };

    bool add(std::unique_ptr<TJSONValue> value)
    {
        if (m_stack.empty()) {
            root = std::move(value);
            return true;
        }
        Frame& top = m_stack.back();
        if (top.object)
            // Not through the name check of AddPair: a document may well hold a member named "".
            top.object->AddPair(std::make_unique<TJSONPair>(top.key, std::move(value)));
        else
            top.array->Add(std::move(value));
        return true;
    }

    template <typename Container>
    bool open(std::unique_ptr<Container> container)
    {
        if (m_stack.size() >= kMaxDepth)
            return false;
        Frame frame;
        if constexpr (std::is_same_v<Container, TJSONObject>)
            frame.object = container.get();
        else
            frame.array = container.get();
        add(std::move(container));
        m_stack.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    std::vector<Frame> m_stack;
};

std::unique_ptr<TJSONValue> parseUtf8(const char* data, std::size_t size)
{
    try {
        constexpr unsigned flags =
            rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
        rapidjson::MemoryStream stream(data, size);
        TreeBuilder builder;
        rapidjson::Reader reader;
        // The reader takes a zero byte for the end of the text; anything after it still counts.
        if (reader.Parse<flags>(stream, builder).IsError() || stream.Tell() != size)
            return nullptr;
        return std::move(builder.root);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

bool TJSONValue::TryGetText(QString&) const
{
    return false;
}

bool TJSONValue::TryGetValue(const QString& name, QString& text) const
{
    const auto* object = dynamic_cast<const TJSONObject*>(this);
    const TJSONValue* member = object ? object->GetValue(name) : nullptr;
    return member && member->TryGetText(text);
}

QString TJSONValue::ToString() const
{
    QString out;
    WriteTo(out, -1, 0);
    return out;
}

QString TJSONValue::Format(int Indentation) const
{
    QString out;
    WriteTo(out, Indentation < 0 ? 0 : Indentation, 0);
    return out;
}

TJSONString::TJSONString(QString value)
    : m_value(std::move(value))
{
}

bool TJSONString::TryGetText(QString& text) const
{
    text = m_value;
    return true;
}

void TJSONString::WriteTo(QString& out, int, int) const
{
    writeString(out, m_value);
}

TJSONNumber::TJSONNumber(qint64 value)
    : m_text(QString::number(value))
{
}

TJSONNumber::TJSONNumber(double value)
{
    if (!std::isfinite(value))
        throw EConvertError(QStringLiteral("Invalid floating point value for JSON"));
    m_text = QString::number(value, 'g', QLocale::FloatingPointShortest);
}

TJSONNumber::TJSONNumber(AsWritten, QString text)
    : m_text(std::move(text))
{
}

std::unique_ptr<TJSONNumber> TJSONNumber::FromJSONText(const QString& text)
{
    if (!isJSONNumber(text))
        return nullptr;
    return std::unique_ptr<TJSONNumber>(new TJSONNumber(AsWritten{}, text));
}

bool TJSONNumber::TryGetText(QString& text) const
{
    text = m_text;
    return true;
}

void TJSONNumber::WriteTo(QString& out, int, int) const
{
    out += m_text;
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
{
}

TJSONPair::TJSONPair(QString name, const QString& text)
    : m_name(std::move(name))
    , m_value(std::make_unique<TJSONString>(text))
{
}

TJSONObject::TJSONObject(std::unique_ptr<TJSONPair> first)
{
    AddPair(std::move(first));
}

TJSONObject& TJSONObject::AddPair(const QString& name, const QString& text)
{
    if (!name.isEmpty())
        m_members.push_back(std::make_unique<TJSONPair>(name, text));
    return *this;
}

TJSONObject& TJSONObject::AddPair(const QString& name, std::unique_ptr<TJSONValue> value)
{
    if (!name.isEmpty() && value)
        m_members.push_back(std::make_unique<TJSONPair>(name, std::move(value)));
    return *this;
}

TJSONObject& TJSONObject::AddPair(std::unique_ptr<TJSONPair> pair)
{
    if (pair && pair->JsonValue())
        m_members.push_back(std::move(pair));
    return *this;
}

TJSONPair* TJSONObject::Pairs(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_members[static_cast<std::size_t>(index)].get();
}

TJSONPair* TJSONObject::Get(const QString& name) const
{
    for (const auto& pair : m_members)
        if (pair->Name() == name)
            return pair.get();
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

void TJSONObject::WriteTo(QString& out, int Indentation, int depth) const
{
    const bool compact = Indentation < 0;
    out += u'{';
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out += u',';
        if (!compact)
            writeIndent(out, Indentation, depth + 1);
        writeString(out, m_members[i]->Name());
        out += compact ? u":" : u": ";
        m_members[i]->JsonValue()->WriteTo(out, Indentation, depth + 1);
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
    m_items.push_back(std::make_unique<TJSONString>(text));
    return *this;
}

TJSONArray& TJSONArray::Add(std::unique_ptr<TJSONValue> value)
{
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
    const QByteArray utf8 = text.toUtf8();
    return parseUtf8(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::unique_ptr<TJSONValue> ParseJSONValue(const QByteArray& utf8)
{
    return parseUtf8(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}
