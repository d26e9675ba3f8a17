#include "QORPLMBase64Converter.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace
{
constexpr char g_base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as the first, second, third and fourth digit of a group of four,
// already in its place among the group's 24 bits; any other byte sets the top bit. A group is
// then the OR of four look-ups, and one test of the ORed groups tells a bad digit anywhere.
constexpr uint32_t kBadDigit = 0x80000000u;
struct Base64DigitTables
{
  uint32_t at[4][256];
  constexpr Base64DigitTables() : at()
  {
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 256; ++c)
        at[k][c] = kBadDigit;
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 64; ++i)
        at[k][static_cast<unsigned char>(g_base64Alphabet[i])] = static_cast<uint32_t>(i) << (18 - 6 * k);
  }
};
constexpr Base64DigitTables g_digits;
} // namespace

HRESULT QORPLMBase64Converter::Base64StringToQORBinary(const QORUnicodeString& iText, QORBinary& oBinary)
{
  return Base64TextToQORBinary(iText.View(), oBinary);
}

HRESULT QORPLMBase64Converter::Base64TextToQORBinary(std::string_view text, QORBinary& oBinary)
{
  const size_t n = text.size();
  // Padding is optional, but when present it completes the last group of four.
  size_t pad = 0;
  while (pad < 2 && pad < n && text[n - 1 - pad] == '=')
    ++pad;
  const size_t digits = n - pad;
  if ((pad && n % 4 != 0) || digits % 4 == 1)
  {
    oBinary = QORBinary();
    return E_FAIL;
  }
  const size_t size = digits * 6 / 8;
  unsigned char* o = oBinary.TryResize(size);
  if (!o)
    return E_OUTOFMEMORY; // the buffer is left empty
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
  const uint32_t(&d)[4][256] = g_digits.at;
  uint32_t bad = 0;
  size_t i = 0;
  for (; i + 4 <= digits; i += 4)
  {
    const uint32_t v = d[0][in[i]] | d[1][in[i + 1]] | d[2][in[i + 2]] | d[3][in[i + 3]];
    bad |= v;
    o[0] = static_cast<unsigned char>(v >> 16);
    o[1] = static_cast<unsigned char>(v >> 8);
    o[2] = static_cast<unsigned char>(v);
    o += 3;
  }
  // A last group of two or three digits gives one or two bytes; the leftover bits of its last
  // digit are ignored, as most encoders leave them zero anyway.
  const size_t rest = digits - i;
  if (rest >= 2)
  {
    const uint32_t v = d[0][in[i]] | d[1][in[i + 1]] | (rest == 3 ? d[2][in[i + 2]] : 0u);
    bad |= v;
    o[0] = static_cast<unsigned char>(v >> 16);
    if (rest == 3)
      o[1] = static_cast<unsigned char>(v >> 8);
  }
  if (bad & kBadDigit)
  {
    oBinary = QORBinary();
    return E_FAIL;
  }
  return S_OK;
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
