#include "QORA5SRParser.h"

#include "QORPLMID_TS.h"
#include "QORPLMID_TSBoxing.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPlatformServices.h"
#include "QORPLMTCLMarshallingFactory_TS.h"
#include "QORPlatformConversions.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The regular fields are also read 32 bytes at a time where the processor can, chosen when
// the field is read (QORTCL_NO_AVX2 builds without it).
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__) && !defined(QORTCL_NO_AVX2)
#define QORTCL_SR_AVX2 1
#include <immintrin.h>
#endif

namespace
{
constexpr int k_paddedTokenLength = 32;
constexpr int k_minPadding = 22; // at most 10 digits
constexpr int k_maxPadding = 31; // at least 1 digit
constexpr size_t k_typeNameMaxLength = 48;

// What the seven tokens give. The readers make every member: nothing is made beforehand.
struct FieldTokens
{
  FieldTokens() {}
  const char* kind;
  size_t kindLength;
  const char* type; // 48 bytes may be read here when typeLength is 48 or less
  size_t typeLength;
  union
  {
    QORUuid ids[3];
  };
  bool isNumber;
  int number;
  union
  {
    QORUuid uuid; // T6 when it is no number
  };
  bool flag;
  char typeCopy[k_typeNameMaxLength]; // the type name, when it may end near the field's end
};

// T7 gives false only when it starts with "FALSE".
inline bool FlagOf(const char* iT7, int iLength)
{
  return !(iLength >= 5 && std::memcmp(iT7, "FALSE", 5) == 0);
}

//------------------------------------------------------------------------------------------
// The general path: any layout.

// Ends of the first six tokens (the first six commas or NULs), found in one pass over the
// field, sixteen bytes at a time where the machine allows. False when the layout is wrong:
// fewer than six separators, an empty seventh token, or a '}' or NUL in it.
inline bool CutTokens(const char* iText, int iLength, int oEnds[6])
{
  int found = 0;
  int i = 0;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= iLength; i += 16)
  {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iText + i));
    const __m128i nul = _mm_cmpeq_epi8(x, zero);
    unsigned bad = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, close), nul)));
    if (found < 6)
    {
      unsigned separators = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, comma), nul)));
      while (separators && found < 6)
      {
        oEnds[found++] = i + __builtin_ctz(separators);
        separators &= separators - 1;
      }
      if (found < 6)
        continue;
      // Only what follows the sixth separator belongs to the seventh token.
      bad &= ~0u << (oEnds[5] - i + 1);
    }
    if (bad)
      return false;
  }
#endif
  for (; i < iLength; ++i)
  {
    const char c = iText[i];
    if (found < 6)
    {
      if (c == ',' || c == '\0')
        oEnds[found++] = i;
    }
    else if (c == '}' || c == '\0')
      return false;
  }
  return found == 6 && oEnds[5] <= iLength - 2;
}

// Count of the 'A' and 'F' that start the iLength bytes at iText, sixteen at a time where the
// machine allows: the padding of a number is most of its token.
inline int PaddingLength(const char* iText, int iLength)
{
  int n = 0;
#if defined(__SSE2__)
  for (; n + 16 <= iLength; n += 16)
  {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iText + n));
    const unsigned padded = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('A')), _mm_cmpeq_epi8(x, _mm_set1_epi8('F')))));
    if (padded != 0xFFFF)
      return n + __builtin_ctz(~padded);
  }
#endif
  while (n < iLength && (iText[n] == 'A' || iText[n] == 'F'))
    ++n;
  return n;
}

// The padded number of the iCount characters at iFrom that follow the padding (the token's
// end or the byte that ends it lies within them): an optional sign, then the digits up to the
// first byte that is not one; what was read before such a byte stays, from 0. At most ten
// digits follow the padding, so the number cannot overflow. iNegative: the token starts with
// 'F'.
int PaddedNumber(const char* iFrom, int iCount, bool iNegative)
{
  int n = 0;
  bool negative = false;
  if (n < iCount && (iFrom[n] == '+' || iFrom[n] == '-'))
  {
    negative = iFrom[n] == '-';
    ++n;
  }
  uint64_t digits = 0;
  for (; n < iCount && iFrom[n] >= '0' && iFrom[n] <= '9'; ++n)
    digits = digits * 10 + static_cast<uint64_t>(iFrom[n] - '0');
  const int64_t number = negative ? static_cast<int64_t>(0 - digits) : static_cast<int64_t>(digits);
  uint64_t bits = static_cast<uint64_t>(number);
  if (iNegative)
    bits = 0 - bits;
  return static_cast<int>(static_cast<uint32_t>(bits));
}

