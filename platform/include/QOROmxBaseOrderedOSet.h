// Platform stand-in: the set of counted pointers in insertion order.
#pragma once

#include "QOROmxHashIndex.h"

#include <utility>
#include <vector>

// Set of unique counted pointers in insertion order, hashed above a few items; it holds one
// reference on each.
template <class T>
class QOROmxBaseOrderedOSet
{
  using Items_t = QOROmx::OrderedItems<T*, T*, QOROmx::ItemIsKey>;

public:
  QOROmxBaseOrderedOSet() = default;
  QOROmxBaseOrderedOSet(const QOROmxBaseOrderedOSet& iOther)
  try : _items(iOther._items)
  {
    for (T* p : _items.Items())
      if (p)
        p->AddRef();
  }
  catch (const std::bad_alloc&)
  {
    QOROmxMemoryManager::OutOfMemory();
  }
  QOROmxBaseOrderedOSet& operator=(const QOROmxBaseOrderedOSet&) = delete;
  ~QOROmxBaseOrderedOSet() { RemoveAll(); }

  // S_OK when added; S_FALSE when the item was already present (nothing changes);
  // E_OUTOFMEMORY when it cannot be added (nothing changes).
  HRESULT InsertItem(T* iItem)
  try
  {
    if (Contains(iItem))
      return S_FALSE;
    _items.Append(iItem);
    if (iItem)
      iItem->AddRef();
    return S_OK;
  }
  catch (const std::bad_alloc&)
  {
    return E_OUTOFMEMORY;
  }
  bool Contains(const T* iItem) const { return _items.Find(const_cast<T*>(iItem)) != nullptr; }
  int Size() const { return static_cast<int>(_items.Size()); }
  void RemoveAll()
  {
    Items_t old;
    std::swap(old, _items);
    for (T* p : old.Items())
      if (p)
        p->Release();
  }

  class ConstIterator
  {
  public:
    explicit ConstIterator(const QOROmxBaseOrderedOSet& iSet) : _set(&iSet) {}
    // Next item in insertion order; false at the end.
    bool Next(T*& oItem)
    {
      const std::vector<T*>& items = _set->_items.Items();
      if (_pos >= items.size())
        return false;
      oItem = items[_pos++];
      return true;
    }

  private:
    const QOROmxBaseOrderedOSet* _set;
    size_t _pos = 0;
  };
  const std::vector<T*>& Items() const { return _items.Items(); }

private:
  Items_t _items;
};
