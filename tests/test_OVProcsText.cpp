/*
 * Checks the text helpers from OV.Procs.h against fixed tables of inputs and expected outputs:
 * trimming, padding, slicing, searching, filtering, replacing, accent removal, token extraction,
 * joining, grouped numbers and plural texts. Most tables are lists of TextCase rows that checkAll
 * runs one by one, each under its own trace label, so a failing row names itself. Tests of grouped
 * numbers use the BrazilianSeparator fixture, which changes the global
 * FormatSettings.ThousandSeparator before each test and puts the saved value back after it. The
 * other tables use local Case structs looped under SCOPED_TRACE, and two tests also expect
 * EConvertError from PluralText.
 */
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "OV.Procs.h"
#include "QtPrinters.h"

namespace {

// One table row: a label for failure messages, the call under test held as a function so that it
// runs inside checkAll's trace scope, and the text it must return.
struct TextCase
{
    const char* what;
    std::function<QString()> call;
    QString expected;
};

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Uses EXPECT_EQ, not ASSERT, so a failing row is reported and the rows after it still run.
void checkAll(const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        // Every failure reported in this loop body carries the row's label.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
    }
}

// The Brazilian separator, whatever the test machine's locale says.
class BrazilianSeparator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved first, because TearDown must restore the value and other tests in the same
        // executable read this global.
        m_saved = FormatSettings.ThousandSeparator;
        FormatSettings.ThousandSeparator = u'.';
    }
    void TearDown() override { FormatSettings.ThousandSeparator = m_saved; }

private:
    // The separator that SetUp found, restored by TearDown.
    QChar m_saved;
};

} // namespace

TEST(TextHelpers, TrimmingAndFilling)
{
    // PadLeft pays no attention to a sign: "-1" padded to 10 gives "00000000-1". With truncation
    // on, a longer text keeps its first characters, and a negative width leaves nothing.
    checkAll({
        {"trim empty", [] { return TrimChar(QString(), u' '); }, QString()},
        {"trim blanks only", [] { return TrimChar(S(u"   "), u' '); }, QString()},
        {"trim slashes", [] { return TrimChar(S(u"/a/b//"), u'/'); }, S(u"a/b")},
        {"trim left only", [] { return TrimLeftChar(S(u"xxaxx"), u'x'); }, S(u"axx")},
        {"trim right only", [] { return TrimRightChar(S(u"xxaxx"), u'x'); }, S(u"xxa")},
        {"spaces keep tabs", [] { return TrimSpaces(S(u" \ta\t ")); }, S(u"\ta\t")},
        {"pad short", [] { return PadLeft(S(u"5"), u'0', 2, false); }, S(u"05")},
        {"pad empty", [] { return PadLeft(QString(), u'0', 2, false); }, S(u"00")},
        {"pad truncates to first", [] { return PadLeft(S(u"12345"), u'0', 3, true); }, S(u"123")},
        {"pad keeps long", [] { return PadLeft(S(u"12345"), u'0', 3, false); }, S(u"12345")},
        {"pad to ten", [] { return PadLeft(S(u"42"), u'0', 10, false); }, S(u"0000000042")},
        {"pad before minus", [] { return PadLeft(S(u"-1"), u'0', 10, false); }, S(u"00000000-1")},
        {"pad truncate to nothing", [] { return PadLeft(S(u"ab"), u'0', -1, true); }, QString()},
        {"replicate", [] { return ReplicateChar(u'*', 3); }, S(u"***")},
        {"replicate negative", [] { return ReplicateChar(u'*', -3); }, QString()},
    });
    // IsEmptyStr counts only spaces as blank, so a tab makes the text non-empty, just as
    // TrimSpaces keeps tabs.
    EXPECT_TRUE(IsEmptyStr(QString()));
    EXPECT_TRUE(IsEmptyStr(S(u"   ")));
    EXPECT_FALSE(IsEmptyStr(S(u"\t")));
    EXPECT_FALSE(IsEmptyStr(S(u" x ")));
}

