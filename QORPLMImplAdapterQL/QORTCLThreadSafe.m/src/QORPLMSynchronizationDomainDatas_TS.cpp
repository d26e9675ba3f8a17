/*
 * Keeps an extension type name and its attribute block in a reference-counted body behind a small
 * handle. Copying a handle shares the body instead of duplicating the block. The getters go
 * through Body(), which checks the pointer and casts it to the concrete type.
 */
#include "QORPLMSynchronizationDomainDatas_TS.h"

#include <new>

namespace
{
class QORPLMSynchronizationDomainDatasBody : public QOROmxSharable
{
public:
  QORPLMSynchronizationDomainDatasBody(const QOROmxKeyString& iExtensionTypeName, const QOROmxKeyValueBlock& iAttrBlock)
    : _attrBlock(iAttrBlock), _extensionTypeName(iExtensionTypeName)
  {
  }

  QOROmxKeyValueBlock _attrBlock;
  QOROmxKeyString _extensionTypeName;
};

inline QORPLMSynchronizationDomainDatasBody* Body(QOROmxSharable* iBody)
{
  // A handle without a body can be destroyed but not read: the destructor tests for null, while
  // the getters end up in this assertion.
  if (!iBody)
    QOROmx::Internals::NullPointerAssertion();
  return static_cast<QORPLMSynchronizationDomainDatasBody*>(iBody);
}
} // namespace

// The handle adopts the new body without raising its count; the Release in the destructor balances
// that first reference.
QORPLMSynchronizationDomainDatas_TS::QORPLMSynchronizationDomainDatas_TS(const QOROmxKeyString& iExtensionTypeName,
                                                                         const QOROmxKeyValueBlock& iAttrBlock)
  : _body(new QORPLMSynchronizationDomainDatasBody(iExtensionTypeName, iAttrBlock))
{
}

QORPLMSynchronizationDomainDatas_TS::QORPLMSynchronizationDomainDatas_TS(
  const QORPLMSynchronizationDomainDatas_TS& iOther)
{
  QOROmx::Internals::SetComPtr(_body, iOther._body);
}

QORPLMSynchronizationDomainDatas_TS& QORPLMSynchronizationDomainDatas_TS::operator=(
  const QORPLMSynchronizationDomainDatas_TS& iOther)
{
  QOROmx::Internals::SetComPtr(_body, iOther._body);
  return *this;
}

QORPLMSynchronizationDomainDatas_TS& QORPLMSynchronizationDomainDatas_TS::operator=(
  QORPLMSynchronizationDomainDatas_TS&& iOther) noexcept
{
  QOROmx::Internals::MoveComPtr(_body, iOther._body);
  return *this;
}

QORPLMSynchronizationDomainDatas_TS::~QORPLMSynchronizationDomainDatas_TS()
{
  if (_body)
    _body->Release();
}

const QOROmxKeyValueBlock& QORPLMSynchronizationDomainDatas_TS::GetAttrBlock() const
{
  return Body(_body)->_attrBlock;
}

// Const applies to the handle, not to the body. There is no copy on write, so a change made
// through this reference shows in each handle that shares the body.
QOROmxKeyValueBlock& QORPLMSynchronizationDomainDatas_TS::GetAttrBlockForWrite() const
{
  return Body(_body)->_attrBlock;
}

const QOROmxKeyString& QORPLMSynchronizationDomainDatas_TS::GetExtensionTypeName() const
{
  return Body(_body)->_extensionTypeName;
}
