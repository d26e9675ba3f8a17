// Handle on the shared body of one synchronization domain of a relation: a domain name, a
// status and a list of domain datas.
#pragma once

#include "QORPLMSynchronizationDomainDatas_TS.h"

class QORTCLTHREADSAFE_API QORPLMSynchronizationDomains_TS
{
public:
  // Empty handle: no body.
  QORPLMSynchronizationDomains_TS() = default;
  // A new body with a copy of the list (the data handles share their bodies).
  QORPLMSynchronizationDomains_TS(const QOROmxKeyString& iDomain,
                                  const QOROmxArray<QORPLMSynchronizationDomainDatas_TS>& iDatas, int iStatus);
  // Copies share the body.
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
