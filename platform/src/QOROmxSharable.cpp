#include "QORPlatformBase.h"
#include "QOROmxMemoryPoolInternal.h"

#include <cstdlib>
#include <new>

HRESULT QOROmxSharable::QueryInterface(const GUID& iIID, void** oPtr)
{
  if (!oPtr)
    return E_INVALIDARG;
  if (iIID == IID_IUnknown)
  {
    AddRef();
    *oPtr = static_cast<IUnknown*>(this);
    return S_OK;
  }
  *oPtr = nullptr;
  return E_NOINTERFACE;
}

unsigned long QOROmxSharable::AddRef()
{
  return _refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long QOROmxSharable::Release()
{
  // The last holder's reference goes without an atomic write: while the count is 1 no other
  // thread holds one that could change it, and the acquiring load sees every write made by the
  // holders that dropped theirs before.
  if (_refCount.load(std::memory_order_acquire) == 1)
  {
    delete this;
    return 0;
  }
  unsigned long left = _refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0)
    delete this;
  return left;
}

unsigned int QOROmxSharable::Hash() const
{
  return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(this) >> 4);
}

int QOROmxSharable::Cmp(const QOROmxSharable* iOther) const
{
  if (this == iOther)
    return 0;
  return this < iOther ? -1 : 1;
}

// Boxes and value-type bodies are made and released per row: the pool keeps their memory on
// the thread. The deleting destructor passes the size of the object's own class.
namespace
{
__attribute__((noinline)) void* AllocateOrEnd(std::size_t iSize)
{
  void* p = QOROmxPool::AllocateOther(iSize);
  if (!p)
    QOROmxMemoryManager::OutOfMemory();
  return p;
}
} // namespace

void* QOROmxSharable::operator new(std::size_t iSize)
{
  if (void* p = QOROmxPool::TryTake(iSize))
    return p;
  return AllocateOrEnd(iSize);
}

void* QOROmxSharable::operator new(std::size_t iSize, const std::nothrow_t&) noexcept
{
  return QOROmxPool::TryAllocate(iSize);
}

void QOROmxSharable::operator delete(void* iPtr, std::size_t iSize) noexcept
{
  if (iPtr)
    QOROmxPool::Free(iPtr, iSize);
}