#if defined(__SSE2__)
inline __m128i Load16(const char* iText)
{
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(iText));
}

inline unsigned MaskOf(__m128i iBytes)
{
  return static_cast<unsigned>(_mm_movemask_epi8(iBytes));
}

// Sixteen hexadecimal digits into eight bytes, each 16-bit lane holding one byte's value. The
// lanes of ioDigits that are not digits are cleared (the value then means nothing), so that
// the digits of several tokens are checked once.
inline __m128i HexPairs16(__m128i iText, __m128i& ioDigits)
{
  // Unsigned distances from '0' and from 'a' (letters of either case): bytes of 0x80 and above
  // fall outside both ranges.
  const __m128i fromDigit = _mm_sub_epi8(iText, _mm_set1_epi8('0'));
  const __m128i fromLetter = _mm_sub_epi8(_mm_or_si128(iText, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(fromDigit, _mm_set1_epi8(9)), fromDigit);
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(fromLetter, _mm_set1_epi8(5)), fromLetter);
  ioDigits = _mm_and_si128(ioDigits, _mm_or_si128(isDigit, isLetter));
  const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, fromDigit),
                                     _mm_andnot_si128(isDigit, _mm_add_epi8(fromLetter, _mm_set1_epi8(10))));
  // Each 16-bit lane holds a digit pair, the first digit in its low byte.
  return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0x00FF)), 4), _mm_srli_epi16(value, 8));
}

// Thirty-two hexadecimal digits at iText into oUuid; false (oUuid unchanged) when one of them
// is not a digit.
inline bool HexToUuid32(const char* iText, QORUuid& oUuid)
{
  __m128i digits = _mm_set1_epi8(-1);
  const __m128i first = HexPairs16(Load16(iText), digits);
  const __m128i second = HexPairs16(Load16(iText + 16), digits);
  if (MaskOf(digits) != 0xFFFF)
    return false;
  unsigned char bytes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(first, second));
  oUuid.set(bytes);
  return true;
}
#endif

// The conversion gets the token and the byte that ends it, but only when that byte is part of
// the field. Thirty-two digits, the common case, are read sixteen at a time.
inline QORUuid TokenToUuid(const char* iText, int iLength, int iStart, int iEnd)
{
  QORUuid uuid;
  int available = iEnd - iStart + 1;
  if (available > iLength - iStart)
    available = iLength - iStart;
#if defined(__SSE2__)
  if (available >= 32 && HexToUuid32(iText + iStart, uuid))
    return uuid;
#endif
  QOROmx::HexToUuid(iText + iStart, available, uuid, 0);
  return uuid;
}

// The tokens of any field. False when the layout is wrong (see Build). Out of line: few fields
// come here.
__attribute__((noinline)) bool ReadGeneral(const char* iText, int iLength, FieldTokens& oTokens)
{
  // Layout: T1 to T6 end at a comma or NUL, T7 runs to the end of the field; it must be
  // non-empty and hold neither '}' nor NUL. So T6 ends at a comma or NUL that lies inside the
  // field, which bounds every read of T6 below.
  int ends[6];
  if (!CutTokens(iText, iLength, ends))
    return false;
  const int end1 = ends[0];
  const int start2 = end1 + 1;
  const int end2 = ends[1];
  const int start3 = end2 + 1;
  const int end3 = ends[2];
  const int start4 = end3 + 1;
  const int end4 = ends[3];
  const int start5 = end4 + 1;
  const int end5 = ends[4];
  const int start6 = end5 + 1;
  const int end6 = ends[5];
  const int start7 = end6 + 1;

  oTokens.kind = iText;
  oTokens.kindLength = static_cast<size_t>(end1);
  // The type name's cache compares 48 bytes at once: a short name is compared from a copy.
  oTokens.typeLength = static_cast<size_t>(end2 - start2);
  oTokens.type = iText + start2;
  if (oTokens.typeLength <= k_typeNameMaxLength)
  {
    std::memset(oTokens.typeCopy, 0, sizeof(oTokens.typeCopy));
    std::memcpy(oTokens.typeCopy, oTokens.type, oTokens.typeLength);
    oTokens.type = oTokens.typeCopy;
  }

  new (&oTokens.ids[0]) QORUuid(TokenToUuid(iText, iLength, start3, end3));
  new (&oTokens.ids[1]) QORUuid(TokenToUuid(iText, iLength, start4, end4));
  new (&oTokens.ids[2]) QORUuid(TokenToUuid(iText, iLength, start5, end5));

  // T6: a number padded with 'A' (0 or more) or 'F' (negative), or a UUID. A token shorter
  // than 32 characters gives only the digits it holds: they stop at the comma or NUL that ends
  // the token.
  const int padding = PaddingLength(iText + start6, end6 - start6);
  oTokens.isNumber = padding >= k_minPadding && padding <= k_maxPadding;
  if (oTokens.isNumber)
    oTokens.number = PaddedNumber(iText + start6 + padding, k_paddedTokenLength - padding, iText[start6] == 'F');
  else
    new (&oTokens.uuid) QORUuid(TokenToUuid(iText, iLength, start6, end6));

  oTokens.flag = FlagOf(iText + start7, iLength - start7);
  return true;
}

