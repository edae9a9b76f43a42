#include <gtest/gtest.h>

#include <QString>

#include "core/Collation.h"
#include "QtPrinters.h"

namespace {

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Comparing while ignoring case ignores letter case and nothing else: width, superscripts, ligatures,
// ordinal indicators, circled digits, control characters and soft hyphens make other texts. The
// locale's order stays.
TEST(AnsiCompareText, IgnoresLetterCaseOnly)
{
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        int expected; // sign of AnsiCompareText(a, b)
    } cases[] = {
        // Letter case alone: equal.
        {u"ação", u"AÇÃO", 0},
        {u"Déltoide Direito", u"DÉLTOIDE DIREITO", 0},
        {u"x", u"X", 0},
        {u"ǆ", u"Ǆ", 0},
        {u"ΣΊΣΥΦΟΣ", u"σίσυφος", 0},
        {u"", u"", 0},
        // Accents count.
        {u"São", u"Sao", 1},
        {u"Déltoide", u"Deltoide", 1},
        // Anything but case: different.
        {u"ＳＰ", u"sp", 1},
        {u"x²", u"X2", 1},
        {u"ﬁm", u"FIM", 1},
        {u"Dose 1ª", u"Dose 1a", 1},
        {u"①", u"1", 1},
        {u"a\u0001b", u"ab", -1},
        {u"a\u00ADb", u"ab", 1},
        {u"ab ", u"ab", 1},
        // The locale's order, whatever the case.
        {u"a", u"B", -1},
        {u"B", u"a", 1},
        {u"ábaco", u"Zebra", -1},
        {u"é", u"f", -1},
        {u"Ação", u"acaso", -1},
        {u"caju", u"Çedilha", -1},
        {u"Intradérmica", u"intramuscular", -1},
    };
    for (const auto& c : cases) {
        const QString a = S(c.a);
        const QString b = S(c.b);
        SCOPED_TRACE(a.toStdString() + " : " + b.toStdString());
        EXPECT_EQ(AnsiCompareText(a, b), c.expected);
        EXPECT_EQ(AnsiCompareText(b, a), -c.expected);
    }
}

} // namespace
