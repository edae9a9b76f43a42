#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringView>

// The JSON document classes: a tree of values in which every object and array owns what was added to it.
//
// Written text escapes the double quote, the backslash, the slash and every control character (the
// five with a letter of their own as \b \t \n \f \r, the others as \u00XX) and nothing else: letters
// beyond ASCII stay as they are, and any text comes back unchanged when the JSON is read again.

class TJSONValue
{
public:
    TJSONValue() = default;
    TJSONValue(const TJSONValue&) = delete;
    TJSONValue& operator=(const TJSONValue&) = delete;
    virtual ~TJSONValue() = default;

    // The value as text: a string its characters, a number its digits as written, true and false
    // their words, null the empty text. False, and text untouched, for an object or an array.
    virtual bool TryGetText(QString& text) const;
    // The member Name of an object read as text by the rules of TryGetText; false when this is not an
    // object, when it has no such member or when the member is an object or an array.
    bool TryGetValue(const QString& name, QString& text) const;

    // Compact text, without any blank or line break.
    QString ToString() const;
    // Indented text: CR LF line breaks, one member or element per line, Indentation blanks per level,
    // no line break after the last bracket.
    QString Format(int Indentation = 4) const;

    // Writes the value's own text; Indentation below 0 writes compact text.
    virtual void WriteTo(QString& out, int Indentation, int depth) const = 0;
};

class TJSONString : public TJSONValue
{
public:
    explicit TJSONString(QString value = QString());

    const QString& Value() const { return m_value; }
    bool TryGetText(QString& text) const override;
    void WriteTo(QString& out, int Indentation, int depth) const override;

private:
    QString m_value;
};

class TJSONNumber : public TJSONValue
{
public:
    explicit TJSONNumber(qint64 value);
    // Raises EConvertError for a value JSON cannot hold (infinity, NaN).
    explicit TJSONNumber(double value);
    ~TJSONNumber() override;
    // A number kept exactly as the text wrote it, whatever its size; nullptr when the text is no
    // JSON number.
    static std::unique_ptr<TJSONNumber> FromJSONText(QStringView text);
    static std::unique_ptr<TJSONNumber> FromJSONText(QLatin1StringView text);

    QString Value() const;
    bool TryGetText(QString& text) const override;
    void WriteTo(QString& out, int Indentation, int depth) const override;

private:
    explicit TJSONNumber(QLatin1StringView text);
    QLatin1StringView Text() const;

    // The text as written (ASCII): short ones, most numbers, in place, longer ones on the heap
    // with their address kept in the same bytes. A document may hold millions of numbers, so a
    // number is kept as small as it can be: with the table of its class, 24 bytes.
    static constexpr std::uint32_t kLocalSize = 12;
    const char* Data() const;
    char m_bytes[kLocalSize];
    std::uint32_t m_size = 0;
};

class TJSONBool : public TJSONValue
{
public:
    explicit TJSONBool(bool value)
        : m_value(value)
    {}

    bool AsBoolean() const { return m_value; }
    bool TryGetText(QString& text) const override;
    void WriteTo(QString& out, int Indentation, int depth) const override;

private:
    bool m_value;
};

class TJSONTrue : public TJSONBool
{
public:
    TJSONTrue()
        : TJSONBool(true)
    {}
};

class TJSONFalse : public TJSONBool
{
public:
    TJSONFalse()
        : TJSONBool(false)
    {}
};

class TJSONNull : public TJSONValue
{
public:
    bool TryGetText(QString& text) const override;
    void WriteTo(QString& out, int Indentation, int depth) const override;
};

// A member of an object: its name and the value it owns.
class TJSONPair
{
public:
    TJSONPair(QString name, std::unique_ptr<TJSONValue> value);
    TJSONPair(QString name, const QString& text);
    TJSONPair(TJSONPair&&) noexcept = default;
    TJSONPair& operator=(TJSONPair&&) noexcept = default;

    const QString& Name() const { return m_name; }
    // Never null once the pair is in an object.
    TJSONValue* JsonValue() const { return m_value.get(); }

private:
    QString m_name;
    std::unique_ptr<TJSONValue> m_value;
};

class TJSONObject : public TJSONValue
{
public:
    TJSONObject() = default;
    explicit TJSONObject(std::unique_ptr<TJSONPair> first);

    // A member whose value is a new string holding Text. Nothing for an empty name.
    TJSONObject& AddPair(const QString& name, const QString& text);
    // Takes Value over. Nothing, and the value freed, for an empty name or a missing value.
    TJSONObject& AddPair(const QString& name, std::unique_ptr<TJSONValue> value);
    // Takes the pair over. Nothing for a missing pair or one without a value.
    TJSONObject& AddPair(std::unique_ptr<TJSONPair> pair);

    int Count() const { return static_cast<int>(m_members.size()); }
    // nullptr outside 0 .. Count - 1; valid until the next member is added.
    const TJSONPair* Pairs(int index) const;
    // The first member of that name (names compare exactly), or nullptr.
    const TJSONPair* Get(const QString& name) const;
    TJSONValue* GetValue(const QString& name) const;

    // The JSON value of a text, or nullptr for a text that is no JSON (or nests deeper than 512 levels).
    static std::unique_ptr<TJSONValue> ParseJSONValue(const QString& text);

    void WriteTo(QString& out, int Indentation, int depth) const override;

private:
    // The members in place: a pair of its own on the heap would double what a member costs.
    std::vector<TJSONPair> m_members;
};

class TJSONArray : public TJSONValue
{
public:
    TJSONArray() = default;
    explicit TJSONArray(std::unique_ptr<TJSONValue> first);

    // Appends a new string holding Text, even an empty one.
    TJSONArray& Add(const QString& text);
    // Takes Value over; nothing for a missing value.
    TJSONArray& Add(std::unique_ptr<TJSONValue> value);

    int Count() const { return static_cast<int>(m_items.size()); }
    // nullptr outside 0 .. Count - 1.
    TJSONValue* Items(int index) const;

    void WriteTo(QString& out, int Indentation, int depth) const override;

private:
    std::vector<std::unique_ptr<TJSONValue>> m_items;
};

// The JSON value of a text, or nullptr when the text is no JSON (or nests deeper than 512 levels);
// never raises. Names and texts come back exactly; numbers keep the text they were written with.
// Half a surrogate pair, escaped or not, reads as U+FFFD.
std::unique_ptr<TJSONValue> ParseJSONValue(const QString& text);
// The same for UTF-8 bytes, read as the characters they decode to: a byte-order mark in front is
// dropped; bytes that are no UTF-8 give nullptr.
std::unique_ptr<TJSONValue> ParseJSONValue(const QByteArray& utf8);

// The member Name of the JSON object Text read as text, as TryGetValue reads it from the parsed
// value, but straight from the text, without a tree: the first member of that name counts.
bool TryGetJSONMemberText(const QString& Text, const QString& Name, QString& Value);

// JSON text written again as Format(Indentation) writes its value, straight from the text,
// without a tree. Nothing when the text is no JSON, or when the written text would be longer
// than MaxLength characters: it stops there, so no more than that is ever built.
std::optional<QString> FormatJSONText(const QString& text, int Indentation, qsizetype MaxLength);