TEST(TextHelpers, TakingAndDropping)
{
    // Counts are clamped: TakeLeft and TakeRight give the whole text past its length and nothing
    // at zero or below, and DropLeft drops nothing for a negative count and everything for any
    // count from the length up to INT_MAX. RemoveEdgeChar takes off one character at the chosen
    // end only.
    checkAll({
        {"take left", [] { return TakeLeft(S(u"abc"), 2); }, S(u"ab")},
        {"take left all", [] { return TakeLeft(S(u"abc"), 9); }, S(u"abc")},
        {"take left none", [] { return TakeLeft(S(u"abc"), -1); }, QString()},
        {"take right more", [] { return TakeRight(S(u"abc"), 5); }, S(u"abc")},
        {"take right zero", [] { return TakeRight(S(u"abc"), 0); }, QString()},
        {"take right two", [] { return TakeRight(S(u"abc"), 2); }, S(u"bc")},
        {"drop zero", [] { return DropLeft(S(u"abc"), 0); }, S(u"abc")},
        {"drop negative", [] { return DropLeft(S(u"abc"), -4); }, S(u"abc")},
        {"drop one", [] { return DropLeft(S(u"abc"), 1); }, S(u"bc")},
        {"drop more", [] { return DropLeft(S(u"abc"), 5); }, QString()},
        {"drop the most", [] { return DropLeft(S(u"abc"), INT_MAX); }, QString()},
        {"edge start once", [] { return RemoveEdgeChar(S(u"//x"), false, u'/'); }, S(u"/x")},
        {"edge end once", [] { return RemoveEdgeChar(S(u"x//"), true, u'/'); }, S(u"x/")},
        {"edge other char", [] { return RemoveEdgeChar(S(u"x"), true, u'/'); }, S(u"x")},
        {"edge empty", [] { return RemoveEdgeChar(QString(), true, u'/'); }, QString()},
    });
}

TEST(TextHelpers, Searching)
{
    struct Case
    {
        const char16_t* sub;
        const char16_t* text;
        int from;
        int expected;
    };
    // Positions are 1-based and 0 means not found. For "a" in "banana" (b1 a2 n3 a4 n5 a6): from 3
    // finds 4, a negative start counts from the beginning and finds 2, from 6 finds 6, and from 7
    // is past the end and gives 0. An empty pattern always gives 0.
    const Case posFrom[] = {
        {u"a", u"banana", 3, 4}, {u"a", u"banana", 0, 2}, {u"a", u"banana", -5, 2}, {u"a", u"banana", 6, 6},
        {u"a", u"banana", 7, 0}, {u"", u"banana", 1, 0},  {u"x", u"banana", 1, 0},  {u"ana", u"banana", 3, 4},
    };
    for (const Case& c : posFrom) {
        // The row has no label field, so the trace is built from its pattern, text and start.
        SCOPED_TRACE((S(c.sub) + S(u" in ") + S(c.text) + S(u" from ") + QString::number(c.from)).toStdString());
        EXPECT_EQ(PosFrom(S(c.sub), S(c.text), c.from), c.expected);
    }
    // The third field is the occurrence wanted here. Matches may overlap: "ana" occurs in "banana"
    // at 2 and at 4, so the second is at 4. Zero or a negative count, or more occurrences than
    // exist, give 0.
    const Case posNth[] = {
        {u"a", u"banana", 2, 4}, {u"/", u"15/03/2024", 2, 6}, {u"/", u"15/03", 2, 0},
        {u"a", u"banana", 0, 0}, {u"a", u"banana", -1, 0},    {u"ana", u"banana", 2, 4}, // overlapping
        {u"a", u"banana", 3, 6}, {u"a", u"banana", 4, 0},     {u"a", u"banana", 7, 0},
        {u"/", u"a/b", 5, 0},    {u"", u"banana", 1, 0},
    };
    for (const Case& c : posNth) {
        SCOPED_TRACE((S(c.sub) + S(u" in ") + S(c.text) + S(u" #") + QString::number(c.from)).toStdString());
        EXPECT_EQ(PosNth(S(c.sub), S(c.text), c.from), c.expected);
    }
}

