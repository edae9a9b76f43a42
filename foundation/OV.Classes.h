#pragma once

#include <QString>

#include "core/Exceptions.h"
#include "core/List.h"
#include "core/Strings.h"

// The library's general failure. Nothing in the program raises it; callers of the library may.
class EOVException : public Exception
{
public:
    using Exception::Exception;
};

// A validation failure: its message is exactly what the user reads. It is deliberately not an
// EOVException, so a handler for one never swallows the other.
class EOVValidaException : public Exception
{
public:
    using Exception::Exception;
};

class TStrIntListOps;

// An ordered list of 32-bit integers kept in the list's own slots. Values keep the order they were
// put in until Sort; a value may occur any number of times. Every TList operation stays usable.
class TIntList : public TList
{
public:
    TIntList() = default;
    explicit TIntList(int aInt);
    // Parsed as CommaText is written: what does not convert is skipped.
    explicit TIntList(const QString& aCommaText);

    int AddInt(int aInt);
    // First position of aInt when present (nothing added), else the new position.
    int AddIfNotExists(int aInt);
    // aIdx from 0 to Count; any other position raises EListError and leaves the list unchanged.
    void Insert(int aIdx, int aVal);
    // Appends aList's values in order; result: aList's count afterwards (doubled when aList is this list).
    int Append(const TIntList& aList);

    // First position holding aInt, or -1.
    int IndexOfInt(int aInt) const;
    int Int(int aIdx) const;
    void SetInt(int aIdx, int Value);
    int operator[](int aIdx) const { return Int(aIdx); }
    // 32-bit total that wraps around silently; 0 for an empty list.
    int Sum() const;

    // True when at least one occurrence was removed.
    bool DeleteInt(int aInt, bool aDeleteAll = false);

    // Each clears the list, fills it and returns the new count. Filling a list from itself keeps it.
    int FillFromIntList(const TIntList& aList);
    int FillFromIntList(const TStrIntListOps& aList);
    // The integer in each row's object slot (0 for an empty slot), in row order.
    int FillFromList(const TStrings& aList);

    // Plain decimals joined by "," without blanks; empty for an empty list.
    QString CommaText() const;
    // Clears, then appends every token (cut at "," or a control character, blanks trimmed) that
    // converts to an integer; the others are skipped. Never raises.
    void SetCommaText(const QString& Value);

    void Swap(int aIdx1, int aIdx2);
    // Ascending and stable.
    void Sort();
    // Adds to aResp (not cleared) one comma-text row per ordering of the values, depth first in
    // list order. A value used once counts as used at every position holding it.
    void AllCombines(TStrings& aResp) const;

    // " aField in (1,2,3) ", or aEmpty for an empty list; wrapped as " aPrefix (…) " when both it and
    // aPrefix are not blank. Nothing is quoted.
    QString SQLWhere(const QString& aField, const QString& aEmpty, const QString& aPrefix) const;

private:
    void AddCombinations(const TIntList& aUsed, TStrings& aResp) const;
};

// The code-list operations, written once against the rows of any TStrings: each row carries an
// integer code in its object slot (an empty slot reads as 0, and 0 is stored as an empty slot).
//
// Use them
//  - on a TStrIntList directly (it is one of these), or
//  - on any other string list, without copying it, through a view: TStrIntListRef(items) or
//    AsStrIntList(items), e.g. AsStrIntList(comboItems).IndexOfInt(code).
// They follow the list's own AddObject / InsertObject / IndexOf, so a sorted, case-sensitive or
// duplicate-refusing list keeps its rules. Only the sorts need a real TStrIntList.
class TStrIntListOps
{
public:
    virtual ~TStrIntListOps() = default;

    // The rows the operations work on.
    virtual TStrings& Rows() = 0;
    virtual const TStrings& Rows() const = 0;

    // The list's AddObject: at the end, or at the sorted place under the duplicates rule.
    int AddInteger(const QString& aStr, int aInt);
    // -1 and nothing added for a blank text (empty or blanks only).
    int AddIfNotEmpty(const QString& aStr, int aInt);
    // A text the list already holds (by its IndexOf) keeps its row and code; result: its position.
    int AddIfDoesntExists(const QString& aStr, int aInt);
    void InsertInteger(int aIndex, const QString& aStr, int aInt);
    // Adds aQtde to the code of aStr's row, making the row (code 0) when it is missing.
    void CountAdd(const QString& aStr, int aQtde);

    // Look-ups never raise: first match in row order, or -1 / the default.
    int IndexOfInt(int aInt) const;
    QString StrOfInt(int aInt, const QString& aDefault) const;
    int IntOfStr(const QString& aStr, int aDefault, bool aIgnoreCaseAccent) const;
    // First row equal to aStr with case and accents ignored, or -1.
    int FindIndexU(const QString& aStr) const;
    // Position by the list's IndexOf, or -1; when found aInt receives the row's code.
    int FindStr(const QString& aStr, int& aInt) const;
    int Int(int aIdx) const;
    void SetInt(int aIdx, int aValue);

    // Deletes the first row carrying aInt; false when none does.
    bool DeleteInt(int aInt);

    // Codes in row order joined by the list's Delimiter; aDefault without rows.
    QString CommaIntText(const QString& aDefault) const;
    // Texts of the rows whose codes aList holds, trimmed and joined by aSep; aEmptyStr for an empty
    // aList; aFullStr (when not empty) when aList has as many values as there are rows.
    QString CommaTextFromIntList(const TIntList& aList, const QString& aSep, const QString& aEmptyStr,
                                 const QString& aFullStr) const;
    QString CommaTextFromIntList(const QString& aCommaText, const QString& aSep, const QString& aEmptyStr,
                                 const QString& aFullStr) const;

    // " aPrefix (aField in ('A','B')) " on the quoted texts; aEmpty without rows.
    QString SQLWhere(const QString& aPrefix, const QString& aField, const QString& aEmpty) const;
    // The same on the codes: " aPrefix (aField in (1,2)) ".
    QString SQLWhereInt(const QString& aPrefix, const QString& aField, const QString& aEmpty) const;

protected:
    TStrIntListOps() = default;
    TStrIntListOps(const TStrIntListOps&) = default;
    TStrIntListOps& operator=(const TStrIntListOps&) = default;

    static TObjectSlot IntToObj(int aInt);
    static int ObjToInt(TObjectSlot aObj);
};

// A view of any string list as a code list; it keeps a reference, so the list must outlive it.
class TStrIntListRef final : public TStrIntListOps
{
public:
    explicit TStrIntListRef(TStrings& aList)
        : m_list(aList)
    {}

    TStrings& Rows() override { return m_list; }
    const TStrings& Rows() const override { return m_list; }

private:
    TStrings& m_list;
};

inline TStrIntListRef AsStrIntList(TStrings& aList)
{
    return TStrIntListRef(aList);
}

// A string list whose rows each carry an integer code. Settings as a plain TStringList's: not
// sorted, not case-sensitive, delimiter ",". It never owns objects: its slots hold integers.
class TStrIntList : public TStringList, public TStrIntListOps
{
public:
    TStrIntList() = default;
    // One row per line of aText, each with code 0.
    explicit TStrIntList(const QString& aText);

    TStrings& Rows() override { return *this; }
    const TStrings& Rows() const override { return *this; }

    // Quick sorts through CustomSort (not stable); nothing happens on a sorted list.
    void SortByInt();
    // Descending by the locale's case-sensitive order.
    void SortInverse();

private:
    static int CompareInt(TStringList& aList, int aIndex1, int aIndex2);
};
