/*
 * Tests the JSON tree classes and the text-level helpers: building objects and arrays in code,
 * writing them compact or indented, parsing text or UTF-8 bytes back into a tree, and reading one
 * top-level member's text straight from the text. Each test builds or parses a value and compares
 * ToString, Format or FormatJSONText output with the exact text expected, so output is pinned
 * character for character. ParseJSONValue returns an owning pointer that is null for any input
 * that is not one whole JSON value. FormatJSONText returns std::nullopt for such input or for
 * output longer than its bound. TrackedNull lets tests see when a tree destroys a value it was
 * handed.
 */
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

#include "core/Exceptions.h"
#include "core/Json.h"
#include "QtPrinters.h"

namespace {

// Wraps QString::fromUtf16 so every u"" literal in the tests, non-ASCII ones included, becomes a
// QString in one short call.
QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// A value that tells when it is freed, to see who owns what.
class TrackedNull : public TJSONNull
{
public:
    // Keeps a reference to the caller's flag, so the flag must outlive the object; the destructor
    // sets it, which shows whether a tree freed a value it was given.
    explicit TrackedNull(bool& freed)
        : m_freed(freed)
    {}
    ~TrackedNull() override { m_freed = true; }

private:
    bool& m_freed;
};

// Members are added in the same order the expected texts list them, since output follows insertion
// order; the empty array at the end checks how an array with no items is laid out.
std::unique_ptr<TJSONObject> sampleTree()
{
    auto root = std::make_unique<TJSONObject>();
    root->AddPair(S(u"name"), S(u"Ação"));
    auto list = std::make_unique<TJSONArray>();
    list->Add(S(u"x"));
    auto inner = std::make_unique<TJSONObject>();
    // The qint64 braces select the integer constructor, so the number prints as 12 with no
    // fraction.
    inner->AddPair(S(u"n"), std::make_unique<TJSONNumber>(qint64{12}));
    inner->AddPair(S(u"b"), std::make_unique<TJSONTrue>());
    list->Add(std::move(inner));
    list->Add(std::make_unique<TJSONNull>());
    root->AddPair(S(u"list"), std::move(list));
    root->AddPair(S(u"empty"), std::make_unique<TJSONArray>());
    return root;
}

} // namespace

TEST(Json, IndentedLayout)
{
    const auto root = sampleTree();
    // Format(n) puts each member and item on its own line, indents n spaces per nesting level,
    // ends lines with CR LF and puts no line break after the final brace; an empty array still
    // opens and closes on two lines at its member's indentation.
    EXPECT_EQ(root->Format(2), S(u"{\r\n"
                                 u"  \"name\": \"Ação\",\r\n"
                                 u"  \"list\": [\r\n"
                                 u"    \"x\",\r\n"
                                 u"    {\r\n"
                                 u"      \"n\": 12,\r\n"
                                 u"      \"b\": true\r\n"
                                 u"    },\r\n"
                                 u"    null\r\n"
                                 u"  ],\r\n"
                                 u"  \"empty\": [\r\n"
                                 u"  ]\r\n"
                                 u"}"));
    EXPECT_EQ(root->Format(4), S(u"{\r\n"
                                 u"    \"name\": \"Ação\",\r\n"
                                 u"    \"list\": [\r\n"
                                 u"        \"x\",\r\n"
                                 u"        {\r\n"
                                 u"            \"n\": 12,\r\n"
                                 u"            \"b\": true\r\n"
                                 u"        },\r\n"
                                 u"        null\r\n"
                                 u"    ],\r\n"
                                 u"    \"empty\": [\r\n"
                                 u"    ]\r\n"
                                 u"}"));
    // The compact form has no whitespace at all and leaves non-ASCII characters unescaped.
    EXPECT_EQ(root->ToString(), S(u"{\"name\":\"Ação\",\"list\":[\"x\",{\"n\":12,\"b\":true},null],\"empty\":[]}"));
    // A scalar has nothing to break over lines, so indentation leaves it unchanged.
    EXPECT_EQ(TJSONString(S(u"a")).Format(2), S(u"\"a\""));
}

