/*
 * Gives TStrings behaviour built on its row accessors, and TStringList its storage as a vector of
 * rows pairing text with an object slot. TStrings methods such as Put, Exchange and SetText reach
 * rows only through Get, GetObject, Put, PutObject, InsertObject and Delete. While m_sorted is
 * set, TStringList refuses Put and InsertObject, places each added row where Find says and
 * searches by halves. Sorting and searching both go through CompareStrings, whose case rule
 * SetCaseSensitive switches.
 */
#include "core/Strings.h"

#include <algorithm>
#include <numeric>

#include <QScopeGuard>

#include "core/Collation.h"
#include "core/Exceptions.h"

namespace {

int compareRows(TStringList& list, int index1, int index2)
{
    // Reads both rows through Get and orders them with the list's own CompareStrings, so the order
    // follows the current case rule.
    return list.CompareStrings(list.Get(index1), list.Get(index2));
}

} // namespace

void TStrings::IndexError(int index)
{
    throw ListIndexError<EStringListError>(index);
}

void TStrings::Put(int index, const QString& text)
{
    // The object is read before Delete so that the reinserted row keeps it; only the text changes.
    const TObjectSlot object = GetObject(index);
    Delete(index);
    InsertObject(index, text, object);
}

int TStrings::Add(const QString& text)
{
    return AddObject(text, 0);
}

int TStrings::AddObject(const QString& text, TObjectSlot object)
{
    const int index = Count();
    InsertObject(index, text, object);
    return index;
}

void TStrings::Exchange(int index1, int index2)
{
    // The first row's text and object are saved before they are overwritten, because Put and
    // PutObject replace in place.
    const QString text1 = Get(index1);
    const TObjectSlot object1 = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, text1);
    PutObject(index2, object1);
}

int TStrings::IndexOf(const QString& text) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), text) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfObject(TObjectSlot object) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

int TStrings::CompareStrings(const QString& a, const QString& b) const
{
    return AnsiCompareText(a, b);
}

QString TStrings::Text() const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        text += Get(i);
        // Every row, the last one included, is followed by CR LF: rows a and b give "a\r\nb\r\n",
        // and an empty list gives empty text.
        text += u"\r\n";
    }
    return text;
}

void TStrings::SetText(const QString& text)
{
    BeginUpdate();
    // The guard calls EndUpdate even when Clear or Add raises, such as a sorted list refusing a
    // duplicate, so the update count is not left raised.
    const auto endUpdate = qScopeGuard([this] { EndUpdate(); });
    Clear();
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        Add(text.mid(start, end - start));
        // CR LF counts as one break, and a lone CR or LF counts as one each. "a\r\nb\n" gives rows
        // a and b, "\r\r" gives two empty rows, and a trailing break adds no empty last row.
        if (end < text.size() && text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n')
            ++end;
        start = end + 1;
    }
}

void TStrings::BeginUpdate()
{
    // Calls nest: only the first BeginUpdate and its matching last EndUpdate change the update
    // state, and an EndUpdate at zero does nothing.
    if (m_updateCount++ == 0)
        SetUpdateState(true);
}

void TStrings::EndUpdate()
{
    if (m_updateCount > 0 && --m_updateCount == 0)
        SetUpdateState(false);
}

void TStringList::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
}

QString TStringList::Get(int index) const
{
    checkIndex(index);
    return m_rows[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const QString& text)
{
    if (m_sorted)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    checkIndex(index);
    m_rows[static_cast<size_t>(index)].text = text;
}

TObjectSlot TStringList::GetObject(int index) const
{
    checkIndex(index);
    return m_rows[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, TObjectSlot object)
{
    checkIndex(index);
    m_rows[static_cast<size_t>(index)].object = object;
}

int TStringList::AddObject(const QString& text, TObjectSlot object)
{
    int index = Count();
    // In a sorted list, Find sets index to the row's place in the order; otherwise index stays
    // Count and the row is appended. dupIgnore returns the existing row's position without adding.
    if (m_sorted && Find(text, index)) {
        switch (m_duplicates) {
        case TDuplicates::dupIgnore:
            return index;
        case TDuplicates::dupError:
            throw EStringListError(QStringLiteral("String list does not allow duplicates"));
        case TDuplicates::dupAccept:
            break;
        }
    }
    insertRow(index, text, object);
    return index;
}

void TStringList::InsertObject(int index, const QString& text, TObjectSlot object)
{
    if (m_sorted)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    if (index < 0 || index > Count())
        IndexError(index);
    insertRow(index, text, object);
}

void TStringList::insertRow(int index, const QString& text, TObjectSlot object)
{
    m_rows.insert(m_rows.begin() + index, Row{text, object});
}

void TStringList::Delete(int index)
{
    checkIndex(index);
    m_rows.erase(m_rows.begin() + index);
}

void TStringList::Clear()
{
    m_rows.clear();
}

void TStringList::Exchange(int index1, int index2)
{
    checkIndex(index1);
    checkIndex(index2);
    std::swap(m_rows[static_cast<size_t>(index1)], m_rows[static_cast<size_t>(index2)]);
}

int TStringList::IndexOf(const QString& text) const
{
    // Unsorted lists are searched row by row, sorted ones by halves through Find.
    if (!m_sorted)
        return TStrings::IndexOf(text);
    int index = -1;
    return Find(text, index) ? index : -1;
}

int TStringList::CompareStrings(const QString& a, const QString& b) const
{
    return m_caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Assumes the rows are ordered by CompareStrings. Index ends where text is or would go: with rows
// a and c and text b, mid 0 gives low 1, mid 1 gives high 0, and index is 1.
bool TStringList::Find(const QString& text, int& index) const
{
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int c = CompareStrings(m_rows[static_cast<size_t>(mid)].text, text);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // With duplicates accepted the first equal row is the one reported.
                if (m_duplicates != TDuplicates::dupAccept)
                    low = mid;
            }
        }
    }
    index = low;
    return found;
}

void TStringList::Sort()
{
    CustomSort(compareRows);
}

void TStringList::CustomSort(TStringListSortCompare compare)
{
    // A list already sorted is left as it is, so a custom order only applies to an unsorted list.
    if (!m_sorted)
        sortRows(compare);
}

void TStringList::sortRows(TStringListSortCompare compare)
{
    if (Count() < 2)
        return;
    // Positions are sorted rather than rows because compare reads rows by position, so m_rows must
    // stay put until the order is known. stable_sort keeps equal rows in their former order.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (const int i : order)
        sorted.push_back(std::move(m_rows[static_cast<size_t>(i)]));
    m_rows = std::move(sorted);
}

void TStringList::SetSorted(bool sorted)
{
    if (m_sorted == sorted)
        return;
    // Rows are sorted before the flag is set, so the list stays unsorted if a comparison raises;
    // clearing the flag keeps the current order.
    if (sorted)
        sortRows(compareRows);
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (m_caseSensitive == caseSensitive)
        return;
    // The flag changes before the sort because sortRows compares through CompareStrings, which
    // reads it.
    m_caseSensitive = caseSensitive;
    // A sorted list re-sorts itself under the new comparison, so that Find stays right.
    if (m_sorted)
        sortRows(compareRows);
}
