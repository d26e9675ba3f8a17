// Relation builder: one semantic relation per path, slim or not.
#pragma once

#include "QORA5TCLSROrPTBuilder.h"
#include "QORPLMID_TS.h"

#include <string_view>


class QORA5TCLSRBuilder : public QORA5TCLSROrPTBuilder
{
public:
  QORA5TCLSRBuilder() = default;
  ~QORA5TCLSRBuilder() override;

  HRESULT BuildSRSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                          int RoleToUse, const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
                          const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, QOROmxAny& ioOutVal) override;
  HRESULT BuildSRNoSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                            int RoleToUse, const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
                            const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, const QOROmxAny& PrivateDataToUse,
                            const QOROmxAny& AppIndexToUse,
                            const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains,
                            const QOROmxAny& interfaces, QOROmxAny& ioOutVal) override;
  // BuildSRNoSlimMode from an identifier read in place (the type and path type play no part
  // in non-slim relations), the path being the first nbElem elements of arrayOfElem (at most
  // its size): a row's paths share one array sized for the longest.
  HRESULT BuildRelationNoSlim(std::string_view identifier, int CategoryToUse, int RoleToUse,
                              const QOROmxAny& IDRelToUse, const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                              int nbElem,
                              const QOROmxAny& PrivateDataToUse, const QOROmxAny& AppIndexToUse,
                              const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains,
                              const QOROmxAny& interfaces, QOROmxAny& ioOutVal);
  // Relations are never pure path types: E_UNEXPECTED.
  HRESULT BuildPurePTMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                          int RoleToUse, const QORUnicodeString& identifier,
                          const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                          const QOROmxMap<QOROmxKeyString, QOROmxAny>& attributeValues,
                          QOROmxAny& ioOutVal) override;

private:
  friend struct QORA5TCLSRBuilderTestAccess;
  // Defines the null ioPLMID as the complex identifier of the identifiers of the first nbElem
  // elements (at most the array's size).
  HRESULT _ComplexPLMIDBuilder(const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, int nbElem,
                               QORPLMID_TS& ioPLMID) const;

  // Text form of private data that are not texts, reused from path to path.
  QORUnicodeString _privateText;
};
