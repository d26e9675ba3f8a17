// Platform stand-in: the map of counted pointers.
#pragma once

#include "QOROmxMap.h"

#include <utility>
#include <vector>

// Map from counted pointer to counted pointer, in insertion order and hashed above a few
// entries: it holds one reference on every key and value it keeps.
template <class K, class V>
class QOROmxBaseMap
{
  using Entries_t = QOROmx::OrderedItems<std::pair<K*, V*>, K*, QOROmx::FirstIsKey>;

public:
  QOROmxBaseMap() = default;
  QOROmxBaseMap(const QOROmxBaseMap& iOther)
  try : _entries(iOther._entries)
  {
    for (auto& e : _entries.Items())
      _Ref(e);
  }
  catch (const std::bad_alloc&)
  {
    QOROmxMemoryManager::OutOfMemory();
  }
  QOROmxBaseMap& operator=(const QOROmxBaseMap&) = delete;
  ~QOROmxBaseMap() { RemoveAll(); }

  int Insert(K* iKey, V* iValue)
  try
  {
    if (Contains(iKey))
      return 0;
    _Ref(_entries.Append(iKey, iValue));
    return 1;
  }
  catch (const std::bad_alloc&)
  {
    QOROmxMemoryManager::OutOfMemory();
  }
  V* Find(const K* iKey) const
  {
    const auto* e = _entries.Find(const_cast<K*>(iKey));
    return e ? e->second : nullptr;
  }
  bool Contains(const K* iKey) const { return _entries.Find(const_cast<K*>(iKey)) != nullptr; }
  int Size() const { return static_cast<int>(_entries.Size()); }
  void RemoveAll()
  {
    Entries_t old;
    std::swap(old, _entries);
    for (auto& e : old.Items())
    {
      if (e.second)
        e.second->Release();
      if (e.first)
        e.first->Release();
    }
  }
  QOROmxMapIter<K*, V*> Iter() const { return QOROmxMapIter<K*, V*>(_entries.Items()); }
  const std::vector<std::pair<K*, V*>>& Entries() const { return _entries.Items(); }

private:
  static void _Ref(const std::pair<K*, V*>& e)
  {
    if (e.first)
      e.first->AddRef();
    if (e.second)
      e.second->AddRef();
  }
  Entries_t _entries;
};
