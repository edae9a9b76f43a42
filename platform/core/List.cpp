/*
 * Keeps an ordered run of integer slots in a vector. Each position given to Get, Put, Delete,
 * Exchange and Move goes through CheckIndex, which raises through Error before the vector is
 * touched.
 */
#include "core/List.h"

#include <QString>

#include "core/Exceptions.h"

void TList::Error(int index)
{
    throw ListIndexError(index);
}

void TList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        Error(index);
}

TListSlot TList::Get(int index) const
{
    CheckIndex(index);
    return m_items[static_cast<size_t>(index)];
}

void TList::Put(int index, TListSlot item)
{
    CheckIndex(index);
    m_items[static_cast<size_t>(index)] = item;
}

int TList::Add(TListSlot item)
{
    m_items.push_back(item);
    return Count() - 1;
}

void TList::Insert(int index, TListSlot item)
{
    // Unlike CheckIndex, Count itself is accepted, so Insert(Count(), x) appends.
    if (index < 0 || index > Count())
        Error(index);
    m_items.insert(m_items.begin() + index, item);
}

void TList::Delete(int index)
{
    CheckIndex(index);
    m_items.erase(m_items.begin() + index);
}

void TList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(m_items[static_cast<size_t>(index1)], m_items[static_cast<size_t>(index2)]);
}

void TList::Move(int curIndex, int newIndex)
{
    // Equal positions return before any check, so they never raise, even outside the list.
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    const TListSlot item = m_items[static_cast<size_t>(curIndex)];
    m_items.erase(m_items.begin() + curIndex);
    // The insert goes into the list already shortened by the erase: with a, b, c, Move(0, 2) gives
    // b, c and then b, c, a.
    m_items.insert(m_items.begin() + newIndex, item);
}

int TList::IndexOf(TListSlot item) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)] == item)
            return i;
    return -1;
}

int TList::Remove(TListSlot item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}
