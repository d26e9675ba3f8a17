#include "QORA5ReplyReader.h"
#include "QORPlatformConversions.h"

#include "QORHexDigits.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QOR_READER_AVX2 1
#endif

QORA5ReplyInput::~QORA5ReplyInput() = default;

bool QORA5ReplyInput::ReadInPlace(const char*& oText, size_t& oSize)
{
  oText = nullptr;
  oSize = 0;
  return false;
}

long QORA5ReplyFdInput::Read(char* oBuffer, long iSize)
{
  for (;;)
  {
    ssize_t n = ::read(_fd, oBuffer, static_cast<size_t>(iSize));
    if (n >= 0)
      return static_cast<long>(n);
    if (errno != EINTR)
      return -1;
  }
}

long QORA5ReplyTextInput::Read(char* oBuffer, long iSize)
{
  size_t n = _text.size() - _pos;
  if (n > static_cast<size_t>(iSize))
    n = static_cast<size_t>(iSize);
  if (n)
    std::memcpy(oBuffer, _text.data() + _pos, n);
  _pos += n;
  return static_cast<long>(n);
}

bool QORA5ReplyTextInput::ReadInPlace(const char*& oText, size_t& oSize)
{
  oText = _text.data() + _pos;
  oSize = _text.size() - _pos;
  _pos = _text.size();
  return true;
}

namespace
{
// First position in [iPos, iEnd) holding a, b or c; iEnd when there is none. Sixteen bytes at a
// time where the machine allows: cutting is the reader's main cost, and most bytes of a field
// are none of its structural bytes.
inline long FindAnyOf3(const char* iText, long iPos, long iEnd, char a, char b, char c)
{
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  for (; iPos + 16 <= iEnd; iPos += 16)
  {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iText + iPos));
    const __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc));
    const int mask = _mm_movemask_epi8(hit);
    if (mask)
      return iPos + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; iPos < iEnd; ++iPos)
  {
    const char ch = iText[iPos];
    if (ch == a || ch == b || ch == c)
      return iPos;
  }
  return iEnd;
}

inline bool IsHexDigit(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Eight digits at once: false when a byte is not one (every byte a digit: its high half 3,
// and its low half at most 9).
inline bool EightDigits(uint64_t x, uint64_t& oValue)
{
  if ((x & 0xF0F0F0F0F0F0F0F0ull) != 0x3030303030303030ull ||
      ((x + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) != 0x3030303030303030ull)
    return false;
  x = (x & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
  x = (x & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
  oValue = (x & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
  return true;
}

// One or two digits (ranks, orders, indexes) into oValue; false for anything else, which the
// caller then reads in full.
inline __attribute__((always_inline)) bool ParseOneOrTwoDigits(const char* iText, long iLength, int& oValue)
{
  const unsigned first = static_cast<unsigned>(static_cast<unsigned char>(iText[0])) - '0';
  if (iLength == 1 && first <= 9)
  {
    oValue = static_cast<int>(first);
    return true;
  }
  if (iLength == 2 && first <= 9)
  {
    const unsigned second = static_cast<unsigned>(static_cast<unsigned char>(iText[1])) - '0';
    if (second <= 9)
    {
      oValue = static_cast<int>(first * 10 + second);
      return true;
    }
  }
  return false;
}

// 32-bit decimal with an optional sign; nothing else (no blanks).
inline bool ParseInt32(const char* iText, long iLength, int& oValue)
{
  if (iLength <= 0)
    return false;
  if (ParseOneOrTwoDigits(iText, iLength, oValue))
    return true;
  long i = 0;
  bool negative = false;
  if (i < iLength && (iText[i] == '+' || iText[i] == '-'))
  {
    negative = iText[i] == '-';
    ++i;
  }
  if (i >= iLength)
    return false;
  if (iLength - i <= 10)
  {
    // Ten digits cannot overflow 64 bits: the common integer leaf. Its last eight digits, when
    // it has that many (identifiers, ranks), are read at once.
    uint64_t v = 0;
    const long last8 = iLength - 8;
    if (last8 >= i)
    {
      for (; i < last8; ++i)
      {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(iText[i])) - '0';
        if (digit > 9)
          return false;
        v = v * 10 + digit;
      }
      uint64_t x;
      std::memcpy(&x, iText + last8, 8);
      if (!EightDigits(x, x))
        return false;
      v = v * 100000000u + x;
      i = iLength;
    }
    for (; i < iLength; ++i)
    {
      const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(iText[i])) - '0';
      if (digit > 9)
        return false;
      v = v * 10 + digit;
    }
    if (v > (negative ? 2147483648u : 2147483647u))
      return false;
    oValue = negative ? static_cast<int>(0 - static_cast<uint32_t>(v)) : static_cast<int>(v);
    return true;
  }
  long long v = 0;
  for (; i < iLength; ++i)
  {
    char c = iText[i];
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL)
      return false;
  }
  if (negative)
    v = -v;
  if (v > 2147483647LL || v < -2147483648LL)
    return false;
  oValue = static_cast<int>(v);
  return true;
}

// The bits set (without the processor's own count, which the baseline instructions lack).
inline int PopCount(uint64_t x)
{
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// ParseInt32 of the iLength bytes at iBegin in iLine: one or two digits as ParseInt32 takes them,
// three to eight digits without a sign at once when eight bytes of the line end with them (the
// digits' bytes are the high ones of that word; the bytes before them are taken as '0'), nine or
// ten as their last eight at once after the first ones.
inline __attribute__((always_inline)) bool ParseInt32At(const char* iLine, long iBegin, long iLength, int& oValue)
{
  const char* text = iLine + iBegin;
  if (ParseOneOrTwoDigits(text, iLength, oValue))
    return true;
  const unsigned first = static_cast<unsigned>(static_cast<unsigned char>(text[0])) - '0';
  if (static_cast<unsigned long>(iLength - 3) < 6 && iBegin + iLength >= 8)
  {
    uint64_t x, v;
    std::memcpy(&x, iLine + iBegin + iLength - 8, 8);
    const uint64_t own = ~uint64_t(0) << (8 * (8 - iLength));
    if (EightDigits((x & own) | (0x3030303030303030ull & ~own), v))
    {
      oValue = static_cast<int>(v);
      return true;
    }
  }
  else if (static_cast<unsigned long>(iLength - 9) < 2 && first <= 9)
  {
    uint64_t x, v;
    std::memcpy(&x, text + iLength - 8, 8);
    unsigned lead = first;
    if (iLength == 10)
      lead = static_cast<unsigned>(static_cast<unsigned char>(text[1])) - '0' <= 9
               ? first * 10 + (static_cast<unsigned>(static_cast<unsigned char>(text[1])) - '0')
               : 100; // not a digit: no fit below
    if (EightDigits(x, v) && lead < 100)
    {
      v += lead * uint64_t(100000000);
      if (v <= 2147483647u)
      {
        oValue = static_cast<int>(v);
        return true;
      }
    }
  }
  return ParseInt32(text, iLength, oValue);
}

bool ParseBool(std::string_view iText, bool& oValue)
{
  if (iText == "TRUE" || iText == "true" || iText == "1")
    oValue = true;
  else if (iText == "FALSE" || iText == "false" || iText == "0")
    oValue = false;
  else
    return false;
  return true;
}
} // namespace

namespace
{
// The structural bytes of 64 bytes at iFrom: ',' in oCommas, '{', '}' and '\\' in oOthers.
void StructuralMasks(const char* iFrom, uint64_t& oCommas, uint64_t& oOthers)
{
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i escape = _mm_set1_epi8('\\');
  uint64_t commas = 0, others = 0;
  for (int k = 0; k < 4; ++k)
  {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iFrom + 16 * k));
    const __m128i other =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close)), _mm_cmpeq_epi8(x, escape));
    commas |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, comma)))) << (16 * k);
    others |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(other))) << (16 * k);
  }
  oCommas = commas;
  oOthers = others;
