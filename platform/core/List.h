#pragma once

#include <cstdint>
#include <vector>

// One item of a TList. The lists of this system keep integers in it by value, so nothing is
// allocated per item and nothing but the list itself is ever freed.
using TListSlot = std::intptr_t;

// The platform's ordered list of slots. Every position is checked: a position outside the list
// raises EListError "List index out of bounds (N)" and leaves the list as it was.
class TList
{
public:
    TList() = default;

    int Count() const { return static_cast<int>(m_items.size()); }
    void Clear() { m_items.clear(); }

    TListSlot Get(int index) const;
    void Put(int index, TListSlot item);
    TListSlot First() const { return Get(0); }
    TListSlot Last() const { return Get(Count() - 1); }

    // Appends; result: the new item's position.
    int Add(TListSlot item);
    // index may be Count (the end).
    void Insert(int index, TListSlot item);
    void Delete(int index);
    void Exchange(int index1, int index2);
    // Takes the item at curIndex out and puts it back at newIndex.
    void Move(int curIndex, int newIndex);

    // Position of the first item equal to item, or -1.
    int IndexOf(TListSlot item) const;
    // Deletes the first item equal to item; result: its former position, or -1.
    int Remove(TListSlot item);

protected:
    void CheckIndex(int index) const;
    [[noreturn]] static void Error(int index);

private:
    std::vector<TListSlot> m_items;
};
