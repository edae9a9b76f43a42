/*
 * Tests the integer list, the string list that carries an integer code on each row, and the two
 * exception families. The integer-list tests cover comma-text parsing and printing, searching,
 * deleting, inserting with bounds errors, sorting, wrapping sums, permutations and SQL fragments.
 * The code-list tests start from a fixture holding SP=1 and RJ=2, and compare rows through rowsOf.
 * The last test runs each code-list operation three ways: on a real code list, and through
 * TStrIntListRef views over a plain TStringList and over ForeignRows. It then expects equal
 * answers and equal rows.
 */
#include <climits>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <type_traits>
#include <vector>

#include <QStringList>

#include "core/Exceptions.h"
#include "OV.Classes.h"

using testing::Not;
using testing::StrEq;
using testing::Throws;
using testing::ThrowsMessage;

namespace {

// A string list that keeps its rows elsewhere, like a combo box's item list: only the TStrings
// interface reaches it, so whatever works here works on any list.
class ForeignRows : public TStrings
{
public:
    // Every accessor goes through checked, so a bad index reaches IndexError before the vector is
    // touched. Count is the vector size narrowed to int.
    int Count() const override { return static_cast<int>(m_rows.size()); }
    QString Get(int index) const override { return m_rows.at(checked(index)).first; }
    TObjectSlot GetObject(int index) const override { return m_rows.at(checked(index)).second; }
    void PutObject(int index, TObjectSlot object) override { m_rows.at(checked(index)).second = object; }
    // Unlike checked, this accepts index == Count(), which appends. With two rows, 2 appends and 3
    // goes to IndexError.
    void InsertObject(int index, const QString& text, TObjectSlot object) override
    {
        if (index < 0 || index > Count())
            IndexError(index);
        m_rows.insert(m_rows.begin() + index, {text, object});
    }
    // erase on an unchecked position such as end() would be undefined behaviour, so the index is
    // checked first.
    void Delete(int index) override { m_rows.erase(m_rows.begin() + checked(index)); }
    void Clear() override { m_rows.clear(); }

private:
    // Valid positions are 0 to Count()-1. The cast to size_t happens only after the negative case
    // has been sent to IndexError.
    size_t checked(int index) const
    {
        if (index < 0 || index >= Count())
            IndexError(index);
        return static_cast<size_t>(index);
    }

    // Each row keeps its text and object slot side by side, so insert and delete move both
    // together.
    std::vector<std::pair<QString, TObjectSlot>> m_rows;
};

// Writes each row as text=object joined by '|', for example "SP=1|RJ=2". It takes any TStrings, so
// a view, a plain list and ForeignRows can be compared with a real code list.
QString rowsOf(const TStrings& list)
{
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i)
        parts << QStringLiteral("%1=%2").arg(list.Get(i)).arg(list.GetObject(i));
    return parts.join(u'|');
}

// Builds a TIntList by calling AddInt for each value in the given order.
TIntList intList(std::initializer_list<int> values)
{
    TIntList list;
    for (const int v : values)
        list.AddInt(v);
    return list;
}

} // namespace

TEST(OVExceptions, ValidationAndLibraryFailuresAreSeparateFamilies)
{
    // Neither exception type derives from the other, so a handler for one never catches the other.
    static_assert(std::is_base_of_v<Exception, EOVException>);
    static_assert(std::is_base_of_v<Exception, EOVValidaException>);
    static_assert(!std::is_base_of_v<EOVException, EOVValidaException>);
    static_assert(!std::is_base_of_v<EOVValidaException, EOVException>);
    const auto failValidation = [] { throw EOVValidaException(QStringLiteral("Informe a data")); };
    EXPECT_THAT(failValidation, Not(Throws<EOVException>())) << "a library handler would catch a validation failure";
    EXPECT_THAT(failValidation, ThrowsMessage<EOVValidaException>(StrEq("Informe a data")));
}

// ---- TIntList ----

