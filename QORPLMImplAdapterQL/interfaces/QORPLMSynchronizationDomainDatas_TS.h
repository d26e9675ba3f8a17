// QORPLMSynchronizationDomainDatas_TS: one block of a synchronization domain: an extension type
// name (empty for the attributes of the object's own type) and the values of the attributes of
// that extension the relation is synchronized on, by attribute name.
//
// A handle on a shared, counted body (see QORPLMSynchronizationDomains_TS for an example).
// Copying or assigning a handle shares the body: the values set through GetAttrBlockForWrite
// of one handle are seen through every copy of it. A default-constructed handle is empty; the
// getters require a body and stop the process on an empty one.
// Threads: no lock. Fill the block on one thread before the handle is passed on; afterwards
// only read it, from any number of threads (atomic counts).
#pragma once

#include "QORTCLThreadSafeExport.h"

#include "QORPlatform.h"

class QORTCLTHREADSAFE_API QORPLMSynchronizationDomainDatas_TS
{
public:
  // Empty handle: no body.
  QORPLMSynchronizationDomainDatas_TS() = default;
  // A new body (one reference, this handle's) with a copy of the block; the name comes first
  // here. A failed allocation leaves the handle empty.
  QORPLMSynchronizationDomainDatas_TS(const QOROmxKeyString& iExtensionTypeName, const QOROmxKeyValueBlock& iAttrBlock);
  // Copies share the body; assignment releases the old one.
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
  // The same block, writable through any copy of the handle, const or not: the link builder
  // fills it after construction, before the handle is passed on. Not while other threads read
  // the body.
  QOROmxKeyValueBlock& GetAttrBlockForWrite() const;
  const QOROmxKeyString& GetExtensionTypeName() const;

private:
  friend struct QORPLMValueTypesTestAccess;
  QOROmxSharable* _body = nullptr;
};
