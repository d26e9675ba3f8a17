// Path-type builder: one path data per path, carrying the processor's state of loading.
#pragma once

#include "QORA5TCLSROrPTBuilder.h"

// The build methods keep nothing from one path to the next, so one instance can serve a whole row,
// as it does for path types of relations, or be created anew for each path.
class QORA5TCLPTBuilder : public QORA5TCLSROrPTBuilder
{
public:
  explicit QORA5TCLPTBuilder(QORPLMPathDataEnum::ePathStateOfLoading iStateOfLoading)
    : _stateOfLoading(iStateOfLoading)
  {
  }
  ~QORA5TCLPTBuilder() override;

  // Expects an empty identifier and returns E_FAIL otherwise.
  HRESULT BuildSRSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                          int RoleToUse, const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
                          const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, QOROmxAny& ioOutVal) override;
  HRESULT BuildSRNoSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                            int RoleToUse, const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
                            const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, const QOROmxAny& PrivateDataToUse,
                            const QOROmxAny& AppIndexToUse,
                            const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains,
                            const QOROmxAny& interfaces, QOROmxAny& ioOutVal) override;
  // The processor passes -1 as category and role for a pure path type. By-identifier rows of
  // relation path types also come through here, with their real category and role.
  HRESULT BuildPurePTMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                          int RoleToUse, const QORUnicodeString& identifier,
                          const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                          const QOROmxMap<QOROmxKeyString, QOROmxAny>& attributeValues,
                          QOROmxAny& ioOutVal) override;

private:
  // Set once at construction and handed to each path data built, whichever method builds it.
  QORPLMPathDataEnum::ePathStateOfLoading _stateOfLoading;
};