TEST(TIntList, CommaTextParsingSkipsWhatDoesNotConvert)
{
    // text is the input and values is the CommaText expected back after parsing. An item that does
    // not convert as a whole is dropped: "1 2" yields nothing, "2147483648" is outside int, and
    // hex, '$', exponent and decimal forms all fail.
    struct Case
    {
        const char16_t* text;
        const char16_t* values;
    } const cases[] = {
        {u"", u""},
        {u" 7, x,,-2 ,3", u"7,-2,3"},
        {u"1\t2\n3\r\n4", u"1,2,3,4"}, // control characters separate like commas
        {u"1;2", u""},
        {u"1 2,3", u"3"},
        {u"1,,2,", u"1,2"},
        {u"+5,-0", u"5,0"},
        {u"2147483647,2147483648,-2147483648,-2147483649", u"2147483647,-2147483648"},
        {u"0x10,$10,1e3,1.5", u""},
        {u"99999999999999999999,4", u"4"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // The list starts with 99, so the expected result also shows that SetCommaText replaces
        // the contents rather than appending.
        TIntList list(QStringLiteral("99"));
        list.SetCommaText(text);
        EXPECT_EQ(list.CommaText(), QString::fromUtf16(c.values));
        // The constructor that takes text must give the same result as SetCommaText.
        EXPECT_EQ(TIntList(text).CommaText(), QString::fromUtf16(c.values));
    }
}

TEST(TIntList, CommaTextRoundTrips)
{
    const TIntList list = intList({-5, 0, 12});
    EXPECT_EQ(list.CommaText(), QStringLiteral("-5,0,12"));
    TIntList back(list.CommaText());
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Int(0), -5);
    EXPECT_EQ(back.Int(1), 0);
    EXPECT_EQ(back.Int(2), 12);
    // An empty list prints as a null QString; TIntList(42) builds a list holding one value.
    EXPECT_EQ(TIntList().CommaText(), QString());
    EXPECT_EQ(TIntList(42).CommaText(), QStringLiteral("42"));
}

// A value already present answers its first position, even when it occurs twice. A new value is
// appended and answers its new index, here 3.
TEST(TIntList, AddIfNotExistsAnswersTheFirstPosition)
{
    TIntList list = intList({4, 8, 4});
    EXPECT_EQ(list.AddIfNotExists(4), 0);
    EXPECT_EQ(list.AddIfNotExists(8), 1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.AddIfNotExists(9), 3);
    EXPECT_EQ(list.CommaText(), QStringLiteral("4,8,4,9"));
}

TEST(TIntList, DeleteIntRemovesFirstOrEveryOccurrence)
{
    // all chooses between removing the first match and removing every match. removed is the
    // expected return value, and left is what 5,7,5 becomes.
    struct Case
    {
        int value;
        bool all;
        bool removed;
        const char16_t* left;
    } const cases[] = {
        {5, false, true, u"7,5"},    {5, true, true, u"7"},      {7, true, true, u"5,5"},
        {9, false, false, u"5,7,5"}, {9, true, false, u"5,7,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.all ? " all" : " first"));
        TIntList list = intList({5, 7, 5});
        EXPECT_EQ(list.DeleteInt(c.value, c.all), c.removed);
        EXPECT_EQ(list.CommaText(), QString::fromUtf16(c.left));
    }
}

TEST(TIntList, InsertHonoursItsPosition)
{
    struct Case
    {
        int index;
        const char16_t* result;
    } const cases[] = {{0, u"9,1,2"}, {1, u"1,9,2"}, {2, u"1,2,9"}};
    // Valid positions run from 0 to Count(), and Count() appends. -1 and 3 must raise with the
    // index in the message and leave 1,2 unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        TIntList list = intList({1, 2});
        list.Insert(c.index, 9);
        EXPECT_EQ(list.CommaText(), QString::fromUtf16(c.result));
    }
    for (const int bad : {-1, 3}) {
        SCOPED_TRACE(bad);
        TIntList list = intList({1, 2});
        EXPECT_THAT([&] { list.Insert(bad, 9); },
                    ThrowsMessage<EListError>(StrEq("List index out of bounds (" + std::to_string(bad) + ")")));
        EXPECT_EQ(list.CommaText(), QStringLiteral("1,2"));
    }
}

