// Platform stand-in: the ordered array with value semantics.
#pragma once

#include "QOROmxDefaultCollecManager.h"
#include "QOROmxMemoryPool.h"
#include "QORPlatformBase.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

// Ordered array with value semantics: a pointer-sized handle to a counted body that copies
// share; writing to a shared body copies it first. Positions are 1-based.
template <class T>
class QOROmxArray
{
  struct Body
  {
    std::atomic<int> refs;
    int size;
    int capacity;
    int pad;
    T* Items() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + _HeaderSize()); }
  };
  static constexpr size_t _HeaderSize()
  {
    return (sizeof(Body) + alignof(T) - 1) / alignof(T) * alignof(T);
  }
  static const QOROmxDefaultCollecManager<T>& _M() { return QOROmxDefaultCollecManager<T>::manager(); }

public:
  QOROmxArray() = default;
  explicit QOROmxArray(int iCount)
  {
    if (iCount > 0)
    {
      _b = _Allocate(iCount);
      _M().Construct(_b->Items(), iCount);
      _b->size = iCount;
    }
  }
  QOROmxArray(const QOROmxArray& iOther) : _b(iOther._b)
  {
    if (_b)
      _b->refs.fetch_add(1, std::memory_order_relaxed);
  }
  QOROmxArray(QOROmxArray&& iOther) noexcept : _b(iOther._b) { iOther._b = nullptr; }
  ~QOROmxArray() { _Release(); }
  QOROmxArray& operator=(const QOROmxArray& iOther)
  {
    if (_b != iOther._b)
    {
      if (iOther._b)
        iOther._b->refs.fetch_add(1, std::memory_order_relaxed);
      _Release();
      _b = iOther._b;
    }
    return *this;
  }
  QOROmxArray& operator=(QOROmxArray&& iOther) noexcept
  {
    if (this != &iOther)
    {
      _Release();
      _b = iOther._b;
      iOther._b = nullptr;
    }
    return *this;
  }

  int Size() const { return _b ? _b->size : 0; }
  // Item iIndex (1-based); out of range gives a default-constructed item.
  const T& GetR(int iIndex) const
  {
    if (_b && iIndex >= 1 && iIndex <= _b->size)
      return _b->Items()[iIndex - 1];
    static const T empty{};
    return empty;
  }
  // Writable item iIndex; an index out of range is a programming error (fatal).
  T& GetW(int iIndex)
  {
    if (!_b || iIndex < 1 || iIndex > _b->size)
      QOROmx::Internals::NullPointerAssertion();
    _Detach(0);
    return _b->Items()[iIndex - 1];
  }
  HRESULT Set(int iIndex, const T& iItem)
  {
    if (!_b || iIndex < 1 || iIndex > _b->size)
      return E_INVALIDARG;
    _Detach(0);
    _b->Items()[iIndex - 1] = iItem;
    return S_OK;
  }
  void Append(const T& iItem)
  {
    // With room in an unshared body nothing moves: the item is copied straight into place.
    if (_b && _b->size < _b->capacity && _b->refs.load(std::memory_order_acquire) == 1)
    {
      new (_b->Items() + _b->size) T(iItem);
      ++_b->size;
      return;
    }
    T copy(iItem); // iItem may live in this array
    Append(std::move(copy));
  }
  void Append(T&& iItem)
  {
    _Detach(1);
    new (_b->Items() + _b->size) T(std::move(iItem));
    ++_b->size;
  }
  // Makes this array an unshared copy of iOther's items.
  void Copy(const QOROmxArray& iOther)
  {
    QOROmxArray tmp;
    int n = iOther.Size();
    if (n > 0)
    {
      tmp._b = _Allocate(n);
      _M().CopyConstruct(tmp._b->Items(), iOther._b->Items(), n);
      tmp._b->size = n;
    }
    *this = std::move(tmp);
  }
  // New items are default-constructed; items beyond iCount are destroyed.
  void Resize(int iCount)
  {
    if (iCount < 0)
      iCount = 0;
    int n = Size();
    if (iCount == n)
      return;
    if (iCount < n)
    {
      _Detach(0);
      _M().Destroy(_b->Items() + iCount, n - iCount);
      _b->size = iCount;
      return;
    }
    _Detach(iCount - n);
    _M().Construct(_b->Items() + n, iCount - n);
    _b->size = iCount;
  }
  void Reserve(int iCount)
  {
    if (iCount > Size())
      _Detach(iCount - Size());
  }
  void RemoveAll() { _Release(); }
  // Replaces the items with iCount new ones in an unshared body of exactly that room, made in
  // place in order: iMake(k, where) constructs item k + 1 at where and must not fail.
  template <class TMake>
  void MakeItems(int iCount, TMake&& iMake)
  {
    _Release();
    if (iCount <= 0)
      return;
    Body* b = _Allocate(iCount);
    T* items = b->Items();
    for (int k = 0; k < iCount; ++k)
      iMake(k, items + k);
    b->size = iCount;
    _b = b;
  }

  const T* begin() const { return _b ? _b->Items() : nullptr; }
  const T* end() const { return _b ? _b->Items() + _b->size : nullptr; }
  bool IsShared() const { return _b && _b->refs.load(std::memory_order_acquire) > 1; }

private:
  static Body* _Allocate(int iCapacity)
  {
    Body* b = static_cast<Body*>(QOROmxMemoryPool::Allocate(_HeaderSize() + sizeof(T) * static_cast<size_t>(iCapacity)));
    new (&b->refs) std::atomic<int>(1);
    b->size = 0;
    b->capacity = iCapacity;
    return b;
  }
  // Makes the body unshared with room for iExtra more items.
  void _Detach(int iExtra)
  {
    int n = Size();
    if (_b && _b->refs.load(std::memory_order_acquire) == 1 && n + iExtra <= _b->capacity)
      return;
    int capacity = n + iExtra;
    if (_b && iExtra > 0)
      capacity = std::max(capacity, _b->capacity * 2);
    if (capacity < 1)
      capacity = 1;
    Body* nb = _Allocate(capacity);
    if (_b)
    {
      if (_b->refs.load(std::memory_order_acquire) == 1)
        _M().MoveConstruct(nb->Items(), _b->Items(), n);
      else
        _M().CopyConstruct(nb->Items(), _b->Items(), n);
      nb->size = n;
      _Release();
    }
    _b = nb;
  }
  void _Release()
  {
    if (_b)
    {
      if (_b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      {
        _M().Destroy(_b->Items(), _b->size);
        size_t bytes = _HeaderSize() + sizeof(T) * static_cast<size_t>(_b->capacity);
        _b->refs.~atomic<int>();
        QOROmxMemoryPool::Free(_b, bytes);
      }
      _b = nullptr;
    }
  }

  Body* _b = nullptr;
};
static_assert(sizeof(QOROmxArray<int>) == sizeof(void*), "arrays are pointer-sized handles");
