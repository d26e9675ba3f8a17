/*
 * Keeps an identifier as null, as one simple identifier inline in _single, or as several in _ids;
 * _hasSingle tells the inline case. DefineComplex grows the value and restores this form before it
 * returns, and the comparison relies on it.
 */
#include "QORPLMID_TS.h"

#include <utility>

const QORPLMID_TS QORPLMID_TS_Null{};

QORPLMID_TS::QORPLMID_TS(const QOROmxKeyString& iStoreName, const unsigned char& iFlag, const QORUuid& iPhysicalId,
                         const QORUuid& iSecondId, const QORUuid& iThirdId,
                         QORPLMTypeId_Classification iClassification, const char* iTypeName)
  : _single(iStoreName, iFlag, iPhysicalId, iSecondId, iThirdId, iClassification, iTypeName), _hasSingle(true)
{
}

int QORPLMID_TS::operator==(const QORPLMID_TS& iOther) const
{
  // A lone identifier is held inline, so it cannot equal a list; two nulls go on to the size test
  // and match.
  if (_hasSingle || iOther._hasSingle)
    return (_hasSingle && iOther._hasSingle && _single == iOther._single) ? 1 : 0;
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
  // Appended to the list; one simple identifier in all goes back inline at the end.
  HRESULT hr = S_OK;
  for (const QORPLMID_TS& component : iIDs)
  {
    if (!component._hasSingle) // null or complex
    {
      // Components before the bad one stay: on a null value, {A, null, B} fails with A held
      // inline.
      hr = E_FAIL;
      break;
    }
    if (_hasSingle)
    {
      // The identifier already held comes first: A given {B, C} becomes {A, B, C}, hence three
      // places.
      _ids.Reserve(iIDs.Size() + 1);
      _ids.Append(std::move(_single));
      _single = QORPLMIDSimple_TS();
      _hasSingle = false;
    }
    else if (_ids.Size() == 0)
      _ids.Reserve(iIDs.Size());
    _ids.Append(component._single);
  }
  if (!_hasSingle && _ids.Size() == 1)
  {
    _single = _ids.GetR(1);
    _ids.RemoveAll();
    _hasSingle = true;
  }
  return hr;
}

void QORPLMID_TS::GetPLMIDAsString(QORUnicodeString& ioText) const
{
  for (const QORPLMIDSimple_TS& id : GetSimpleIds())
    id.GetPLMIDAsString(ioText);
}
