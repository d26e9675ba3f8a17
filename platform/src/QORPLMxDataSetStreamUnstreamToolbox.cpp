/*
 * Writes bytes as uppercase hexadecimal text, high nibble first, so the bytes 0x3A 0x0F give
 * "3A0F"; empty input gives empty text, and a failed allocation goes to the out-of-memory report.
 */
#include "QORPLMxDataSetStreamUnstreamToolbox.h"

#include <string>
#include <string_view>

QORUnicodeString QORPLMxDataSetStreamUnstreamToolbox::GetHexaName(const QORBinary& iBytes)
try
{
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(iBytes.GetSize() * 2);
  const unsigned char* b = iBytes.GetData();
  for (size_t i = 0; i < iBytes.GetSize(); ++i)
  {
    s.push_back(digits[b[i] >> 4]);
    s.push_back(digits[b[i] & 0xF]);
  }
  return QORUnicodeString(std::string_view(s));
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}
