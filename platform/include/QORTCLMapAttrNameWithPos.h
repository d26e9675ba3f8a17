// Platform stand-in: the attribute-position map.
#pragma once

#include "QORA5CsvRow.h"
#include "QOROmxHashIndex.h"

// Attribute names to columns. The attributes are the nbAttr columns that start at column
// firstAttrIndex (1-based); each is named by the field description of its column in the
// description array (the array is indexed by column, 1-based). Columns the array does not
// describe are left out, so the map never reads beyond the array.
class QORPLATFORM_API QORTCLMapAttrNameWithPos
{
public:
  QORTCLMapAttrNameWithPos(const QOROmxArray<QORA5::FieldDescription>& iDescs, int iFirstAttrIndex, int iNbAttr);
  QORTCLMapAttrNameWithPos(const QORTCLMapAttrNameWithPos&) = default;
  QORTCLMapAttrNameWithPos& operator=(const QORTCLMapAttrNameWithPos&) = default;
  ~QORTCLMapAttrNameWithPos();

  // oValue becomes a copy of the attribute's field. E_FAIL for a name that is not mapped or a
  // column beyond the row (oValue unchanged).
  HRESULT GetValue(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName, QOROmxAny& oValue) const;
  // The field itself without a copy, or null (same rules as GetValue).
  const QOROmxAny* Find(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName) const;
  // Replaces oNames with the mapped names, in column order (a shared copy: no allocation).
  void ListAttribute(QOROmxArray<QOROmxKeyString>& oNames) const;
  void ShiftColumns(int iShift);
  // Column of a name, 0 when not mapped.
  int GetColumn(const QOROmxKeyString& iName) const;

private:
  // Position (0-based) of a name in _map, or -1: a scan for the usual few attributes.
  long _Position(const QOROmxKeyString& iName) const
  {
    if (_index.IsBuilt())
      return _HashedPosition(iName);
    const QOROmxPair<QOROmxKeyString, int>* entries = _map.begin();
    for (int i = 0; i < _map.Size(); ++i)
      if (entries[i].first == iName)
        return i;
    return -1;
  }
  long _HashedPosition(const QOROmxKeyString& iName) const;

  QOROmxArray<QOROmxPair<QOROmxKeyString, int>> _map;
  QOROmx::PositionIndex _index; // of _map's names, above a few attributes
  QOROmxArray<QOROmxKeyString> _names; // the names of _map, in its order
};
