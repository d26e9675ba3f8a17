// Platform stand-in: texts, interned key strings, UUIDs and byte buffers.
#pragma once

#include "QORPlatformBase.h"

#include <string>
#include <string_view>
#include <vector>

// UTF-8 text with value semantics.
class QORUnicodeString
{
public:
  QORUnicodeString() = default;
  QORUnicodeString(const char* iText) : _s(iText ? iText : "") {}
  QORUnicodeString(const char* iText, int iLength) { BuildFromUTF8(iText, iLength); }
  explicit QORUnicodeString(std::string_view iText) : _s(iText) {}

  // Replaces the content with iLength bytes of UTF-8 (a negative length gives the empty text).
  void BuildFromUTF8(const char* iText, int iLength)
  {
    if (!iText || iLength <= 0)
      _s.clear();
    else
      _s.assign(iText, static_cast<size_t>(iLength));
  }
  QORUnicodeString& Append(const QORUnicodeString& iText) { _s.append(iText._s); return *this; }
  QORUnicodeString& Append(const char* iText) { if (iText) _s.append(iText); return *this; }
  QORUnicodeString& Append(const char* iText, int iLength) { if (iText && iLength > 0) _s.append(iText, static_cast<size_t>(iLength)); return *this; }
  QORUnicodeString& Append(std::string_view iText) { _s.append(iText); return *this; }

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

struct QOROmxKeyStringEntry
{
  size_t hash;
  size_t length;
  char text[1]; // NUL-terminated, allocated to length + 1
};

// Pointer-sized handle of an interned, immutable text. Equal texts give equal pointers, so key
// strings compare by pointer. The empty text is the null key string.
class QORPLATFORM_API QOROmxKeyString
{
public:
  QOROmxKeyString() : _e(NullEntry()) {}

  static QOROmxKeyString put(const char* iText);
  static QOROmxKeyString put(const char* iText, size_t iLength);
  static QOROmxKeyString put(std::string_view iText) { return put(iText.data(), iText.size()); }
  static QOROmxKeyString put(const QORUnicodeString& iText) { return put(iText.View()); }
  static QOROmxKeyString null() { return QOROmxKeyString(); }

  size_t length() const { return _e->length; }
  const char* asCUS() const { return _e->text; }
  std::string_view View() const { return std::string_view(_e->text, _e->length); }
  bool IsNull() const { return _e->length == 0; }
  size_t Hash() const { return _e->hash; }

  bool operator==(const QOROmxKeyString& iOther) const { return _e == iOther._e; }
  bool operator!=(const QOROmxKeyString& iOther) const { return _e != iOther._e; }

  // Number of distinct texts interned so far (for tests and diagnostics).
  static size_t InternedCount();

private:
  explicit QOROmxKeyString(const QOROmxKeyStringEntry* iEntry) : _e(iEntry) {}
  static const QOROmxKeyStringEntry* NullEntry();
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

// Byte buffer, empty by default.
class QORBinary
{
public:
  QORBinary() = default;
  QORBinary(size_t iSize, const void* iBytes)
  {
    if (iSize && iBytes)
    {
      const unsigned char* b = static_cast<const unsigned char*>(iBytes);
      _bytes.assign(b, b + iSize);
    }
  }
  size_t GetSize() const { return _bytes.size(); }
  const unsigned char* GetData() const { return _bytes.data(); }
  bool IsEmpty() const { return _bytes.empty(); }
  void Assign(const unsigned char* iBytes, size_t iSize) { _bytes.assign(iBytes, iBytes + iSize); }
  std::vector<unsigned char>& Bytes() { return _bytes; }
  bool operator==(const QORBinary& iOther) const { return _bytes == iOther._bytes; }
  bool operator!=(const QORBinary& iOther) const { return _bytes != iOther._bytes; }

private:
  std::vector<unsigned char> _bytes;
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
  void Append(const QORUnicodeString& iText) { _items.push_back(iText); }
  void Append(QORUnicodeString&& iText) { _items.push_back(std::move(iText)); }
  void RemoveAll() { _items.clear(); }
  void Reserve(int iCount) { if (iCount > 0) _items.reserve(static_cast<size_t>(iCount)); }

private:
  std::vector<QORUnicodeString> _items;
};
