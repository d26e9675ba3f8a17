// Platform stand-in: the map in insertion order and its iterator.
#pragma once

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

// Map in insertion order; keys compare with operator==.
template <class K, class V>
class QOROmxMap
{
public:
  // 1 for a new key; an existing key keeps its old entry and gives 0.
  int Insert(const K& iKey, const V& iValue)
  {
    if (Find(iKey))
      return 0;
    _entries.emplace_back(iKey, iValue);
    return 1;
  }
  void Replace(const K& iKey, const V& iValue)
  {
    if (V* v = Find(iKey))
      *v = iValue;
    else
      _entries.emplace_back(iKey, iValue);
  }
  // The value under iKey, inserted default-constructed when absent.
  V& Require(const K& iKey)
  {
    if (V* v = Find(iKey))
      return *v;
    _entries.emplace_back(iKey, V());
    return _entries.back().second;
  }
  V* Find(const K& iKey)
  {
    for (auto& e : _entries)
      if (e.first == iKey)
        return &e.second;
    return nullptr;
  }
  const V* Find(const K& iKey) const { return const_cast<QOROmxMap*>(this)->Find(iKey); }
  int Size() const { return static_cast<int>(_entries.size()); }
  void RemoveAll() { _entries.clear(); }
  QOROmxMapIter<K, V> Iter() const { return QOROmxMapIter<K, V>(_entries); }
  const std::vector<std::pair<K, V>>& Entries() const { return _entries; }

private:
  std::vector<std::pair<K, V>> _entries;
};
