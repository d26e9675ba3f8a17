// QORPLMPathDataH_TS: one path as the path-type rows deliver it: the keys that define its path
// type (type name, path-type name, role, category), its identifier, its attribute values, its
// elements and its state of loading.
//
// A value. The path-type processor builds one per path and boxes it; take it out with
// QORPLMOmxHelpers_TS::GetPathDataH_TS into path data that is not valid yet:
//
//   QORPLMPathDataH_TS path; // not valid: may receive
//   if (SUCCEEDED(QORPLMOmxHelpers_TS::GetPathDataH_TS(*paths, path, 1)))
//   {
//     QORUnicodeString type, pathType;
//     int role = 0, category = 0;
//     path.GetSetOfKeyDefiningPathType(type, pathType, role, category);
//   }
//
// Pure path types carry -1 as role and category. Path data is valid when both its type and its
// path type hold text.
// Threads: no lock. Copies share their lists until one of them is written (atomic counts), so
// copies may live on different threads; one object is used by one thread at a time.
#pragma once

#include "QORPLMElementH_TS.h"

class QORTCLTHREADSAFE_API QORPLMPathDataH_TS
{
public:
  typedef QORPLMPathDataEnum::ePathStateOfLoading ePathStateOfLoading;

  // Not valid: empty texts and lists, role and category 0, not loaded.
  QORPLMPathDataH_TS();
  // No attribute, no element. The role comes before the category (the builders take the
  // category first). Type, path type, identifier, role, category and state are fixed here:
  // no setter changes them.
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

  // Appends the pair, S_OK, without looking for an earlier pair of the same key. E_FAIL,
  // nothing changed, for the Roles and Categories keys, which are path-type keys.
  HRESULT SetAttrValue(const QOROmxKeyString& iKey, const QOROmxAny& iValue);
  // Replaces the elements with a copy of iElements, S_OK; E_FAIL for an empty list (the
  // elements stay).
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
