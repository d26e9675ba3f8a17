/*
 * Carries the type, path type, role and category that together define a path type, with an
 * identifier, a loading state, attribute values and elements. The constructor sets the four keys;
 * attribute values and elements are added later through setters that can refuse their input.
 */
#include "QORPLMPathDataH_TS.h"

QORPLMPathDataH_TS::QORPLMPathDataH_TS() : _role(0), _category(0), _stateOfLoading(QORPLMPathDataEnum::ePathNotLoaded)
{
}

QORPLMPathDataH_TS::QORPLMPathDataH_TS(const QORUnicodeString& iType, const QORUnicodeString& iPathType, int iRole,
                                       int iCategory, const QORUnicodeString& iIdentifier,
                                       ePathStateOfLoading iState)
  : _type(iType),
    _pathType(iPathType),
    _identifier(iIdentifier),
    _role(iRole),
    _category(iCategory),
    _stateOfLoading(iState)
{
}

void QORPLMPathDataH_TS::GetSetOfKeyDefiningPathType(QORUnicodeString& oType, QORUnicodeString& oPathType,
                                                     int& oRole, int& oCategory) const
{
  oType = _type;
  oPathType = _pathType;
  oRole = _role;
  oCategory = _category;
}

void QORPLMPathDataH_TS::GetAttrValue(QOROmxArray<QOROmxPair<QOROmxKeyString, QOROmxAny>>& oAttrValues) const
{
  oAttrValues = _attrValues; // shares the body until either side is written
}

HRESULT QORPLMPathDataH_TS::SetAttrValue(const QOROmxKeyString& iKey, const QOROmxAny& iValue)
{
  // Role and category are keys of the path type, held in their own fields.
  const QORPLMDicPathTypeCstDef& keys = QORPLMDicPathTypeCstDef::s();
  // Letting them in would give role or category a second value beside _role and _category.
  if (iKey == keys.Roles || iKey == keys.Categories)
    return E_FAIL;
  // The key is not searched for: setting one twice leaves two pairs, in call order.
  _attrValues.Append(QOROmxPair<QOROmxKeyString, QOROmxAny>(iKey, iValue));
  return S_OK;
}

HRESULT QORPLMPathDataH_TS::SetElements(const QOROmxArray<QORPLMElementH_TS>& iElements)
{
  // An empty list is refused, and the elements already held stay as they were.
  if (iElements.Size() == 0)
    return E_FAIL;
  _elements = iElements;
  return S_OK;
}