TEST(TIntList, OutOfRangePositionsRaiseAndLeaveTheListAlone)
{
    TIntList list = intList({1, 2, 3});
    // Each lambda hits a position just outside the three items, or asks First or Last of an empty
    // list. After each throw the contents are checked again.
    const std::vector<std::function<void()>> operations = {
        [&] { list.Int(3); },       [&] { list.Int(-1); },        [&] { list.SetInt(3, 0); },
        [&] { list.Swap(0, 3); },   [&] { list.Swap(-1, 0); },    [&] { list.Delete(3); },
        [&] { list.Move(0, 3); },   [&] { list.Exchange(3, 0); }, [&] { TIntList().First(); },
        [&] { TIntList().Last(); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(operations[i](), EListError);
        EXPECT_EQ(list.CommaText(), QStringLiteral("1,2,3"));
    }
    // Move takes the item out and reinserts it at the target, so 1,2,3 becomes 2,3,1. Swap(0,2)
    // then turns 2,3,1 into 1,3,2.
    list.Move(0, 2);
    EXPECT_EQ(list.CommaText(), QStringLiteral("2,3,1"));
    list.Swap(0, 2);
    EXPECT_EQ(list.CommaText(), QStringLiteral("1,3,2"));
    EXPECT_EQ(list.First(), 1);
    EXPECT_EQ(list.Last(), 2);
}

TEST(TIntList, AppendToItselfDoublesOnce)
{
    TIntList list = intList({1, 2, 3});
    // The expected answers, 6 here and 2 below, equal the source list's count once the call ends.
    // With the list itself as source, that count already includes the copied items. The items are
    // copied once, not repeatedly.
    EXPECT_EQ(list.Append(list), 6);
    EXPECT_EQ(list.CommaText(), QStringLiteral("1,2,3,1,2,3"));

    const TIntList other = intList({7, 8});
    EXPECT_EQ(list.Append(other), 2);
    EXPECT_EQ(list.CommaText(), QStringLiteral("1,2,3,1,2,3,7,8"));
}

TEST(TIntList, FillingClearsFirstButKeepsAListFilledFromItself)
{
    TIntList list = intList({4, 5});
    // Filling clears the target first. When the source is the target, its contents must survive,
    // so 4,5 stays.
    EXPECT_EQ(list.FillFromIntList(list), 2);
    EXPECT_EQ(list.CommaText(), QStringLiteral("4,5"));

    EXPECT_EQ(list.FillFromIntList(intList({9})), 1);
    EXPECT_EQ(list.CommaText(), QStringLiteral("9"));

    TStringList rows;
    rows.AddObject(QStringLiteral("a"), 3);
    rows.Add(QStringLiteral("b"));
    rows.AddObject(QStringLiteral("c"), -7);
    // Each row's object slot is read as an integer. The row "b" was added without one and reads as
    // 0.
    EXPECT_EQ(list.FillFromList(rows), 3);
    EXPECT_EQ(list.CommaText(), QStringLiteral("3,0,-7"));

    TStrIntList codes;
    codes.AddInteger(QStringLiteral("x"), 11);
    codes.AddInteger(QStringLiteral("y"), 0);
    EXPECT_EQ(list.FillFromIntList(codes), 2);
    EXPECT_EQ(list.CommaText(), QStringLiteral("11,0"));
    // AsStrIntList over the same rows must give the same integers as FillFromList did.
    EXPECT_EQ(list.FillFromIntList(AsStrIntList(rows)), 3);
    EXPECT_EQ(list.CommaText(), QStringLiteral("3,0,-7"));
}

TEST(TIntList, SortIsAscendingAcrossTheWholeRange)
{
    // Values far apart: a comparison by subtraction would overflow and misorder them.
    TIntList list = intList({INT_MAX, 3, INT_MIN, 1, -1, 2, 1, 0});
    list.Sort();
    EXPECT_EQ(list.CommaText(), QStringLiteral("-2147483648,-1,0,1,1,2,3,2147483647"));
    // Sorting an empty list must neither throw nor add items.
    TIntList empty;
    empty.Sort();
    EXPECT_EQ(empty.Count(), 0);
}

TEST(TIntList, SumWrapsAroundIn32Bits)
{
    // The sum is taken modulo 2^32. INT_MAX+1 gives INT_MIN, INT_MIN-1 gives INT_MAX, and
    // INT_MAX+INT_MAX+2 gives 2^32, which wraps to 0.
    EXPECT_EQ(TIntList().Sum(), 0);
    EXPECT_EQ(intList({1, 2, -10}).Sum(), -7);
    EXPECT_EQ(intList({INT_MAX, 1}).Sum(), INT_MIN);
    EXPECT_EQ(intList({INT_MIN, -1}).Sum(), INT_MAX);
    EXPECT_EQ(intList({INT_MAX, INT_MAX, 2}).Sum(), 0);
}

TEST(TIntList, AllCombinesAddsEveryOrderingDepthFirst)
{
    struct Case
    {
        // rows lists, in output order, every permutation of values. Each value in turn is fixed
        // first, then the rest are ordered the same way, so 3,1,2 starts 3,1,2 and 3,2,1.
        std::vector<int> values;
        const char16_t* rows;
    } const cases[] = {
        {{3, 1, 2}, u"3,1,2|3,2,1|1,3,2|1,2,3|2,3,1|2,1,3"},
        {{}, u""},
        {{5}, u"5"},
        {{1, 1, 2}, u""}, // a value used once counts as used wherever it stands
        {{-1, 4}, u"-1,4|4,-1"},
    };
    for (const auto& c : cases) {
        TIntList list;
        for (const int v : c.values)
            list.AddInt(v);
        SCOPED_TRACE(list.CommaText().toStdString());
        TStringList resp;
        // The row already in resp must stay first: the permutations are appended after it.
        resp.Add(QStringLiteral("kept"));
        list.AllCombines(resp);
        QStringList rows;
        for (int i = 1; i < resp.Count(); ++i)
            rows << resp.Get(i);
        EXPECT_EQ(resp.Get(0), QStringLiteral("kept"));
        EXPECT_EQ(rows.join(u'|'), QString::fromUtf16(c.rows));
    }
    TIntList four = intList({1, 2, 3, 4});
    TStringList resp;
    four.AllCombines(resp);
    // Four distinct values give 4! = 24 rows.
    EXPECT_EQ(resp.Count(), 24);
}

TEST(TIntList, SQLWhereTexts)
{
    struct Case
    {
        // empty is what an empty list yields and prefix is the joining word. A non-empty list
        // gives " prefix ( field in (...) ) ", and a blank prefix drops the wrapping. An empty
        // list wraps a non-blank empty text and returns a blank one unchanged.
        std::vector<int> values;
        const char16_t* empty;
        const char16_t* prefix;
        const char16_t* sql;
    } const cases[] = {
        {{1, 2, 3}, u"1=0", u"and", u" and ( id in (1,2,3) ) "},
        {{1, 2, 3}, u"1=0", u"", u" id in (1,2,3) "},
        {{1, 2, 3}, u"1=0", u"  ", u" id in (1,2,3) "},
        {{}, u"1=0", u"and", u" and (1=0) "},
        {{}, u"  ", u"and", u"  "},
        {{}, u"", u"and", u""},
        {{-4}, u"", u"or", u" or ( id in (-4) ) "},
    };
    for (const auto& c : cases) {
        TIntList list;
        for (const int v : c.values)
            list.AddInt(v);
        SCOPED_TRACE(QString::fromUtf16(c.sql).toStdString());
        EXPECT_EQ(list.SQLWhere(QStringLiteral("id"), QString::fromUtf16(c.empty), QString::fromUtf16(c.prefix)),
                  QString::fromUtf16(c.sql));
    }
}

// ---- code list ----

class CodeList : public testing::Test
{
protected:
    // Each test gets a fresh list seeded with SP=1 and RJ=2.
    void SetUp() override
    {
        list.AddInteger(QStringLiteral("SP"), 1);
        list.AddInteger(QStringLiteral("RJ"), 2);
    }

    TStrIntList list;
};

TEST_F(CodeList, SQLWhereTexts)
{
    // The argument order here is prefix, field, empty text, unlike TIntList::SQLWhere. Texts are
    // quoted, and a null prefix leaves two leading spaces.
    EXPECT_EQ(list.SQLWhere(QStringLiteral("and"), QStringLiteral("uf"), QStringLiteral("1=0")),
              QStringLiteral(" and (uf in ('SP','RJ')) "));
    EXPECT_EQ(list.SQLWhereInt(QStringLiteral("and"), QStringLiteral("cod"), QStringLiteral("1=0")),
              QStringLiteral(" and (cod in (1,2)) "));
    EXPECT_EQ(list.SQLWhere(QString(), QStringLiteral("uf"), QString()), QStringLiteral("  (uf in ('SP','RJ')) "));

    list.AddInteger(QStringLiteral("O'Brien"), -3);
    list.AddInteger(QStringLiteral("it`s"), 0);
    // A single quote is doubled and a backtick also becomes two single quotes, so "it`s" is
    // written 'it''s'.
    EXPECT_EQ(list.SQLWhere(QStringLiteral("and"), QStringLiteral("n"), QString()),
              QStringLiteral(" and (n in ('SP','RJ','O''Brien','it''s')) "));
    EXPECT_EQ(list.SQLWhereInt(QStringLiteral("and"), QStringLiteral("n"), QString()),
              QStringLiteral(" and (n in (1,2,-3,0)) "));

    TStrIntList empty;
    // An empty list returns the empty text exactly as passed, with no prefix and no parentheses.
    EXPECT_EQ(empty.SQLWhere(QStringLiteral("and"), QStringLiteral("uf"), QStringLiteral("1=0")),
              QStringLiteral("1=0"));
    EXPECT_EQ(empty.SQLWhereInt(QStringLiteral("and"), QStringLiteral("uf"), QStringLiteral(" ")), QStringLiteral(" "));
}

TEST_F(CodeList, AddingRowsWithCodes)
{
    // Blank or null text is refused with -1, while a tab counts as text and is added at index 3.
    EXPECT_EQ(list.AddIfNotEmpty(QStringLiteral("   "), 5), -1);
    EXPECT_EQ(list.AddIfNotEmpty(QString(), 5), -1);
    EXPECT_EQ(list.AddIfNotEmpty(QStringLiteral("São Paulo"), 5), 2);
    EXPECT_EQ(list.AddIfNotEmpty(QStringLiteral("\t"), 6), 3); // only blanks count as empty

    // "rj" matches RJ regardless of case, so the call answers index 1 and the code 2 stays; the 99
    // is not stored.
    EXPECT_EQ(list.AddIfDoesntExists(QStringLiteral("rj"), 99), 1);
    EXPECT_EQ(list.Int(1), 2);
    EXPECT_EQ(list.AddIfDoesntExists(QStringLiteral("MG"), 31), 4);

    // InsertInteger(0) shifts every row down. Position 7 is beyond the six rows, so it raises and
    // the count stays 6.
    list.InsertInteger(0, QStringLiteral("AC"), 12);
    EXPECT_EQ(rowsOf(list), QStringLiteral("AC=12|SP=1|RJ=2|São Paulo=5|\t=6|MG=31"));
    EXPECT_THROW(list.InsertInteger(7, QStringLiteral("x"), 1), EStringListError);
    EXPECT_EQ(list.Count(), 6);
}

TEST_F(CodeList, CountAddAccumulatesPerText)
{
    // CountAdd adds to the code of a row that matches regardless of case, or appends a new row. MG
    // ends at 2+3=5, and SP at 1+INT_MAX, which wraps to INT_MIN.
    list.CountAdd(QStringLiteral("MG"), 2);
    list.CountAdd(QStringLiteral("mg"), 3);
    list.CountAdd(QStringLiteral("SP"), INT_MAX); // wraps without an error
    EXPECT_EQ(rowsOf(list), QStringLiteral("SP=%1|RJ=2|MG=5").arg(INT_MIN));

    TStrIntList exact;
    // With case sensitivity on, "mg" no longer matches "MG" and gets its own row.
    exact.SetCaseSensitive(true);
    exact.CountAdd(QStringLiteral("MG"), 2);
    exact.CountAdd(QStringLiteral("mg"), 3);
    EXPECT_EQ(rowsOf(exact), QStringLiteral("MG=2|mg=3"));
}

TEST_F(CodeList, TextLookUps)
{
    list.AddInteger(QStringLiteral("São Paulo"), 35);
    struct Case
    {
        const char16_t* text;
        bool ignoreCaseAccent;
        // text is looked up with default -1. When ignoreCaseAccent is false, only letter case is
        // ignored; when true, accents are ignored too. A partial text such as "São" matches
        // nothing.
        int code;
    } const cases[] = {
        {u"SAO PAULO", true, 35}, {u"SAO PAULO", false, -1}, {u"são paulo", false, 35},
        {u"sao paulo", true, 35}, {u"SÃO PAULO", true, 35},  {u"rj", false, 2},
        {u"rj", true, 2},         {u"São", true, -1},        {u"", true, -1},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString() + (c.ignoreCaseAccent ? " blind" : ""));
        EXPECT_EQ(list.IntOfStr(text, -1, c.ignoreCaseAccent), c.code);
    }
    // FindIndexU ignores both accents and case, and answers the row index, 2.
    EXPECT_EQ(list.FindIndexU(QStringLiteral("sao PAULO")), 2);
    // Accents as combining marks, in the text looked up or in the row.
    EXPECT_EQ(list.IntOfStr(QString::fromUtf16(u"sa\u0303o paulo"), -1, true), 35);
    EXPECT_EQ(list.IntOfStr(QString::fromUtf16(u"Sa\u0303o Paulo"), -1, false), 35);
    EXPECT_EQ(list.FindIndexU(QString::fromUtf16(u"SA\u0303O PAULO")), 2);
    list.AddInteger(QString::fromUtf16(u"Ribeira\u0303o Preto"), 3543);
    EXPECT_EQ(list.IntOfStr(QStringLiteral("RIBEIRAO PRETO"), -1, true), 3543);
    EXPECT_EQ(list.IntOfStr(QStringLiteral("Ribeirão Preto"), -1, false), 3543);
    EXPECT_EQ(list.IntOfStr(QStringLiteral("Ribeirao Preto"), -1, false), -1);
    EXPECT_EQ(list.FindIndexU(QStringLiteral("Santos")), -1);

    int code = 77;
    // On a miss FindStr answers -1 and leaves code untouched. On a hit it answers the index and
    // writes the row's code.
    EXPECT_EQ(list.FindStr(QStringLiteral("Santos"), code), -1);
    EXPECT_EQ(code, 77);
    EXPECT_EQ(list.FindStr(QStringLiteral("sp"), code), 0);
    EXPECT_EQ(code, 1);
}

