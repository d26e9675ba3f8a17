// Platform stand-in: the set of counted pointers in insertion order.
#pragma once

#include <algorithm>
#include <vector>

// Set of unique counted pointers in insertion order; it holds one reference on each.
template <class T>
class QOROmxBaseOrderedOSet
{
public:
  QOROmxBaseOrderedOSet() = default;
  QOROmxBaseOrderedOSet(const QOROmxBaseOrderedOSet& iOther) : _items(iOther._items)
  {
    for (T* p : _items)
      if (p)
        p->AddRef();
  }
  QOROmxBaseOrderedOSet& operator=(const QOROmxBaseOrderedOSet&) = delete;
  ~QOROmxBaseOrderedOSet() { RemoveAll(); }

  // S_OK when added; S_FALSE when the item was already present (nothing changes).
  HRESULT InsertItem(T* iItem)
  {
    if (Contains(iItem))
      return S_FALSE;
    _items.push_back(iItem);
    if (iItem)
      iItem->AddRef();
    return S_OK;
  }
  bool Contains(const T* iItem) const { return std::find(_items.begin(), _items.end(), iItem) != _items.end(); }
  int Size() const { return static_cast<int>(_items.size()); }
  void RemoveAll()
  {
    std::vector<T*> old;
    old.swap(_items);
    for (T* p : old)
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
      if (_pos >= _set->_items.size())
        return false;
      oItem = _set->_items[_pos++];
      return true;
    }

  private:
    const QOROmxBaseOrderedOSet* _set;
    size_t _pos = 0;
  };
  const std::vector<T*>& Items() const { return _items; }

private:
  std::vector<T*> _items;
};
