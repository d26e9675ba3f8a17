#include "QORTCLMapAttrNameWithPos.h"

#include <algorithm>

namespace
{
// Maps up to this many attributes are searched linearly (the usual twelve lists and a few
// attributes); larger ones through a hashed index of the names.
constexpr size_t LinearLimit = 16;
} // namespace

QORTCLMapAttrNameWithPos::QORTCLMapAttrNameWithPos(const QOROmxArray<QORA5::FieldDescription>& iDescs,
                                                   int iFirstAttrIndex, int iNbAttr)
{
  if (iNbAttr <= 0)
    return;
  // 64-bit bounds: a huge count or first column must not wrap around.
  long long first = std::max<long long>(iFirstAttrIndex, 1);
  long long last = std::min<long long>(static_cast<long long>(iFirstAttrIndex) + iNbAttr - 1, iDescs.Size());
  if (first > last)
    return;
  _map.Reserve(static_cast<int>(last - first + 1));
  _names.Reserve(static_cast<int>(last - first + 1));
  for (long long col = first; col <= last; ++col)
  {
    const QOROmxKeyString& name = iDescs.GetR(static_cast<int>(col)).GetName();
    // An unnamed column cannot be asked for; a repeated name keeps its first column.
    if (name.IsNull() || GetColumn(name) != 0)
      continue;
    _map.Append(QOROmxPair<QOROmxKeyString, int>(name, static_cast<int>(col)));
    _names.Append(name);
    const size_t n = static_cast<size_t>(_map.Size());
    auto hashAt = [this](size_t i) { return _map.begin()[i].first.Hash(); };
    if (_index.IsBuilt())
      _index.Add(n - 1, hashAt(n - 1), hashAt);
    else if (n > LinearLimit)
      _index.Rebuild(n, hashAt);
  }
}

QORTCLMapAttrNameWithPos::~QORTCLMapAttrNameWithPos() = default;

long QORTCLMapAttrNameWithPos::_HashedPosition(const QOROmxKeyString& iName) const
{
  const QOROmxPair<QOROmxKeyString, int>* entries = _map.begin();
  return _index.Find(iName.Hash(), [&](size_t p) { return entries[p].first == iName; });
}

int QORTCLMapAttrNameWithPos::GetColumn(const QOROmxKeyString& iName) const
{
  long p = _Position(iName);
  return p < 0 ? 0 : _map.begin()[p].second;
}

const QOROmxAny* QORTCLMapAttrNameWithPos::Find(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName) const
{
  long p = _Position(iName);
  if (p < 0)
    return nullptr;
  const int column = _map.begin()[p].second;
  if (column < 1 || column > iRow.GetNbData())
    return nullptr;
  return &iRow.GetData(column);
}

HRESULT QORTCLMapAttrNameWithPos::GetValue(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName,
                                           QOROmxAny& oValue) const
{
  const QOROmxAny* field = Find(iRow, iName);
  if (!field)
    return E_FAIL;
  oValue = *field;
  return S_OK;
}

void QORTCLMapAttrNameWithPos::ListAttribute(QOROmxArray<QOROmxKeyString>& oNames) const
{
  // Asked once per row by pure path-type rows: hand out the shared list.
  oNames = _names;
}

void QORTCLMapAttrNameWithPos::ShiftColumns(int iShift)
{
  for (int i = 1; i <= _map.Size(); ++i)
    _map.GetW(i).second += iShift;
}
