#pragma once

#include <cstdint>
#include <vector>

#include <QChar>
#include <QString>

// A row's object slot. This system stores integers in it by value; 0 is the empty slot.
using TObjectSlot = std::intptr_t;

// A list of text rows, each with an object slot. Lists that keep their rows elsewhere
// (a combo box's items) serve them through this interface, so no copy is ever needed.
class TStrings
{
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString& text);
    virtual TObjectSlot GetObject(int index) const = 0;
    virtual void PutObject(int index, TObjectSlot object) = 0;

    virtual int Add(const QString& text);
    virtual int AddObject(const QString& text, TObjectSlot object);
    void Insert(int index, const QString& text) { InsertObject(index, text, 0); }
    virtual void InsertObject(int index, const QString& text, TObjectSlot object) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int index1, int index2);

    // Position of the first row equal to the text under CompareStrings, or -1.
    virtual int IndexOf(const QString& text) const;
    virtual int IndexOfObject(TObjectSlot object) const;
    // The comparison rows are looked up with: AnsiCompareText unless a list decides otherwise.
    virtual int CompareStrings(const QString& a, const QString& b) const;

    QString Strings(int index) const { return Get(index); }
    TObjectSlot Objects(int index) const { return GetObject(index); }

    // The rows, each followed by CR LF.
    QString Text() const;
    // Clears and adds one row per line; CR, LF and CR LF all end a line, and a final line break
    // adds no empty row.
    void SetText(const QString& text);

    QChar Delimiter() const { return m_delimiter; }
    void SetDelimiter(QChar c) { m_delimiter = c; }
    QChar QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(QChar c) { m_quoteChar = c; }

    // Whether updates are batched; lists that redraw on change may use it.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }

protected:
    virtual void SetUpdateState(bool /*updating*/) {}
    // Raises EStringListError "List index out of bounds (N)".
    [[noreturn]] static void IndexError(int index);

private:
    QChar m_delimiter = u',';
    QChar m_quoteChar = u'"';
    int m_updateCount = 0;
};

enum class TDuplicates
{
    dupIgnore,
    dupAccept,
    dupError
};

// The platform's string list: rows kept in memory, optionally sorted.
class TStringList : public TStrings
{
public:
    using TStringListSortCompare = int (*)(TStringList& list, int index1, int index2);

    TStringList() = default;
    TStringList(const TStringList&) = default;
    TStringList& operator=(const TStringList&) = default;

    int Count() const override { return static_cast<int>(m_rows.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObjectSlot GetObject(int index) const override;
    void PutObject(int index, TObjectSlot object) override;
    int AddObject(const QString& text, TObjectSlot object) override;
    // Refused (EStringListError "Operation not allowed on sorted list") while the list is sorted.
    void InsertObject(int index, const QString& text, TObjectSlot object) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const QString& text) const override;
    int CompareStrings(const QString& a, const QString& b) const override;

    // Binary search of a sorted list: true when found; index is the row found or where the text belongs.
    bool Find(const QString& text, int& index) const;
    void Sort();
    // Orders the rows by the comparison, which sees the list as it was before sorting began.
    // Nothing happens on a sorted list (it keeps its own order) or one of fewer than two rows.
    void CustomSort(TStringListSortCompare compare);

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates d) { m_duplicates = d; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool caseSensitive);
    bool OwnsObjects() const { return false; }

private:
    struct Row
    {
        QString text;
        TObjectSlot object = 0;
    };

    void checkIndex(int index) const;
    void sortRows(TStringListSortCompare compare);
    void insertRow(int index, const QString& text, TObjectSlot object);

    std::vector<Row> m_rows;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    TDuplicates m_duplicates = TDuplicates::dupIgnore;
};
