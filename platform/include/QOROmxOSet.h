// Platform stand-in: the set of unique items in insertion order.
#pragma once

#include "QOROmxHashIndex.h"

#include <vector>

// Set of unique items in insertion order, hashed above a few items.
template <class T>
class QOROmxOSet
{
public:
  // 1 when the item was added, 0 when it was already there.
  int Insert(const T& iItem)
  try
  {
    if (Contains(iItem))
      return 0;
    _items.Append(iItem);
    return 1;
  }
  catch (const std::bad_alloc&)
  {
    QOROmxMemoryManager::OutOfMemory();
  }
  bool Contains(const T& iItem) const { return _items.Find(iItem) != nullptr; }
  int Size() const { return static_cast<int>(_items.Size()); }
  // Item iIndex (1-based); out of range gives a default-constructed item.
  const T& GetR(int iIndex) const
  {
    if (iIndex >= 1 && iIndex <= Size())
      return _items.Items()[static_cast<size_t>(iIndex - 1)];
    static const T empty{};
    return empty;
  }
  void Reserve(int iCount) { _items.Reserve(iCount > 0 ? static_cast<size_t>(iCount) : 0); }
  void RemoveAll() { _items.Clear(); }
  typename std::vector<T>::const_iterator begin() const { return _items.Items().begin(); }
  typename std::vector<T>::const_iterator end() const { return _items.Items().end(); }

private:
  QOROmx::OrderedItems<T, T, QOROmx::ItemIsKey> _items;
};
