/*
 * Stores an integer list in the raw slots of a TList, and reads and writes an integer code in each
 * row's object slot of any TStrings reached through Rows(). TIntList converts values with toSlot
 * and fromSlot, and TStrIntListOps converts with IntToObj and ObjToInt, so a value sits in the
 * slot itself. Helpers from OV.Procs write the lists as comma text or SQL in-lists and parse them
 * back. TStrIntList is a TStringList that returns itself as its Rows(), and it adds sorting by
 * code or by descending text.
 */
#include "OV.Classes.h"

#include <cstdint>

#include "core/Collation.h"
#include "core/DateConvert.h"
#include "OV.Procs.h"

namespace {

TListSlot toSlot(int value)
{
    return static_cast<TListSlot>(value);
}

int fromSlot(TListSlot slot)
{
    // Only integers are ever stored; anything wider keeps its low 32 bits.
    return static_cast<int>(slot);
}

// Signed order without subtracting, which would overflow for values far apart.
int compareInts(int a, int b)
{
    // For a = INT_MAX and b = -1, a - b would overflow; here the result is 1 - 0 = 1, and it is
    // only ever -1, 0 or 1.
    return (a > b) - (a < b);
}

// Wrapping 32-bit addition, as the integer arithmetic of the original platform did.
int addWrapping(int a, int b)
{
    // INT_MAX plus 1 gives INT_MIN here, because the sum is taken in unsigned arithmetic; the same
    // addition in plain int would be undefined behaviour.
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// " aPrefix (aField in (items)) ": the prefix part stays even when aPrefix is blank.
QString sqlInList(const QString& aPrefix, const QString& aField, const QString& items)
{
    // QString::arg with three strings fills %1 to %3 in one pass, so a % sign inside aPrefix,
    // aField or items is not read as another placeholder.
    return QStringLiteral(" %1 (%2 in (%3)) ").arg(aPrefix, aField, items);
}

// The in-list condition over every row, each written by itemOf; aEmpty when there is no row.
template <typename ItemOf>
QString sqlWhereOfRows(int count, const QString& aPrefix, const QString& aField, const QString& aEmpty, ItemOf itemOf)
{
    // Rows are joined with a bare comma: three rows coded 1, 2 and 3, with prefix AND and field
    // id, give " AND (id in (1,2,3)) ".
    if (count == 0)
        return aEmpty;
    QString items;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            items += u',';
        items += itemOf(i);
    }
    return sqlInList(aPrefix, aField, items);
}

} // namespace

// ---- TIntList ----

TIntList::TIntList(int aInt)
{
    AddInt(aInt);
}

TIntList::TIntList(const QString& aCommaText)
{
    SetCommaText(aCommaText);
}

int TIntList::AddInt(int aInt)
{
    return Add(toSlot(aInt));
}

int TIntList::AddIfNotExists(int aInt)
{
    const int index = IndexOfInt(aInt);
    return index >= 0 ? index : AddInt(aInt);
}

void TIntList::Insert(int aIdx, int aVal)
{
    TList::Insert(aIdx, toSlot(aVal));
}

int TIntList::Append(const TIntList& aList)
{
    // Read the count once: appending a list to itself must stop at its original end.
    const int count = aList.Count();
    for (int i = 0; i < count; ++i)
        AddInt(aList.Int(i));
    return aList.Count();
}

int TIntList::IndexOfInt(int aInt) const
{
    return IndexOf(toSlot(aInt));
}

int TIntList::Int(int aIdx) const
{
    return fromSlot(Get(aIdx));
}

void TIntList::SetInt(int aIdx, int Value)
{
    Put(aIdx, toSlot(Value));
}

int TIntList::Sum() const
{
    int total = 0;
    for (int i = 0; i < Count(); ++i)
        total = addWrapping(total, Int(i));
    return total;
}

bool TIntList::DeleteInt(int aInt, bool aDeleteAll)
{
    bool removed = false;
    // Each removal searches again from the start, so with aDeleteAll every occurrence goes and
    // {5,1,5} without 5 leaves {1}; without aDeleteAll only the first 5 is removed.
    int index = IndexOfInt(aInt);
    while (index >= 0) {
        Delete(index);
        removed = true;
        if (!aDeleteAll)
            break;
        index = IndexOfInt(aInt);
    }
    return removed;
}

int TIntList::FillFromIntList(const TIntList& aList)
{
    // Clearing first would empty the source too.
    if (&aList == this)
        return Count();
    Clear();
    for (int i = 0; i < aList.Count(); ++i)
        AddInt(aList.Int(i));
    return Count();
}

int TIntList::FillFromIntList(const TStrIntListOps& aList)
{
    Clear();
    // Reads the codes through the source's Rows(), so a view over any TStrings can be the source;
    // this list is cleared first.
    for (int i = 0; i < aList.Rows().Count(); ++i)
        AddInt(aList.Int(i));
    return Count();
}