// Looking a text up ignores its letter case and nothing else, in every operation that looks rows up.
TEST(CodeListTexts, LookUpsIgnoreLetterCaseOnly)
{
    const struct
    {
        const char16_t* row;
        const char16_t* lookedUp;
        bool same;
    } cases[] = {
        {u"ação", u"AÇÃO", true},
        {u"Glúteo", u"GLÚTEO", true},
        {u"São", u"Sao", false},
        {u"x²", u"X2", false},
        {u"ﬁm", u"FIM", false},
        {u"Dose 1ª", u"Dose 1a", false},
        {u"ＳＰ", u"sp", false},
        {u"①", u"1", false},
        {u"a\u0001b", u"ab", false},
        {u"a\u00ADb", u"ab", false},
        // The same text with its accents as combining marks, as text pasted from some systems arrives.
        {u"Déltoide Direito", u"De\u0301ltoide Direito", true},
        {u"Subcutânea", u"SUBCUTA\u0302NEA", true},
        {u"Sa\u0303o Paulo", u"SÃO PAULO", true},
        {u"Déltoide", u"De\u0301\u0301ltoide", false},
        {u"Deltoide", u"De\u0301ltoide", false},
    };
    for (const auto& c : cases) {
        const QString row = QString::fromUtf16(c.row);
        const QString lookedUp = QString::fromUtf16(c.lookedUp);
        SCOPED_TRACE(row.toStdString() + " / " + lookedUp.toStdString());
        // For each case, every lookup path must agree: IndexOf, FindStr, exact IntOfStr,
        // AddIfDoesntExists, CountAdd and a sorted list's duplicate check. Compatibility forms,
        // superscripts, control characters and soft hyphens never match, but composed and
        // decomposed accents do.
        const int expectedIndex = c.same ? 0 : -1;

        TStrIntList list;
        list.AddInteger(row, 7);
        EXPECT_EQ(list.IndexOf(lookedUp), expectedIndex);
        int code = -1;
        EXPECT_EQ(list.FindStr(lookedUp, code), expectedIndex);
        EXPECT_EQ(code, c.same ? 7 : -1);
        EXPECT_EQ(list.IntOfStr(lookedUp, -1, false), c.same ? 7 : -1);
        EXPECT_EQ(list.AddIfDoesntExists(lookedUp, 8), c.same ? 0 : 1);

        TStrIntList counts;
        counts.CountAdd(row, 2);
        counts.CountAdd(lookedUp, 3);
        EXPECT_EQ(rowsOf(counts),
                  c.same ? QStringLiteral("%1=5").arg(row) : QStringLiteral("%1=2|%2=3").arg(row, lookedUp));

        TStrIntList sorted;
        sorted.SetSorted(true);
        sorted.AddInteger(row, 1);
        sorted.AddInteger(lookedUp, 2); // duplicates are ignored
        EXPECT_EQ(sorted.Count(), c.same ? 1 : 2);
        // Both texts must be found in the sorted list. They share one index only when they count
        // as the same text.
        EXPECT_GE(sorted.IndexOf(row), 0);
        EXPECT_GE(sorted.IndexOf(lookedUp), 0);
        EXPECT_EQ(sorted.IndexOf(lookedUp) == sorted.IndexOf(row), c.same);
    }
}

