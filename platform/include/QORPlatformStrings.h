// Platform stand-in: texts, interned key strings, UUIDs and byte buffers.
#pragma once

#include "QORPlatformBase.h"
#include "QOROmxMemoryPool.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 text with value semantics. Running out of memory in any of its operations is the
// fatal report (QOROmxMemoryManager::OutOfMemory).
class QORUnicodeString
{
public:
  QORUnicodeString() = default;
  QORUnicodeString(const char* iText) : QORUnicodeString(std::string_view(iText ? iText : "")) {}
  QORUnicodeString(const char* iText, int iLength) { BuildFromUTF8(iText, iLength); }
  explicit QORUnicodeString(std::string_view iText)
  try : _s(iText)
  {
  }
  catch (const std::bad_alloc&)
  {
    QOROmxMemoryManager::OutOfMemory();
  }
  QORUnicodeString(const QORUnicodeString& iOther) : QORUnicodeString(iOther.View()) {}
  QORUnicodeString(QORUnicodeString&&) noexcept = default;
  QORUnicodeString& operator=(const QORUnicodeString& iOther)
  {
    if (this != &iOther)
      BuildFromUTF8(iOther._s.data(), static_cast<int>(iOther._s.size()));
    return *this;
  }
  QORUnicodeString& operator=(QORUnicodeString&&) noexcept = default;

  // Replaces the content with iLength bytes of UTF-8 (a negative length gives the empty text).
  void BuildFromUTF8(const char* iText, int iLength)
  {
    if (!iText || iLength <= 0)
      _s.clear();
    else
      QOROmx::Internals::OrOutOfMemory([&] { _s.assign(iText, static_cast<size_t>(iLength)); });
  }
  QORUnicodeString& Append(const QORUnicodeString& iText) { return Append(iText.View()); }
  QORUnicodeString& Append(const char* iText) { if (iText) Append(std::string_view(iText)); return *this; }
  QORUnicodeString& Append(const char* iText, int iLength) { if (iText && iLength > 0) Append(std::string_view(iText, static_cast<size_t>(iLength))); return *this; }
  QORUnicodeString& Append(std::string_view iText) { QOROmx::Internals::OrOutOfMemory([&] { _s.append(iText); }); return *this; }

  // Number of characters (UTF-8 code points; a stray byte counts as one).
  int GetLengthInChar() const
  {
    int n = 0;
    for (unsigned char c : _s)
      if ((c & 0xC0) != 0x80)
        ++n;
    return n;
  }
  int GetLengthInBytes() const { return static_cast<int>(_s.size()); }
  bool IsEmpty() const { return _s.empty(); }
  const char* CastToCharPtr() const { return _s.c_str(); }
  std::string_view View() const { return _s; }
  const std::string& Std() const { return _s; }
  void Clear() { _s.clear(); }

  bool operator==(const QORUnicodeString& iOther) const { return _s == iOther._s; }
  bool operator!=(const QORUnicodeString& iOther) const { return _s != iOther._s; }
  bool operator<(const QORUnicodeString& iOther) const { return _s < iOther._s; }

private:
  std::string _s;
};

namespace QOROmx
{
// Hash of a text's bytes: the hash of key strings and of texts in hashed collections.
QORPLATFORM_API size_t HashText(const char* iText, size_t iLength);
} // namespace QOROmx

struct QOROmxKeyStringEntry
{
  size_t hash;
  size_t length;
  // Low 32 bits: the references held by handles. High 32 bits: the uses (internings and
  // copies), counted until the entry becomes permanent. A permanent entry is never freed and
  // its counts are no longer kept.
  std::atomic<uint64_t> counts;
  std::atomic<bool> permanent;
  char text[1]; // NUL-terminated, allocated to length + 1
};

