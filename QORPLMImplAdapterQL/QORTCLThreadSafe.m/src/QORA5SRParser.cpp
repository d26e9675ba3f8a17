#include "QORA5SRParser.h"

#include "QORPLMID_TS.h"
#include "QORPLMID_TSBoxing.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPlatformServices.h"
#include "QORPLMTCLMarshallingFactory_TS.h"
#include "QORPlatformConversions.h"

#include <cstring>
#include <new>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr int k_paddedTokenLength = 32;
constexpr int k_minPadding = 22; // at most 10 digits
constexpr int k_maxPadding = 31; // at least 1 digit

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

#if defined(__SSE2__)
// Sixteen hexadecimal digits into eight bytes; false when one of them is not a digit.
inline bool HexToBytes16(const char* iText, __m128i& oPairs)
{
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iText));
  // Bytes of 0x80 and above are negative: they fall outside both ranges.
  const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
  const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
  const __m128i isLetter =
    _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
  if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF)
    return false;
  const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, _mm_sub_epi8(x, _mm_set1_epi8('0'))),
                                     _mm_andnot_si128(isDigit, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
  // Each 16-bit lane holds a digit pair, the first digit in its low byte.
  const __m128i high = _mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0x00FF)), 4);
  oPairs = _mm_or_si128(high, _mm_srli_epi16(value, 8));
  return true;
}
#endif

// The conversion gets the token and the byte that ends it, but only when that byte is part of
// the field. Thirty-two digits, the common case, are read sixteen at a time.
inline void TokenToUuid(const char* iText, int iLength, int iStart, int iEnd, QORUuid& oUuid)
{
  int available = iEnd - iStart + 1;
  if (available > iLength - iStart)
    available = iLength - iStart;
#if defined(__SSE2__)
  __m128i first, second;
  if (available >= 32 && HexToBytes16(iText + iStart, first) && HexToBytes16(iText + iStart + 16, second))
  {
    unsigned char bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(first, second));
    oUuid.set(bytes);
    return;
  }
#endif
  QOROmx::HexToUuid(iText + iStart, available, oUuid, 0);
}

// The type names this thread met last: the raw name of the field, the replacement table it was
// looked up in and the interned name it gave, so that the names met on every row are neither
// looked up nor interned again. Only permanent key strings are kept: they are never freed and
// ignore their counts, so the cache holds no reference and needs nothing done when the thread
// ends.
constexpr size_t k_typeNameSlots = 16;
constexpr size_t k_typeNameMaxLength = 48;
struct TypeNameSlot
{
  const void* table;
  size_t length;
  char text[k_typeNameMaxLength];
  alignas(QOROmxKeyString) unsigned char name[sizeof(QOROmxKeyString)];
};
thread_local TypeNameSlot t_typeNames[k_typeNameSlots];

