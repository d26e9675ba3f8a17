// One path as the path-type rows deliver it: the keys of its path type, its identifier,
// attribute values, elements and state of loading.
#pragma once

#include "QORPLMElementH_TS.h"

class QORTCLTHREADSAFE_API QORPLMPathDataH_TS
{
public:
  typedef QORPLMPathDataEnum::ePathStateOfLoading ePathStateOfLoading;

  // Not valid; role and category 0, not loaded.
  QORPLMPathDataH_TS();
  // The role comes before the category.
  QORPLMPathDataH_TS(const QORUnicodeString& iType, const QORUnicodeString& iPathType, int iRole, int iCategory,
                     const QORUnicodeString& iIdentifier, ePathStateOfLoading iState);
  QORPLMPathDataH_TS(const QORPLMPathDataH_TS& iOther) = default;
  QORPLMPathDataH_TS(QORPLMPathDataH_TS&& iOther) noexcept = default;
  QORPLMPathDataH_TS& operator=(const QORPLMPathDataH_TS& iOther) = default;
  QORPLMPathDataH_TS& operator=(QORPLMPathDataH_TS&& iOther) noexcept = default;
  ~QORPLMPathDataH_TS() = default;

  // 1 when both the type and the path type hold text.
  unsigned char IsValid() const { return (!_type.IsEmpty() && !_pathType.IsEmpty()) ? 1 : 0; }
  void GetSetOfKeyDefiningPathType(QORUnicodeString& oType, QORUnicodeString& oPathType, int& oRole,
                                   int& oCategory) const;
  const QORUnicodeString& GetIdentifier() const { return _identifier; }
  ePathStateOfLoading GetStateOfLoading() const { return _stateOfLoading; }
  // Replaces oAttrValues with the attribute values, in the order they were set.
  void GetAttrValue(QOROmxArray<QOROmxPair<QOROmxKeyString, QOROmxAny>>& oAttrValues) const;
  const QOROmxArray<QORPLMElementH_TS>& GetElementsR() const { return _elements; }

  // Appends the pair; E_FAIL for the Roles and Categories keys, which are path-type keys.
  HRESULT SetAttrValue(const QOROmxKeyString& iKey, const QOROmxAny& iValue);
  // E_FAIL for an empty list (the elements stay); otherwise replaces the elements.
  HRESULT SetElements(const QOROmxArray<QORPLMElementH_TS>& iElements);

private:
  QORUnicodeString _type;
  QORUnicodeString _pathType;
  QORUnicodeString _identifier;
  int _role;
  int _category;
  QOROmxArray<QOROmxPair<QOROmxKeyString, QOROmxAny>> _attrValues;
  QOROmxArray<QORPLMElementH_TS> _elements;
  ePathStateOfLoading _stateOfLoading;
};