//------------------------------------------------------------------------------------------
// The regular path. Nearly every field has the regular layout: the kind word and the type name
// (ended within the first 64 bytes), three identifiers of 32 hexadecimal digits, a sixth token
// of 32 characters (a padded number of digits only, or a fourth identifier of 32 digits) and a
// flag without '}' or NUL. Their separators are looked for where they must be rather than
// searched. Any other field goes to the general path, which reads these the same way. Never
// reads at or beyond the field's length.

constexpr int k_fixedLength = 4 * (k_paddedTokenLength + 1); // T3 to T6 and their commas

#if defined(__SSE2__)
// Eight decimal digits, the first in the low byte, as a number (the known multiply trick:
// pairs, then groups of four, then the eight).
inline uint64_t EightDigits(uint64_t iText)
{
  uint64_t v = iText - 0x3030303030303030ull;
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
       ((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >> 32;
  return v & 0xFFFFFFFFull;
}

// The number of a 32-character T6 whose last sixteen characters are iLast, after iPadding
// padding characters (22 to 31): false when a character after the padding is no digit.
inline bool DigitsOnlyNumber(__m128i iLast, int iPadding, bool iNegative, int& oNumber)
{
  // The digits lie in the last sixteen characters: the padding before them reads as '0'.
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i kept = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(iPadding - 17)));
  const __m128i text = _mm_or_si128(_mm_and_si128(kept, iLast), _mm_andnot_si128(kept, _mm_set1_epi8('0')));
  const __m128i fromZero = _mm_sub_epi8(text, _mm_set1_epi8('0'));
  if (MaskOf(_mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero)) != 0xFFFF)
    return false;
  uint64_t eights[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(eights), text);
  uint64_t bits = EightDigits(eights[0]) * 100000000ull + EightDigits(eights[1]);
  if (iNegative)
    bits = 0 - bits;
  oNumber = static_cast<int>(static_cast<uint32_t>(bits));
  return true;
}

