// How a parameter's value is written into a request: no server needed.

#include <gtest/gtest.h>

#include "net/RESTClient.h"
#include "QtPrinters.h"

namespace {

TEST(PercentEncode, KeepsLettersDigitsHyphenPointUnderscoreOnly)
{
    // Each row pairs an input with the exact bytes expected: text is encoded as UTF-8, and each
    // byte becomes an uppercase %XX escape, so é gives %C3%A9, while '~' and '%' are escaped too.
    struct Case
    {
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {QStringLiteral("70000000000000"), "70000000000000"},
        {QStringLiteral("123 456"), "123%20456"},
        {QStringLiteral("123.456.789-09"), "123.456.789-09"},
        {QStringLiteral("a_b"), "a_b"},
        {QStringLiteral("José"), "Jos%C3%A9"},
        {QStringLiteral("a%b/c+d~e*"), "a%25b%2Fc%2Bd%7Ee%2A"},
        {QStringLiteral("\t\r\n"), "%09%0D%0A"},
        {QString::fromUtf8("\xF0\x9F\x92\x89"), "%F0%9F%92%89"},
        {QString(), ""},
    };
    for (const Case& c : cases) {
        // Without the trace, a failure would not say which of the rows broke.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(PercentEncode(c.text), c.expected);
    }
}

} // namespace