TEST_F(CodeList, CodeLookUpsAnswerTheFirstRow)
{
    list.AddInteger(QStringLiteral("Rio"), 2);
    // Both RJ and Rio carry 2, and code lookups answer the first row with it, RJ at index 1.
    EXPECT_EQ(list.IndexOfInt(2), 1);
    EXPECT_EQ(list.StrOfInt(2, QStringLiteral("?")), QStringLiteral("RJ"));
    EXPECT_EQ(list.StrOfInt(9, QStringLiteral("?")), QStringLiteral("?"));
    EXPECT_EQ(list.IndexOfInt(9), -1);

    // DeleteInt removes only the first row with the code, so RJ goes and Rio stays.
    EXPECT_TRUE(list.DeleteInt(2));
    EXPECT_EQ(rowsOf(list), QStringLiteral("SP=1|Rio=2"));
    EXPECT_FALSE(list.DeleteInt(9));

    // Text given to the constructor is split at CRLF or LF. A trailing line break adds no empty
    // row, and each row's code is 0.
    const TStrIntList fromText(QStringLiteral("a\r\nb\nc\r\n"));
    EXPECT_EQ(rowsOf(fromText), QStringLiteral("a=0|b=0|c=0"));
    EXPECT_EQ(fromText.IndexOfInt(0), 0);
}

