// QORPLMID_TS: a PLM identifier, an ordered list of simple identifiers: one for an ordinary
// object, several for the complex identifier of a path (the identifier of a semantic
// relation, made of the identifiers of its path's elements in path order).
//
// A value, carried between threads inside variants (QORPLMOmxHelpers_TS boxes it):
//
//   QORPLMID_TS id(QOROmxKeyString::put("PLM1"), 1, physical, second, third,
//                  QORPLMTypeId_BusinessObject, "Part");
//   QOROmxAny value;
//   QORPLMOmxHelpers_TS::SetPLMID_TS(value, id);
//   QORPLMID_TS back; // must come in null
//   QORPLMOmxHelpers_TS::GetPLMID_TS(value, back, 1); // S_OK, back == id
//
// The null identifier (QORPLMID_TS_Null, or a default-constructed one) holds no simple
// identifier. Equality compares the physical identifiers only, position by position.
// Threads: no lock. Copies share the list until one of them is written, with an atomic count,
// so copies may live on different threads; one object is used by one thread at a time.
#pragma once

#include "QORPLMIDSimple_TS.h"

class QORTCLTHREADSAFE_API QORPLMID_TS
{
public:
  // The null identifier: no simple identifier.
  QORPLMID_TS() = default;
  // One simple identifier, built from the same arguments in the same order.
  QORPLMID_TS(const QOROmxKeyString& iStoreName, const unsigned char& iFlag, const QORUuid& iPhysicalId,
              const QORUuid& iSecondId, const QORUuid& iThirdId, QORPLMTypeId_Classification iClassification,
              const char* iTypeName);
  // Copies share the list's body until one of them is written.
  QORPLMID_TS(const QORPLMID_TS& iOther) = default;
  QORPLMID_TS(QORPLMID_TS&& iOther) noexcept = default;
  QORPLMID_TS& operator=(const QORPLMID_TS& iOther) = default;
  QORPLMID_TS& operator=(QORPLMID_TS&& iOther) noexcept = default;
  ~QORPLMID_TS() = default;

  // Same count and equal simple identifiers position by position; two null identifiers are equal.
  int operator==(const QORPLMID_TS& iOther) const;
  int operator!=(const QORPLMID_TS& iOther) const { return (*this == iOther) ? 0 : 1; }

  // Appends the simple identifier of each component, in order: S_OK (also for an empty array).
  // E_FAIL at the first component that is null or complex; what was appended before it stays.
  // The list is not cleared first: start from the null identifier for one simple identifier
  // per component.
  HRESULT DefineComplex(const QOROmxArray<QORPLMID_TS>& iIDs);

  // Appends the text form of each simple identifier, with nothing between them; ioText is not
  // cleared first, and a null identifier appends nothing.
  void GetPLMIDAsString(QORUnicodeString& ioText) const;

  int GetNbSimpleIds() const { return _ids.Size(); }
  // Simple identifier iIndex (1-based); out of range gives a default one.
  const QORPLMIDSimple_TS& GetSimpleId(int iIndex) const { return _ids.GetR(iIndex); }
  const QOROmxArray<QORPLMIDSimple_TS>& GetSimpleIds() const { return _ids; }
  unsigned char IsNull() const { return _ids.Size() == 0 ? 1 : 0; }

private:
  friend class QORPLMTCLMarshallingFactory_TS;
  // The same, from a type name interned already.
  QORPLMID_TS(const QOROmxKeyString& iStoreName, const unsigned char& iFlag, const QORUuid& iPhysicalId,
              const QORUuid& iSecondId, const QORUuid& iThirdId, QORPLMTypeId_Classification iClassification,
              const QOROmxKeyString& iTypeName);

  QOROmxArray<QORPLMIDSimple_TS> _ids;
};

// The null identifier.
extern QORTCLTHREADSAFE_API const QORPLMID_TS QORPLMID_TS_Null;