int TIntList::FillFromList(const TStrings& aList)
{
    Clear();
    // ObjectAsInt reads each row's object slot as an integer, and gives 0 for an empty slot.
    for (int i = 0; i < aList.Count(); ++i)
        AddInt(ObjectAsInt(aList, i));
    return Count();
}

QString TIntList::CommaText() const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0)
            text += u',';
        text += QString::number(Int(i));
    }
    return text;
}

void TIntList::SetCommaText(const QString& Value)
{
    Clear();
    QString rest = Value;
    // ExtractToken consumes the text up to and including each comma, so "1, x,3" yields the tokens
    // "1", "x" and "3" and the list becomes {1,3}; a token that TryStrToInt refuses adds nothing.
    while (!rest.isEmpty()) {
        const QString token = TrimSpaces(ExtractToken(rest, u','));
        int number = 0;
        if (TryStrToInt(token, number))
            AddInt(number);
    }
}

void TIntList::Swap(int aIdx1, int aIdx2)
{
    Exchange(aIdx1, aIdx2);
}

// Each value walks left only past strictly larger ones, so {3,1,3} becomes {1,3,3} with the two 3s
// in their first order; the work grows with the square of the count.
void TIntList::Sort()
{
    // Insertion by exchanging neighbours: equal values never pass each other.
    for (int i = 1; i < Count(); ++i)
        for (int j = i; j > 0 && compareInts(Int(j), Int(j - 1)) < 0; --j)
            Exchange(j, j - 1);
}

void TIntList::AllCombines(TStrings& aResp) const
{
    // Starts the recursion with nothing used, so an empty list adds no row.
    AddCombinations(TIntList(), aResp);
}

void TIntList::AddCombinations(const TIntList& aUsed, TStrings& aResp) const
{
    // One candidate is reused across the loop: FillFromIntList clears it and copies aUsed each
    // time, and each recursive call builds its own.
    TIntList candidate;
    for (int i = 0; i < Count(); ++i) {
        const int value = Int(i);
        // Values are tested as values, not positions: for {1,1,2} the second 1 always reads as
        // used, no candidate reaches three values and no row is added.
        if (aUsed.IndexOfInt(value) >= 0)
            continue;
        candidate.FillFromIntList(aUsed);
        candidate.AddInt(value);
        // A full-length candidate is one complete ordering, so {1,2} adds "1,2" and then "2,1".
        if (candidate.Count() == Count())
            aResp.Add(candidate.CommaText());
        else
            AddCombinations(candidate, aResp);
    }
}

QString TIntList::SQLWhere(const QString& aField, const QString& aEmpty, const QString& aPrefix) const
{
    // For aField id and values 1 and 2 this gives " id in (1,2) "; with aPrefix AND it becomes "
    // AND ( id in (1,2) ) ".
    QString result = Count() == 0 ? aEmpty : QStringLiteral(" %1 in (%2) ").arg(aField, CommaText());
    if (!IsEmptyStr(result) && !IsEmptyStr(aPrefix))
        result = QStringLiteral(" %1 (%2) ").arg(aPrefix, result);
    return result;
}

// ---- code-list operations ----

TObjectSlot TStrIntListOps::IntToObj(int aInt)
{
    return static_cast<TObjectSlot>(aInt);
}

int TStrIntListOps::ObjToInt(TObjectSlot aObj)
{
    return static_cast<int>(aObj);
}

int TStrIntListOps::AddInteger(const QString& aStr, int aInt)
{
    return Rows().AddObject(aStr, IntToObj(aInt));
}

int TStrIntListOps::AddIfNotEmpty(const QString& aStr, int aInt)
{
    if (IsEmptyStr(aStr))
        return -1;
    return AddInteger(aStr, aInt);
}

int TStrIntListOps::AddIfDoesntExists(const QString& aStr, int aInt)
{
    const int index = Rows().IndexOf(aStr);
    // The duplicate test uses the list's own IndexOf, so whether "abc" matches "ABC" depends on
    // the list's case setting.
    return index >= 0 ? index : AddInteger(aStr, aInt);
}

void TStrIntListOps::InsertInteger(int aIndex, const QString& aStr, int aInt)
{
    Rows().InsertObject(aIndex, aStr, IntToObj(aInt));
}

void TStrIntListOps::CountAdd(const QString& aStr, int aQtde)
{
    // The row is found, or made with code 0, and then its code grows: CountAdd("x", 2) followed by
    // CountAdd("x", 3) leaves x with 5, and past INT_MAX the code wraps as addWrapping does.
    const int index = AddIfDoesntExists(aStr, 0);
    SetInt(index, addWrapping(Int(index), aQtde));
}

int TStrIntListOps::IndexOfInt(int aInt) const
{
    return Rows().IndexOfObject(IntToObj(aInt));
}

QString TStrIntListOps::StrOfInt(int aInt, const QString& aDefault) const
{
    const int index = IndexOfInt(aInt);
    return index >= 0 ? Rows().Get(index) : aDefault;
}