TEST_F(CodeList, IntOutOfRangeRaises)
{
    // Valid positions on the two seeded rows are 0 and 1, in both reading and writing.
    EXPECT_THROW(list.Int(2), EStringListError);
    EXPECT_THROW(list.SetInt(-1, 4), EStringListError);
    list.SetInt(1, INT_MIN);
    EXPECT_EQ(list.Int(1), INT_MIN);
    list.SetInt(1, 0);
    EXPECT_EQ(list.GetObject(1), 0); // 0 leaves the slot empty
}

TEST_F(CodeList, CommaIntTextFollowsTheDelimiter)
{
    list.AddInteger(QStringLiteral("MG"), -31);
    // The codes are joined with the list's delimiter, a comma at first. An empty list answers the
    // given default text instead.
    EXPECT_EQ(list.CommaIntText(QStringLiteral("x")), QStringLiteral("1,2,-31"));
    list.SetDelimiter(u';');
    EXPECT_EQ(list.CommaIntText(QStringLiteral("x")), QStringLiteral("1;2;-31"));
    EXPECT_EQ(TStrIntList().CommaIntText(QStringLiteral("x")), QStringLiteral("x"));
}

TEST(CodeListTexts, CommaTextFromIntList)
{
    TStrIntList list;
    list.AddInteger(QStringLiteral(" A "), 1);
    list.AddInteger(QStringLiteral("B"), 2);
    list.AddInteger(QStringLiteral("C"), 3);
    struct Case
    {
        // codes is a comma list of codes, full is the text answered when as many codes as rows are
        // given, and text is the expected result. Unknown codes are skipped and row texts are
        // trimmed, so " A " prints as "A".
        const char16_t* codes;
        const char16_t* full;
        const char16_t* text;
    } const cases[] = {
        {u"3,1", u"todos", u"C, A"},    {u"3,9", u"todos", u"C"}, {u"9", u"todos", u""},
        {u"2,2,2", u"todos", u"todos"}, // only the counts are compared
        {u"2,2,2", u"", u"B, B, B"},    {u"1,2,3", u" ", u" "},   {u"", u"todos", u"nenhum"},
    };
    const QString sep = QStringLiteral(", ");
    for (const auto& c : cases) {
        const QString codes = QString::fromUtf16(c.codes);
        SCOPED_TRACE(codes.toStdString());
        const QString full = QString::fromUtf16(c.full);
        EXPECT_EQ(list.CommaTextFromIntList(TIntList(codes), sep, QStringLiteral("nenhum"), full),
                  QString::fromUtf16(c.text));
        EXPECT_EQ(list.CommaTextFromIntList(codes, sep, QStringLiteral("nenhum"), full), QString::fromUtf16(c.text));
    }
    EXPECT_EQ(TStrIntList().CommaTextFromIntList(TIntList(), sep, QStringLiteral("nenhum"), QString()),
              QStringLiteral("nenhum"));
}