TEST(Json, StringsAreEscapedSoTheyReadBackUnchanged)
{
    struct Case
    {
        QString value;
        QString written;
        QString readBack = QString(); // null: the value itself
    };
    const Case cases[] = {
        {S(u"AB\"1"), S(u"\"AB\\\"1\"")},
        {S(u"1\\2"), S(u"\"1\\\\2\"")},
        {S(u"a/b"), S(u"\"a\\/b\"")},
        {S(u"\b\t\n\f\r"), S(u"\"\\b\\t\\n\\f\\r\"")},
        {QString(QChar(0)) + S(u"\u0001\u001f\u007f"), S(u"\"\\u0000\\u0001\\u001F\u007f\"")},
        {S(u"1ª dose é ü"), S(u"\"1ª dose é ü\"")},
        {S(u"\U0001F489 \u2028"), S(u"\"\U0001F489 \u2028\"")},
        // Half a pair has no form a reader takes.
        {QString(QChar(0xD83D)) + S(u"x"), S(u"\"\uFFFDx\""), S(u"\uFFFDx")},
        {QString(), S(u"\"\"")},
    };
    // Each value goes inside an array so it takes the nested-string path; the compact form is
    // compared with the expected text and the indented form is parsed back, so both writers must
    // produce escapes the reader accepts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        TJSONArray array;
        array.Add(c.value);
        EXPECT_EQ(array.ToString(), u'[' + c.written + u']');
        const auto parsed = ParseJSONValue(array.Format(2));
        ASSERT_NE(parsed, nullptr);
        const auto* back = dynamic_cast<TJSONArray*>(parsed.get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->Count(), 1);
        QString text;
        ASSERT_TRUE(back->Items(0)->TryGetText(text));
        EXPECT_EQ(text, c.readBack.isNull() ? c.value : c.readBack);
    }
}

TEST(Json, ObjectMembersFollowTheAddRules)
{
    bool freed = false;
    TJSONObject object;
    // An empty name is refused and the value moved in with it is destroyed at once, as the freed
    // flag shows; a null value, a null pair and a pair holding a null value are all dropped too,
    // so the count stays 0.
    object.AddPair(QString(), S(u"dropped"));
    object.AddPair(QString(), std::make_unique<TrackedNull>(freed));
    EXPECT_TRUE(freed) << "a value refused for its empty name is freed at once";
    object.AddPair(S(u"missing"), std::unique_ptr<TJSONValue>());
    object.AddPair(std::unique_ptr<TJSONPair>());
    object.AddPair(std::make_unique<TJSONPair>(S(u"novalue"), std::unique_ptr<TJSONValue>()));
    EXPECT_EQ(object.Count(), 0);

    // AddPair returns the object so calls chain; a repeated name is appended as a further member
    // rather than replacing the first, and a null QString value is stored as an empty string.
    object.AddPair(S(u"a"), S(u"1")).AddPair(S(u"b"), QString()).AddPair(S(u"a"), S(u"2"));
    ASSERT_EQ(object.Count(), 3);
    EXPECT_EQ(object.Pairs(0)->Name(), S(u"a"));
    EXPECT_EQ(object.Pairs(1)->Name(), S(u"b"));
    EXPECT_EQ(object.Pairs(2)->Name(), S(u"a"));
    // An index past the end or below 0 gives nullptr instead of failing.
    EXPECT_EQ(object.Pairs(3), nullptr);
    EXPECT_EQ(object.Pairs(-1), nullptr);
    EXPECT_EQ(object.ToString(), S(u"{\"a\":\"1\",\"b\":\"\",\"a\":\"2\"}"));
    QString text;
    ASSERT_TRUE(object.TryGetValue(S(u"a"), text));
    EXPECT_EQ(text, S(u"1")) << "the first member of a repeated name is the one looked up";
    // Names match case-sensitively, so "A" does not find "a".
    EXPECT_EQ(object.GetValue(S(u"A")), nullptr);

    freed = false;
    {
        // The object takes ownership of the pair and through it the value, so the value is freed
        // only when the object leaves this scope.
        TJSONObject owner(std::make_unique<TJSONPair>(S(u"x"), std::make_unique<TrackedNull>(freed)));
        EXPECT_EQ(owner.Count(), 1);
        EXPECT_FALSE(freed);
    }
    EXPECT_TRUE(freed);

    // Arrays follow the same rules: a null QString is added as "", a null value pointer is
    // skipped, and an index past the end gives nullptr.
    TJSONArray array(std::make_unique<TJSONString>(S(u"first")));
    array.Add(QString()).Add(std::unique_ptr<TJSONValue>());
    ASSERT_EQ(array.Count(), 2);
    EXPECT_EQ(array.Items(2), nullptr);
    EXPECT_EQ(array.ToString(), S(u"[\"first\",\"\"]"));
}

