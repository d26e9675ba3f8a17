#include "QORPLMID_TS.h"

#include <utility>

const QORPLMID_TS QORPLMID_TS_Null{};

QORPLMID_TS::QORPLMID_TS(const QOROmxKeyString& iStoreName, const unsigned char& iFlag, const QORUuid& iPhysicalId,
                         const QORUuid& iSecondId, const QORUuid& iThirdId,
                         QORPLMTypeId_Classification iClassification, const char* iTypeName)
{
  // One allocation, sized for the one simple identifier.
  _ids.Append(QORPLMIDSimple_TS(iStoreName, iFlag, iPhysicalId, iSecondId, iThirdId, iClassification, iTypeName));
}

QORPLMID_TS::QORPLMID_TS(const QOROmxKeyString& iStoreName, const unsigned char& iFlag, const QORUuid& iPhysicalId,
                         const QORUuid& iSecondId, const QORUuid& iThirdId,
                         QORPLMTypeId_Classification iClassification, const QOROmxKeyString& iTypeName)
{
  _ids.Append(QORPLMIDSimple_TS(iStoreName, iFlag, iPhysicalId, iSecondId, iThirdId, iClassification, iTypeName));
}

int QORPLMID_TS::operator==(const QORPLMID_TS& iOther) const
{
  const int n = _ids.Size();
  if (n != iOther._ids.Size())
    return 0;
  const QORPLMIDSimple_TS* mine = _ids.begin();
  const QORPLMIDSimple_TS* theirs = iOther._ids.begin();
  if (mine == theirs) // copies share their list
    return 1;
  for (int i = 0; i < n; ++i)
    if (mine[i] != theirs[i])
      return 0;
  return 1;
}

HRESULT QORPLMID_TS::DefineComplex(const QOROmxArray<QORPLMID_TS>& iIDs)
{
  for (const QORPLMID_TS& component : iIDs)
  {
    if (component._ids.Size() != 1)
      return E_FAIL;
    if (component == QORPLMID_TS_Null)
      return E_FAIL;
    if (_ids.Size() == 0)
      _ids.Reserve(iIDs.Size());
    _ids.Append(component._ids.GetR(1));
  }
  return S_OK;
}

void QORPLMID_TS::GetPLMIDAsString(QORUnicodeString& ioText) const
{
  for (const QORPLMIDSimple_TS& id : _ids)
    id.GetPLMIDAsString(ioText);
}