// Sixteen bytes at a time.
inline bool ReadRegular16(const char* iText, int iLength, FieldTokens& oTokens)
{
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i zero = _mm_setzero_si128();

  // The first two separators.
  int end1 = -1;
  int end2 = -1;
  for (int i = 0; i < 64 && i + 16 <= iLength; i += 16)
  {
    const __m128i x = Load16(iText + i);
    unsigned separators = MaskOf(_mm_or_si128(_mm_cmpeq_epi8(x, comma), _mm_cmpeq_epi8(x, zero)));
    if (separators && end1 < 0)
    {
      end1 = i + __builtin_ctz(separators);
      separators &= separators - 1;
    }
    if (separators)
    {
      end2 = i + __builtin_ctz(separators);
      break;
    }
  }
  if (end2 < 0)
    return false;

  // Four tokens of 32 characters, each ended by a comma, and a flag of at least one.
  const int start3 = end2 + 1;
  if (iLength - start3 <= k_fixedLength)
    return false;
  const char* fixed = iText + start3;
  if (fixed[32] != ',' || fixed[65] != ',' || fixed[98] != ',' || fixed[131] != ',')
    return false;

  // Hexadecimal digits hold no separator: three tokens of digits end where they must.
  __m128i digits = _mm_set1_epi8(-1);
  for (int k = 0; k < 3; ++k)
  {
    const char* token = fixed + 33 * k;
    const __m128i first = HexPairs16(Load16(token), digits);
    const __m128i second = HexPairs16(Load16(token + 16), digits);
    unsigned char bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(first, second));
    new (&oTokens.ids[k]) QORUuid(bytes);
  }
  if (MaskOf(digits) != 0xFFFF)
    return false;

  // T6: no separator inside, then a padded number or an identifier.
  const char* six = fixed + 99;
  const __m128i low = Load16(six);
  const __m128i high = Load16(six + 16);
  if (MaskOf(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(low, comma), _mm_cmpeq_epi8(low, zero)),
                          _mm_or_si128(_mm_cmpeq_epi8(high, comma), _mm_cmpeq_epi8(high, zero)))))
    return false;
  const __m128i letterA = _mm_set1_epi8('A');
  const __m128i letterF = _mm_set1_epi8('F');
  const uint32_t padded = MaskOf(_mm_or_si128(_mm_cmpeq_epi8(low, letterA), _mm_cmpeq_epi8(low, letterF))) |
                          MaskOf(_mm_or_si128(_mm_cmpeq_epi8(high, letterA), _mm_cmpeq_epi8(high, letterF))) << 16;
  const int padding = padded == 0xFFFFFFFFu ? 32 : __builtin_ctz(~padded);
  oTokens.isNumber = padding >= k_minPadding && padding <= k_maxPadding;
  if (oTokens.isNumber)
  {
    // A sign or any other byte: the general path reads what it can.
    if (!DigitsOnlyNumber(high, padding, six[0] == 'F', oTokens.number))
      return false;
  }
  else
  {
    __m128i sixDigits = _mm_set1_epi8(-1);
    const __m128i first = HexPairs16(low, sixDigits);
    const __m128i second = HexPairs16(high, sixDigits);
    if (MaskOf(sixDigits) != 0xFFFF)
      return false;
    unsigned char bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(first, second));
    new (&oTokens.uuid) QORUuid(bytes);
  }

  // T7: neither '}' nor NUL. Its last bytes are read as the field's last sixteen (the field is
  // longer than that).
  const __m128i close = _mm_set1_epi8('}');
  const int start7 = start3 + k_fixedLength;
  int i = start7;
  for (; i + 16 <= iLength; i += 16)
  {
    const __m128i x = Load16(iText + i);
    if (MaskOf(_mm_or_si128(_mm_cmpeq_epi8(x, close), _mm_cmpeq_epi8(x, zero))))
      return false;
  }
  if (i < iLength)
  {
    const __m128i x = Load16(iText + iLength - 16);
    if (MaskOf(_mm_or_si128(_mm_cmpeq_epi8(x, close), _mm_cmpeq_epi8(x, zero))) >> (16 - (iLength - i)))
      return false;
  }
  oTokens.flag = FlagOf(iText + start7, iLength - start7);
  oTokens.kind = iText;
  oTokens.kindLength = static_cast<size_t>(end1);
  // The type name is followed by more than 48 bytes of the field.
  oTokens.type = iText + end1 + 1;
  oTokens.typeLength = static_cast<size_t>(end2 - end1 - 1);
  return true;
}
#endif

#if defined(QORTCL_SR_AVX2)
#define QORTCL_AVX2_FUNCTION __attribute__((target("avx2")))