TEST(Json, MemberReadAsText)
{
    // The number is written with an exponent to show that its text is handed back exactly as
    // written, not re-formatted.
    const auto reply = ParseJSONValue(S(u"{\"s\":\"abc\",\"n\":1.50e3,\"t\":true,\"f\":false,\"z\":null,"
                                        u"\"o\":{},\"a\":[\"x\"],\"e\":\"\"}"));
    ASSERT_NE(reply, nullptr);
    struct Case
    {
        const char16_t* name;
        bool found;
        const char16_t* text;
    };
    // Strings, numbers and true or false give their text; null and an empty string are found with
    // empty text; an object, an array or an absent name give false and leave the output untouched,
    // which the "kept" text checks.
    const Case cases[] = {
        {u"s", true, u"abc"},   {u"n", true, u"1.50e3"}, {u"t", true, u"true"},
        {u"f", true, u"false"}, {u"z", true, u""},       {u"e", true, u""},
        {u"o", false, u"kept"}, {u"a", false, u"kept"},  {u"gone", false, u"kept"},
    };
    const QString replyText = reply->ToString();
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.name).toStdString());
        QString text = S(u"kept");
        EXPECT_EQ(reply->TryGetValue(S(c.name), text), c.found);
        EXPECT_EQ(text, S(c.text));
        // The same read straight from the text.
        text = S(u"kept");
        // TryGetJSONMemberText must agree with the parsed tree on every case while working on the
        // compact text alone.
        EXPECT_EQ(TryGetJSONMemberText(replyText, S(c.name), text), c.found);
        EXPECT_EQ(text, S(c.text));
    }
    // When the top-level value is not an object, neither reader finds the member, even one inside
    // an object nested in an array.
    for (const char16_t* notObject : {u"[{\"s\":\"abc\"}]", u"\"s\"", u"7"}) {
        SCOPED_TRACE(S(notObject).toStdString());
        const auto value = ParseJSONValue(S(notObject));
        ASSERT_NE(value, nullptr);
        QString text;
        EXPECT_FALSE(value->TryGetValue(S(u"s"), text));
        EXPECT_FALSE(TryGetJSONMemberText(S(notObject), S(u"s"), text));
    }
    // Only the first member of the name counts, only at the top, and only in JSON.
    const struct
    {
        const char16_t* json;
        bool found;
        const char16_t* text;
    } members[] = {
        {u"{\"s\":\"a\",\"s\":\"b\"}", true, u"a"},
        {u"{\"s\":{},\"s\":\"b\"}", false, u""},
        {u"{\"o\":{\"s\":\"inner\"},\"t\":[{\"s\":1}]}", false, u""},
        {u"{\"o\":{\"s\":\"inner\"},\"s\":\"outer\"}", true, u"outer"},
        {u"{\"s\":\"a\",}", false, u""},
        {u"{\"s\":\"a\"} x", false, u""},
    };
    // A repeated name yields its first member, and if that member is an object nothing is found
    // even though a later one is text; names inside nested values never match; a trailing comma or
    // trailing text makes the whole text no JSON, so nothing is found.
    for (const auto& m : members) {
        SCOPED_TRACE(S(m.json).toStdString());
        QString text;
        EXPECT_EQ(TryGetJSONMemberText(S(m.json), S(u"s"), text), m.found);
        EXPECT_EQ(text, S(m.text));
    }
}

