#include "QORTCLMapAttrNameWithPos.h"

#include <algorithm>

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
  }
}

QORTCLMapAttrNameWithPos::~QORTCLMapAttrNameWithPos() = default;

int QORTCLMapAttrNameWithPos::GetColumn(const QOROmxKeyString& iName) const
{
  for (const auto& e : _map)
    if (e.first == iName)
      return e.second;
  return 0;
}

const QOROmxAny* QORTCLMapAttrNameWithPos::Find(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName) const
{
  for (const auto& e : _map)
    if (e.first == iName)
    {
      if (e.second < 1 || e.second > iRow.GetNbData())
        return nullptr;
      return &iRow.GetData(e.second);
    }
  return nullptr;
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
