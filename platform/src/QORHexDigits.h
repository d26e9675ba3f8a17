// Platform internals: the 32 hexadecimal digits of a UUID, decoded at once. Every reply row
// carries identifiers, so this runs for each of them.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QORPlatformInternal
{
// The 16 bytes of the 32 hexadecimal digits (either case) at iText, which must hold 32
// readable bytes. False, with oBytes unspecified, when one of them is not a digit.
inline __attribute__((always_inline)) bool DecodeHex32(const char* iText, unsigned char* oBytes)
{
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // The value of each digit byte, and a mask of the bytes that are digits.
  auto values = [&](__m128i iBytes, __m128i& oValid) {
    const __m128i digit = _mm_sub_epi8(iBytes, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_subs_epu8(digit, _mm_set1_epi8(9)), zero);
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(iBytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_subs_epu8(letter, _mm_set1_epi8(5)), zero);
    oValid = _mm_or_si128(isDigit, isLetter);
    return _mm_or_si128(_mm_and_si128(isDigit, digit),
                        _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  };
  __m128i validLow, validHigh;
  const __m128i low = values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(iText)), validLow);
  const __m128i high = values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(iText + 16)), validHigh);
  if (_mm_movemask_epi8(_mm_and_si128(validLow, validHigh)) != 0xFFFF)
    return false;
  // Each pair of digits, a 16-bit lane (first digit in its low byte), becomes one byte.
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  auto pairs = [&](__m128i iValues) {
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(iValues, lowByte), 4), _mm_srli_epi16(iValues, 8));
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(oBytes), _mm_packus_epi16(pairs(low), pairs(high)));
  return true;
#else
  auto value = [](unsigned char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    c = static_cast<unsigned char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (int i = 0; i < 16; ++i)
  {
    const int hi = value(static_cast<unsigned char>(iText[2 * i]));
    const int lo = value(static_cast<unsigned char>(iText[2 * i + 1]));
    if ((hi | lo) < 0)
      return false;
    oBytes[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
#endif
}
} // namespace QORPlatformInternal