inline size_t TypeNameSlotOf(std::string_view iText)
{
  uint64_t first = 0;
  std::memcpy(&first, iText.data(), iText.size() < 8 ? iText.size() : 8);
  const uint64_t h = (first ^ (iText.size() * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
  return static_cast<size_t>(h >> 60) % k_typeNameSlots;
}

// The field's type name, replaced through the platform's table and interned (a key string ends
// with a NUL, which the field's bytes do not).
QOROmxKeyString TypeNameOf(std::string_view iText)
{
  const QORPLMTarvikHardCoding& table = QORPLMTarvikHardCoding::get();
  const void* identity = table.TableIdentity();
  TypeNameSlot* slot = nullptr;
  if (iText.size() > 0 && iText.size() <= k_typeNameMaxLength)
  {
    slot = &t_typeNames[TypeNameSlotOf(iText)];
    if (slot->table == identity && slot->length == iText.size() && std::memcmp(slot->text, iText.data(), iText.size()) == 0)
      return *reinterpret_cast<const QOROmxKeyString*>(slot->name);
  }
  std::string_view typeText = iText;
  if (const QORUnicodeString* replacement = table.LookupTypeName(iText))
    typeText = replacement->View();
  QOROmxKeyString name = QOROmxKeyString::put(typeText);
  if (slot && name.IsPermanent())
  {
    // The slot's former name is permanent too: it needs no release.
    new (slot->name) QOROmxKeyString(name);
    slot->table = identity;
    slot->length = iText.size();
    std::memcpy(slot->text, iText.data(), iText.size());
  }
  return name;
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

  // Layout: T1 to T6 end at a comma or NUL, T7 runs to the end of the field; it must be
  // non-empty and hold neither '}' nor NUL. So T6 ends at a comma or NUL that lies inside the
  // field, which bounds every read of T6 below.
  int ends[6];
  if (!CutTokens(iText, iLength, ends))
    return E_FAIL;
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

  const QORPLMTypeId_Classification classification =
    ClassificationOf(std::string_view(iText, static_cast<size_t>(end1)));

  const QOROmxKeyString typeName = TypeNameOf(std::string_view(iText + start2, static_cast<size_t>(end2 - start2)));

  QORUuid physicalId, secondId, thirdId;
  TokenToUuid(iText, iLength, start3, end3, physicalId);
  TokenToUuid(iText, iLength, start4, end4, secondId);
  TokenToUuid(iText, iLength, start5, end5, thirdId);

  QORPLMID_TS id;
  HRESULT hr =
    QORPLMTCLMarshallingFactory_TS::_GetPLMIDFromTCL(physicalId, secondId, thirdId, typeName, classification, id);
  if (hr == E_OUTOFMEMORY)
    return hr;
  if (FAILED(hr) || id == QORPLMID_TS_Null)
    return E_FAIL;

  // The list's three items: the boxed identifier (an object: it gives the list its kind), the
  // number or UUID of T6, the flag of T7.
  QOROmxAny items[3];
  // The identifier moves into its box, and the item takes over the box's first reference.
  QORPLMID_TSBoxing* box = new (std::nothrow) QORPLMID_TSBoxing(std::move(id));
  if (!box)
    return E_OUTOFMEMORY;
  items[0].AdoptObject(static_cast<IUnknown*>(box));

  // T6: a number padded with 'A' (0 or more) or 'F' (negative), or a UUID.
  const int padding = PaddingLength(iText + start6, end6 - start6);
  if (padding >= k_minPadding && padding <= k_maxPadding)
    _RemovePadding(iText, end5, padding, items[1]);
  else
  {
    QORUuid uuid;
    TokenToUuid(iText, iLength, start6, end6, uuid);
    items[1].SetUuid(uuid);
  }

  const int length7 = iLength - start7;
  const bool flag = !(length7 >= 5 && std::memcmp(iText + start7, "FALSE", 5) == 0);
  items[2].SetBoolean(flag);

  if (oValue.IsVoid())
    oValue.MakeList(items, 3); // sized once
  else
    for (QOROmxAny& item : items)
      oValue.Append(std::move(item));
  return hr;
}

void QORA5SRParser::_RemovePadding(const char* iText, int iStart, int iPadding, QOROmxAny& oValue) const
{
  // A token shorter than 32 characters gives only the digits it holds: they stop at the comma
  // or NUL that ends the token. An optional sign, then the digits up to the first byte that is
  // not one; what was read before such a byte stays, from 0. At most ten digits follow the
  // padding, so the number cannot overflow.
  const char* from = iText + iStart + 1 + iPadding;
  const int count = k_paddedTokenLength - iPadding;
  int n = 0;
  bool negative = false;
  if (n < count && (from[n] == '+' || from[n] == '-'))
  {
    negative = from[n] == '-';
    ++n;
  }
  uint64_t digits = 0;
  for (; n < count && from[n] >= '0' && from[n] <= '9'; ++n)
    digits = digits * 10 + static_cast<uint64_t>(from[n] - '0');
  const int64_t number = negative ? static_cast<int64_t>(0 - digits) : static_cast<int64_t>(digits);
  uint64_t bits = static_cast<uint64_t>(number);
  if (iText[iStart + 1] == 'F')
    bits = 0 - bits;
  oValue = static_cast<int>(static_cast<uint32_t>(bits));
}
