// Platform stand-in: the map of counted pointers.
#pragma once

#include "QOROmxMap.h"

#include <utility>
#include <vector>

// Map from counted pointer to counted pointer, in insertion order: it holds one reference on
// every key and value it keeps.
template <class K, class V>
class QOROmxBaseMap
{
public:
  QOROmxBaseMap() = default;
  QOROmxBaseMap(const QOROmxBaseMap& iOther) : _entries(iOther._entries)
  {
    for (auto& e : _entries)
      _Ref(e);
  }
  QOROmxBaseMap& operator=(const QOROmxBaseMap&) = delete;
  ~QOROmxBaseMap() { RemoveAll(); }

  int Insert(K* iKey, V* iValue)
  {
    if (Find(iKey))
      return 0;
    _entries.emplace_back(iKey, iValue);
    _Ref(_entries.back());
    return 1;
  }
  V* Find(const K* iKey) const
  {
    for (auto& e : _entries)
      if (e.first == iKey)
        return e.second;
    return nullptr;
  }
  bool Contains(const K* iKey) const
  {
    for (auto& e : _entries)
      if (e.first == iKey)
        return true;
    return false;
  }
  int Size() const { return static_cast<int>(_entries.size()); }
  void RemoveAll()
  {
    std::vector<std::pair<K*, V*>> old;
    old.swap(_entries);
    for (auto& e : old)
    {
      if (e.second)
        e.second->Release();
      if (e.first)
        e.first->Release();
    }
  }
  QOROmxMapIter<K*, V*> Iter() const { return QOROmxMapIter<K*, V*>(_entries); }
  const std::vector<std::pair<K*, V*>>& Entries() const { return _entries; }

private:
  static void _Ref(std::pair<K*, V*>& e)
  {
    if (e.first)
      e.first->AddRef();
    if (e.second)
      e.second->AddRef();
  }
  std::vector<std::pair<K*, V*>> _entries;
};
