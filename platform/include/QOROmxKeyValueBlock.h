// Platform stand-in: attribute values by key string.
#pragma once

#include "QOROmxAny.h"

#include <atomic>

// Attribute values by key string, in insertion order, hashed above a few entries. A block is
// a pointer-sized handle with value semantics: copies share one counted body, and a write to
// a shared body copies it first, so copying a block per row costs one reference count.
class QORPLATFORM_API QOROmxKeyValueBlock
{
public:
  QOROmxKeyValueBlock() = default;
  QOROmxKeyValueBlock(const QOROmxKeyValueBlock& iOther) : _b(iOther._b)
  {
    if (_b)
      _b->refs.fetch_add(1, std::memory_order_relaxed);
  }
  QOROmxKeyValueBlock(QOROmxKeyValueBlock&& iOther) noexcept : _b(iOther._b) { iOther._b = nullptr; }
  ~QOROmxKeyValueBlock()
  {
    if (_b && _b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      _Free(_b);
  }
  // Inline as the copy: a row given the block it holds already writes nothing.
  QOROmxKeyValueBlock& operator=(const QOROmxKeyValueBlock& iOther)
  {
    if (_b != iOther._b)
    {
      QOROmxKeyValueBlock copy(iOther);
      BodyHead* old = _b;
      _b = copy._b;
      copy._b = old; // released with the copy
    }
    return *this;
  }
  QOROmxKeyValueBlock& operator=(QOROmxKeyValueBlock&& iOther) noexcept;

  // E_FAIL for an absent key (oValue unchanged).
  HRESULT GetValue(const QOROmxKeyString& iKey, QOROmxAny& oValue) const;
  // Sets or replaces the value of a key; the null key is refused. E_OUTOFMEMORY: the entries
  // are as they were.
  HRESULT SetValue(const QOROmxKeyString& iKey, const QOROmxAny& iValue);
  int Size() const;
  // Entry iIndex (1-based); out of range gives the null key and an empty variant.
  const QOROmxKeyString& KeyAt(int iIndex) const;
  const QOROmxAny& ValueAt(int iIndex) const;
  void RemoveAll();
  bool operator==(const QOROmxKeyValueBlock& iOther) const;

private:
  // The start of the body, for the inline copies and releases.
  struct BodyHead
  {
    std::atomic<int> refs{1};
  };
  struct Body;
  static void _Release(BodyHead* iBody);
  static void _Free(BodyHead* iBody);
  // The head is the body's first and only base, at its start.
  static Body* _B(BodyHead* iHead) { return reinterpret_cast<Body*>(iHead); }
  BodyHead* _b = nullptr;
};
static_assert(sizeof(QOROmxKeyValueBlock) == sizeof(void*), "key-value blocks are pointer-sized handles");
