// QORPLMSynchronizationDomains_TS: one synchronization domain of a relation: a domain name, a
// status (2 under forced synchronization, else 4, as the relation processor sets it) and one
// domain data per extension type whose attributes the relation is synchronized on.
//
// A handle on a shared, counted body, met through
// QORPLMSemanticRelationData_TS::GetSynchronizationDomains:
//
//   QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
//   if (SUCCEEDED(data.GetSynchronizationDomains(domains)))
//     for (const QORPLMSynchronizationDomains_TS& domain : domains)
//       for (const QORPLMSynchronizationDomainDatas_TS& block : domain.GetSynchronizationDomainsDatas())
//         ... // block.GetExtensionTypeName(), block.GetAttrBlock()
//
// Copying or assigning a handle shares the body, so every copy sees the same domain. A
// default-constructed handle is empty; the getters require a body and stop the process on an
// empty one (QOROmx::Internals::NullPointerAssertion).
// Threads: no lock. The body is complete when constructed and only read afterwards, so copies
// may be read on any number of threads (atomic counts).
#pragma once

#include "QORPLMSynchronizationDomainDatas_TS.h"

class QORTCLTHREADSAFE_API QORPLMSynchronizationDomains_TS
{
public:
  // Empty handle: no body.
  QORPLMSynchronizationDomains_TS() = default;
  // A new body (one reference, this handle's) with a copy of the list (the data handles share
  // their bodies). A failed allocation leaves the handle empty.
  QORPLMSynchronizationDomains_TS(const QOROmxKeyString& iDomain,
                                  const QOROmxArray<QORPLMSynchronizationDomainDatas_TS>& iDatas, int iStatus);
  // Copies share the body; assignment releases the old one.
  QORPLMSynchronizationDomains_TS(const QORPLMSynchronizationDomains_TS& iOther);
  QORPLMSynchronizationDomains_TS(QORPLMSynchronizationDomains_TS&& iOther) noexcept : _body(iOther._body)
  {
    iOther._body = nullptr;
  }
  QORPLMSynchronizationDomains_TS& operator=(const QORPLMSynchronizationDomains_TS& iOther);
  QORPLMSynchronizationDomains_TS& operator=(QORPLMSynchronizationDomains_TS&& iOther) noexcept;
  ~QORPLMSynchronizationDomains_TS();

  // These require a body (fatal otherwise).
  const QOROmxKeyString& GetDomain() const;
  int GetStatus() const;
  const QOROmxArray<QORPLMSynchronizationDomainDatas_TS>& GetSynchronizationDomainsDatas() const;

private:
  friend struct QORPLMValueTypesTestAccess;
  QOROmxSharable* _body = nullptr;
};
