// Platform stand-in: the map in insertion order and its iterator.
#pragma once

#include "QOROmxHashIndex.h"

#include <utility>
#include <vector>

// Iterator over a map's entries in the map's order (insertion order here).
template <class K, class V>
class QOROmxMapIter
{
public:
  QOROmxMapIter() = default;
  explicit QOROmxMapIter(const std::vector<std::pair<K, V>>& iEntries) : _entries(&iEntries) {}
  bool Next(K& oKey, V& oValue)
  {
    if (!_entries || _pos >= _entries->size())
      return false;
    oKey = (*_entries)[_pos].first;
    oValue = (*_entries)[_pos].second;
    ++_pos;
    return true;
  }
  void Reset() { _pos = 0; }

private:
  const std::vector<std::pair<K, V>>* _entries = nullptr;
  size_t _pos = 0;
};

// Map in insertion order; keys compare with operator== and are hashed above a few entries.
template <class K, class V>
class QOROmxMap
{
public:
  // 1 for a new key; an existing key keeps its old entry and gives 0.
  int Insert(const K& iKey, const V& iValue)
  try
  {
    if (Find(iKey))
      return 0;
    _entries.Append(iKey, iValue);
    return 1;
  }
  catch (const std::bad_alloc&)
  {
    QOROmxMemoryManager::OutOfMemory();
  }
  void Replace(const K& iKey, const V& iValue)
  try
  {
    if (V* v = Find(iKey))
      *v = iValue;
    else
      _entries.Append(iKey, iValue);
  }
  catch (const std::bad_alloc&)
  {
    QOROmxMemoryManager::OutOfMemory();
  }
  // The value under iKey, inserted default-constructed when absent.
  V& Require(const K& iKey)
  try
  {
    if (V* v = Find(iKey))
      return *v;
    return _entries.Append(iKey, V()).second;
  }
  catch (const std::bad_alloc&)
  {
    QOROmxMemoryManager::OutOfMemory();
  }
  V* Find(const K& iKey)
  {
    auto* e = _entries.Find(iKey);
    return e ? &e->second : nullptr;
  }
  const V* Find(const K& iKey) const
  {
    const auto* e = _entries.Find(iKey);
    return e ? &e->second : nullptr;
  }
  int Size() const { return static_cast<int>(_entries.Size()); }
  void Reserve(int iCount) { _entries.Reserve(iCount > 0 ? static_cast<size_t>(iCount) : 0); }
  void RemoveAll() { _entries.Clear(); }
  QOROmxMapIter<K, V> Iter() const { return QOROmxMapIter<K, V>(_entries.Items()); }
  const std::vector<std::pair<K, V>>& Entries() const { return _entries.Items(); }

private:
  QOROmx::OrderedItems<std::pair<K, V>, K, QOROmx::FirstIsKey> _entries;
};