TEST(TextHelpers, ComparingAndInverseSort)
{
    // The third argument ignores case, and that covers accented letters: "Ação" equals "AÇÃO".
    EXPECT_TRUE(StrEquals(S(u"Ação"), S(u"AÇÃO"), true));
    EXPECT_FALSE(StrEquals(S(u"Ação"), S(u"AÇÃO"), false));
    EXPECT_TRUE(StrEquals(S(u"x"), S(u"x"), false));

    TStringList list;
    for (const char16_t* row : {u"a", u"c", u"b", u"B"})
        list.Add(S(row));
    // CompareStrInverse sorts in descending order.
    list.CustomSort(CompareStrInverse);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Strings(0), S(u"c"));
    // Case-sensitive: "B" and "b" keep a fixed order between them, both after "c" and before "a".
    EXPECT_EQ(list.Strings(1).toLower(), S(u"b"));
    EXPECT_EQ(list.Strings(2).toLower(), S(u"b"));
    EXPECT_NE(list.Strings(1), list.Strings(2));
    EXPECT_EQ(list.Strings(3), S(u"a"));
}

TEST(TextHelpers, FilteringAndReplacing)
{
    // The printable set runs from the space up to 0xFF, so a tab below it and any character above
    // Latin-1 are dropped.
    const TCharSet digits = TCharSet::Range(u'0', u'9');
    const TCharSet printable = TCharSet::Range(u' ', 0xFF);
    // A null QChar as the replacement drops rejected characters instead of replacing them.
    // OnlyDigits keeps only ASCII 0 to 9, dropping the Arabic-Indic two and the full-width three.
    // SQLQuotedStr turns a backquote into a doubled single quote inside the quotes.
    checkAll({
        {"filter replaces", [&] { return FilterChars(S(u"a1b2"), digits, u'*'); }, S(u"*1*2")},
        {"filter drops", [&] { return FilterChars(S(u"a1b2"), digits, QChar()); }, S(u"12")},
        {"above latin-1 never kept", [&] { return FilterChars(S(u"a\u0100\u20ACz\ty"), printable, QChar()); },
         S(u"azy")},
        {"set from list",
         [] {
             return FilterChars(S(u"1-2/3.4"), TCharSet{u'-', u'/'}, QChar());
         },
         S(u"-/")},
        {"cpf digits", [] { return OnlyDigits(S(u"123.456.789-09")); }, S(u"12345678909")},
        {"no digits", [] { return OnlyDigits(S(u"abc")); }, QString()},
        {"other scripts' digits dropped", [] { return OnlyDigits(S(u"1\u0662\uFF13")); }, S(u"1")},
        {"replace char", [] { return ReplaceChar(S(u"a-b-c"), u'-', u'+'); }, S(u"a+b+c")},
        {"remove char", [] { return RemoveChar(S(u"a-b--c"), u'-'); }, S(u"abc")},
        {"remove all", [] { return RemoveChar(S(u"---"), u'-'); }, QString()},
        {"quote", [] { return QuoteStr(S(u"it's"), u'\''); }, S(u"'it''s'")},
        {"quote empty", [] { return QuoteStr(QString(), u'"'); }, S(u"\"\"")},
        {"sql backquote", [] { return SQLQuotedStr(S(u"it`s")); }, S(u"'it''s'")},
        {"sql empty", [] { return SQLQuotedStr(QString()); }, S(u"''")},
    });
    // A set built from a character above 0xFF holds neither that character nor 0x0000.
    const TCharSet high{u'\u0100'};
    EXPECT_FALSE(high.Contains(QChar(0x0100)));
    EXPECT_FALSE(high.Contains(QChar(0x0000)));
}

