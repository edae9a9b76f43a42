/*
 * Exercises TStringList, a list of texts each paired with an integer object slot, through its
 * sorted mode, duplicate rule, case sensitivity, bounds checks, custom sorting and line splitting.
 * Lookups treat a precomposed accent and a base letter followed by a combining mark as the same
 * text, and they ignore case unless the list is made case sensitive. The helper textsOf flattens
 * any list to comma-joined text, and sortedOf builds a sorted list under a chosen duplicate rule.
 * Two file-scope globals let a plain comparison function watch the list while CustomSort runs.
 */
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

#include <QStringList>

#include "core/Exceptions.h"
#include "core/Strings.h"

using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// Reads through the TStrings interface with Count and Get, so it works on any list. An empty list
// yields an empty string, which the row expecting no rows relies on.
QString textsOf(const TStrings& list)
{
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i)
        parts << list.Get(i);
    return parts.join(u',');
}

// Sorting and the duplicate rule are set before any Add, so every text goes through sorted
// insertion and the rule. Under the default dupIgnore, an equal text is dropped without an error.
TStringList sortedOf(std::initializer_list<const char16_t*> texts, TDuplicates duplicates = TDuplicates::dupIgnore)
{
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(duplicates);
    for (const char16_t* t : texts)
        list.Add(QString::fromUtf16(t));
    return list;
}

} // namespace

