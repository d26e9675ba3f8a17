// Platform stand-in: attribute values by key string.
#pragma once

#include "QOROmxAny.h"

#include <utility>
#include <vector>

// Attribute values by key string, in insertion order.
class QOROmxKeyValueBlock
{
public:
  HRESULT GetValue(const QOROmxKeyString& iKey, QOROmxAny& oValue) const
  {
    for (const auto& e : _entries)
      if (e.first == iKey)
      {
        oValue = e.second;
        return S_OK;
      }
    return E_FAIL;
  }
  // Sets or replaces the value of a key; the null key is refused.
  HRESULT SetValue(const QOROmxKeyString& iKey, const QOROmxAny& iValue)
  {
    if (iKey.IsNull())
      return E_INVALIDARG;
    for (auto& e : _entries)
      if (e.first == iKey)
      {
        e.second = iValue;
        return S_OK;
      }
    _entries.emplace_back(iKey, iValue);
    return S_OK;
  }
  int Size() const { return static_cast<int>(_entries.size()); }
  // Entry iIndex (1-based); out of range gives the null key and an empty variant.
  const QOROmxKeyString& KeyAt(int iIndex) const
  {
    static const QOROmxKeyString nullKey;
    return (iIndex >= 1 && iIndex <= Size()) ? _entries[static_cast<size_t>(iIndex - 1)].first : nullKey;
  }
  const QOROmxAny& ValueAt(int iIndex) const
  {
    return (iIndex >= 1 && iIndex <= Size()) ? _entries[static_cast<size_t>(iIndex - 1)].second : QOROmxAny::Empty();
  }
  void RemoveAll() { _entries.clear(); }
  bool operator==(const QOROmxKeyValueBlock& iOther) const { return _entries == iOther._entries; }

private:
  std::vector<std::pair<QOROmxKeyString, QOROmxAny>> _entries;
};