#else
  oCommas = oOthers = 0;
  for (int k = 0; k < 64; ++k)
  {
    const char ch = iFrom[k];
    if (ch == ',')
      oCommas |= uint64_t(1) << k;
    else if (ch == '{' || ch == '}' || ch == '\\')
      oOthers |= uint64_t(1) << k;
  }
#endif
}

#if defined(QOR_READER_AVX2)
// The same, 32 bytes at a time, where the processor has AVX2 (looked at when a reader is made).
__attribute__((target("avx2"))) void StructuralMasksAvx2(const char* iFrom, uint64_t& oCommas, uint64_t& oOthers)
{
  const __m256i comma = _mm256_set1_epi8(',');
  const __m256i open = _mm256_set1_epi8('{');
  const __m256i close = _mm256_set1_epi8('}');
  const __m256i escape = _mm256_set1_epi8('\\');
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(iFrom));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(iFrom + 32));
  const __m256i lowOthers =
    _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(low, open), _mm256_cmpeq_epi8(low, close)),
                    _mm256_cmpeq_epi8(low, escape));
  const __m256i highOthers =
    _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(high, open), _mm256_cmpeq_epi8(high, close)),
                    _mm256_cmpeq_epi8(high, escape));
  oCommas = static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, comma)))) |
            static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, comma)))) << 32;
  oOthers = static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(lowOthers))) |
            static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(highOthers))) << 32;
}
#endif

// The first '{', '}' or '\\' from iPos on, iEnd when there is none: deeper than the items a
// column keeps (inside the items of a semantic-relation field), only those bytes matter, and
// long stretches hold none of them.
long SkipToBrace(const char* iLine, long iPos, long iEnd)
{
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i escape = _mm_set1_epi8('\\');
  for (; iPos + 16 <= iEnd; iPos += 16)
  {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iLine + iPos));
    const int mask = _mm_movemask_epi8(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close)), _mm_cmpeq_epi8(x, escape)));
    if (mask)
      return iPos + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; iPos < iEnd; ++iPos)
    if (iLine[iPos] == '{' || iLine[iPos] == '}' || iLine[iPos] == '\\')
      return iPos;
  return iEnd;
}

#if defined(QOR_READER_AVX2)
__attribute__((target("avx2"))) long SkipToBraceAvx2(const char* iLine, long iPos, long iEnd)
{
  const __m256i open = _mm256_set1_epi8('{');
  const __m256i close = _mm256_set1_epi8('}');
  const __m256i escape = _mm256_set1_epi8('\\');
  // 64 bytes a step while there is room: one test for both halves.
  for (; iPos + 64 <= iEnd; iPos += 64)
  {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(iLine + iPos));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(iLine + iPos + 32));
    const __m256i hitX = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, open), _mm256_cmpeq_epi8(x, close)),
                                         _mm256_cmpeq_epi8(x, escape));
    const __m256i hitY = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(y, open), _mm256_cmpeq_epi8(y, close)),
                                         _mm256_cmpeq_epi8(y, escape));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(hitX, hitY)));
    if (mask)
    {
      const unsigned first = static_cast<unsigned>(_mm256_movemask_epi8(hitX));
      return first ? iPos + __builtin_ctz(first)
                   : iPos + 32 + __builtin_ctz(static_cast<unsigned>(_mm256_movemask_epi8(hitY)));
    }
  }
  for (; iPos + 32 <= iEnd; iPos += 32)
  {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(iLine + iPos));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(x, open), _mm256_cmpeq_epi8(x, close)), _mm256_cmpeq_epi8(x, escape))));
    if (mask)
      return iPos + __builtin_ctz(mask);
  }
  return SkipToBrace(iLine, iPos, iEnd);
}
#endif

using MasksFunction = void (*)(const char*, uint64_t&, uint64_t&);
using SkipFunction = long (*)(const char*, long, long);

// QORA5_READER_NO_AVX2 set (to anything) keeps the baseline instructions, so that both forms
// are tested on a processor that has AVX2.
bool HasAvx2()
{
#if defined(QOR_READER_AVX2)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && !std::getenv("QORA5_READER_NO_AVX2");
#else
  return false;
#endif
}

// The scanning routines for this processor.
void ChooseScanners(MasksFunction& oMasks, SkipFunction& oSkip)
{
  oMasks = &StructuralMasks;
  oSkip = &SkipToBrace;
#if defined(QOR_READER_AVX2)
  if (HasAvx2())
  {
    oMasks = &StructuralMasksAvx2;
    oSkip = &SkipToBraceAvx2;
  }
#endif
}
} // namespace

// The structural bytes of the line being cut, 64 at a time from where the cutting is (bit k:
// byte base + k). Cutting only goes forward, so the window of one field serves the next ones
// too, and a list is dense in these bytes (a separator every few bytes): each is taken from
// the masks, not searched for again.
struct QORA5ReplyReader::Scanner
{
  const char* line;
  long end;
  MasksFunction masks;
  SkipFunction skip;
  long base = -128; // no window yet
  uint64_t commas = 0;
  uint64_t others = 0;

  Scanner(const char* iLine, long iEnd, MasksFunction iMasks, SkipFunction iSkip)
    : line(iLine), end(iEnd), masks(iMasks), skip(iSkip)
  {
  }

  // The first byte from iPos on that is a separator (when iCommas) or one of the others; end
  // when there is none.
  long Next(long iPos, bool iCommas)
  {
    for (;;)
    {
      if (iPos >= end)
        return end;
      if (static_cast<unsigned long>(iPos - base) >= 64)
        Load(iPos);
      const uint64_t mask = ((iCommas ? commas : 0) | others) >> (iPos - base);
      if (mask)
        return iPos + __builtin_ctzll(mask);
      iPos = base + 64;
    }
  }