// The constants of the 32-byte reader, read from memory where they are used (built in
// registers, each would cost instructions of its own).
struct alignas(32) Bytes32
{
  unsigned char b[32];
};
constexpr Bytes32 Splat(unsigned char iByte)
{
  Bytes32 r{};
  for (unsigned char& b : r.b)
    b = iByte;
  return r;
}
constexpr Bytes32 Pattern(unsigned char iEven, unsigned char iOdd)
{
  Bytes32 r{};
  for (int i = 0; i < 32; ++i)
    r.b[i] = (i % 2) ? iOdd : iEven;
  return r;
}
struct RegularConstants
{
  Bytes32 comma = Splat(',');
  Bytes32 close = Splat('}');
  Bytes32 letterA = Splat('A');
  Bytes32 letterF = Splat('F');
  Bytes32 minusDigit = Splat(static_cast<unsigned char>(-'0'));
  Bytes32 minusLetter = Splat(static_cast<unsigned char>(-'a'));
  Bytes32 lowerCase = Splat(0x20);
  Bytes32 nine = Splat(9);
  Bytes32 five = Splat(5);
  Bytes32 ten = Splat(10);
  Bytes32 sixteenAndOne = Pattern(16, 1); // a digit pair: the first times 16 plus the second
  Bytes32 tenAndOne = Pattern(10, 1);     // a decimal pair
  // 16-bit lanes of 100 and 1, then of 10000 and 1 (in the low half; the high half is unused).
  Bytes32 hundredAndOne = {{100, 0, 1, 0, 100, 0, 1, 0, 100, 0, 1, 0, 100, 0, 1, 0,
                            0x10, 0x27, 1, 0, 0x10, 0x27, 1, 0, 0x10, 0x27, 1, 0, 0x10, 0x27, 1, 0}};
  Bytes32 window = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
};
constexpr RegularConstants k_regularConstants{};

QORTCL_AVX2_FUNCTION inline __m256i Load32(const void* iBytes)
{
  return _mm256_loadu_si256(static_cast<const __m256i*>(iBytes));
}

QORTCL_AVX2_FUNCTION inline __m256i Const32(const Bytes32& iBytes)
{
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(iBytes.b));
}

QORTCL_AVX2_FUNCTION inline uint32_t MaskOf32(__m256i iBytes)
{
  return static_cast<uint32_t>(_mm256_movemask_epi8(iBytes));
}

// Thirty-two hexadecimal digits into sixteen digit pairs, one a 16-bit lane; as HexPairs16 for
// ioDigits.
QORTCL_AVX2_FUNCTION inline __m256i HexPairs32(__m256i iText, const RegularConstants& iC, __m256i& ioDigits)
{
  const __m256i fromDigit = _mm256_add_epi8(iText, Const32(iC.minusDigit));
  const __m256i fromLetter =
    _mm256_add_epi8(_mm256_or_si256(iText, Const32(iC.lowerCase)), Const32(iC.minusLetter));
  const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(fromDigit, Const32(iC.nine)), fromDigit);
  const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_min_epu8(fromLetter, Const32(iC.five)), fromLetter);
  ioDigits = _mm256_and_si256(ioDigits, _mm256_or_si256(isDigit, isLetter));
  const __m256i value = _mm256_blendv_epi8(_mm256_add_epi8(fromLetter, Const32(iC.ten)), fromDigit, isDigit);
  return _mm256_maddubs_epi16(value, Const32(iC.sixteenAndOne));
}

// The identifier of the digit pairs iPairs (from HexPairs32), made at oUuid.
QORTCL_AVX2_FUNCTION inline void MakeUuid(__m256i iPairs, QORUuid* oUuid)
{
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(iPairs, iPairs), 0x08);
  unsigned char bytes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm256_castsi256_si128(packed));
  new (oUuid) QORUuid(bytes);
}

