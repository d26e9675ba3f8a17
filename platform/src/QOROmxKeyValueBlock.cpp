#include "QOROmxKeyValueBlock.h"
#include "QOROmxHashIndex.h"
#include "QOROmxMemoryPool.h"

#include <new>
#include <utility>

// The body holds its entries inline, after its header, so that a small block costs a single
// allocation; it is reallocated when it grows. Above a few entries a hashed index of the
// positions is kept beside them.
struct QOROmxKeyValueBlock::Body : BodyHead
{
  using Entry = std::pair<QOROmxKeyString, QOROmxAny>;
  static constexpr int LinearLimit = 8;

  int size = 0;
  int capacity = 0;
  QOROmx::PositionIndex index;

  Entry* Items() { return reinterpret_cast<Entry*>(reinterpret_cast<char*>(this) + HeaderSize()); }
  const Entry* Items() const
  {
    return reinterpret_cast<const Entry*>(reinterpret_cast<const char*>(this) + HeaderSize());
  }
  static constexpr size_t HeaderSize() { return (sizeof(Body) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry); }

  static size_t Bytes(int iCapacity) { return HeaderSize() + sizeof(Entry) * static_cast<size_t>(iCapacity); }
  // Null when memory runs out: SetValue says so.
  static Body* Make(int iCapacity)
  {
    // From the values' pool (its failure hook is the platform's allocation test hook).
    void* mem = QOROmxMemoryPool::TryAllocate(Bytes(iCapacity));
    if (!mem)
      return nullptr;
    Body* b = new (mem) Body();
    b->capacity = iCapacity;
    return b;
  }
  static void Free(Body* iBody)
  {
    Entry* items = iBody->Items();
    for (int i = 0; i < iBody->size; ++i)
      items[i].~Entry();
    const size_t bytes = Bytes(iBody->capacity);
    iBody->~Body();
    QOROmxMemoryPool::Free(iBody, bytes);
  }
  // A new unshared body with the entries of iFrom and room for iCapacity; moves them when
  // iMove, else copies.
  static Body* Grown(Body* iFrom, int iCapacity, bool iMove)
  {
    Body* b = Make(iCapacity);
    if (!b)
      return nullptr;
    // The index first: should its copy run out of memory, no entry has been moved yet.
    try
    {
      b->index = iFrom->index;
    }
    catch (const std::bad_alloc&)
    {
      Free(b);
      throw;
    }
    Entry* from = iFrom->Items();
    Entry* to = b->Items();
    for (int i = 0; i < iFrom->size; ++i)
      if (iMove)
        new (to + i) Entry(std::move(from[i]));
      else
        new (to + i) Entry(from[i]);
    b->size = iFrom->size;
    return b;
  }

  size_t HashAt(size_t iPosition) const { return Items()[iPosition].first.Hash(); }
  long Position(const QOROmxKeyString& iKey) const
  {
    const Entry* items = Items();
    if (size <= LinearLimit)
    {
      for (int i = 0; i < size; ++i)
        if (items[i].first == iKey)
          return i;
      return -1;
    }
    return index.Find(iKey.Hash(), [&](size_t p) { return items[p].first == iKey; });
  }
  // Room for one more is there.
  void Append(const QOROmxKeyString& iKey, const QOROmxAny& iValue)
  {
    new (Items() + size) Entry(iKey, iValue);
    ++size;
    auto hashAt = [this](size_t p) { return HashAt(p); };
    try
    {
      if (size > LinearLimit)
      {
        if (index.IsBuilt())
          index.Add(static_cast<size_t>(size - 1), HashAt(static_cast<size_t>(size - 1)), hashAt);
        else
          index.Rebuild(static_cast<size_t>(size), hashAt);
      }
    }
    catch (const std::bad_alloc&)
    {
      // The index grows in a new table: it still holds the entries before.
      --size;
      Items()[size].~Entry();
      throw;
    }
  }
};

void QOROmxKeyValueBlock::_Release(BodyHead* iBody)
{
  if (iBody->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    _Free(iBody);
}

void QOROmxKeyValueBlock::_Free(BodyHead* iBody)
{
  Body::Free(_B(iBody));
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
  long p = _B(_b)->Position(iKey);
  if (p < 0)
    return E_FAIL;
  oValue = _B(_b)->Items()[p].second;
  return S_OK;
}

HRESULT QOROmxKeyValueBlock::SetValue(const QOROmxKeyString& iKey, const QOROmxAny& iValue)
try
{
  if (iKey.IsNull())
    return E_INVALIDARG;
  if (!_b)
  {
    Body* b = Body::Make(4);
    if (!b)
      return E_OUTOFMEMORY;
    _b = b;
  }
  else if (_B(_b)->refs.load(std::memory_order_acquire) != 1)
  {
    // Shared: the other holders keep the values they saw.
    Body* copy = Body::Grown(_B(_b), _B(_b)->capacity, false);
    if (!copy)
      return E_OUTOFMEMORY;
    _Release(_b);
    _b = copy;
  }
  long p = _B(_b)->Position(iKey);
  if (p >= 0)
  {
    _B(_b)->Items()[p].second = iValue;
    return S_OK;
  }
  if (_B(_b)->size == _B(_b)->capacity)
  {
    QOROmxAny value(iValue); // iValue may live in this block
    QOROmxKeyString key(iKey);
    Body* grown = Body::Grown(_B(_b), _B(_b)->capacity * 2, true);
    if (!grown)
      return E_OUTOFMEMORY;
    Body::Free(_B(_b));
    _b = grown;
    _B(_b)->Append(key, value);
    return S_OK;
  }
  _B(_b)->Append(iKey, iValue);
  return S_OK;
}
catch (const std::bad_alloc&)
{
  // The entries are as they were (a grown body holds the same ones).
  return E_OUTOFMEMORY;
}

int QOROmxKeyValueBlock::Size() const
{
  return _b ? _B(_b)->size : 0;
}

const QOROmxKeyString& QOROmxKeyValueBlock::KeyAt(int iIndex) const
{
  static const QOROmxKeyString nullKey;
  return (iIndex >= 1 && iIndex <= Size()) ? _B(_b)->Items()[iIndex - 1].first : nullKey;
}

const QOROmxAny& QOROmxKeyValueBlock::ValueAt(int iIndex) const
{
  return (iIndex >= 1 && iIndex <= Size()) ? _B(_b)->Items()[iIndex - 1].second : QOROmxAny::Empty();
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
  const int n = Size();
  if (n != iOther.Size())
    return false;
  for (int i = 0; i < n; ++i)
    if (!(_B(_b)->Items()[i] == _B(iOther._b)->Items()[i]))
      return false;
  return true;
}
