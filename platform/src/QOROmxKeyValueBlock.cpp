#include "QOROmxKeyValueBlock.h"
#include "QOROmxHashIndex.h"

#include <new>
#include <utility>

struct QOROmxKeyValueBlock::Body
{
  std::atomic<int> refs{1};
  QOROmx::OrderedItems<std::pair<QOROmxKeyString, QOROmxAny>, QOROmxKeyString, QOROmx::FirstIsKey> entries;
};

void QOROmxKeyValueBlock::_AddRef(Body* iBody)
{
  iBody->refs.fetch_add(1, std::memory_order_relaxed);
}

void QOROmxKeyValueBlock::_Release(Body* iBody)
{
  if (iBody->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete iBody;
}

QOROmxKeyValueBlock& QOROmxKeyValueBlock::operator=(const QOROmxKeyValueBlock& iOther)
{
  if (_b != iOther._b)
  {
    if (iOther._b)
      _AddRef(iOther._b);
    if (_b)
      _Release(_b);
    _b = iOther._b;
  }
  return *this;
}

QOROmxKeyValueBlock& QOROmxKeyValueBlock::operator=(QOROmxKeyValueBlock&& iOther) noexcept
{
  if (this != &iOther)
  {
    if (_b)
      _Release(_b);
    _b = iOther._b;
    iOther._b = nullptr;
  }
  return *this;
}

HRESULT QOROmxKeyValueBlock::GetValue(const QOROmxKeyString& iKey, QOROmxAny& oValue) const
{
  if (!_b)
    return E_FAIL;
  const auto* e = _b->entries.Find(iKey);
  if (!e)
    return E_FAIL;
  oValue = e->second;
  return S_OK;
}

HRESULT QOROmxKeyValueBlock::SetValue(const QOROmxKeyString& iKey, const QOROmxAny& iValue)
{
  if (iKey.IsNull())
    return E_INVALIDARG;
  if (!_b)
  {
    _b = new (std::nothrow) Body();
    if (!_b)
      QOROmxMemoryManager::OutOfMemory();
  }
  else if (_b->refs.load(std::memory_order_acquire) != 1)
  {
    // Shared: the other holders keep the values they saw.
    Body* copy = new (std::nothrow) Body();
    if (!copy)
      QOROmxMemoryManager::OutOfMemory();
    copy->entries = _b->entries;
    _Release(_b);
    _b = copy;
  }
  if (auto* e = _b->entries.Find(iKey))
    e->second = iValue;
  else
    _b->entries.Append(iKey, iValue);
  return S_OK;
}

int QOROmxKeyValueBlock::Size() const
{
  return _b ? static_cast<int>(_b->entries.Size()) : 0;
}

const QOROmxKeyString& QOROmxKeyValueBlock::KeyAt(int iIndex) const
{
  static const QOROmxKeyString nullKey;
  return (iIndex >= 1 && iIndex <= Size()) ? _b->entries.Items()[static_cast<size_t>(iIndex - 1)].first : nullKey;
}

const QOROmxAny& QOROmxKeyValueBlock::ValueAt(int iIndex) const
{
  return (iIndex >= 1 && iIndex <= Size()) ? _b->entries.Items()[static_cast<size_t>(iIndex - 1)].second
                                           : QOROmxAny::Empty();
}

void QOROmxKeyValueBlock::RemoveAll()
{
  if (_b)
    _Release(_b);
  _b = nullptr;
}

bool QOROmxKeyValueBlock::operator==(const QOROmxKeyValueBlock& iOther) const
{
  if (_b == iOther._b)
    return true;
  if (Size() != iOther.Size())
    return false;
  return Size() == 0 || _b->entries == iOther._b->entries;
}