// As ReadRegular16, thirty-two bytes at a time.
QORTCL_AVX2_FUNCTION __attribute__((noinline)) bool ReadRegular32(const char* iText, int iLength,
                                                                  FieldTokens& oTokens)
{
  // The constants are read where they lie.
  const RegularConstants* constants = &k_regularConstants;
  __asm__("" : "+r"(constants));
  const RegularConstants& c = *constants;
  const __m256i zero = _mm256_setzero_si256();

  // The first two separators: a field of the regular layout is longer than 64 bytes.
  int end1 = -1;
  int end2 = -1;
  for (int i = 0; i < 64 && i + 32 <= iLength; i += 32)
  {
    const __m256i x = Load32(iText + i);
    uint32_t separators = MaskOf32(_mm256_or_si256(_mm256_cmpeq_epi8(x, Const32(c.comma)), _mm256_cmpeq_epi8(x, zero)));
    if (separators && end1 < 0)
    {
      end1 = i + __builtin_ctz(separators);
      separators &= separators - 1;
    }
    if (separators)
    {
      end2 = i + __builtin_ctz(separators);
      break;
    }
  }
  if (end2 < 0)
    return false;

  const int start3 = end2 + 1;
  if (iLength - start3 <= k_fixedLength)
    return false;
  const char* fixed = iText + start3;
  if (fixed[32] != ',' || fixed[65] != ',' || fixed[98] != ',' || fixed[131] != ',')
    return false;

  __m256i digits = _mm256_set1_epi8(-1);
  const __m256i pairs0 = HexPairs32(Load32(fixed), c, digits);
  const __m256i pairs1 = HexPairs32(Load32(fixed + 33), c, digits);
  const __m256i pairs2 = HexPairs32(Load32(fixed + 66), c, digits);
  if (MaskOf32(digits) != 0xFFFFFFFFu)
    return false;
  MakeUuid(pairs0, &oTokens.ids[0]);
  MakeUuid(pairs1, &oTokens.ids[1]);
  MakeUuid(pairs2, &oTokens.ids[2]);

  const char* six = fixed + 99;
  const __m256i t6 = Load32(six);
  if (MaskOf32(_mm256_or_si256(_mm256_cmpeq_epi8(t6, Const32(c.comma)), _mm256_cmpeq_epi8(t6, zero))))
    return false;
  const uint32_t padded =
    MaskOf32(_mm256_or_si256(_mm256_cmpeq_epi8(t6, Const32(c.letterA)), _mm256_cmpeq_epi8(t6, Const32(c.letterF))));
  const int padding = padded == 0xFFFFFFFFu ? 32 : __builtin_ctz(~padded);
  oTokens.isNumber = padding >= k_minPadding && padding <= k_maxPadding;
  if (oTokens.isNumber)
  {
    // The digits lie in the last sixteen characters; the padding before them counts as zeros.
    // A sign or any other byte: the general path reads what it can.
    const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.window.b + 32 - padding));
    const __m128i last = _mm256_extracti128_si256(_mm256_add_epi8(t6, Const32(c.minusDigit)), 1);
    const __m128i value = _mm_and_si128(last, kept);
    const __m128i nine = _mm256_castsi256_si128(Const32(c.nine));
    if (MaskOf(_mm_cmpeq_epi8(_mm_min_epu8(value, nine), value)) != 0xFFFF)
      return false;
    // Pairs, groups of four, then the two groups of eight.
    const __m128i pairs = _mm_maddubs_epi16(value, _mm256_castsi256_si128(Const32(c.tenAndOne)));
    const __m128i fours = _mm_madd_epi16(pairs, _mm256_castsi256_si128(Const32(c.hundredAndOne)));
    const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm256_extracti128_si256(Const32(c.hundredAndOne), 1));
    const uint64_t both = static_cast<uint64_t>(_mm_cvtsi128_si64(eights));
    uint64_t bits = (both & 0xFFFFFFFFull) * 100000000ull + (both >> 32);
    if (six[0] == 'F')
      bits = 0 - bits;
    oTokens.number = static_cast<int>(static_cast<uint32_t>(bits));
  }
  else
  {
    __m256i sixDigits = _mm256_set1_epi8(-1);
    const __m256i pairs = HexPairs32(t6, c, sixDigits);
    if (MaskOf32(sixDigits) != 0xFFFFFFFFu)
      return false;
    MakeUuid(pairs, &oTokens.uuid);
  }

  const int start7 = start3 + k_fixedLength;
  int i = start7;
  for (; i + 32 <= iLength; i += 32)
  {
    const __m256i x = Load32(iText + i);
    if (MaskOf32(_mm256_or_si256(_mm256_cmpeq_epi8(x, Const32(c.close)), _mm256_cmpeq_epi8(x, zero))))
      return false;
  }
  if (i < iLength)
  {
    const __m256i x = Load32(iText + iLength - 32);
    if (MaskOf32(_mm256_or_si256(_mm256_cmpeq_epi8(x, Const32(c.close)), _mm256_cmpeq_epi8(x, zero))) >>
        (32 - (iLength - i)))
      return false;
  }
  oTokens.flag = FlagOf(iText + start7, iLength - start7);
  oTokens.kind = iText;
  oTokens.kindLength = static_cast<size_t>(end1);
  oTokens.type = iText + end1 + 1;
  oTokens.typeLength = static_cast<size_t>(end2 - end1 - 1);
  return true;
}
#endif
// The tokens of a field of the regular layout; false for any other field.
inline bool ReadRegular(const char* iText, int iLength, FieldTokens& oTokens)
{
#if defined(QORTCL_SR_AVX2)
  if (__builtin_cpu_supports("avx2"))
    return ReadRegular32(iText, iLength, oTokens);
#endif
#if defined(__SSE2__)
  return ReadRegular16(iText, iLength, oTokens);
#else
  (void)iText;
  (void)iLength;
  (void)oTokens;
  return false;
#endif
}

