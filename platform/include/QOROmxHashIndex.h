// Platform stand-in: hashing of collection keys and the position index of the ordered
// collections.
#pragma once

#include "QORPlatformStrings.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace QOROmx
{
// Hash of a key, consistent with the key's operator==. Key strings use the hash of their text
// (equal pointers, equal texts), texts hash their bytes, pointers and integers are mixed.
inline size_t MixHash(uint64_t iValue)
{
  iValue ^= iValue >> 33;
  iValue *= 0xff51afd7ed558ccdull;
  iValue ^= iValue >> 33;
  return static_cast<size_t>(iValue);
}

template <class K, class Enable = void>
struct KeyHash
{
  size_t operator()(const K& iKey) const { return MixHash(std::hash<K>()(iKey)); }
};
template <>
struct KeyHash<QOROmxKeyString>
{
  size_t operator()(const QOROmxKeyString& iKey) const { return iKey.Hash(); }
};
template <>
struct KeyHash<QORUnicodeString>
{
  size_t operator()(const QORUnicodeString& iKey) const
  {
    std::string_view v = iKey.View();
    return HashText(v.data(), v.size());
  }
};
template <class K>
struct KeyHash<K*>
{
  size_t operator()(const K* iKey) const { return MixHash(reinterpret_cast<uintptr_t>(iKey)); }
};
template <class K>
struct KeyHash<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>>
{
  size_t operator()(const K& iKey) const { return MixHash(static_cast<uint64_t>(iKey)); }
};

// Index of the items of an insertion-ordered collection by hash: open addressing over the
// items' positions, so the items themselves stay in one vector in their order. Items are
// never removed one by one, only all at once.
class PositionIndex
{
public:
  bool IsBuilt() const { return !_slots.empty(); }
  void Clear()
  {
    std::vector<Slot>().swap(_slots);
    _count = 0;
  }
  // Forgets every item but keeps the room, for a collection that is refilled to a similar size.
  void Empty()
  {
    std::fill(_slots.begin(), _slots.end(), Slot());
    _count = 0;
  }
  // Position (0-based) of an item whose hash is iHash and for which iSame(position) holds, or
  // -1. Only valid while the index is built.
  template <class Same>
  long Find(size_t iHash, Same&& iSame) const
  {
    const size_t mask = _slots.size() - 1;
    const uint32_t tag = _Tag(iHash);
    for (size_t i = iHash & mask;; i = (i + 1) & mask)
    {
      const Slot& s = _slots[i];
      if (s.position == 0)
        return -1;
      if (s.tag == tag && iSame(static_cast<size_t>(s.position - 1)))
        return static_cast<long>(s.position - 1);
    }
  }
  // Indexes the item at iPosition (0-based), the last one; iHashAt(p) gives the hash of the
  // item at p when the index grows.
  template <class HashAt>
  void Add(size_t iPosition, size_t iHash, HashAt&& iHashAt)
  {
    if ((_count + 1) * 2 > _slots.size())
      Rebuild(iPosition + 1, iHashAt);
    else
      _Put(iPosition, iHash);
  }
  // Indexes the items at positions [0, iCount).
  template <class HashAt>
  void Rebuild(size_t iCount, HashAt&& iHashAt)
  {
    size_t size = 32;
    while (size < iCount * 2)
      size *= 2;
    if (_slots.size() == size)
      std::fill(_slots.begin(), _slots.end(), Slot());
    else
      std::vector<Slot>(size).swap(_slots);
    _count = 0;
    for (size_t p = 0; p < iCount; ++p)
      _Put(p, iHashAt(p));
  }

private:
  struct Slot
  {
    uint32_t position = 0; // 1-based, 0 for a free slot
    uint32_t tag = 0;
  };
  static uint32_t _Tag(size_t iHash) { return static_cast<uint32_t>(static_cast<uint64_t>(iHash) >> 32); }
  void _Put(size_t iPosition, size_t iHash)
  {
    const size_t mask = _slots.size() - 1;
    size_t i = iHash & mask;
    while (_slots[i].position != 0)
      i = (i + 1) & mask;
    _slots[i].position = static_cast<uint32_t>(iPosition + 1);
    _slots[i].tag = _Tag(iHash);
    ++_count;
  }

  std::vector<Slot> _slots;
  size_t _count = 0;
};

// Items in insertion order with a lookup by key. Up to LinearLimit items are searched
// linearly and keep no index: that is faster for the small collections built per row. Above
// it the index is built once and then kept up to date by every append.
template <class Item, class Key, class KeyOf>
class OrderedItems
{
public:
  static constexpr size_t LinearLimit = 8;

  const Item* Find(const Key& iKey) const
  {
    long p = _Position(iKey);
    return p < 0 ? nullptr : &_items[static_cast<size_t>(p)];
  }
  Item* Find(const Key& iKey)
  {
    long p = _Position(iKey);
    return p < 0 ? nullptr : &_items[static_cast<size_t>(p)];
  }
  // The caller has checked that the key is absent. Should memory run out (std::bad_alloc),
  // the items are as they were.
  template <class... Args>
  Item& Append(Args&&... iArgs)
  {
    _items.emplace_back(std::forward<Args>(iArgs)...);
    const size_t n = _items.size();
    auto hashAt = [this](size_t p) { return KeyHash<Key>()(KeyOf()(_items[p])); };
    try
    {
      if (_index.IsBuilt())
        _index.Add(n - 1, hashAt(n - 1), hashAt);
      else if (n > LinearLimit)
        _index.Rebuild(n, hashAt);
    }
    catch (const std::bad_alloc&)
    {
      _items.pop_back(); // the index grows in a new table: it still holds the items before
      throw;
    }
    return _items.back();
  }
  void Reserve(size_t iCount) { _items.reserve(iCount); }
  void Clear()
  {
    _items.clear();
    _index.Clear();
  }
  size_t Size() const { return _items.size(); }
  const std::vector<Item>& Items() const { return _items; }
  bool operator==(const OrderedItems& iOther) const { return _items == iOther._items; }

private:
  long _Position(const Key& iKey) const
  {
    if (!_index.IsBuilt())
    {
      for (size_t p = 0; p < _items.size(); ++p)
        if (KeyOf()(_items[p]) == iKey)
          return static_cast<long>(p);
      return -1;
    }
    return _index.Find(KeyHash<Key>()(iKey), [&](size_t p) { return KeyOf()(_items[p]) == iKey; });
  }

  std::vector<Item> _items;
  PositionIndex _index;
};

// Key extractors of OrderedItems.
struct ItemIsKey
{
  template <class T>
  const T& operator()(const T& iItem) const
  {
    return iItem;
  }
};
struct FirstIsKey
{
  template <class P>
  const auto& operator()(const P& iItem) const
  {
    return iItem.first;
  }
};
} // namespace QOROmx