  // A window that holds iAt (< end): the 64 bytes from iAt on, or near the end of the line the
  // last 64 bytes of the line (the bits before iAt are not looked at); in a line shorter than
  // that, bytes past the end are none of them.
  void Load(long iAt)
  {
    if (end - iAt >= 64)
    {
      base = iAt;
      masks(line + iAt, commas, others);
      return;
    }
    if (end >= 64)
    {
      base = end - 64;
      masks(line + base, commas, others);
      return;
    }
    base = iAt;
    char tail[64];
    std::memset(tail, 0, sizeof(tail));
    std::memcpy(tail, line + iAt, static_cast<size_t>(end - iAt));
    masks(tail, commas, others);
  }
};

QORA5ReplyReader::QORA5ReplyReader(const QOROmxArray<QORA5::FieldDescription>& iColumns)
try
{
  _columns.reserve(static_cast<size_t>(iColumns.Size()));
  for (const QORA5::FieldDescription& d : iColumns)
  {
    int depth = d.GetListDepth();
    if (depth < 0)
      depth = 0;
    if (depth > 2)
      depth = 2;
    const int kind = d.GetKind();
    int shortList = ShortNone;
    if (depth == 1 && !d.GetParser())
      shortList = kind == QORA5::FieldInt                                  ? ShortInt
                  : kind == QORA5::FieldBool || kind == QORA5::FieldUuid ? ShortNone
                                                                           : ShortText;
    _columns.push_back(Column{d, kind, depth, d.GetParser(), shortList});
  }
  ChooseScanners(_masks, _skip);
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

QORA5ReplyReader::~QORA5ReplyReader() = default;

void QORA5ReplyReader::SetInput(QORA5ReplyInput* iInput)
{
  _input = iInput;
  _begin = _end = _scan = 0;
  _eof = iInput == nullptr;
  _failed = false;
  _skipping = false;
  _readError.clear();
  _line = 0;
  _bytesRead = 0;
  _rowsRead = 0;
  _inPlace = iInput && iInput->ReadInPlace(_held, _heldSize);
  _heldPos = 0;
  if (!_inPlace)
  {
    _held = nullptr;
    _heldSize = 0;
  }
}

// The next line of an input taken in place: no copy, and so no limit on what is held; an
// overlong line is only measured.
bool QORA5ReplyReader::_NextLineInPlace(const char*& oText, long& oLength, bool& oTooLong)
{
  if (_heldPos >= _heldSize)
    return false;
  const char* from = _held + _heldPos;
  const size_t rest = _heldSize - _heldPos;
  const char* lf = static_cast<const char*>(std::memchr(from, '\n', rest));
  const size_t length = lf ? static_cast<size_t>(lf - from) : rest;
  ++_line;
  _heldPos += lf ? length + 1 : length;
  _bytesRead = static_cast<long long>(_heldPos);
  // A final CR, which the line drops, is not counted.
  const size_t counted = length > 0 && from[length - 1] == '\r' ? length - 1 : length;
  oTooLong = counted > static_cast<size_t>(_maxLineLength);
  oText = oTooLong ? from + length : from;
  oLength = oTooLong ? 0 : static_cast<long>(length);
  return true;
}

bool QORA5ReplyReader::_NextLine(const char*& oText, long& oLength, bool& oTooLong)
{
  oTooLong = false;
  for (;;)
  {
    if (_scan < _end)
    {
      const void* p = std::memchr(_buffer.data() + _scan, '\n', _end - _scan);
      if (p)
      {
        size_t nl = static_cast<size_t>(static_cast<const char*>(p) - _buffer.data());
        ++_line;
        if (_skipping)
        {
          // The end of an overlong line: it becomes a row without fields.
          _skipping = false;
          oTooLong = true;
          oText = _buffer.data() + nl;
          oLength = 0;
        }
        else
          _TakeLine(nl, oText, oLength, oTooLong);
        _begin = _scan = nl + 1;
        return true;
      }
      _scan = _end;
    }
    if (_eof)
    {
      if (_skipping)
      {
        _skipping = false;
        ++_line;
        oTooLong = true;
        oText = _buffer.data() + _end;
        oLength = 0;
        _begin = _scan = _end;
        return true;
      }
      if (_begin < _end)
      {
        ++_line;
        _TakeLine(_end, oText, oLength, oTooLong);
        _begin = _scan = _end;
        return true;
      }
      return false;
    }
    // One byte more than the limit may be a CR that the line drops.
    if (_skipping || _end - _begin > static_cast<size_t>(_maxLineLength) + 1)
    {
      // Keep nothing of an overlong line, so memory stays bounded; look for its end.
      _skipping = true;
      _begin = _scan = _end = 0;
    }
    else if (_begin > 0)
    {
      std::memmove(_buffer.data(), _buffer.data() + _begin, _end - _begin);
      _end -= _begin;
      _scan -= _begin;
      _begin = 0;
    }
    _TrimInputBuffer();
    if (_buffer.size() < _end + static_cast<size_t>(_chunkSize))
      _buffer.resize(_end + static_cast<size_t>(_chunkSize));
    long n = _input ? _input->Read(_buffer.data() + _end, _chunkSize) : 0;
    if (n < 0)
    {
      _failed = true;
      _readError = std::string("read error: ") + std::strerror(errno);
      // Bytes read before the fault still give their rows.
      _eof = true;
      continue;
    }
    if (n == 0)
      _eof = true;
    _end += static_cast<size_t>(n);
    _bytesRead += n;
  }
}

// The line in [_begin, iEnd), or an overlong row when it is longer than the limit (a final CR,
// which the line drops, not counted).
void QORA5ReplyReader::_TakeLine(size_t iEnd, const char*& oText, long& oLength, bool& oTooLong)
{
  size_t length = iEnd - _begin;
  if (length > _peakLine)
    _peakLine = length;
  ++_windowLines;
  if (length > 0 && _buffer[iEnd - 1] == '\r')
    --length;
  if (length > static_cast<size_t>(_maxLineLength))
  {
    oTooLong = true;
    oText = _buffer.data() + iEnd;
    oLength = 0;
    return;
  }
  oText = _buffer.data() + _begin;
  oLength = static_cast<long>(iEnd - _begin);
}

namespace
{
// Reused buffers larger than this are given back when a whole window of rows needed less
// than a quarter of them.
constexpr size_t k_keepBytes = 1 << 20;
constexpr unsigned k_trimWindow = 256;

// Between rows: what the vector holds is no longer needed.
template <class T>
void TrimVector(std::vector<T>& ioVector, size_t iPeak)
{
  if (ioVector.capacity() * sizeof(T) > k_keepBytes && ioVector.capacity() / 4 > iPeak)
  {
    std::vector<T> fresh;
    fresh.reserve(iPeak);
    ioVector.swap(fresh);
  }
}
} // namespace

// Called before each read: the pending bytes are at the start of the buffer.
void QORA5ReplyReader::_TrimInputBuffer()
{
  if (_windowLines < k_trimWindow)
    return;
  const size_t keep = 2 * (_peakLine + static_cast<size_t>(_chunkSize));
  if (_buffer.size() > k_keepBytes && _buffer.size() / 4 > keep && _end - _begin < keep)
  {
    std::vector<char> fresh(keep);
    std::memcpy(fresh.data(), _buffer.data() + _begin, _end - _begin);
    _end -= _begin;
    _scan -= _begin;
    _begin = 0;
    _buffer.swap(fresh);
  }
  _peakLine = 0;
  _windowLines = 0;
}

void QORA5ReplyReader::_TrimCutBuffers()
{
  TrimVector(_scratch, _peakScratch);
  TrimVector(_items.room, _peakItems);
  TrimVector(_fallbackItems.room, _peakItems);
  TrimVector(_subItems.room, _peakSubItems);
  TrimVector(_subCounts.room, _peakItems);
  _peakScratch = _peakItems = _peakSubItems = 0;
  _windowRows = 0;
}

HRESULT QORA5ReplyReader::ReadLine(const char*& oText, long& oLength, long long& oLine, bool& oTooLong)
{
  return _ReadLine(oText, oLength, oLine, oTooLong);
}

inline HRESULT QORA5ReplyReader::_ReadLine(const char*& oText, long& oLength, long long& oLine, bool& oTooLong)
try
{
  for (;;)
  {
    if (!(_inPlace ? _NextLineInPlace(oText, oLength, oTooLong) : _NextLine(oText, oLength, oTooLong)))
      return _failed ? E_FAIL : S_FALSE;
    if (oLength > 0 && oText[oLength - 1] == '\r')
      --oLength;
    if (oLength > 0 || oTooLong)
      break;
  }
  oLine = _line;
  ++_rowsRead;
  return S_OK;
}
catch (const std::bad_alloc&)
{
  // Nothing was consumed: the reader stays where it was.
  return E_OUTOFMEMORY;
}

HRESULT QORA5ReplyReader::ReadRow(QORA5::CsvRow& ioRow)
{
  const char* text = nullptr;
  long length = 0;
  long long line = 0;
  bool tooLong = false;
  HRESULT hr = _ReadLine(text, length, line, tooLong);
  if (hr != S_OK)
    return hr;
  _MakeRow(text, length, line, tooLong, _rowsRead == 1, ioRow);
  return S_OK;
}

void QORA5ReplyReader::MakeRow(const char* iText, long iLength, long long iLine, bool iTooLong, bool iFirstRow,
                               QORA5::CsvRow& ioRow)
{
  _MakeRow(iText, iLength, iLine, iTooLong, iFirstRow, ioRow);
}

inline void QORA5ReplyReader::_MakeRow(const char* iText, long iLength, long long iLine, bool iTooLong,
                                       bool iFirstRow, QORA5::CsvRow& ioRow)
try
{
  if (iTooLong)
  {
    ioRow.Reset(_keyValues);
    _currentLine = iLine;
    ioRow.SetLineNumber(iLine);
    ioRow.SetExpectedDataSize(static_cast<int>(_columns.size()));
    _message = "line " + std::to_string(iLine) + ": longer than " + std::to_string(_maxLineLength) +
               " bytes; its fields are not read";
    QORA5::ErrorDetail detail;
    detail.source = QORA5::ErrorFromReader;
    detail.code = "linetoolong";
    ioRow.AddErrorText(_message, detail);
    ioRow.SetStatus(E_FAIL);
  }
  else
    _CutLine(iText, iLength, iLine, ioRow);
  if (_expand && iFirstRow)
  {
    ioRow.SetRootFromExpandQuery(true);
    // The root row may carry fewer columns: the row definition accepts it when its status
    // says so.
    if (ioRow.GetStatus() == S_OK && ioRow.GetNbData() != ioRow.GetExpectedDataSize())
      ioRow.SetStatus(S_FALSE);
  }
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

void QORA5ReplyReader::CutLine(const char* iText, long iLength, long long iLine, QORA5::CsvRow& ioRow)
{
  _CutLine(iText, iLength, iLine, ioRow);
}

void QORA5ReplyReader::_CutLine(const char* iText, long iLength, long long iLine, QORA5::CsvRow& ioRow)
try
{
  // The block shared by the readers of every thread (maybe empty): a row that holds it keeps it
  // untouched.
  ioRow.Reset(_keyValues);
  _currentLine = iLine;
  ioRow.SetLineNumber(iLine);
  ioRow.SetExpectedDataSize(static_cast<int>(_columns.size()));
  ioRow.Data().reserve(_columns.size());
  _rowErrors = 0;
  _rowErrorsDropped = 0;

  Scanner scan(iText, iLength, _masks, _skip);
  const Column* const columns = _columns.data();
  const size_t nbColumns = _columns.size();
  long pos = 0;
  int field = 0;
  for (;;)
  {
    Span content;
    CutError error;
    const Column* column = static_cast<size_t>(field) < nbColumns ? columns + field : nullptr;
    const int depth = column ? column->depth : 0;
    const bool braced = pos < iLength && iText[pos] == '{';
    bool itemsCut = false;
    bool cut;
    if (depth > 0 && braced && pos + 1 < iLength && iText[pos + 1] == '}' &&
        (pos + 2 == iLength || iText[pos + 2] == ','))
    {
      // An empty list ({}): the most common field of a row after its identifiers.
      ++field;
      ioRow.Data().emplace_back().MakeEmptyList(column->kind, 0);
      pos += 2;
      if (pos >= iLength)
        break;
      ++pos; // the separator
      continue;
    }
    if (depth == 1 && braced && column->shortList != ShortNone && _CutShortList(scan, pos, field + 1, *column, ioRow))
    {
      ++field;
      if (pos >= iLength)
        break;
      ++pos; // the separator
      continue;
    }
    bool escaped;
    if (depth > 0 && braced)
      cut = depth == 1 ? _CutList<1>(scan, pos, content, itemsCut, escaped, error)
                       : _CutList<2>(scan, pos, content, itemsCut, escaped, error);
    else
      cut = _CutFieldAt(scan, pos, content, error, escaped);
    _leafMayEscape = escaped;
    if (!cut)
    {
      // The fields before the fault are kept; nothing after it can be cut reliably.
      _AddError(ioRow, iText, iLength, error.column, field + 1, error.what, error.code);
      break;
    }
    ++field;
    if (depth > 0 && !braced)
    {
      // A bare field is one item (none when empty): it holds no separator and does not start
      // with a brace.
      _items.count = _subItems.count = _subCounts.count = 0;
      if (content.length > 0)
      {
        _items.Push(content);
        _subItems.Push(content);
        _subCounts.Push(1);
      }
      itemsCut = true;
    }
    _MakeField(iText, content, field, column, itemsCut, ioRow);
    if (pos >= iLength)
      break;
    ++pos; // the separator
  }
  if (_rowErrorsDropped > 0)
  {
    _message = "line " + std::to_string(iLine) + ": " + std::to_string(_rowErrorsDropped) +
               " more errors on this line are not recorded";
    QORA5::ErrorDetail detail;
    detail.source = QORA5::ErrorFromReader;
    detail.code = "moreerrors";
    ioRow.AddErrorText(_message, detail);
  }
  if (++_windowRows >= k_trimWindow)
    _TrimCutBuffers();
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

// The end of a braced field that starts at iStart and whose closing brace was looked for up to
// iEnd (iClose: where it is, iEnd when it is missing): its content, and ioPos at the separator
// after it; false with the fault when the brace is never closed or bytes follow it.
inline bool QORA5ReplyReader::_CloseBraced(const char* iLine, long iEnd, long iStart, long iClose, long& ioPos,
                                           Span& oContent, CutError& oError)
{
  if (iClose >= iEnd)
  {
    oError.column = iStart + 1;
    oError.what = "unbalanced braces: this '{' is never closed";
    oError.code = "unbalancedbraces";
    return false;
  }
  oContent.begin = iStart + 1;
  oContent.length = iClose - iStart - 1;
  const long after = iClose + 1;
  if (after < iEnd && iLine[after] != ',')
  {
    oError.column = after + 1;
    oError.what = "bytes after a closing brace";
    oError.code = "bytesafterbrace";
    return false;
  }
  ioPos = after;
  return true;
}

// Cuts the field or item that starts at ioPos and ends before iEnd. On success ioPos is at
// the separator or at iEnd, and oContent is the bare text or the braced content.
bool QORA5ReplyReader::_CutField(const char* iLine, long iEnd, long& ioPos, Span& oContent, CutError& oError,
                                 bool& oEscaped) const
{
  long start = ioPos;
  oEscaped = false;
  if (start < iEnd && iLine[start] == '{')
  {
    int depth = 1;
    long i = start + 1;
    while (i < iEnd)
    {
      i = FindAnyOf3(iLine, i, iEnd, '{', '}', '\\');
      if (i >= iEnd)
        break;
      char c = iLine[i];
      if (c == '\\')
      {
        oEscaped = true;
        i += 2;
        continue;
      }
      if (c == '{')
        ++depth;
      else if (--depth == 0)
        break;
      ++i;
    }
    return _CloseBraced(iLine, iEnd, start, i, ioPos, oContent, oError);
  }
  long i = start;
  for (;;)
  {
    i = FindAnyOf3(iLine, i, iEnd, ',', '\\', ',');
    if (i >= iEnd || iLine[i] == ',')
      break;
    oEscaped = true;
    i += 2; // a backslash and the byte it makes literal
  }
  if (i > iEnd)
    i = iEnd;
  oContent.begin = start;
  oContent.length = i - start;
  ioPos = i;
  return true;
}

bool QORA5ReplyReader::_CutFieldAt(Scanner& ioScan, long& ioPos, Span& oContent, CutError& oError,
                                   bool& oEscaped) const
{
  const char* line = ioScan.line;
  const long end = ioScan.end;
  const long start = ioPos;
  oEscaped = false;
  if (start < end && line[start] == '{')
  {
    int depth = 1;
    long i = start + 1;
    for (;; ++i)
    {
      i = ioScan.Next(i, false);
      if (i >= end)
        break;
      const char c = line[i];
      if (c == '\\')
      {
        oEscaped = true;
        ++i;
      }
      else if (c == '{')
        ++depth;
      else if (--depth == 0)
        break;
    }
    return _CloseBraced(line, end, start, i, ioPos, oContent, oError);
  }
  // A bare field: a brace in it is an ordinary byte.
  long i = start;
  for (;; ++i)
  {
    i = ioScan.Next(i, true);
    if (i >= end || line[i] == ',')
      break;
    if (line[i] == '\\')
    {
      oEscaped = true;
      ++i; // the byte it makes literal
    }
  }
  if (i > end)
    i = end;
  oContent.begin = start;
  oContent.length = i - start;
  ioPos = i;
  return true;
}

// Cuts a braced field of a list column as _CutField does, and records its items (and for a
// list of lists the items of each item) while the braces are matched, so that the list is
// read once. oItemsCut is false for the rare shapes where a brace is not where an item starts
// or a closing brace is not followed by a separator: _SplitItems then cuts the items by its
// own rules (and finds the fault, if any). Separators deeper than the items the column keeps
// (those of a semantic-relation field inside its braces) are not looked at.
namespace
{
template <class T>
__attribute__((noinline)) void Grow(std::vector<T>& ioRoom, size_t iNeeded)
{
  ioRoom.resize(ioRoom.size() > iNeeded ? 2 * ioRoom.size() : 2 * iNeeded);
}

// Room for iMore values past the first iCount of the stack's storage.
template <class T>
inline T* Room(std::vector<T>& ioRoom, size_t iCount, size_t iMore)
{
  if (ioRoom.size() - iCount < iMore)
    Grow(ioRoom, iCount + iMore);
  return ioRoom.data();
}
} // namespace

template <int ListDepth>
inline __attribute__((always_inline)) bool QORA5ReplyReader::_CutList(Scanner& ioScan, long& ioPos, Span& oContent,
                                                                      bool& oItemsCut, bool& oEscaped,
                                                                      CutError& oError)
{
  const char* line = ioScan.line;
  const long end = ioScan.end;
  const long start = ioPos;
  if constexpr (ListDepth == 1)
  {
    // The common list, bare items without backslashes closed within the window: its items
    // are the spans between its separators, taken from the window's masks at once.
    if (static_cast<unsigned long>(start + 1 - ioScan.base) < 64)
    {
      const int from = static_cast<int>(start + 1 - ioScan.base);
      const uint64_t others = ioScan.others >> from;
      const long close = start + 1 + (others ? __builtin_ctzll(others) : 64);
      if (others && line[close] == '}' && (close + 1 == end || line[close + 1] == ','))
      {
        // Separators before the closing brace (fewer than 64 bytes after the opening one).
        uint64_t commas = (ioScan.commas >> from) & ((uint64_t(1) << (close - start - 1)) - 1);
        Span* item = Room(_items.room, 0, 64);
        size_t items = 0;
        long itemStart = start + 1;
        for (; commas; commas &= commas - 1)
        {
          const long at = start + 1 + __builtin_ctzll(commas);
          item[items++] = Span{itemStart, at - itemStart};
          itemStart = at + 1;
        }
        if (close > start + 1)
          item[items++] = Span{itemStart, close - itemStart};
        _items.count = items;
        oEscaped = false;
        oContent.begin = start + 1;
        oContent.length = close - start - 1;
        ioPos = close + 1;
        oItemsCut = true;
        return true;
      }
    }
  }
  bool escaped = false;
  bool regular = true;
  int depth = 1;
  long itemStart = start + 1; // first byte of the current item
  bool itemBraced = false;
  long subStart = 0; // first byte of the current item of a braced item (lists of lists)
  bool subBraced = false;
  int subCount = 0;
  // The items are written straight into the stacks' storage: a window of 64 bytes adds at most
  // one item per byte (at a separator or a closing brace).
  size_t items = 0, subItems = 0, subCounts = 0;
  Span* item = nullptr;
  Span* subItem = nullptr;
  int* subCountOf = nullptr;
  // Whether the byte after a closing brace at iAt is a separator or a closing brace.
  auto followedBySeparator = [&](long iAt) {
    return iAt + 1 < end && (line[iAt + 1] == ',' || line[iAt + 1] == '}');
  };
  long close = -1; // the closing brace of the field
  // Deeper than the items the column keeps (inside the items of a semantic-relation field),
  // only braces and backslashes matter, and long stretches hold none of them: they are passed
  // over from brace to brace without windows. In a list, a braced item closed and followed
  // by the next braced item (the shape of such a field) is taken here too. Gives where the
  // window cutting goes on (end when the field is not closed).
  auto passDeep = [&](long iFrom) -> long {
    for (;;)
    {
      const long at = ioScan.skip(line, iFrom, end);
      if (at >= end)
        return end;
      const char c = line[at];
      if (c == '\\')
      {
        escaped = true;
        iFrom = at + 2;
        continue;
      }
      if (c == '{')
      {
        ++depth;
        iFrom = at + 1;
        continue;
      }
      if (depth > ListDepth + 1)
      {
        --depth;
        iFrom = at + 1;
        continue;
      }
      if constexpr (ListDepth == 1)
      {
        if (itemBraced)
        {
          // The close of a braced item, as the window cutting takes it.
          item = Room(_items.room, items, 65);
          item[items++] = Span{itemStart + 1, at - itemStart - 1};
          depth = 1;
          if (!followedBySeparator(at))
            regular = false;
          if (at + 2 < end && line[at + 1] == ',' && line[at + 2] == '{')
          {
            // The next item, braced: its separator and its opening brace.
            itemStart = at + 2;
            depth = 2;
            iFrom = at + 3;
            continue;
          }
          return at + 1;
        }
      }
      return at; // the brace back to the kept depth, cut by the windows
    }
  };
  for (long i = start + 1; i < end && close < 0;)
  {
    if (static_cast<unsigned long>(i - ioScan.base) >= 64)
      ioScan.Load(i);
    item = Room(_items.room, items, 64);
    if constexpr (ListDepth > 1)
    {
      subItem = Room(_subItems.room, subItems, 64);
      subCountOf = Room(_subCounts.room, subCounts, 64);
    }
    const long base = ioScan.base;
    const uint64_t commas = ioScan.commas;
    const uint64_t others = ioScan.others;
    // Separators deeper than the items the column keeps are left out of the mask.
    uint64_t mask = (depth <= ListDepth ? commas | others : others) & (~uint64_t(0) << (i - base));
    i = base + 64;
    if (!mask && depth > ListDepth)
    {
      i = passDeep(i);
      continue;
    }
    while (mask)
    {
      const int bit = __builtin_ctzll(mask);
      const long at = base + bit;
      mask &= mask - 1;
      const char c = line[at];
      if (c == ',')
      {
        if (depth == 1)
        {
          if (!itemBraced)
          {
            item[items++] = Span{itemStart, at - itemStart};
            if constexpr (ListDepth > 1)
            {
              // A bare item is one item of its own (none when empty).
              if (at > itemStart)
                subItem[subItems++] = Span{itemStart, at - itemStart};
              subCountOf[subCounts++] = at > itemStart ? 1 : 0;
            }
          }
          itemStart = at + 1;
          itemBraced = false;
        }
        else if constexpr (ListDepth > 1)
        {
          if (itemBraced) // at depth 2
          {
            if (!subBraced)
            {
              subItem[subItems++] = Span{subStart, at - subStart};
              ++subCount;
            }
            subStart = at + 1;
            subBraced = false;
          }
        }
        continue;
      }
      if (c == '\\')
      {
        escaped = true;
        if (bit == 63)
        {
          i = at + 2; // the byte it makes literal starts the next window
          break;
        }
        mask &= ~(uint64_t(2) << bit);
        continue;
      }
      if (c == '{')
      {
        if (depth == 1)
        {
          if (at == itemStart)
          {
            itemBraced = true;
            subStart = at + 1;
            subBraced = false;
            subCount = 0;
          }
          else
            regular = false;
        }
        else if constexpr (ListDepth > 1)
        {
          if (depth == 2 && itemBraced)
          {
            if (at == subStart)
              subBraced = true;
            else
              regular = false;
          }
        }
        if (++depth == ListDepth + 1)
          mask &= others;
        continue;
      }
      // A closing brace.
      if (--depth == ListDepth)
        mask |= commas & ~((uint64_t(2) << bit) - 1);
      if (depth == 0)
      {
        if (!itemBraced && at > start + 1)
        {
          item[items++] = Span{itemStart, at - itemStart};
          if constexpr (ListDepth > 1)
          {
            if (at > itemStart)
              subItem[subItems++] = Span{itemStart, at - itemStart};
            subCountOf[subCounts++] = at > itemStart ? 1 : 0;
          }
        }
        close = at;
        break;
      }
      if (depth == 1 && itemBraced)
      {
        item[items++] = Span{itemStart + 1, at - itemStart - 1};
        if constexpr (ListDepth > 1)
        {
          if (!subBraced && at > itemStart + 1)
          {
            subItem[subItems++] = Span{subStart, at - subStart};
            ++subCount;
          }
          subCountOf[subCounts++] = subCount;
        }
        if (!followedBySeparator(at))
          regular = false;
      }
      else if constexpr (ListDepth > 1)
      {
        if (depth == 2 && itemBraced && subBraced)
        {
          subItem[subItems++] = Span{subStart + 1, at - subStart - 1};
          ++subCount;
          if (!followedBySeparator(at))
            regular = false;
        }
      }
    }
    if (depth > ListDepth && close < 0 && i == base + 64)
      i = passDeep(i); // the window is passed
  }
  _items.count = items;
  if constexpr (ListDepth > 1)
  {
    _subItems.count = subItems;
    _subCounts.count = subCounts;
  }
  oEscaped = escaped;
  if (!_CloseBraced(line, end, start, close < 0 ? end : close, ioPos, oContent, oError))
    return false;
  oItemsCut = regular;
  return true;
}

inline bool QORA5ReplyReader::_CutShortList(Scanner& ioScan, long& ioPos, int iField, const Column& iColumn,
                                            QORA5::CsvRow& ioRow)
{
  const char* line = ioScan.line;
  const long end = ioScan.end;
  const long first = ioPos + 1; // the first byte of the content
  if (first >= end)
    return false;
  // A list that does not close in the window from before is looked for in the one from its
  // first byte.
  if (static_cast<unsigned long>(first - ioScan.base) >= 64 || !(ioScan.others >> (first - ioScan.base)))
    ioScan.Load(first);
  const int from = static_cast<int>(first - ioScan.base);
  const uint64_t others = ioScan.others >> from;
  if (!others)
    return false;
  // The first brace or backslash closes the list, followed by the end or a separator, and the
  // list is not empty ({} is made before).
  const long close = first + __builtin_ctzll(others);
  if (line[close] != '}' || close == first || (close + 1 != end && line[close + 1] != ','))
    return false;
  // The ends of the items: the separators before the closing brace, and it.
  const uint64_t closing = uint64_t(1) << (close - first);
  const uint64_t ends = ((ioScan.commas >> from) & (closing - 1)) | closing;
  const bool ints = iColumn.shortList == ShortInt;
  int values[64];
  int count = 0;
  if (ints)
  {
    long itemStart = first;
    for (uint64_t rest = ends; rest; rest &= rest - 1)
    {
      const long at = first + __builtin_ctzll(rest);
      if (at == itemStart || !ParseInt32At(line, itemStart, at - itemStart, values[count]))
        return false; // the general way records the leaf's error
      ++count;
      itemStart = at + 1;
    }
  }
  else
    count = PopCount(ends);
  QOROmxAny* kept = ioRow.KeptList(iField);
  QOROmxAny& value = ioRow.Data().emplace_back();
  if (ints)
    value.MakeIntList(values, count, kept);
  else
  {
    long itemStart = first;
    uint64_t rest = ends;
    value.MakeTextListInPlace(
      iColumn.kind, count,
      [&](int) {
        const long at = first + __builtin_ctzll(rest);
        const std::string_view text(line + itemStart, static_cast<size_t>(at - itemStart));
        itemStart = at + 1;
        rest &= rest - 1;
        return text;
      },
      kept);
  }
  ioPos = close + 1;
  return true;
}

bool QORA5ReplyReader::_SplitItems(const char* iLine, const Span& iContent, Stack<Span>& oItems,
                                   CutError& oError) const
{
  oItems.count = 0;
  if (iContent.length <= 0)
    return true;
  long end = iContent.begin + iContent.length;
  long pos = iContent.begin;
  for (;;)
  {
    Span item{0, 0};
    bool escaped;
    if (!_CutField(iLine, end, pos, item, oError, escaped))
      return false;
    oItems.Push(item);
    if (pos >= end)
      return true;
    ++pos;
  }
}

// The common leaves, a parser's, a text, an integer or a UUID without backslashes, are made
// here; the others (and a parser's failure, and leaves that do not fit their kind) out of line,
// so that this stays small enough to be inlined.
inline void QORA5ReplyReader::_MakeLeaf(const char* iLine, const Span& iLeaf, int iField, const Column* iColumn,
                                        QOROmxAny& oValue, QORA5::CsvRow& ioRow)
{
  const char* text = iLine + iLeaf.begin;
  const long length = iLeaf.length;
  if (!_leafMayEscape || length == 0 || !std::memchr(text, '\\', static_cast<size_t>(length)))
  {
    if (iColumn && iColumn->parser)
    {
      HRESULT hr = iColumn->parser->Build(text, static_cast<int>(length), iColumn->desc, oValue);
      if (FAILED(hr))
        _ParserFailed(iLine, iLeaf, iField, iColumn, hr, oValue, ioRow);
      return;
    }
    switch (iColumn ? iColumn->kind : QORA5::FieldText)
    {
    case QORA5::FieldInt:
    {
      int v = 0;
      if (length > 0 && ParseInt32(text, length, v))
      {
        oValue = v;
        return;
      }
      break;
    }
    case QORA5::FieldUuid:
    {
      unsigned char bytes[16];
      if (length == 32 && QORPlatformInternal::DecodeHex32(text, bytes))
      {
        oValue.SetUuid(QORUuid(bytes));
        return;
      }
      break;
    }
    case QORA5::FieldBool:
      break;
    default:
      oValue.SetText(std::string_view(text, static_cast<size_t>(length)));
      return;
    }
  }
  _MakeLeafSlow(iLine, iLeaf, iField, iColumn, oValue, ioRow);
}

namespace
{
// The most items of an integer list read before it is made (a longer one is made leaf by leaf).
constexpr int k_intListRoom = 64;
} // namespace

// The list of the leaves: sized once from their count, each leaf made in its place; the
// column's kind, parser and whether the list holds a backslash are looked at once for all.
inline __attribute__((always_inline)) void QORA5ReplyReader::_MakeLeaves(const char* iLine, const Span* iLeaves,
                                                                         int iCount, int iField, const Column* iColumn,
                                                                         QOROmxAny& oList, QOROmxAny* ioKept,
                                                                         QORA5::CsvRow& ioRow)
{
  const int kind = iColumn->kind;
  if (_leafMayEscape || kind == QORA5::FieldBool)
    oList.MakeListInPlace(kind, iCount, [&](int k, QOROmxAny& oLeaf) {
      _MakeLeaf(iLine, iLeaves[k], iField, iColumn, oLeaf, ioRow);
    });
  else if (const QORA5FieldParser* parser = iColumn->parser)
    oList.MakeListInPlace(kind, iCount, [&](int k, QOROmxAny& oLeaf) {
      const HRESULT hr =
        parser->Build(iLine + iLeaves[k].begin, static_cast<int>(iLeaves[k].length), iColumn->desc, oLeaf);
      if (FAILED(hr))
        _ParserFailed(iLine, iLeaves[k], iField, iColumn, hr, oLeaf, ioRow);
    });
  else if (kind == QORA5::FieldInt)
  {
    // A short list of good integers, the common one, is read first and made in one pass; a
    // leaf that is not one sends the list to the leaf by leaf way, which records its error.
    int values[k_intListRoom];
    int k = 0;
    if (iCount <= k_intListRoom)
      for (; k < iCount; ++k)
        if (iLeaves[k].length <= 0 || !ParseInt32At(iLine, iLeaves[k].begin, iLeaves[k].length, values[k]))
          break;
    if (k == iCount && iCount > 0)
      oList.MakeIntList(values, iCount, ioKept);
    else
      oList.MakeListInPlace(kind, iCount, [&](int k, QOROmxAny& oLeaf) {
        int v = 0;
        if (iLeaves[k].length > 0 && ParseInt32(iLine + iLeaves[k].begin, iLeaves[k].length, v))
          oLeaf = v;
        else
          _MakeLeafSlow(iLine, iLeaves[k], iField, iColumn, oLeaf, ioRow);
      });
  }
  else if (kind == QORA5::FieldUuid)
    oList.MakeListInPlace(kind, iCount, [&](int k, QOROmxAny& oLeaf) {
      unsigned char bytes[16];
      if (iLeaves[k].length == 32 && QORPlatformInternal::DecodeHex32(iLine + iLeaves[k].begin, bytes))
        oLeaf.SetUuid(QORUuid(bytes));
      else
        _MakeLeafSlow(iLine, iLeaves[k], iField, iColumn, oLeaf, ioRow);
    });
  else
    oList.MakeTextListInPlace(
      kind, iCount,
      [&](int k) { return std::string_view(iLine + iLeaves[k].begin, static_cast<size_t>(iLeaves[k].length)); },
      ioKept);
}

// The value of the field, made in its place at the end of the row's values.
inline __attribute__((always_inline)) void QORA5ReplyReader::_MakeField(const char* iLine, const Span& iContent,
                                                                        int iField, const Column* column,
                                                                        bool iItemsCut, QORA5::CsvRow& ioRow)
{
  QOROmxAny& value = ioRow.Data().emplace_back();
  int depth = column ? column->depth : 0;
  if (depth == 0)
  {
    _MakeLeaf(iLine, iContent, iField, column, value, ioRow);
    return;
  }
  CutError error;
  const long contentEnd = iContent.begin + iContent.length;
  if (!iItemsCut && !_SplitItems(iLine, iContent, _items, error))
  {
    _AddError(ioRow, iLine, contentEnd, error.column, iField, error.what, error.code);
    return;
  }
  if (_items.count > _peakItems)
    _peakItems = _items.count;
  if (depth == 1)
  {
    _MakeLeaves(iLine, _items.Data(), static_cast<int>(_items.count), iField, column, value,
                ioRow.KeptList(iField), ioRow);
    return;
  }
  if (_subItems.count > _peakSubItems)
    _peakSubItems = _subItems.count;
  const size_t items = iItemsCut ? _subCounts.count : _items.count;
  size_t next = 0; // first of the item's own items in _subItems
  value.MakeListInPlace(column->kind, static_cast<int>(items), [&](int k, QOROmxAny& oItem) {
    if (iItemsCut)
    {
      const Span* leaves = _subItems.Data() + next;
      const int count = _subCounts.Data()[k];
      next += static_cast<size_t>(count);
      _MakeLeaves(iLine, leaves, count, iField, column, oItem, nullptr, ioRow);
    }
    else if (!_SplitItems(iLine, _items.Data()[k], _fallbackItems, error))
      _AddError(ioRow, iLine, contentEnd, error.column, iField, error.what, error.code); // the item has no value
    else
    {
      if (_fallbackItems.count > _peakItems)
        _peakItems = _fallbackItems.count;
      _MakeLeaves(iLine, _fallbackItems.Data(), static_cast<int>(_fallbackItems.count), iField, column, oItem,
                  nullptr, ioRow);
    }
  });
}

void QORA5ReplyReader::_ParserFailed(const char* iLine, const Span& iLeaf, int iField, const Column* iColumn,
                                     HRESULT iResult, QOROmxAny& oValue, QORA5::CsvRow& ioRow)
{
  if (iResult == E_OUTOFMEMORY)
    QOROmxMemoryManager::OutOfMemory(); // not the leaf's fault
  oValue.Unset();
  QORUnicodeString id = iColumn->parser->GetIdentifier();
  std::string what = "parser ";
  what.append(id.View());
  what.append(" failed");
  _AddError(ioRow, iLine, iLeaf.begin + iLeaf.length, iLeaf.begin + 1, iField, what, "parserfailed");
}

void QORA5ReplyReader::_MakeLeafSlow(const char* iLine, const Span& iLeaf, int iField, const Column* iColumn,
                                     QOROmxAny& oValue, QORA5::CsvRow& ioRow)
{
  const char* text = iLine + iLeaf.begin;
  long length = iLeaf.length;
  if (_leafMayEscape && length > 0 && std::memchr(text, '\\', static_cast<size_t>(length)))
  {
    // Unescape into the reused buffer: a backslash makes the next byte literal and is dropped
    // (a backslash that ends the leaf has nothing to escape and stays).
    _scratch.clear();
    for (long i = 0; i < length; ++i)
    {
      if (text[i] == '\\' && i + 1 < length)
        ++i;
      _scratch.push_back(text[i]);
    }
    text = _scratch.data();
    length = static_cast<long>(_scratch.size());
    if (_scratch.size() > _peakScratch)
      _peakScratch = _scratch.size();
  }
  if (iColumn && iColumn->parser)
  {
    HRESULT hr = iColumn->parser->Build(text, static_cast<int>(length), iColumn->desc, oValue);
    if (FAILED(hr))
      _ParserFailed(iLine, iLeaf, iField, iColumn, hr, oValue, ioRow);
    return;
  }
  int kind = iColumn ? iColumn->kind : QORA5::FieldText;
  std::string_view view(text, static_cast<size_t>(length));
  if (kind != QORA5::FieldInt && kind != QORA5::FieldBool && kind != QORA5::FieldUuid)
  {
    oValue.SetText(view);
    return;
  }
  if (length == 0)
    return; // no value
  const char* what = nullptr;
  const char* code = nullptr;
  switch (kind)
  {
  case QORA5::FieldInt:
  {
    int v = 0;
    if (ParseInt32(text, length, v))
      oValue = v;
    else
    {
      what = "not a 32-bit integer";
      code = "badint";
    }
    break;
  }
  case QORA5::FieldBool:
  {
    bool b = false;
    if (ParseBool(view, b))
      oValue.SetBoolean(b);
    else
    {
      what = "not a boolean (TRUE, FALSE, true, false, 1 or 0)";
      code = "badbool";
    }
    break;
  }
  default:
  {
    bool ok = length == 32;
    for (long i = 0; ok && i < length; ++i)
      ok = IsHexDigit(text[i]);
    QORUuid uuid;
    if (ok && QOROmx::HexToUuid(text, 32, uuid, 0) == S_OK)
      oValue.SetUuid(uuid);
    else
    {
      what = "not a UUID (32 hexadecimal digits)";
      code = "baduuid";
    }
    break;
  }
  }
  if (what)
    _AddError(ioRow, iLine, iLeaf.begin + iLeaf.length, iLeaf.begin + 1, iField, what, code);
}

void QORA5ReplyReader::_AddError(QORA5::CsvRow& ioRow, const char* iLine, long iEnd, long iColumn, int iField,
                                 std::string_view iWhat, const char* iCode)
{
  // A line of bad leaves would otherwise cost far more memory than its bytes: past the cap
  // the errors are only counted, and one closing error says how many.
  if (_rowErrors >= MaxErrorsPerRow)
  {
    ++_rowErrorsDropped;
    ioRow.SetStatus(E_FAIL);
    return;
  }
  ++_rowErrors;
  _message = "line ";
  _message.append(std::to_string(_currentLine));
  _message.append(", column ");
  _message.append(std::to_string(iColumn));
  _message.append(", field ");
  _message.append(std::to_string(iField));
  if (iField >= 1 && static_cast<size_t>(iField) <= _columns.size())
  {
    _message.append(" (");
    _message.append(_columns[static_cast<size_t>(iField - 1)].desc.GetName().View());
    _message.append(")");
  }
  _message.append(": ");
  _message.append(iWhat);
  QORA5::ErrorDetail detail;
  detail.source = QORA5::ErrorFromReader;
  detail.field = iField;
  detail.byte = iColumn;
  detail.code = iCode;
  if (iColumn >= 1 && iColumn - 1 <= iEnd)
    detail.SetFound(iLine + iColumn - 1, iEnd - (iColumn - 1));
  ioRow.AddErrorText(_message, detail);
  ioRow.SetStatus(E_FAIL);
}