//------------------------------------------------------------------------------------------
// Type names.

// The type names this thread met last: the raw name of the field and the interned name the
// replacement table gave for it, so that the names met on every row are neither looked up nor
// interned again. Only permanent key strings are kept: they are never freed and ignore their
// counts, so the cache holds no reference and needs nothing done when the thread ends. It is
// plain thread-local data, reached without a call (initial-exec, as the platform's caches).
constexpr size_t k_typeNameSlots = 16;
enum : unsigned char
{
  BothNo,
  BothYes,
  BothUnknown, // not asked yet
};
struct alignas(16) TypeNameSlot
{
  char text[k_typeNameMaxLength]; // the raw name, then zeros
  unsigned char name[sizeof(QOROmxKeyString)];
  unsigned char length; // 0: free
  unsigned char both;   // the name is both an entity and a relation
};
struct TypeNameCache
{
  const void* table; // identity of the replacement table the slots were filled from
  TypeNameSlot slots[k_typeNameSlots];
};
__attribute__((tls_model("initial-exec"))) thread_local TypeNameCache t_typeNames;

// The first eight bytes of a name (zeros past its end) and its length pick its slot.
inline size_t TypeNameSlotOf(uint64_t iFirst, size_t iLength)
{
  const uint64_t h = (iFirst ^ (iLength * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
  return static_cast<size_t>(h >> 60) % k_typeNameSlots;
}

// The iLength bytes at iText are the slot's name; 48 bytes may be read at iText.
inline bool SameTypeName(const char* iText, size_t iLength, const TypeNameSlot& iSlot)
{
#if defined(__SSE2__)
  for (size_t i = 0; i < iLength; i += 16)
  {
    const unsigned same =
      MaskOf(_mm_cmpeq_epi8(Load16(iText + i), _mm_load_si128(reinterpret_cast<const __m128i*>(iSlot.text + i))));
    const unsigned wanted = iLength - i >= 16 ? 0xFFFFu : (1u << (iLength - i)) - 1;
    if ((same & wanted) != wanted)
      return false;
  }
  return true;
#else
  return std::memcmp(iText, iSlot.text, iLength) == 0;
#endif
}

// The field's type name, replaced through the platform's table and interned (a key string ends
// with a NUL, which the field's bytes do not): the name kept in its slot (oSlot), or one
// interned now and held in oHeld (oSlot null when no slot keeps it). 48 bytes may be read at
// iText when iLength is 48 or less.
const QOROmxKeyString& TypeNameOf(const char* iText, size_t iLength, QOROmxKeyString& oHeld, TypeNameSlot*& oSlot)
{
  const QORPLMTarvikHardCoding& table = QORPLMTarvikHardCoding::get();
  const void* identity = table.TableIdentity();
  TypeNameCache& cache = t_typeNames;
  TypeNameSlot* slot = nullptr;
  if (iLength > 0 && iLength <= k_typeNameMaxLength)
  {
    if (cache.table != identity)
    {
      // The table changed: what the slots derived from it no longer holds.
      for (TypeNameSlot& s : cache.slots)
        s.length = 0;
      cache.table = identity;
    }
    uint64_t first = 0;
    std::memcpy(&first, iText, 8);
    if (iLength < 8)
      first &= (uint64_t(1) << (8 * iLength)) - 1;
    slot = &cache.slots[TypeNameSlotOf(first, iLength)];
    if (slot->length == iLength && SameTypeName(iText, iLength, *slot))
    {
      oSlot = slot;
      return *reinterpret_cast<const QOROmxKeyString*>(slot->name);
    }
  }
  std::string_view typeText(iText, iLength);
  if (const QORUnicodeString* replacement = table.LookupTypeName(typeText))
    typeText = replacement->View();
  oHeld = QOROmxKeyString::put(typeText);
  oSlot = nullptr;
  if (slot && oHeld.IsPermanent())
  {
    // The slot's former name is permanent too: it needs no release.
    new (slot->name) QOROmxKeyString(oHeld);
    std::memset(slot->text, 0, sizeof(slot->text));
    std::memcpy(slot->text, iText, iLength);
    slot->length = static_cast<unsigned char>(iLength);
    slot->both = BothUnknown;
    oSlot = slot;
  }
  return oHeld;
}

QORPLMTypeId_Classification ClassificationOf(std::string_view iKind)
{
  if (iKind == "businessobject")
    return QORPLMTypeId_BusinessObject;
  if (iKind == "connection")
    return QORPLMTypeId_Connection;
  return QORPLMTypeId_Other;
}
} // namespace

struct QORA5SRParser::_Tokens : FieldTokens
{
};

QORA5SRParser::QORA5SRParser() : QORA5StringParser(',', 1)
{
}

QORA5SRParser::QORA5SRParser(const QORA5SRParser& iOther) : QORA5StringParser(iOther)
{
}

QORA5SRParser::~QORA5SRParser() = default;

QORUnicodeString QORA5SRParser::GetIdentifier() const
{
  return QORUnicodeString("QORSRParser");
}

HRESULT QORA5SRParser::Build(const char* iText, int iLength, const QORA5::FieldDescription& iDesc,
                             QOROmxAny& oValue) const
{
  (void)iDesc;
  if (iLength == 0)
  {
    oValue.BuildDefaultValue(omx_srfield, 1, omx_void);
    return S_OK;
  }
  if (iLength < 0 || !iText)
    return E_FAIL;
  _Tokens tokens;
  FieldTokens& read = tokens;
  if (!ReadRegular(iText, iLength, read) && !ReadGeneral(iText, iLength, read))
    return E_FAIL;
  return _MakeValue(tokens, oValue);
}

HRESULT QORA5SRParser::_MakeValue(const _Tokens& iTokens, QOROmxAny& oValue)
{
  QOROmxKeyString held;
  TypeNameSlot* slot = nullptr;
  const QOROmxKeyString& typeName = TypeNameOf(iTokens.type, iTokens.typeLength, held, slot);
  if (typeName.IsNull())
    return E_FAIL;

  // The marshalling factory's rule, with the answer for "both entity and relation" kept beside
  // the name.
  const QORPLMTypeId_Classification classification =
    QORPLMTCLMarshallingFactory_TS::_ChosenClassification(ClassificationOf(std::string_view(iTokens.kind, iTokens.kindLength)), [&] {
      if (slot && slot->both != BothUnknown)
        return slot->both == BothYes;
      const bool both = QORPLMTCLMarshallingFactory_TS::_IsBothEntityAndRelation(typeName) != 0;
      if (slot)
        slot->both = both ? BothYes : BothNo;
      return both;
    });

  // The identifier is built in its box, and the first item takes over the box's first
  // reference. The list's three items: the boxed identifier (an object: it gives the list its
  // kind), the number or UUID of T6, the flag of T7.
  QORPLMID_TSBoxing* box = nullptr;
  auto makeItem = [&](int iIndex, QOROmxAny& oItem) {
    if (iIndex == 0)
      oItem.AdoptObject(static_cast<IUnknown*>(box));
    else if (iIndex == 1)
    {
      if (iTokens.isNumber)
        oItem = iTokens.number;
      else
        oItem.SetUuid(iTokens.uuid);
    }
    else
      oItem.SetBoolean(iTokens.flag);
  };
  if (oValue.IsVoid())
  {
    // The common case: the box is made in the list's own block, the list sized once and each
    // item made in its place (one block to take and give back per path element, not two).
    void* room = oValue.MakeEmptyListWithObject(omx_object, 3, sizeof(QORPLMID_TSBoxing));
    if (!room)
      return E_OUTOFMEMORY;
    box = new (room) QORPLMID_TSBoxing(QORPLMTCLMarshallingFactory_TS::_StoreName(), iTokens.ids[0], iTokens.ids[1],
                                       iTokens.ids[2], classification, typeName);
    box->_inListBlock = true;
    oValue.FillListInPlace(3, makeItem);
    return S_OK;
  }
  box = new (std::nothrow) QORPLMID_TSBoxing(QORPLMTCLMarshallingFactory_TS::_StoreName(), iTokens.ids[0], iTokens.ids[1],
                                             iTokens.ids[2], classification, typeName);
  if (!box)
    return E_OUTOFMEMORY;
  for (int k = 0; k < 3; ++k)
  {
    QOROmxAny item;
    makeItem(k, item);
    oValue.Append(std::move(item));
  }
  return S_OK;
}