TEST(Json, ParseKeepsWhatWasWritten)
{
    // Whitespace around the value and a trailing CR LF are accepted; numbers such as -0, 1.50 and
    // an integer beyond 64 bits keep their exact text; an empty name and a repeated name both
    // survive parsing.
    const QString response = S(u" {\"id\":\"x/1\",\"n\":[0,-0,1.50,12345678901234567890123,1E300,-2e-3],"
                               u"\"\":\"unnamed\",\"k\":1,\"k\":2,\"nested\":{\"deep\":[[],{}]}} \r\n");
    const auto value = ParseJSONValue(response);
    ASSERT_NE(value, nullptr);
    // The escaped slash in "x/1" comes back as \/, since the writer always escapes a slash.
    EXPECT_EQ(value->ToString(), S(u"{\"id\":\"x\\/1\",\"n\":[0,-0,1.50,12345678901234567890123,1E300,-2e-3],"
                                   u"\"\":\"unnamed\",\"k\":1,\"k\":2,\"nested\":{\"deep\":[[],{}]}}"));
    // Parsing the indented output and parsing the UTF-8 bytes must both give the same compact text
    // as the original parse.
    EXPECT_EQ(ParseJSONValue(value->Format(4))->ToString(), value->ToString());
    EXPECT_EQ(ParseJSONValue(response.toUtf8())->ToString(), value->ToString());

    // Top-level values of every kind are JSON too.
    for (const char16_t* scalar : {u"\"x\"", u"3", u"true", u"false", u"null", u"[]"}) {
        SCOPED_TRACE(S(scalar).toStdString());
        // Any kind of value may stand at the top, not only objects and arrays.
        const auto parsed = ParseJSONValue(S(scalar));
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->ToString(), S(scalar));
    }
}

TEST(Json, TextThatIsNoJSONGivesNothing)
{
    // Each entry breaks one rule: empty or blank input, unclosed values, dangling commas, a
    // misspelled literal, leading zeros, bare dots, a plus sign, NaN and Infinity, single quotes,
    // unquoted names, text after the value, a raw tab inside a string, unknown or short escapes,
    // missing separators and an exponent without digits; 1e400 alone is accepted elsewhere, so
    // "1e400x" fails only for the x.
    const char16_t* invalid[] = {
        u"",           u"   ",           u"{",       u"{\"a\":}",  u"[1,]",
        u"{\"a\":1,}", u"nul",           u"01",      u"1.",        u".5",
        u"+1",         u"NaN",           u"'a'",     u"{a:1}",     u"{}x",
        u"{} {}",      u"\"a\tb\"",      u"\"\\x\"", u"\"\\u12\"", u"<html><body>502</body></html>",
        u"Infinity",   u"[\"a\" \"b\"]", u"1e400x",  u"-",         u"[1e]",
        u"{\"a\" 1}",
    };
    for (const char16_t* text : invalid) {
        SCOPED_TRACE(S(text).toStdString());
        EXPECT_EQ(ParseJSONValue(S(text)), nullptr);
    }
    // Bytes that are no UTF-8: a broken sequence, a surrogate, an overlong form, beyond U+10FFFF.
    for (const char* bytes :
         {"\"\xC3\x28\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\""}) {
        SCOPED_TRACE(bytes);
        // Given as bytes, the input is decoded strictly: any invalid sequence makes the whole
        // parse fail instead of being replaced.
        EXPECT_EQ(ParseJSONValue(QByteArray(bytes)), nullptr);
    }
    // The explicit length 8 keeps the trailing NUL byte, which counts as text after the value.
    EXPECT_EQ(ParseJSONValue(QByteArray("{\"a\":1}\0", 8)), nullptr);
}