TEST(CodeListSorting, SortByIntAndSortInverse)
{
    TStrIntList list;
    list.AddInteger(QStringLiteral("b"), INT_MAX);
    list.AddInteger(QStringLiteral("c"), -5);
    list.AddInteger(QStringLiteral("a"), INT_MIN);
    list.AddInteger(QStringLiteral("B"), 0);
    // SortByInt orders by code without overflow between INT_MIN and INT_MAX.
    list.SortByInt();
    EXPECT_EQ(rowsOf(list), QStringLiteral("a=%1|c=-5|B=0|b=%2").arg(INT_MIN).arg(INT_MAX));
    // The expected order c,B,b,a is the texts descending without regard to case, with B and b
    // keeping their earlier order.
    list.SortInverse();
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i)
        texts << list.Get(i);
    EXPECT_EQ(texts.join(u','), QStringLiteral("c,B,b,a"));

    TStrIntList sorted;
    sorted.SetSorted(true);
    sorted.AddInteger(QStringLiteral("a"), 3);
    sorted.AddInteger(QStringLiteral("b"), 1);
    // On a sorted list SortByInt leaves the text order in place: a=3 stays before b=1.
    sorted.SortByInt();
    EXPECT_EQ(rowsOf(sorted), QStringLiteral("a=3|b=1"));
}

