/*
 * Groups a domain name, a status number and a list of synchronization data in one
 * reference-counted body. Handles share that body when copied, and the list elements are
 * themselves handles to shared bodies. The values are set at construction, and the methods here
 * only read them back.
 */
#include "QORPLMSynchronizationDomains_TS.h"

#include <new>

namespace
{
class QORPLMSynchronizationDomainsBody : public QOROmxSharable
{
public:
  QORPLMSynchronizationDomainsBody(const QOROmxKeyString& iDomain,
                                   const QOROmxArray<QORPLMSynchronizationDomainDatas_TS>& iDatas, int iStatus)
    : _domain(iDomain), _status(iStatus), _datas(iDatas)
  {
  }

  QOROmxKeyString _domain;
  int _status;
  QOROmxArray<QORPLMSynchronizationDomainDatas_TS> _datas;
};

inline QORPLMSynchronizationDomainsBody* Body(QOROmxSharable* iBody)
{
  if (!iBody)
    QOROmx::Internals::NullPointerAssertion();
  // The cast is unchecked at run time, so _body must only ever point to the body type created by
  // the constructor below.
  return static_cast<QORPLMSynchronizationDomainsBody*>(iBody);
}
} // namespace

QORPLMSynchronizationDomains_TS::QORPLMSynchronizationDomains_TS(
  const QOROmxKeyString& iDomain, const QOROmxArray<QORPLMSynchronizationDomainDatas_TS>& iDatas, int iStatus)
  : _body(new QORPLMSynchronizationDomainsBody(iDomain, iDatas, iStatus))
{
}

QORPLMSynchronizationDomains_TS::QORPLMSynchronizationDomains_TS(const QORPLMSynchronizationDomains_TS& iOther)
{
  QOROmx::Internals::SetComPtr(_body, iOther._body);
}

QORPLMSynchronizationDomains_TS& QORPLMSynchronizationDomains_TS::operator=(
  const QORPLMSynchronizationDomains_TS& iOther)
{
  QOROmx::Internals::SetComPtr(_body, iOther._body);
  return *this;
}

QORPLMSynchronizationDomains_TS& QORPLMSynchronizationDomains_TS::operator=(
  QORPLMSynchronizationDomains_TS&& iOther) noexcept
{
  QOROmx::Internals::MoveComPtr(_body, iOther._body);
  return *this;
}

QORPLMSynchronizationDomains_TS::~QORPLMSynchronizationDomains_TS()
{
  if (_body)
    _body->Release();
}

// The reference points into the shared body, so it is valid only while some handle still holds
// that body. The same goes for GetSynchronizationDomainsDatas; GetStatus returns a copy.
const QOROmxKeyString& QORPLMSynchronizationDomains_TS::GetDomain() const
{
  return Body(_body)->_domain;
}

int QORPLMSynchronizationDomains_TS::GetStatus() const
{
  return Body(_body)->_status;
}

const QOROmxArray<QORPLMSynchronizationDomainDatas_TS>&
QORPLMSynchronizationDomains_TS::GetSynchronizationDomainsDatas() const
{
  return Body(_body)->_datas;
}