TEST(Json, NestingIsBounded)
{
    // Gives a nesting depth equal to levels, with every opening bracket before any closing one.
    const auto nested = [](int levels) { return QString(levels, u'[') + QString(levels, u']'); };
    // 512 levels parse and 513 do not, so the limit is exactly 512 levels; far deeper input is
    // refused as well.
    EXPECT_NE(ParseJSONValue(nested(512)), nullptr);
    EXPECT_EQ(ParseJSONValue(nested(513)), nullptr);
    EXPECT_EQ(ParseJSONValue(nested(200000)), nullptr);
}

TEST(Json, NumbersMadeInCode)
{
    EXPECT_EQ(TJSONNumber(qint64{-42}).ToString(), S(u"-42"));
    EXPECT_EQ(TJSONNumber(0.1).ToString(), S(u"0.1"));
    // NaN has no JSON text, so the double constructor throws EConvertError instead of building a
    // value.
    EXPECT_THROW(TJSONNumber(std::nan("")), EConvertError);
    EXPECT_EQ(TJSONNumber::FromJSONText(S(u"1e")), nullptr);
    EXPECT_EQ(TJSONNumber::FromJSONText(S(u"-")), nullptr);
    // FromJSONText takes only complete JSON number syntax, returning nullptr otherwise, and Value
    // gives the accepted text unchanged, sign, zeros and exponent included.
    ASSERT_NE(TJSONNumber::FromJSONText(S(u"-0.0E+01")), nullptr);
    EXPECT_EQ(TJSONNumber::FromJSONText(S(u"-0.0E+01"))->Value(), S(u"-0.0E+01"));
}

// Numbers are kept as written, also those no double can hold.
TEST(Json, NumbersBeyondTheDoubleRangeAreKeptAsWritten)
{
    const QString digits400 = QString(400, u'9');
    // The cases go beyond the range of double and of integer types, including an exponent too long
    // for any integer, plus 12- and 13-digit integers and a tiny fraction.
    const QString cases[] = {
        S(u"1e400"),
        S(u"-1E-400"),
        digits400,
        u'-' + digits400 + S(u".5e+99999999999999999999"),
        S(u"123456789012"),
        S(u"1234567890123"),
        S(u"0.000000000000000000000000000000000000000000000000000000000000000000000000001"),
    };
    // Each number is checked alone at the top and inside an object parsed from UTF-8 bytes, both
    // as an array item and as a member read by TryGetValue, so every path keeps the digits.
    for (const QString& number : cases) {
        // Only the first 40 characters go into the trace, keeping it short for the 400-digit
        // cases.
        SCOPED_TRACE(number.left(40).toStdString());
        const auto value = ParseJSONValue(number);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->ToString(), number);
        QString text;
        EXPECT_TRUE(value->TryGetText(text));
        EXPECT_EQ(text, number);

        const QString document = S(u"{\"n\":[") + number + S(u",1],\"m\":") + number + u'}';
        const auto tree = ParseJSONValue(document.toUtf8());
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->ToString(), document);
        ASSERT_TRUE(tree->TryGetValue(S(u"m"), text));
        EXPECT_EQ(text, number);
    }
}

