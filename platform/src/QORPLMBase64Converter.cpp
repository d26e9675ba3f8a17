#include "QORPLMBase64Converter.h"

#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr char g_base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte as a Base64 digit, -1 for any other byte (private data of every relation
// of a reply goes through here).
struct Base64DigitTable
{
  signed char value[256];
  constexpr Base64DigitTable() : value()
  {
    for (int i = 0; i < 256; ++i)
      value[i] = -1;
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(g_base64Alphabet[i])] = static_cast<signed char>(i);
  }
};
constexpr Base64DigitTable g_base64Digits;

inline int Base64Digit(unsigned char c)
{
  return g_base64Digits.value[c];
}
} // namespace

HRESULT QORPLMBase64Converter::Base64StringToQORBinary(const QORUnicodeString& iText, QORBinary& oBinary)
{
  return Base64TextToQORBinary(iText.View(), oBinary);
}

HRESULT QORPLMBase64Converter::Base64TextToQORBinary(std::string_view text, QORBinary& oBinary)
try
{
  oBinary = QORBinary();
  size_t n = text.size();
  // Padding is optional, but when present it completes the last group of four.
  size_t pad = 0;
  while (pad < 2 && pad < n && text[n - 1 - pad] == '=')
    ++pad;
  if (pad && n % 4 != 0)
    return E_FAIL;
  size_t digits = n - pad;
  if (digits % 4 == 1)
    return E_FAIL;
  std::vector<unsigned char>& out = oBinary.Bytes();
  out.resize(digits * 6 / 8);
  unsigned char* o = out.data();
  // Whole groups of four digits give three bytes each; a bad digit shows as a negative value.
  size_t i = 0;
  for (; i + 4 <= digits; i += 4)
  {
    const int d0 = Base64Digit(static_cast<unsigned char>(text[i]));
    const int d1 = Base64Digit(static_cast<unsigned char>(text[i + 1]));
    const int d2 = Base64Digit(static_cast<unsigned char>(text[i + 2]));
    const int d3 = Base64Digit(static_cast<unsigned char>(text[i + 3]));
    if ((d0 | d1 | d2 | d3) < 0)
    {
      oBinary = QORBinary();
      return E_FAIL;
    }
    const unsigned int v = (static_cast<unsigned int>(d0) << 18) | (static_cast<unsigned int>(d1) << 12) |
                           (static_cast<unsigned int>(d2) << 6) | static_cast<unsigned int>(d3);
    o[0] = static_cast<unsigned char>(v >> 16);
    o[1] = static_cast<unsigned char>(v >> 8);
    o[2] = static_cast<unsigned char>(v);
    o += 3;
  }
  unsigned int acc = 0;
  int bits = 0;
  for (; i < digits; ++i)
  {
    int d = Base64Digit(static_cast<unsigned char>(text[i]));
    if (d < 0)
    {
      oBinary = QORBinary();
      return E_FAIL;
    }
    acc = (acc << 6) | static_cast<unsigned int>(d);
    bits += 6;
    if (bits >= 8)
    {
      bits -= 8;
      *o++ = static_cast<unsigned char>((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits of the last digit are ignored, as most encoders leave them zero anyway.
  return S_OK;
}
catch (const std::bad_alloc&)
{
  oBinary = QORBinary();
  return E_OUTOFMEMORY;
}

QORUnicodeString QORPLMBase64Converter::QORBinaryToBase64String(const QORBinary& iBinary)
try
{
  const unsigned char* b = iBinary.GetData();
  size_t n = iBinary.GetSize();
  std::string s;
  s.reserve((n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3)
  {
    unsigned int v = (unsigned(b[i]) << 16) | (unsigned(b[i + 1]) << 8) | b[i + 2];
    s.push_back(g_base64Alphabet[(v >> 18) & 63]);
    s.push_back(g_base64Alphabet[(v >> 12) & 63]);
    s.push_back(g_base64Alphabet[(v >> 6) & 63]);
    s.push_back(g_base64Alphabet[v & 63]);
  }
  if (n - i == 1)
  {
    unsigned int v = unsigned(b[i]) << 16;
    s.push_back(g_base64Alphabet[(v >> 18) & 63]);
    s.push_back(g_base64Alphabet[(v >> 12) & 63]);
    s.append("==");
  }
  else if (n - i == 2)
  {
    unsigned int v = (unsigned(b[i]) << 16) | (unsigned(b[i + 1]) << 8);
    s.push_back(g_base64Alphabet[(v >> 18) & 63]);
    s.push_back(g_base64Alphabet[(v >> 12) & 63]);
    s.push_back(g_base64Alphabet[(v >> 6) & 63]);
    s.push_back('=');
  }
  return QORUnicodeString(std::string_view(s));
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}