TEST(TStringList, SortedListInsertsInOrderAndFindsByBinarySearch)
{
    // The order ignores case, so Banana sorts between abacate and Caju.
    const TStringList list = sortedOf({u"pera", u"Banana", u"maçã", u"abacate", u"uva", u"Caju"});
    EXPECT_EQ(textsOf(list), QStringLiteral("abacate,Banana,Caju,maçã,pera,uva"));
    int index = -1;
    EXPECT_TRUE(list.Find(QStringLiteral("CAJU"), index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find(QStringLiteral("laranja"), index));
    // A failed Find still reports the insertion point: laranja falls after Caju at 2 and before
    // maçã, which gives 3.
    EXPECT_EQ(index, 3); // where it belongs
    EXPECT_EQ(list.IndexOf(QStringLiteral("UVA")), 5);
    EXPECT_EQ(list.IndexOf(QStringLiteral("zz")), -1);
}

TEST(TStringList, SortedListFindsATextWhateverFormItsAccentsTake)
{
    const TStringList list =
        sortedOf({u"Intramuscular", u"Intrade\u0301rmica", u"Oral", u"Subcutânea", u"Intradérmico", u"Nasal"});
    // All six stay, since Intradérmica and Intradérmico differ in their last letter and neither
    // duplicates the other.
    EXPECT_EQ(list.Count(), 6);
    const struct
    {
        const char16_t* text;
        const char16_t* row;
    } cases[] = {
        {u"intradérmica", u"Intrade\u0301rmica"},
        {u"INTRADE\u0301RMICA", u"Intrade\u0301rmica"},
        {u"Subcuta\u0302nea", u"Subcutânea"},
        {u"Intrade\u0301rmico", u"Intradérmico"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        int index = -1;
        // Find must succeed whichever form the query or the row uses, and the row keeps the form
        // it was added in.
        ASSERT_TRUE(list.Find(text, index));
        EXPECT_EQ(list.Get(index), QString::fromUtf16(c.row));
        EXPECT_EQ(list.IndexOf(text), index);
    }
    int index = -1;
    // Dropping the accent makes a different text: only the way an accent is written is ignored,
    // not the accent itself.
    EXPECT_FALSE(list.Find(QStringLiteral("Intradermica"), index));

    // Added again in the other form, a text is the duplicate it is.
    TStringList again = sortedOf({u"São Paulo", u"Sa\u0303o Paulo", u"SA\u0303O PAULO"});
    // The three differ only in accent form and case, so under dupIgnore the last two are dropped.
    EXPECT_EQ(again.Count(), 1);
}

TEST(TStringList, DuplicatesRuleOfASortedList)
{
    struct Case
    {
        TDuplicates rule;
        bool raises;
        int count;
    } const cases[] = {
        {TDuplicates::dupIgnore, false, 3},
        {TDuplicates::dupAccept, false, 4},
        {TDuplicates::dupError, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rule));
        TStringList list = sortedOf({u"a", u"b", u"c"}, c.rule);
        // The object at row 1 is marked so the check below can tell whether AddObject reused that
        // row or inserted a new one.
        list.PutObject(1, 20);
        if (c.raises) {
            EXPECT_THROW(list.AddObject(QStringLiteral("B"), 5), EStringListError);
        } else {
            // Under dupIgnore the existing b's index 1 comes back. Under dupAccept the new B goes
            // in before the equal b, which moves to 2, so slot 1 then holds 5.
            EXPECT_EQ(list.AddObject(QStringLiteral("B"), 5), 1);
        }
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(list.GetObject(1), c.rule == TDuplicates::dupAccept ? 5 : 20);
    }
    // Accepted duplicates: the first equal row is the one found.
    TStringList accepted = sortedOf({u"x", u"x", u"x", u"a"}, TDuplicates::dupAccept);
    // The rows are a,x,x,x, and IndexOf returns the first x, not whichever equal row the binary
    // search lands on.
    EXPECT_EQ(accepted.IndexOf(QStringLiteral("x")), 1);
    // An unsorted list never looks at the rule.
    TStringList plain;
    plain.SetDuplicates(TDuplicates::dupError);
    plain.Add(QStringLiteral("a"));
    // The list is unsorted, so the second a is appended at index 1 with no exception.
    EXPECT_EQ(plain.Add(QStringLiteral("a")), 1);
}

// A line the list refuses ends the whole text, and the list is not left in its batch of updates.
TEST(TStringList, ARefusedLineEndsSetTextAndItsUpdate)
{
    TStringList list = sortedOf({}, TDuplicates::dupError);

    // The third line repeats b. The a and the first b were already added and stay in sorted order.
    EXPECT_THROW(list.SetText(u"b\r\na\r\nb"_qs), EStringListError);

    EXPECT_EQ(textsOf(list), u"a,b"_qs);
    EXPECT_FALSE(list.Updating());
}

TEST(TStringList, CaseSensitivityDecidesLookUps)
{
    TStringList list;
    list.Add(QStringLiteral("Ação"));
    list.Add(QStringLiteral("ação"));
    // The default comparison ignores case, so the upper-case query finds row 0.
    EXPECT_EQ(list.IndexOf(QStringLiteral("AÇÃO")), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("Acao")), -1); // accents count
    list.SetCaseSensitive(true);
    // Case sensitive now, ação matches only row 1, and AÇÃO matches nothing.
    EXPECT_EQ(list.IndexOf(QStringLiteral("ação")), 1);
    EXPECT_EQ(list.IndexOf(QStringLiteral("AÇÃO")), -1);

    // Either way, a text whose accents come as combining marks is the same text.
    EXPECT_EQ(list.IndexOf(QString::fromUtf16(u"ac\u0327a\u0303o")), 1);
    // Back to ignoring case, the decomposed upper-case form finds row 0.
    list.SetCaseSensitive(false);
    EXPECT_EQ(list.IndexOf(QString::fromUtf16(u"AC\u0327A\u0303O")), 0);
    list.SetCaseSensitive(true);

    // A sorted list re-sorts when the comparison changes, so binary search keeps finding rows.
    TStringList sorted = sortedOf({u"b", u"B", u"a", u"A"}, TDuplicates::dupAccept);
    // Until now a and A compare equal and may sit in either order, so each text must now be found
    // at a row holding exactly it.
    sorted.SetCaseSensitive(true);
    for (const char16_t* t : {u"a", u"A", u"b", u"B"}) {
        const QString text = QString::fromUtf16(t);
        SCOPED_TRACE(text.toStdString());
        const int index = sorted.IndexOf(text);
        ASSERT_GE(index, 0);
        EXPECT_EQ(sorted.Get(index), text);
    }
}

TEST(TStringList, SortedListRefusesPositionalWrites)
{
    TStringList list = sortedOf({u"a", u"c"});
    // InsertObject and Put would place a text at a chosen position and could break the order, so
    // both throw and leave the rows alone.
    EXPECT_THAT([&] { list.InsertObject(1, QStringLiteral("b"), 0); },
                ThrowsMessage<EStringListError>(StrEq("Operation not allowed on sorted list")));
    EXPECT_THROW(list.Put(0, QStringLiteral("z")), EStringListError);
    EXPECT_EQ(textsOf(list), QStringLiteral("a,c"));
    list.PutObject(0, 9); // the object slot is not part of the order
    EXPECT_EQ(list.GetObject(0), 9);
}

