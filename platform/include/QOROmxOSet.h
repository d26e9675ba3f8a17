// Platform stand-in: the set of unique items in insertion order.
#pragma once

#include <algorithm>
#include <vector>

// Set of unique items in insertion order.
template <class T>
class QOROmxOSet
{
public:
  // 1 when the item was added, 0 when it was already there.
  int Insert(const T& iItem)
  {
    if (Contains(iItem))
      return 0;
    _items.push_back(iItem);
    return 1;
  }
  bool Contains(const T& iItem) const { return std::find(_items.begin(), _items.end(), iItem) != _items.end(); }
  int Size() const { return static_cast<int>(_items.size()); }
  // Item iIndex (1-based); out of range gives a default-constructed item.
  const T& GetR(int iIndex) const
  {
    if (iIndex >= 1 && iIndex <= Size())
      return _items[static_cast<size_t>(iIndex - 1)];
    static const T empty{};
    return empty;
  }
  void RemoveAll() { _items.clear(); }
  typename std::vector<T>::const_iterator begin() const { return _items.begin(); }
  typename std::vector<T>::const_iterator end() const { return _items.end(); }

private:
  std::vector<T> _items;
};
