/*
 * Tests the JSON builders by comparing their ToString output with literal JSON text.
 * MakeJSONObject receives up to three name and value pairs and writes a pair only when its name is
 * non-empty. MakeJSONListObject writes a one-member object whose value is an array. S converts the
 * UTF-16 case literals to QString.
 */
#include <gtest/gtest.h>

#include "OV.JSONUtils.h"
#include "QtPrinters.h"

namespace {

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

TEST(JSONBuilders, MakeJSONObjectTestsOnlyTheNames)
{
    struct Case
    {
        const char* what;
        const char16_t* args[6];
        const char16_t* expected;
    };
    // args holds three name and value pairs. The cases show that empty values are kept, empty
    // names drop their pair, repeated names are both written and '/' is escaped as "\/".
    const Case cases[] = {
        {"one member",
         {u"reference", u"urn:uuid:transient-1", u"", u"", u"", u""},
         u"{\"reference\":\"urn:uuid:transient-1\"}"},
        {"two in order",
         {u"system", u"http://x/y", u"code", u"8", u"", u""},
         u"{\"system\":\"http:\\/\\/x\\/y\",\"code\":\"8\"}"},
        {"empty value kept", {u"value", u"", u"", u"", u"", u""}, u"{\"value\":\"\"}"},
        {"second value without name", {u"a", u"1", u"", u"lost", u"", u""}, u"{\"a\":\"1\"}"},
        {"third after first", {u"a", u"1", u"", u"lost", u"c", u"3"}, u"{\"a\":\"1\",\"c\":\"3\"}"},
        {"three", {u"a", u"1", u"b", u"2", u"c", u"3"}, u"{\"a\":\"1\",\"b\":\"2\",\"c\":\"3\"}"},
        {"same name twice", {u"a", u"1", u"a", u"2", u"", u""}, u"{\"a\":\"1\",\"a\":\"2\"}"},
        {"no first name", {u"", u"lost", u"", u"", u"", u""}, u"{}"},
        {"no first name, second kept", {u"", u"lost", u"b", u"2", u"", u""}, u"{\"b\":\"2\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto object =
            MakeJSONObject(S(c.args[0]), S(c.args[1]), S(c.args[2]), S(c.args[3]), S(c.args[4]), S(c.args[5]));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->ToString(), S(c.expected));
    }
    // Every value is a string, never null, even the empty one.
    const auto object = MakeJSONObject(S(u"value"), QString());
    ASSERT_EQ(object->Count(), 1);
    const auto* value = dynamic_cast<const TJSONString*>(object->Pairs(0)->JsonValue());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Value(), QString());
}

TEST(JSONBuilders, MakeJSONListObject)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* item1;
        const char16_t* item2;
        const char16_t* expected;
    };
    // The first item is always written, even when empty, while an empty second item is dropped. An
    // empty name yields "{}".
    const Case cases[] = {
        {u"profile", u"http://x/p", u"", u"{\"profile\":[\"http:\\/\\/x\\/p\"]}"},
        {u"profile", u"", u"b", u"{\"profile\":[\"\",\"b\"]}"},
        {u"profile", u"", u"", u"{\"profile\":[\"\"]}"},
        {u"p", u"a", u"b", u"{\"p\":[\"a\",\"b\"]}"},
        {u"", u"a", u"b", u"{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.expected).toStdString());
        const auto object = MakeJSONListObject(S(c.name), S(c.item1), S(c.item2));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->ToString(), S(c.expected));
    }
}