int TStrIntListOps::IntOfStr(const QString& aStr, int aDefault, bool aIgnoreCaseAccent) const
{
    // With aIgnoreCaseAccent the search ignores the list's settings and compares upper-case texts
    // without accents; otherwise the list's IndexOf decides.
    const int index = aIgnoreCaseAccent ? FindIndexU(aStr) : Rows().IndexOf(aStr);
    return index >= 0 ? Int(index) : aDefault;
}

int TStrIntListOps::FindIndexU(const QString& aStr) const
{
    // Composed first: the accent map knows "é" as one character, not as "e" and a combining accent.
    const QString key = RemoveAccents(ComposedText(aStr), true);
    // Every row is folded again on each call, so the search is linear in the number of rows; only
    // the letters RemoveAccents maps and ASCII a to z are folded.
    const TStrings& rows = Rows();
    for (int i = 0; i < rows.Count(); ++i)
        if (RemoveAccents(ComposedText(rows.Get(i)), true) == key)
            return i;
    return -1;
}

int TStrIntListOps::FindStr(const QString& aStr, int& aInt) const
{
    const int index = Rows().IndexOf(aStr);
    // aInt is left untouched when the text is missing, so a caller can preset a default in it.
    if (index >= 0)
        aInt = Int(index);
    return index;
}

int TStrIntListOps::Int(int aIdx) const
{
    return ObjToInt(Rows().GetObject(aIdx));
}

void TStrIntListOps::SetInt(int aIdx, int aValue)
{
    Rows().PutObject(aIdx, IntToObj(aValue));
}

bool TStrIntListOps::DeleteInt(int aInt)
{
    const int index = IndexOfInt(aInt);
    if (index < 0)
        return false;
    Rows().Delete(index);
    return true;
}

QString TStrIntListOps::CommaIntText(const QString& aDefault) const
{
    const TStrings& rows = Rows();
    if (rows.Count() == 0)
        return aDefault;
    QString text = QString::number(Int(0));
    for (int i = 1; i < rows.Count(); ++i) {
        // The list's Delimiter separates the codes, so a list whose delimiter is ";" gives "1;2"
        // rather than "1,2".
        text += rows.Delimiter();
        text += QString::number(Int(i));
    }
    return text;
}

QString TStrIntListOps::CommaTextFromIntList(const TIntList& aList, const QString& aSep, const QString& aEmptyStr,
                                             const QString& aFullStr) const
{
    if (aList.Count() == 0)
        return aEmptyStr;
    // Only the counts are compared: the caller means "every row was chosen".
    if (aList.Count() == Rows().Count() && !aFullStr.isEmpty())
        return aFullStr;
    QString result;
    // StrOfInt gives an empty text for a code that no row carries, and JoinStr with KeepEmpty
    // false drops it: rows A=1, B=2, C=3 with values {3,9,1} and separator ", " give "C, A".
    for (int i = 0; i < aList.Count(); ++i)
        result = JoinStr(result, StrOfInt(aList.Int(i), QString()), aSep, false, false, true);
    return result;
}

QString TStrIntListOps::CommaTextFromIntList(const QString& aCommaText, const QString& aSep, const QString& aEmptyStr,
                                             const QString& aFullStr) const
{
    // The text is parsed as TIntList comma text, so tokens that are not integers are skipped
    // before any look-up.
    const TIntList list(aCommaText);
    return CommaTextFromIntList(list, aSep, aEmptyStr, aFullStr);
}

QString TStrIntListOps::SQLWhere(const QString& aPrefix, const QString& aField, const QString& aEmpty) const
{
    const TStrings& rows = Rows();
    // SQLQuotedStr quotes each row's text and doubles any quote inside it, so a row it's becomes
    // 'it''s'.
    return sqlWhereOfRows(rows.Count(), aPrefix, aField, aEmpty, [&rows](int i) { return SQLQuotedStr(rows.Get(i)); });
}

QString TStrIntListOps::SQLWhereInt(const QString& aPrefix, const QString& aField, const QString& aEmpty) const
{
    // Codes are written as plain decimals, without quotes.
    return sqlWhereOfRows(Rows().Count(), aPrefix, aField, aEmpty, [this](int i) { return QString::number(Int(i)); });
}

// ---- TStrIntList ----

TStrIntList::TStrIntList(const QString& aText)
{
    // SetText splits aText into rows; nothing sets a code, so each slot reads 0.
    SetText(aText);
}

int TStrIntList::CompareInt(TStringList& aList, int aIndex1, int aIndex2)
{
    // The codes are compared with compareInts, so codes far apart, such as INT_MIN and INT_MAX,
    // still order correctly.
    return compareInts(ObjToInt(aList.GetObject(aIndex1)), ObjToInt(aList.GetObject(aIndex2)));
}

void TStrIntList::SortByInt()
{
    CustomSort(CompareInt);
}

void TStrIntList::SortInverse()
{
    // CompareStrInverse swaps the two rows before it compares them, which reverses the order.
    CustomSort(CompareStrInverse);
}