// Pointer-sized handle of an interned, immutable text. Equal texts give equal pointers while
// both are alive, so key strings compare by pointer. The empty text is the null key string.
// An entry is freed with its last handle, unless it is permanent: the keys of the dictionaries
// and texts interned with putPermanent, and texts in steady use (see docs/platform.md).
class QORPLATFORM_API QOROmxKeyString
{
public:
  QOROmxKeyString() : _e(&s_nullEntry) {}
  QOROmxKeyString(const QOROmxKeyString& iOther) : _e(iOther._e) { _Acquire(_e); }
  QOROmxKeyString(QOROmxKeyString&& iOther) noexcept : _e(iOther._e) { iOther._e = &s_nullEntry; }
  ~QOROmxKeyString() { _Drop(_e); }
  QOROmxKeyString& operator=(const QOROmxKeyString& iOther)
  {
    _Acquire(iOther._e);
    _Drop(_e);
    _e = iOther._e;
    return *this;
  }
  QOROmxKeyString& operator=(QOROmxKeyString&& iOther) noexcept
  {
    if (this != &iOther)
    {
      _Drop(_e);
      _e = iOther._e;
      iOther._e = &s_nullEntry;
    }
    return *this;
  }

  static QOROmxKeyString put(const char* iText);
  static QOROmxKeyString put(const char* iText, size_t iLength);
  static QOROmxKeyString put(std::string_view iText) { return put(iText.data(), iText.size()); }
  static QOROmxKeyString put(const QORUnicodeString& iText) { return put(iText.View()); }
  // Interns a text that stays interned for the life of the process (dictionary keys).
  static QOROmxKeyString putPermanent(std::string_view iText);
  static QOROmxKeyString null() { return QOROmxKeyString(); }

  size_t length() const { return _e->length; }
  const char* asCUS() const { return _e->text; }
  std::string_view View() const { return std::string_view(_e->text, _e->length); }
  bool IsNull() const { return _e->length == 0; }
  size_t Hash() const { return _e->hash; }
  bool IsPermanent() const { return _e->permanent.load(std::memory_order_relaxed); }

  bool operator==(const QOROmxKeyString& iOther) const { return _e == iOther._e; }
  bool operator!=(const QOROmxKeyString& iOther) const { return _e != iOther._e; }

  // Number of distinct texts interned now (for tests and diagnostics).
  static size_t InternedCount();

private:
  friend struct QOROmxKeyStringThreadCache;
  static constexpr uint64_t OneReference = 1;
  static constexpr uint64_t OneUse = uint64_t(1) << 32;
  // Uses after which an entry becomes permanent, while the budget of such entries lasts.
  static constexpr uint64_t UsesForPermanent = 64;

  explicit QOROmxKeyString(const QOROmxKeyStringEntry* iEntry) : _e(iEntry) {}
  static void _Acquire(const QOROmxKeyStringEntry* iEntry)
  {
    auto* e = const_cast<QOROmxKeyStringEntry*>(iEntry);
    if (e->permanent.load(std::memory_order_relaxed))
      return;
    uint64_t before = e->counts.fetch_add(OneUse | OneReference, std::memory_order_relaxed);
    if ((before >> 32) == UsesForPermanent - 1)
      _InSteadyUse(e);
  }
  static void _Drop(const QOROmxKeyStringEntry* iEntry)
  {
    auto* e = const_cast<QOROmxKeyStringEntry*>(iEntry);
    if (e->permanent.load(std::memory_order_relaxed))
      return;
    if ((e->counts.fetch_sub(OneReference, std::memory_order_acq_rel) & 0xffffffffu) == 1)
      _LastReferenceGone(e);
  }
  static void _InSteadyUse(QOROmxKeyStringEntry* iEntry);
  static void _LastReferenceGone(QOROmxKeyStringEntry* iEntry);
  static const QOROmxKeyStringEntry* NullEntry();
  static QOROmxKeyStringEntry s_nullEntry;
  const QOROmxKeyStringEntry* _e;
};
static_assert(sizeof(QOROmxKeyString) == sizeof(void*), "key strings are pointer-sized");

// 16-byte identifier; the default one is all zeros.
class QORUuid
{
public:
  QORUuid() { std::memset(_bytes, 0, sizeof(_bytes)); }
  explicit QORUuid(const unsigned char iBytes[16]) { std::memcpy(_bytes, iBytes, sizeof(_bytes)); }

  int operator==(const QORUuid& iOther) const { return std::memcmp(_bytes, iOther._bytes, 16) == 0 ? 1 : 0; }
  int operator!=(const QORUuid& iOther) const { return *this == iOther ? 0 : 1; }
  void get(unsigned char oBytes[16]) const { std::memcpy(oBytes, _bytes, 16); }
  void set(const unsigned char iBytes[16]) { std::memcpy(_bytes, iBytes, 16); }
  const unsigned char* Bytes() const { return _bytes; }
  bool IsNull() const
  {
    for (unsigned char b : _bytes)
      if (b)
        return false;
    return true;
  }

private:
  unsigned char _bytes[16];
};

