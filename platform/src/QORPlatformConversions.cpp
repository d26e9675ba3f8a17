#include "QORPlatformConversions.h"

#include "QORHexDigits.h"

#include <cstring>
#include <limits>

namespace
{
// Value of each byte as a hexadecimal digit, -1 for any other byte.
struct HexDigitTable
{
  signed char value[256];
  constexpr HexDigitTable() : value()
  {
    for (int i = 0; i < 256; ++i)
      value[i] = -1;
    for (int c = '0'; c <= '9'; ++c)
      value[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
      value[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
      value[c] = static_cast<signed char>(c - 'A' + 10);
  }
};
constexpr HexDigitTable kHexDigits;

// The two digits of each byte value: identifiers are written out for every element of every
// rendered relation.
struct HexPairTable
{
  char pair[256][2];
  constexpr HexPairTable() : pair()
  {
    const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i)
    {
      pair[i][0] = digits[i >> 4];
      pair[i][1] = digits[i & 0xF];
    }
  }
};
constexpr HexPairTable kHexPairs;
} // namespace

int QOROmx::UuidToHex(const QORUuid& iUuid, char* oText, int iLength, int iFlags)
{
  (void)iFlags;
  if (!oText || iLength < 32)
    return -1;
  const unsigned char* b = iUuid.Bytes();
  for (int i = 0; i < 16; ++i)
    std::memcpy(oText + 2 * i, kHexPairs.pair[b[i]], 2);
  return 32;
}

HRESULT QOROmx::HexToUuid(const char* iText, int iLength, QORUuid& oUuid, int iFlags)
{
  (void)iFlags;
  unsigned char bytes[16] = {0};
  // The common case, 32 digits, at once; the digits before a fault one by one.
  if (iText && iLength >= 32 && QORPlatformInternal::DecodeHex32(iText, bytes))
  {
    oUuid.set(bytes);
    return S_OK;
  }
  int n = 0;
  if (iText)
  {
    const int limit = iLength < 32 ? iLength : 32;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(iText);
    // Two digits a byte through the table, one validity test per pair: this runs for every
    // identifier of every reply field.
    for (; n + 1 < limit; n += 2)
    {
      const int hi = kHexDigits.value[t[n]];
      const int lo = kHexDigits.value[t[n + 1]];
      if ((hi | lo) < 0)
        break;
      bytes[n / 2] = static_cast<unsigned char>(hi << 4 | lo);
    }
    // A last odd digit, or the digit before the first byte that is not one.
    if (n < limit && kHexDigits.value[t[n]] >= 0)
    {
      bytes[n / 2] = static_cast<unsigned char>(kHexDigits.value[t[n]] << 4);
      ++n;
    }
  }
  oUuid.set(bytes);
  return n == 32 ? S_OK : E_FAIL;
}

HRESULT omxatoint64(const char* iText, int64_t& oValue)
{
  if (!iText)
    return E_FAIL;
  const char* p = iText;
  bool negative = false;
  if (*p == '+' || *p == '-')
  {
    negative = *p == '-';
    ++p;
  }
  if (*p < '0' || *p > '9')
    return E_FAIL;
  uint64_t v = 0;
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
  for (; *p >= '0' && *p <= '9'; ++p)
  {
    uint64_t d = static_cast<uint64_t>(*p - '0');
    if (v > (limit - d) / 10)
      return E_FAIL;
    v = v * 10 + d;
    oValue = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  }
  oValue = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return *p == '\0' ? S_OK : E_FAIL;
}
