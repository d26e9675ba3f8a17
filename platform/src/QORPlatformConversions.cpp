#include "QORPlatformConversions.h"

#include <limits>

namespace
{
int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
} // namespace

int QOROmx::UuidToHex(const QORUuid& iUuid, char* oText, int iLength, int iFlags)
{
  (void)iFlags;
  static const char digits[] = "0123456789ABCDEF";
  if (!oText || iLength < 32)
    return -1;
  const unsigned char* b = iUuid.Bytes();
  for (int i = 0; i < 16; ++i)
  {
    oText[2 * i] = digits[b[i] >> 4];
    oText[2 * i + 1] = digits[b[i] & 0xF];
  }
  return 32;
}

HRESULT QOROmx::HexToUuid(const char* iText, int iLength, QORUuid& oUuid, int iFlags)
{
  (void)iFlags;
  unsigned char bytes[16] = {0};
  int n = 0;
  if (iText)
    for (; n < 32 && n < iLength; ++n)
    {
      int d = HexDigit(iText[n]);
      if (d < 0)
        break;
      bytes[n / 2] = static_cast<unsigned char>(bytes[n / 2] | (n % 2 ? d : d << 4));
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