TEST(CodeListSorting, AddingFollowsASortedListsDuplicateRule)
{
    TStrIntList list;
    list.SetSorted(true);
    // A sorted list answers the position where the row landed, so "c" goes to 0 ahead of "m".
    EXPECT_EQ(list.AddInteger(QStringLiteral("m"), 1), 0);
    EXPECT_EQ(list.AddInteger(QStringLiteral("c"), 2), 0);
    EXPECT_EQ(list.AddInteger(QStringLiteral("M"), 3), 1); // ignored: answers the row it has
    EXPECT_EQ(rowsOf(list), QStringLiteral("c=2|m=1"));
    // With dupError, a duplicate add raises. AddIfDoesntExists finds "c" first and never adds.
    // Inserting at a position in a sorted list also raises, and the rows stay unchanged.
    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(list.AddInteger(QStringLiteral("c"), 4), EStringListError);
    EXPECT_EQ(list.AddIfDoesntExists(QStringLiteral("c"), 4), 0); // looked up first, so no error
    EXPECT_THROW(list.InsertInteger(0, QStringLiteral("a"), 5), EStringListError);
    EXPECT_EQ(rowsOf(list), QStringLiteral("c=2|m=1"));
}

// The combo box's item list is reached only through TStrings: every operation must answer there as
// on a real code list holding the same rows.
TEST(CodeListOnAnyList, SameAnswersThroughAView)
{
    // Each entry is a name for the trace and a lambda that turns one operation's outcome into a
    // string to compare.
    const std::vector<std::pair<QString, std::function<QString(TStrIntListOps&)>>> operations = {
        {QStringLiteral("IndexOfInt"), [](TStrIntListOps& l) { return QString::number(l.IndexOfInt(2)); }},
        {QStringLiteral("IndexOfInt 0"), [](TStrIntListOps& l) { return QString::number(l.IndexOfInt(0)); }},
        {QStringLiteral("StrOfInt"), [](TStrIntListOps& l) { return l.StrOfInt(7, QStringLiteral("-")); }},
        {QStringLiteral("IntOfStr"),
         [](TStrIntListOps& l) { return QString::number(l.IntOfStr(QStringLiteral("SAO PAULO"), -1, true)); }},
        {QStringLiteral("IntOfStr exact"),
         [](TStrIntListOps& l) { return QString::number(l.IntOfStr(QStringLiteral("rio"), -1, false)); }},
        {QStringLiteral("FindStr"),
         [](TStrIntListOps& l) {
             int code = 0;
             return QString::number(l.FindStr(QStringLiteral("RIO"), code)) + u':' + QString::number(code);
         }},
        {QStringLiteral("CommaIntText"), [](TStrIntListOps& l) { return l.CommaIntText(QString()); }},
        {QStringLiteral("CommaTextFromIntList"),
         [](TStrIntListOps& l) {
             return l.CommaTextFromIntList(QStringLiteral("7,2"), QStringLiteral("/"), QString(), QString());
         }},
        {QStringLiteral("SQLWhere"),
         [](TStrIntListOps& l) { return l.SQLWhere(QStringLiteral("and"), QStringLiteral("n"), QString()); }},
        {QStringLiteral("SQLWhereInt"),
         [](TStrIntListOps& l) { return l.SQLWhereInt(QStringLiteral("and"), QStringLiteral("n"), QString()); }},
        {QStringLiteral("adding"),
         [](TStrIntListOps& l) {
             // The mutating operations run in sequence and the final rows are compared. The blank
             // text is refused, "rio" already exists, the two Niterói spellings sum to 8, and code
             // 7 is deleted before SetInt(0) writes 70.
             l.AddIfNotEmpty(QStringLiteral(" "), 1);
             l.AddIfDoesntExists(QStringLiteral("rio"), 9);
             l.CountAdd(QStringLiteral("Niterói"), 4);
             l.CountAdd(QStringLiteral("niterói"), 4);
             l.InsertInteger(1, QStringLiteral("Ilha"), -2);
             l.DeleteInt(7);
             l.SetInt(0, 70);
             return rowsOf(l.Rows());
         }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name.toStdString());
        // Fresh backings for every operation, so one operation's changes never reach the next.
        TStrIntList codeList;
        TStringList plain;
        ForeignRows foreign;
        TStrIntListRef plainView(plain);
        TStrIntListRef foreignView(foreign);
        for (TStrIntListOps* l : std::initializer_list<TStrIntListOps*>{&codeList, &plainView, &foreignView}) {
            l->AddInteger(QStringLiteral("São Paulo"), 7);
            l->AddInteger(QStringLiteral("Rio"), 2);
            // The third row is added with no code, so lookups by code 0 and code-less rows are
            // exercised on every backing.
            l->Rows().Add(QStringLiteral("Sem código"));
        }
        // The real code list sets the expected answer. The views must match it exactly.
        const QString expected = operation(codeList);
        EXPECT_EQ(operation(plainView), expected);
        EXPECT_EQ(operation(foreignView), expected);
        // A view works on the list itself, not on a copy.
        EXPECT_EQ(rowsOf(plain), rowsOf(codeList));
        EXPECT_EQ(rowsOf(foreign), rowsOf(codeList));
    }
}
