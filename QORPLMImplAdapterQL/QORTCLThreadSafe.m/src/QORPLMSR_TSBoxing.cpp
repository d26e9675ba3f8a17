/*
 * Wraps a semantic relation in a reference-counted box that a variant can carry. A box either has
 * its own pool memory or begins the block that also holds its relation's data body. The destroying
 * delete tells the two apart, since a shared block may only go with the body.
 */
#include "QORPLMSR_TSBoxing.h"

#include "QOROmxMemoryPool.h"

#include <utility>

QORPLMSR_TSBoxing::QORPLMSR_TSBoxing(const QORPLMSemanticRelation_TS& iSR) : _sr(iSR)
{
}

QORPLMSR_TSBoxing::QORPLMSR_TSBoxing(QORPLMID_TS&& iID, QORPLMSemanticRelationData_TS&& iData)
  : _sr(std::move(iID), std::move(iData))
{
}

QORPLMSR_TSBoxing::QORPLMSR_TSBoxing(const QORPLMSR_TSBoxing& iBox) : QOROmxSharable(iBox), _sr(iBox._sr)
{
}

HRESULT QORPLMSR_TSBoxing::QueryInterface(const GUID& iIID, void** oPtr)
{
  if (iIID == IID_QORPLMSR_TSBoxing)
  {
    if (!oPtr)
      return E_INVALIDARG;
    AddRef();
    *oPtr = static_cast<QORPLMSR_TSBoxing*>(this);
    return S_OK;
  }
  return QOROmxSharable::QueryInterface(iIID, oPtr);
}

QORPLMSR_TSBoxing::~QORPLMSR_TSBoxing() = default;

void QORPLMSR_TSBoxing::operator delete(QORPLMSR_TSBoxing* iBox, std::destroying_delete_t)
{
  if (!iBox->_inBlockOfData)
  {
    iBox->~QORPLMSR_TSBoxing();
    QOROmxMemoryPool::Free(iBox, sizeof(QORPLMSR_TSBoxing));
    return;
  }
  // The box's reference on the body of its block is dropped last: the body gives the block
  // back with its own last reference, which may be this one.
  QOROmxSharable* body = iBox->_sr._mainData._body;
  // Nulled first, or destroying _sr would release the body, and perhaps the whole block, under the
  // running destructor.
  iBox->_sr._mainData._body = nullptr;
  iBox->~QORPLMSR_TSBoxing();
  if (body)
    QORPLMSemanticRelationData_TS::_ReleaseBodyOfBox(body);
}

// Serves a plain new whose constructor throws; delete expressions take the destroying form above.
void QORPLMSR_TSBoxing::operator delete(void* iBlock, std::size_t iSize) noexcept
{
  QOROmxMemoryPool::Free(iBlock, iSize);
}

void* QORPLMSR_TSBoxing::operator new(std::size_t iSize)
{
  return QOROmxMemoryPool::Allocate(iSize);
}

void* QORPLMSR_TSBoxing::operator new(std::size_t iSize, const std::nothrow_t&) noexcept
{
  // A null result skips the constructor and reaches the caller as a null box.
  return QOROmxMemoryPool::TryAllocate(iSize);
}