TEST(TextHelpers, ReplaceStr)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* oldPattern;
        const char16_t* newPattern;
        bool rescan;
        const char16_t* expected;
    };
    // Rescanning repeats the replacement until the pattern is gone, unless the new text contains
    // the old or repeating would rebuild it without end, and then one plain pass is made. Worked
    // row: "a--b---c" with "--" to "-" gives "a-b--c" in one pass, and rescanning turns that into
    // "a-b-c". Removing "ab" from "aabb" with rescanning gives "ab" and then "". An empty old
    // pattern leaves the text unchanged.
    const Case cases[] = {
        {u"aaa", u"a", u"b", false, u"bbb"},
        {u"abc", u"", u"x", false, u"abc"},
        {u"abc", u"", u"x", true, u"abc"},
        {u"a--b---c", u"--", u"-", true, u"a-b-c"},
        {u"a--b---c", u"--", u"-", false, u"a-b--c"},
        {u"aaa", u"a", u"aa", false, u"aaaaaa"}, // inserted text is not searched again
        {u"aaa", u"a", u"aa", true, u"aaaaaa"},  // would never end with rescanning; one plain pass
        {u"xab", u"ab", u"xab", true, u"xxab"},
        {u"aab", u"ab", u"bbaa", true, u"abbaa"}, // rescanning would form a new "ab" in front for ever
        {u"abab", u"ab", u"ab", true, u"abab"},
        {u"aabb", u"ab", u"ba", true, u"bbaa"}, // same length: rescanning ends, and does go on
        {u"aabb", u"ab", u"ba", false, u"abab"},
        {u"aabb", u"ab", u"", true, u""}, // each removal forms a new occurrence
        {u"aabb", u"ab", u"", false, u"ab"},
        {u"%d dias", u"%d", u"%s", false, u"%s dias"},
        {u"abc", u"abcd", u"x", true, u"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            (S(c.text) + S(u" ") + S(c.oldPattern) + S(u"->") + S(c.newPattern) + S(c.rescan ? u" rescan" : u""))
                .toStdString());
        EXPECT_EQ(ReplaceStr(S(c.text), S(c.oldPattern), S(c.newPattern), c.rescan), S(c.expected));
    }
}

TEST(TextHelpers, Accents)
{
    // Only the listed Latin-1 accented letters map to their base letters. Upper-casing changes
    // ASCII letters only, so "æßÿ x" becomes "æßÿ X".
    checkAll({
        {"upper", [] { return RemoveAccents(S(u"Ação Única"), true); }, S(u"ACAO UNICA")},
        {"unmapped", [] { return RemoveAccents(S(u"Ærø"), false); }, S(u"Ærø")},
        {"upper only ascii", [] { return RemoveAccents(S(u"æßÿ x"), true); }, S(u"æßÿ X")},
        {"every mapped letter",
         [] { return RemoveAccents(S(u"ÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜàáâãäçèéêëìíîïñòóôõöùúûü"), false); },
         S(u"AAAAACEEEEIIIINOOOOOUUUUaaaaaceeeeiiiinooooouuuu")},
        {"every unmapped letter", [] { return RemoveAccents(S(u"ÅÆÐ×ØÝÞßåæð÷øýþÿĀ"), false); },
         S(u"ÅÆÐ×ØÝÞßåæð÷øýþÿĀ")},
    });
}