TEST(TStringList, PositionsOutsideTheListRaise)
{
    TStringList list;
    list.Add(QStringLiteral("a"));
    // Each entry pairs the index the message must name with an operation on a one-row list.
    // Exchange must report the bad 1, not the valid 0, and InsertObject is tried at 2.
    const std::vector<std::pair<int, std::function<void()>>> operations = {
        {1, [&] { list.Get(1); }},         {-1, [&] { list.GetObject(-1); }},
        {1, [&] { list.Delete(1); }},      {2, [&] { list.InsertObject(2, QString(), 0); }},
        {1, [&] { list.Exchange(0, 1); }},
    };
    for (const auto& [index, operation] : operations) {
        SCOPED_TRACE(index);
        EXPECT_THAT(operation,
                    ThrowsMessage<EStringListError>(StrEq("List index out of bounds (" + std::to_string(index) + ")")));
        // A failed operation must leave the single row untouched.
        EXPECT_EQ(textsOf(list), QStringLiteral("a"));
    }
}

namespace {

// These are globals because the comparison functions receive only the list and two indexes.
std::vector<QString> g_before;
int g_changedDuringSort = 0;

// Counts every time the list looks different from before the sort while the sort runs.
int compareChecking(TStringList& list, int a, int b)
{
    // If row a or row b differs from its text before the sort, the sort moved rows before it
    // finished comparing.
    for (const int i : {a, b})
        if (list.Get(i) != g_before[static_cast<size_t>(i)])
            ++g_changedDuringSort;
    return QString::compare(list.Get(a), list.Get(b));
}

int compareByObject(TStringList& list, int a, int b)
{
    // Yields -1, 0 or 1 by comparing rather than subtracting, so large object values cannot
    // overflow.
    return (list.GetObject(a) > list.GetObject(b)) - (list.GetObject(a) < list.GetObject(b));
}

} // namespace

TEST(TStringList, CustomSortComparesTheListAsItWasBefore)
{
    TStringList list;
    for (const char16_t* t : {u"q", u"d", u"x", u"a", u"m", u"b", u"z", u"c", u"k", u"e"})
        list.Add(QString::fromUtf16(t));
    g_before.clear();
    for (int i = 0; i < list.Count(); ++i)
        g_before.push_back(list.Get(i));
    g_changedDuringSort = 0;
    // If the sort shuffled rows in place while comparing, some comparison would see a changed row,
    // so the count must stay 0.
    list.CustomSort(compareChecking);
    EXPECT_EQ(g_changedDuringSort, 0);
    EXPECT_EQ(textsOf(list), QStringLiteral("a,b,c,d,e,k,m,q,x,z"));
}

TEST(TStringList, CustomSortLeavesASortedListAlone)
{
    TStringList list = sortedOf({u"a", u"b", u"c"});
    // Objects 3, 1 and 2 would order the rows b,c,a if CustomSort applied them.
    list.PutObject(0, 3);
    list.PutObject(1, 1);
    list.PutObject(2, 2);
    // A sorted list keeps its text order and ignores the custom comparison.
    list.CustomSort(compareByObject);
    EXPECT_EQ(textsOf(list), QStringLiteral("a,b,c"));
    list.SetSorted(false);
    list.CustomSort(compareByObject);
    // Unsorted, the rows follow their objects: b with 1, c with 2, a with 3.
    EXPECT_EQ(textsOf(list), QStringLiteral("b,c,a"));
}

TEST(TStringList, TextSplitsLines)
{
    // The rows show that \r\n, \n and \r each end a line. A final break adds no empty row, but
    // empty lines between breaks do, so \r\n\r\n gives two empty rows.
    struct Case
    {
        const char16_t* text;
        const char16_t* rows;
        int count;
    } const cases[] = {
        {u"", u"", 0},       {u"a", u"a", 1},        {u"a\r\nb\nc\rd", u"a,b,c,d", 4},
        {u"a\r\n", u"a", 1}, {u"\r\n\r\n", u",", 2}, {u"a\n\nb", u"a,,b", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        TStringList list;
        // The old row must be gone after SetText, even for the empty text that leaves no rows.
        list.Add(QStringLiteral("old"));
        list.SetText(QString::fromUtf16(c.text));
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(textsOf(list), QString::fromUtf16(c.rows));
    }
    TStringList list;
    list.SetText(QStringLiteral("x\ny"));
    // Text joins the rows with \r\n and ends the last one too, whatever breaks the input used.
    EXPECT_EQ(list.Text(), QStringLiteral("x\r\ny\r\n"));
}
