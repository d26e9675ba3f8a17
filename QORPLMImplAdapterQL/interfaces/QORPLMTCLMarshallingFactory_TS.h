// QORPLMTCLMarshallingFactory_TS: builds PLM identifiers from the pieces a reply gives for an
// object: three UUIDs, a type name and a classification.
//
// The identifier processor and the semantic-relation field parser build their identifiers
// through it; call it for the same rule elsewhere:
//
//   QORPLMID_TS id;
//   if (SUCCEEDED(QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(physical, second, third, "Products",
//                                                                 QORPLMTypeId_Connection, id)))
//     ... // one simple identifier, store "PLM1", classification 2 ("Products" is both)
//
// Threads: stateless, no lock; safe to call from any thread at any time. The set of type names
// that are both entity and relation is built on first use and published once.
#pragma once

#include "QORTCLThreadSafeExport.h"

#include "QORBrisolLevel.h"
#include "QORPLMTypes.h"
#include "QORPlatformStrings.h"

class QORPLMID_TS;

class QORTCLTHREADSAFE_API QORPLMTCLMarshallingFactory_TS
{
public:
  QORPLMTCLMarshallingFactory_TS() = default;
  QORPLMTCLMarshallingFactory_TS(const QORPLMTCLMarshallingFactory_TS&) = default;
  // Nothing to copy or move.
  QORPLMTCLMarshallingFactory_TS& operator=(const QORPLMTCLMarshallingFactory_TS&) { return *this; }
  QORPLMTCLMarshallingFactory_TS& operator=(QORPLMTCLMarshallingFactory_TS&&) { return *this; }

  // S_OK: oID becomes a one-element identifier of store "PLM1", flag 1, the three UUIDs as
  // given (null ones too: compare the result with QORPLMID_TS_Null yourself), the type name and
  // the chosen classification: 1 stays 1; 2 stays 2 for a type that is both entity and
  // relation (matched exactly, letter case included) or for every type while instance type
  // mapping is suppressed, and becomes 7 otherwise; any other value becomes 7. E_FAIL, oID
  // untouched, when the type name is null or empty.
  static HRESULT GetPLMIDFromTCL(const QORUuid& iPhysicalId, const QORUuid& iSecondId, const QORUuid& iThirdId,
                                 const char* iTypeName, QORPLMTypeId_Classification iClassification,
                                 QORPLMID_TS& oID);

private:
  friend struct QORPLMTCLMarshallingFactoryTestAccess;
  friend class QORA5SRParser;

  // GetPLMIDFromTCL for a type name interned already (null: E_FAIL), so that a caller holding
  // the key string does not have it looked up again.
  static HRESULT _GetPLMIDFromTCL(const QORUuid& iPhysicalId, const QORUuid& iSecondId, const QORUuid& iThirdId,
                                  const QOROmxKeyString& iTypeName, QORPLMTypeId_Classification iClassification,
                                  QORPLMID_TS& oID);

  // The classification GetPLMIDFromTCL gives for iClassification. iIsBoth() tells whether the
  // type is both an entity and a relation; it is asked for a connection only, while instance
  // type mapping is not suppressed (a caller that knows the answer need not look it up).
  template <class TIsBoth>
  static QORPLMTypeId_Classification _ChosenClassification(QORPLMTypeId_Classification iClassification,
                                                           TIsBoth&& iIsBoth)
  {
    if (iClassification == QORPLMTypeId_BusinessObject)
      return QORPLMTypeId_BusinessObject;
    if (iClassification == QORPLMTypeId_Connection &&
        (QORBrisolLevel::InstanceTypeMappingSuppressed() || iIsBoth()))
      return QORPLMTypeId_Connection;
    return QORPLMTypeId_Other;
  }

  // The store name of every identifier GetPLMIDFromTCL makes ("PLM1").
  static const QOROmxKeyString& _StoreName()
  {
    static const QOROmxKeyString s_storeName = QOROmxKeyString::put("PLM1");
    return s_storeName;
  }

  // 1 when the type can be both an entity and a relation. The set of those names is built on
  // first use and published once; lookups take no lock.
  static unsigned char _IsBothEntityAndRelation(const QOROmxKeyString& iTypeName);

  // Diagnostics of the process-wide set: the published set (null before first use, never
  // built by this call), how many sets were built and how many lost the race and were freed.
  static void _GetTypeNameSetState(const void*& oPublished, int& oBuilt, int& oDiscarded);
};
