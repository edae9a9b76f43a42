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

// The same text in another canonical form is the same text: an accent typed as a combining mark, marks
// in another order, a letter that has a character of its own. Only what still differs once both are
// composed is ordered by its code units; compatibility forms stay other texts.
TEST(AnsiCompare, CanonicallyEquivalentTextsAreEqual)
{
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        int text; // sign of AnsiCompareText(a, b)
        int str;  // sign of AnsiCompareStr(a, b)
    } cases[] = {
        {u"e\u0301", u"\u00E9", 0, 0},
        {u"De\u0301ltoide Direito", u"Déltoide Direito", 0, 0},
        {u"Sa\u0303o Paulo", u"São Paulo", 0, 0},
        {u"Subcuta\u0302nea", u"Subcutânea", 0, 0},
        {u"C\u0327a\u0303o", u"Ção", 0, 0},
        {u"SA\u0303O", u"são", 0, 1},
        {u"E\u0301", u"é", 0, 1},
        {u"a\u0323\u0302", u"a\u0302\u0323", 0, 0},
        {u"a\u0302\u0323", u"\u1EAD", 0, 0},
        {u"\u212B", u"\u00C5", 0, 0},
        {u"\u2126", u"\u03A9", 0, 0},
        {u"\u1100\u1161", u"\uAC00", 0, 0},
        {u"\u0391\u0345", u"\u1FB3", 0, 1},
        // Still other texts.
        {u"e\u0301", u"e", 1, 1},
        {u"a\u0301b", u"ab", 1, 1},
        {u"e\u0301", u"f", -1, -1},
        {u"e\u0301\u00AD", u"é", 1, 1},
        {u"\uFB01", u"fi", 1, 1},
        {u"x\u00B2", u"x2", 1, 1},
    };
    for (const auto& c : cases) {
        const QString a = S(c.a);
        const QString b = S(c.b);
        SCOPED_TRACE(a.toStdString() + " : " + b.toStdString());
        EXPECT_EQ(AnsiCompareText(a, b), c.text);
        EXPECT_EQ(AnsiCompareText(b, a), -c.text);
        EXPECT_EQ(AnsiCompareStr(a, b), c.str);
        EXPECT_EQ(AnsiCompareStr(b, a), -c.str);
    }
}

// Texts that differ in letter case alone compare equal whatever form their accents take: composed,
// as combining marks, or composed with the letter of the other case. Accents still count, the dot
// above the capital I among them.
TEST(AnsiCompareText, IgnoresLetterCaseWhateverFormTheAccentsTake)
{
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    } cases[] = {
        {u"I\u0307", u"i\u0307", true},
        {u"\u0130", u"i\u0307", true},
        {u"\u0130", u"I\u0307", true},
        {u"\u0130STANBUL", u"i\u0307stanbul", true},
        {u"\u0130\u0301", u"i\u0307\u0301", true},
        {u"I\u0323\u0307", u"i\u0307\u0323", true},
        {u"\u0130", u"i", false},
        {u"\u0130", u"I", false},
        {u"\u0130", u"\u0131", false},
        {u"\u00C9", u"e\u0301", true},
        {u"E\u0301", u"\u00E9", true},
        {u"\u01C4", u"\u01C6", true},
        {u"\u01C5", u"\u01C6", true},
        {u"\u01C4", u"\u01C5", true},
        {u"\u01C4", u"D\u017D", false},
        // Simple case folding takes the capital sharp s to the small one; only full folding, which
        // these comparisons leave out as they leave out ligatures, would make either "ss".
        {u"\u1E9E", u"\u00DF", true},
        {u"\u1E9E", u"ss", false},
        {u"\u00C5", u"\u00E5", true},
        {u"\u00C5", u"a\u030A", true},
        {u"A\u030A", u"\u00E5", true},
        {u"\u212B", u"\u00E5", true},
        {u"\u212B", u"a\u030A", true},
        {u"\u1FBC", u"\u1FB3", true},
        // The iota written below is the small form of iota: case folding makes it one (U+03B9), as
        // Unicode's caseless matching of canonical forms does.
        {u"\u1FB3", u"\u03B1\u03B9", true},
        {u"\u1F88", u"\u03B1\u0313\u0345", true},
        {u"a", u"\u00E1", false},
        {u"A", u"\u00E1", false},
        {u"\u00C5", u"a", false},
    };
    for (const auto& c : cases) {
        const QString a = S(c.a);
        const QString b = S(c.b);
        SCOPED_TRACE(a.toStdString() + " : " + b.toStdString());
        EXPECT_EQ(AnsiCompareText(a, b) == 0, c.equal);
        EXPECT_EQ(AnsiCompareText(b, a), -AnsiCompareText(a, b));
        EXPECT_EQ(FoldedText(a) == FoldedText(b), c.equal);
    }
}

} // namespace
