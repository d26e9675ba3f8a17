// Test view on the counted bodies behind the value-type handles, and a counted probe object
// whose destruction shows when the body holding it was freed.
#pragma once

#include "QORPLMSR_TSBoxing.h"
#include "QORPLMSemanticRelationData_TS.h"
#include "QORPLMSynchronizationDomainDatas_TS.h"
#include "QORPLMSynchronizationDomains_TS.h"

#include "QORPlatform.h"

#include <atomic>

struct QORPLMValueTypesTestAccess
{
  static const QOROmxSharable* Body(const QORPLMSemanticRelationData_TS& iHandle) { return iHandle._body; }
  static const QOROmxSharable* Body(const QORPLMSynchronizationDomains_TS& iHandle) { return iHandle._body; }
  static const QOROmxSharable* Body(const QORPLMSynchronizationDomainDatas_TS& iHandle) { return iHandle._body; }
  // A relation box made as the relation builder makes it (one path position), in a variant
  // that holds the only reference: its data's extensions are named by the list of interface
  // names, iExcluded not among them.
  static QOROmxAny RelationBox(const QOROmxAny& iInterfaceNames, const QOROmxKeyString& iExcluded)
  {
    QORPLMSR_TSBoxing* box = QORPLMSemanticRelationData_TS::_NewRelationBox(
      "path", 7, 1, 2, 1, "", 3, iInterfaceNames, iExcluded, [](unsigned int, STS_TS* oEntry) { ::new (oEntry) STS_TS(); });
    QOROmxAny boxed;
    boxed.AdoptObject(static_cast<IUnknown*>(box));
    return boxed;
  }
  static const QORPLMSemanticRelationData_TS& DataOf(const QOROmxAny& iBoxed)
  {
    return static_cast<QORPLMSR_TSBoxing*>(static_cast<IUnknown*>(iBoxed))->GetSR_TS().GetMainData();
  }
  template <class T>
  static unsigned long Refs(const T& iHandle)
  {
    const QOROmxSharable* body = Body(iHandle);
    return body ? body->GetRefCount() : 0;
  }
};

// Sharable object that counts the live instances.
class QORTestProbe : public QOROmxSharable
{
public:
  QORTestProbe() { Live().fetch_add(1); }
  ~QORTestProbe() override { Live().fetch_sub(1); }
  static std::atomic<int>& Live()
  {
    static std::atomic<int> live{0};
    return live;
  }
};

// A variant holding a new probe; the variant holds the only reference.
inline QOROmxAny ProbeValue()
{
  QORTestProbe* probe = new QORTestProbe();
  QOROmxAny value(static_cast<IUnknown*>(probe));
  probe->Release();
  return value;
}

// Sixteen bytes iSeed, iSeed + 1, ...
inline QORUuid TestUuid(unsigned char iSeed)
{
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i)
    bytes[i] = static_cast<unsigned char>(iSeed + i);
  return QORUuid(bytes);
}
