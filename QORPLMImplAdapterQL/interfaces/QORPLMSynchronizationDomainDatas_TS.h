// Handle on the shared body of one synchronization domain data: an extension type name and a
// block of attribute values.
#pragma once

#include "QORTCLThreadSafeExport.h"

#include "QORPlatform.h"

class QORTCLTHREADSAFE_API QORPLMSynchronizationDomainDatas_TS
{
public:
  // Empty handle: no body.
  QORPLMSynchronizationDomainDatas_TS() = default;
  // A new body with a copy of the block; the name comes first here.
  QORPLMSynchronizationDomainDatas_TS(const QOROmxKeyString& iExtensionTypeName, const QOROmxKeyValueBlock& iAttrBlock);
  // Copies share the body.
  QORPLMSynchronizationDomainDatas_TS(const QORPLMSynchronizationDomainDatas_TS& iOther);
  QORPLMSynchronizationDomainDatas_TS(QORPLMSynchronizationDomainDatas_TS&& iOther) noexcept : _body(iOther._body)
  {
    iOther._body = nullptr;
  }
  QORPLMSynchronizationDomainDatas_TS& operator=(const QORPLMSynchronizationDomainDatas_TS& iOther);
  QORPLMSynchronizationDomainDatas_TS& operator=(QORPLMSynchronizationDomainDatas_TS&& iOther) noexcept;
  ~QORPLMSynchronizationDomainDatas_TS();

  // These require a body (fatal otherwise).
  const QOROmxKeyValueBlock& GetAttrBlock() const;
  // The same block, writable through any copy of the handle: the link builder fills it after
  // construction, before the handle is passed on.
  QOROmxKeyValueBlock& GetAttrBlockForWrite() const;
  const QOROmxKeyString& GetExtensionTypeName() const;

private:
  friend struct QORPLMValueTypesTestAccess;
  QOROmxSharable* _body = nullptr;
};