// An escaped half of a surrogate pair has no character of its own: either half, wherever it
// stands, reads as U+FFFD, as the writer writes such a half; a whole pair is its character.
TEST(Json, LoneSurrogatesReadAsTheReplacementCharacter)
{
    struct Case
    {
        const char* json;
        QString text;
    };
    const QString fffd(QChar::ReplacementCharacter);
    // A lone half of either kind, in upper or lower case hex, before or after text or another
    // escape, reads as U+FFFD; after a stray high half a following pair is still joined, so
    // pairing looks only at the escape right after a high half.
    const Case cases[] = {
        {R"("\uD800")", fffd},
        {R"("\uDC00")", fffd},
        {R"("\uDBFF")", fffd},
        {R"("\uDFFF")", fffd},
        {R"("\uD800x")", fffd + u'x'},
        {R"("x\udc00")", u'x' + fffd},
        {R"("\uDC00\uD800")", fffd + fffd},
        {R"("\uD800\uD800")", fffd + fffd},
        {R"("\uDC00\uDC00")", fffd + fffd},
        {R"("\uD800\u0041")", fffd + u'A'},
        {R"("\uD800\n")", fffd + u'\n'},
        {R"("\uD800\uD800\uDC00")", fffd + S(u"\U00010000")},
        {R"("\uD800\uDC00")", S(u"\U00010000")},
        {R"("\uDBFF\uDFFF")", S(u"\U0010FFFF")},
        {R"("\ud83d\udc89\u00e1")", S(u"\U0001F489\u00e1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Every case is read both from characters and from bytes; the raw literals hold only
        // ASCII, so both inputs carry the same escapes.
        for (const auto& value : {ParseJSONValue(QString::fromUtf8(c.json)), ParseJSONValue(QByteArray(c.json))}) {
            ASSERT_NE(value, nullptr);
            QString text;
            ASSERT_TRUE(value->TryGetText(text));
            EXPECT_EQ(text, c.text);
        }
        // The same in a member's name.
        const auto object = ParseJSONValue(u'{' + QString::fromUtf8(c.json) + S(u":1}"));
        // The same escape used as a member name decodes the same way, so a lookup by the expected
        // text must find it.
        ASSERT_NE(object, nullptr);
        QString text;
        EXPECT_TRUE(object->TryGetValue(c.text, text));
    }
}

// A half of a pair that stands in the text itself, not escaped, reads as U+FFFD too, in every reader.
TEST(Json, UnpairedSurrogatesInTheTextReadAsTheReplacementCharacter)
{
    const QChar high(char16_t{0xD800});
    const QChar low(char16_t{0xDC89});
    const QString fffd(QChar::ReplacementCharacter);
    struct Case
    {
        QString text; // the string's content, between its quotes
        QString value;
    };
    // Unescaped halves in the text follow the escaped rules: a lone one becomes U+FFFD and a high
    // half directly followed by a low half is one character, even right after a stray high half.
    const Case cases[] = {
        {u'a' + QString(high) + u'b', u'a' + fffd + u'b'},
        {QString(low), fffd},
        {QString(high), fffd},
        {QString(low) + high, fffd + fffd},
        {QString(high) + high + low, fffd + S(u"\U00010089")},
        {QString(high) + low, S(u"\U00010089")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const QString json = u'"' + c.text + u'"';
        const auto value = ParseJSONValue(json);
        ASSERT_NE(value, nullptr);
        QString text;
        ASSERT_TRUE(value->TryGetText(text));
        EXPECT_EQ(text, c.value);

        // The string is used as a value and as a name in one object, so the member reader, the
        // tree parser's names and its values are all checked at once.
        const QString object = S(u"{\"k\":") + json + S(u",") + json + S(u":1}");
        text.clear();
        EXPECT_TRUE(TryGetJSONMemberText(object, S(u"k"), text));
        EXPECT_EQ(text, c.value);
        const auto tree = ParseJSONValue(object);
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE(tree->TryGetValue(c.value, text)) << "the name reads as the value does";
        // FormatJSONText writes the replacement character too; 100 is far above the length of
        // these outputs.
        EXPECT_EQ(FormatJSONText(json, 4, 100), u'"' + c.value + u'"');
    }
    // An unpaired half outside any string is no JSON.
    EXPECT_EQ(ParseJSONValue(S(u"[1,") + high + S(u"]")), nullptr);
}

// Bytes read as the characters they decode to, and decoding drops a byte-order mark in front; one
// anywhere else, or a second one, is no JSON. Characters are read as they are: a U+FEFF in front of
// them is no JSON either.
TEST(Json, ByteOrderMarkInFrontOfBytes)
{
    struct Case
    {
        QByteArray bytes;
        const char16_t* read; // nullptr: no JSON
    };
    // A mark in front of a value is dropped and one inside a string is kept as U+FEFF; a mark
    // alone, twice, after whitespace, after the value, or cut short is refused.
    const Case cases[] = {
        {"\xEF\xBB\xBF{\"a\":1}", u"{\"a\":1}"},
        {"\xEF\xBB\xBF \"x\"", u"\"x\""},
        {QByteArray("\xEF\xBB\xBF") + '7', u"7"},
        {"[\"\xEF\xBB\xBF\"]", u"[\"\uFEFF\"]"},
        {"\xEF\xBB\xBF", nullptr},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[]", nullptr},
        {" \xEF\xBB\xBF[]", nullptr},
        {"[]\xEF\xBB\xBF", nullptr},
        {"\xEF\xBB[]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toPercentEncoding().toStdString());
        const auto value = ParseJSONValue(c.bytes);
        // The bytes and their QString::fromUtf8 decoding must give the same result in every case.
        const auto fromCharacters = ParseJSONValue(QString::fromUtf8(c.bytes));
        if (!c.read) {
            EXPECT_EQ(value, nullptr);
            EXPECT_EQ(fromCharacters, nullptr);
            continue;
        }
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->ToString(), S(c.read));
        ASSERT_NE(fromCharacters, nullptr);
        EXPECT_EQ(fromCharacters->ToString(), S(c.read));
    }
    // A QString starting with U+FEFF is refused by all three readers; only byte decoding drops the
    // mark.
    const QString marked = QChar(0xFEFF) + S(u"{\"access_token\":\"t\"}");
    EXPECT_EQ(ParseJSONValue(marked), nullptr);
    QString token;
    EXPECT_FALSE(TryGetJSONMemberText(marked, S(u"access_token"), token));
    EXPECT_EQ(FormatJSONText(marked, 4, 1000), std::nullopt);
}

// Writing JSON text again without a tree gives what the tree gives, and stops at its bound.
TEST(Json, FormatJSONTextWritesAsTheTreeDoesWithinItsBound)
{
    const char16_t* documents[] = {
        u"{\"name\":\"A\u00e7\u00e3o\",\"list\":[\"x\",{\"n\":12,\"b\":true},null],\"empty\":[]}",
        u" [ 1.50 , -0 , 1e400 , \"a\\/b\\\"c\\u0001\\t\" , {} , [[]] , false ] ",
        u"\"top\"",
        u"7",
        u"{\"\":{\"k\":1,\"k\":2}}",
    };
    for (const char16_t* document : documents) {
        SCOPED_TRACE(S(document).toStdString());
        const auto tree = ParseJSONValue(S(document));
        ASSERT_NE(tree, nullptr);
        // The bound counts output characters inclusively: exactly the tree's length succeeds and
        // one less gives nullopt.
        for (int indentation : {0, 2, 4}) {
            const QString expected = tree->Format(indentation);
            EXPECT_EQ(FormatJSONText(S(document), indentation, expected.size()), expected);
            EXPECT_EQ(FormatJSONText(S(document), indentation, expected.size() - 1), std::nullopt);
        }
    }
    // An empty object inside an array still takes two lines, as in the tree's output.
    EXPECT_EQ(FormatJSONText(S(u"{\"a\":[1,{}]}"), 2, 100),
              S(u"{\r\n  \"a\": [\r\n    1,\r\n    {\r\n    }\r\n  ]\r\n}"));
    // Input that is no JSON gives nullopt however large the bound.
    for (const char16_t* invalid : {u"", u"[1,]", u"{\"a\":}", u"[1] x", u"\"\\x\""}) {
        SCOPED_TRACE(S(invalid).toStdString());
        EXPECT_EQ(FormatJSONText(S(invalid), 4, 1000), std::nullopt);
    }
    // The depth limit of 512 holds here as in ParseJSONValue, even with a bound of about a billion
    // characters.
    EXPECT_EQ(FormatJSONText(QString(513, u'[') + QString(513, u']'), 4, 1 << 30), std::nullopt);
}