TEST(TextHelpers, ExtractToken)
{
    struct Case
    {
        const char16_t* text;
        QChar sep;
        const char16_t* token;
        const char16_t* rest;
    };
    // A token ends at the separator, a tab or a carriage return, and that one character is
    // consumed: "1\t2,3" gives "1" with "2,3" left, "a\r\nb" leaves "\nb", and ",,x" gives an
    // empty token with ",x" left.
    const Case cases[] = {
        {u"12,34", u',', u"12", u"34"},  {u"12", u',', u"12", u""},  {u"", u',', u"", u""},
        {u"1\t2,3", u',', u"1", u"2,3"}, {u",,x", u',', u"", u",x"}, {u"a\r\nb", u',', u"a", u"\nb"},
        {u"a,", u',', u"a", u""},        {u"a b", u' ', u"a", u"b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.text).toStdString());
        QString text = S(c.text);
        // ExtractToken rewrites its argument, so the remaining text is checked only after the
        // call.
        EXPECT_EQ(ExtractToken(text, c.sep), S(c.token));
        EXPECT_EQ(text, S(c.rest));
    }
}

TEST(TextHelpers, Joining)
{
    // JoinNonEmpty trims both parts and skips a blank one. JoinStr's flags are quote, keep empty
    // and trim: a quoted empty part becomes '' and is kept. JoinPath puts one separator at the
    // seam, taking a leading one off the second part but leaving "x//" as it is, and a null QChar
    // means a backslash.
    checkAll({
        {"non-empty both", [] { return JoinNonEmpty(S(u" dd/mm/yyyy "), S(u"hh:nn"), S(u" ")); },
         S(u"dd/mm/yyyy hh:nn")},
        {"non-empty blank b", [] { return JoinNonEmpty(S(u" dd/mm/yyyy "), S(u" "), S(u" ")); }, S(u"dd/mm/yyyy")},
        {"non-empty blank a", [] { return JoinNonEmpty(QString(), S(u" b"), S(u",")); }, S(u"b")},
        {"quote first", [] { return JoinStr(QString(), S(u"x"), S(u","), true, false, false); }, S(u"'x'")},
        {"keep empty", [] { return JoinStr(S(u"a"), QString(), S(u","), false, true, false); }, S(u"a,")},
        {"drop empty", [] { return JoinStr(S(u"a"), QString(), S(u","), false, false, false); }, S(u"a")},
        {"quoted empty kept", [] { return JoinStr(S(u"a"), QString(), S(u","), true, false, false); }, S(u"a,''")},
        {"trimmed to empty", [] { return JoinStr(S(u" a "), S(u"  "), S(u","), false, false, true); }, S(u"a")},
        {"untrimmed", [] { return JoinStr(S(u" a"), S(u"b "), S(u", "), false, false, false); }, S(u" a, b ")},
        {"path slash", [] { return JoinPath(S(u"x/api/"), S(u"token"), u'/'); }, S(u"x/api/token")},
        {"path leading", [] { return JoinPath(S(u"x/api"), S(u"/token"), u'/'); }, S(u"x/api/token")},
        {"path empty a", [] { return JoinPath(QString(), S(u"/token"), u'/'); }, S(u"token")},
        {"path one per seam", [] { return JoinPath(S(u"x//"), S(u"y"), u'/'); }, S(u"x//y")},
        {"path empty b", [] { return JoinPath(S(u"x/"), QString(), u'/'); }, S(u"x/")},
        {"path backslash", [] { return JoinPath(S(u"a"), S(u"b"), QChar()); }, S(u"a\\b")},
        {"path backslash ends", [] { return JoinPath(S(u"a\\"), S(u"\\b"), QChar()); }, S(u"a\\b")},
    });
}

TEST_F(BrazilianSeparator, GroupedNumbersAndPlurals)
{
    // INT_MIN is grouped as well as INT_MAX. PluralText gives the zero text for a count of zero or
    // below, the singular for one, and otherwise the plural with the count, grouped only when the
    // last flag is set.
    checkAll({
        {"999", [] { return IntToStrGrouped(999); }, S(u"999")},
        {"1000", [] { return IntToStrGrouped(1000); }, S(u"1.000")},
        {"0", [] { return IntToStrGrouped(0); }, S(u"0")},
        {"-5", [] { return IntToStrGrouped(-5); }, S(u"-5")},
        {"-1234", [] { return IntToStrGrouped(-1234); }, S(u"-1.234")},
        {"1000000", [] { return IntToStrGrouped(1000000); }, S(u"1.000.000")},
        {"1002003", [] { return IntToStrGrouped(1002003); }, S(u"1.002.003")},
        {"max", [] { return IntToStrGrouped(INT_MAX); }, S(u"2.147.483.647")},
        {"min", [] { return IntToStrGrouped(INT_MIN); }, S(u"-2.147.483.648")},
        {"zero", [] { return PluralText(0, S(u"1 dia"), S(u"%d dias"), QString(), false); }, QString()},
        {"negative", [] { return PluralText(-3, S(u"1 dia"), S(u"%d dias"), S(u"nenhum"), false); }, S(u"nenhum")},
        {"one", [] { return PluralText(1, S(u"1 dia"), S(u"%d dias"), QString(), false); }, S(u"1 dia")},
        {"one with %d", [] { return PluralText(1, S(u"%d dia"), S(u"%d dias"), QString(), false); }, S(u"1 dia")},
        {"twelve", [] { return PluralText(12, S(u"1 dia"), S(u"%d dias"), QString(), false); }, S(u"12 dias")},
        {"ungrouped", [] { return PluralText(1500, S(u"1 dia"), S(u"%d dias"), QString(), false); }, S(u"1500 dias")},
        {"grouped", [] { return PluralText(1500, S(u"1 dia"), S(u"%d dias"), QString(), true); }, S(u"1.500 dias")},
    });
}

TEST_F(BrazilianSeparator, PluralFormatsLikeThePlatform)
{
    // Width, precision and "%%" as the platform's Format has them.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"%3d|", u"  7|"}, {u"|%-3d|", u"|7  |"},  {u"%.3d", u"007"},
        {u"%d%%", u"7%"},   {u"%0:d %0:d", u"7 7"}, {u"%D", u"7"},
    };
    for (const auto& [pattern, expected] : cases) {
        SCOPED_TRACE(S(pattern).toStdString());
        EXPECT_EQ(PluralText(7, QString(), S(pattern), QString(), false), S(expected));
    }
    // Grouping rewrites the bare "%d" alone; a "%6d" then meets a text.
    EXPECT_EQ(PluralText(2000, QString(), S(u"[%d]"), QString(), true), S(u"[2.000]"));
    // Grouping rewrites only a bare "%d", so here "%6d" is left in place and meets the grouped
    // text instead of an integer.
    EXPECT_THROW(PluralText(2000, QString(), S(u"[%6d]"), QString(), true), EConvertError);
    // A plural that asks for more arguments than the count is the platform's conversion error.
    EXPECT_THROW(PluralText(2, QString(), S(u"%d de %d"), QString(), false), EConvertError);
    // "%s" and "%x" also throw for the integer count.
    EXPECT_THROW(PluralText(2, QString(), S(u"%s"), QString(), false), EConvertError);
    EXPECT_THROW(PluralText(2, QString(), S(u"%x"), QString(), false), EConvertError);
}

TEST(TextHelpers, RowsWithIntegers)
{
    TStringList list;
    // AddStrInt stores the integer in the row's object slot, and ObjectAsInt reads it back.
    AddStrInt(list, S(u"x"), 0);
    AddStrInt(list, S(u"y"), -7);
    AddStrInt(list, S(u"z"), INT_MAX);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(0), S(u"x"));
    // A stored zero leaves the row's object slot null.
    EXPECT_EQ(list.Objects(0), 0);
    EXPECT_EQ(ObjectAsInt(list, 0), 0);
    EXPECT_EQ(ObjectAsInt(list, 1), -7);
    EXPECT_EQ(ObjectAsInt(list, 2), INT_MAX);
    // An index outside the list, below zero or at Count(), gives 0 rather than an error.
    EXPECT_EQ(ObjectAsInt(list, -1), 0);
    EXPECT_EQ(ObjectAsInt(list, list.Count()), 0);
}