// Byte buffer, empty by default. Up to InlineCapacity bytes live in the buffer itself (the
// private data of a relation is mostly a few bytes); longer contents take a block of the
// memory pool. Running out of memory in a copy or Assign is the fatal report.
class QORBinary
{
public:
  static constexpr size_t InlineCapacity = 24;

  QORBinary() noexcept : _size(0), _u{} {}
  QORBinary(size_t iSize, const void* iBytes) : QORBinary()
  {
    if (iSize && iBytes)
      Assign(static_cast<const unsigned char*>(iBytes), iSize);
  }
  QORBinary(const QORBinary& iOther) : QORBinary() { Assign(iOther.GetData(), iOther.GetSize()); }
  QORBinary(QORBinary&& iOther) noexcept : _size(iOther._size), _u(iOther._u) { iOther._size = 0; }
  QORBinary& operator=(const QORBinary& iOther)
  {
    if (this != &iOther)
      Assign(iOther.GetData(), iOther.GetSize());
    return *this;
  }
  QORBinary& operator=(QORBinary&& iOther) noexcept
  {
    if (this != &iOther)
    {
      _Free();
      _size = iOther._size;
      _u = iOther._u;
      iOther._size = 0;
    }
    return *this;
  }
  ~QORBinary() { _Free(); }

  size_t GetSize() const { return _size; }
  const unsigned char* GetData() const { return _size > InlineCapacity ? _u.heap : _u.bytes; }
  bool IsEmpty() const { return _size == 0; }
  void Assign(const unsigned char* iBytes, size_t iSize)
  {
    // iBytes may lie in this buffer: the new room is filled before the old one goes.
    QORBinary copy;
    unsigned char* to = copy.TryResize(iSize);
    if (!to && iSize)
      QOROmxMemoryManager::OutOfMemory();
    if (iSize)
      std::memcpy(to, iBytes, iSize);
    *this = std::move(copy);
  }
  // Room for iSize bytes of unspecified content, for a decoder to write: the bytes, or null
  // (the buffer then empty) when memory runs out. The former content is dropped.
  unsigned char* TryResize(size_t iSize) noexcept
  {
    _Free();
    if (iSize > InlineCapacity)
    {
      void* block = QOROmxMemoryPool::TryAllocate(iSize);
      if (!block)
        return nullptr;
      _u.heap = static_cast<unsigned char*>(block);
    }
    _size = iSize;
    return _size > InlineCapacity ? _u.heap : _u.bytes;
  }
  bool operator==(const QORBinary& iOther) const
  {
    return _size == iOther._size && (_size == 0 || std::memcmp(GetData(), iOther.GetData(), _size) == 0);
  }
  bool operator!=(const QORBinary& iOther) const { return !(*this == iOther); }

private:
  void _Free() noexcept
  {
    if (_size > InlineCapacity)
      QOROmxMemoryPool::Free(_u.heap, _size);
    _size = 0;
  }

  size_t _size;
  union Storage
  {
    unsigned char bytes[InlineCapacity];
    unsigned char* heap;
  } _u;
};

// 1-based list of texts.
class QORListValQORUnicodeString
{
public:
  int Size() const { return static_cast<int>(_items.size()); }
  // Item iIndex (1-based); out of range gives the empty text.
  const QORUnicodeString& operator[](int iIndex) const
  {
    static const QORUnicodeString empty;
    return (iIndex >= 1 && iIndex <= Size()) ? _items[static_cast<size_t>(iIndex - 1)] : empty;
  }
  void Append(const QORUnicodeString& iText) { Append(QORUnicodeString(iText)); }
  void Append(QORUnicodeString&& iText) { QOROmx::Internals::OrOutOfMemory([&] { _items.push_back(std::move(iText)); }); }
  void RemoveAll() { _items.clear(); }
  void Reserve(int iCount)
  {
    if (iCount > 0)
      QOROmx::Internals::OrOutOfMemory([&] { _items.reserve(static_cast<size_t>(iCount)); });
  }

private:
  std::vector<QORUnicodeString> _items;
};
