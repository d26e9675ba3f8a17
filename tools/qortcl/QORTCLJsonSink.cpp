#include "QORTCLJsonSink.h"

#include "QORTCLBoxRenderer.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Buffers above this are given back when a whole window of lines needed less than an eighth.
constexpr size_t k_keepCapacity = 1 << 20;
constexpr unsigned k_window = 256;

// What each byte of a text becomes: 0 itself, 1 the start of a UTF-8 check (0x80 and above),
// otherwise the letter of its escape ('u' for \u00XX).
struct ByteClassTable
{
  unsigned char value[256];
  constexpr ByteClassTable() : value()
  {
    for (int c = 0; c < 0x20; ++c)
      value[c] = 'u';
    value['\b'] = 'b';
    value['\t'] = 't';
    value['\n'] = 'n';
    value['\f'] = 'f';
    value['\r'] = 'r';
    value['"'] = '"';
    value['\\'] = '\\';
    for (int c = 0x80; c < 0x100; ++c)
      value[c] = 1;
  }
};
constexpr ByteClassTable k_byteClass;

constexpr char k_hexDigits[] = "0123456789ABCDEF";

// "00" to "99", for writing numbers two digits at a time.
struct DigitPairTable
{
  char value[200];
  constexpr DigitPairTable() : value()
  {
    for (int i = 0; i < 100; ++i)
    {
      value[2 * i] = static_cast<char>('0' + i / 10);
      value[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairTable k_digitPairs;

constexpr char k_base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two Base64 letters of every twelve bits.
struct Base64PairTable
{
  char value[2 * 4096];
  constexpr Base64PairTable() : value()
  {
    for (int i = 0; i < 4096; ++i)
    {
      value[2 * i] = k_base64Alphabet[i >> 6];
      value[2 * i + 1] = k_base64Alphabet[i & 63];
    }
  }
};
constexpr Base64PairTable k_base64Pairs;

// The digits of iValue (below 10000) at o, without leading zeros; the position after them.
inline char* DigitsUpTo4(char* o, uint32_t iValue)
{
  if (iValue < 10)
  {
    *o = static_cast<char>('0' + iValue);
    return o + 1;
  }
  if (iValue < 100)
  {
    std::memcpy(o, k_digitPairs.value + 2 * iValue, 2);
    return o + 2;
  }
  if (iValue < 1000)
  {
    *o = static_cast<char>('0' + iValue / 100);
    std::memcpy(o + 1, k_digitPairs.value + 2 * (iValue % 100), 2);
    return o + 3;
  }
  std::memcpy(o, k_digitPairs.value + 2 * (iValue / 100), 2);
  std::memcpy(o + 2, k_digitPairs.value + 2 * (iValue % 100), 2);
  return o + 4;
}

// Exactly four digits of iValue (below 10000), leading zeros included.
inline char* Digits4(char* o, uint32_t iValue)
{
  std::memcpy(o, k_digitPairs.value + 2 * (iValue / 100), 2);
  std::memcpy(o + 2, k_digitPairs.value + 2 * (iValue % 100), 2);
  return o + 4;
}

// Exactly eight digits of iValue (below 10^8).
inline char* Digits8(char* o, uint32_t iValue)
{
  return Digits4(Digits4(o, iValue / 10000), iValue % 10000);
}

// The digits of iValue (below 10^8) without leading zeros.
inline char* DigitsUpTo8(char* o, uint32_t iValue)
{
  if (iValue < 10000)
    return DigitsUpTo4(o, iValue);
  return Digits4(DigitsUpTo4(o, iValue / 10000), iValue % 10000);
}

// Length of the valid UTF-8 sequence at iText, 0 when the bytes there are not one (overlong
// forms, surrogates and code points above U+10FFFF included).
inline size_t Utf8SequenceLength(const unsigned char* iText, size_t iLeft)
{
  unsigned char c = iText[0];
  size_t n;
  unsigned int min;
  if ((c & 0xE0) == 0xC0)
    n = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0)
    n = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0)
    n = 4, min = 0x10000;
  else
    return 0;
  if (n > iLeft)
    return 0;
  unsigned int cp = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i)
  {
    if ((iText[i] & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (iText[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}
} // namespace

QORTCLJsonSink::QORTCLJsonSink() : _state(k_root)
{
  _levels.reserve(32);
}

QORTCLJsonSink::~QORTCLJsonSink() = default;

void QORTCLJsonSink::Clear()
{
  if (_size > _windowPeak)
    _windowPeak = _size;
  if (++_windowLines >= k_window)
  {
    if (_capacity > k_keepCapacity && _windowPeak < _capacity / 8)
    {
      _data.reset();
      _capacity = 0;
    }
    _windowPeak = 0;
    _windowLines = 0;
  }
  _size = 0;
  _levels.clear();
  _state = k_root;
  _memo = LineMemo();
}

void QORTCLJsonSink::AppendLineTo(std::string& ioOut)
{
  *_Reserve(1) = '\n';
  ++_size;
  ioOut.append(_data.get(), _size);
}

void QORTCLJsonSink::_Grow(size_t iCount)
{
  size_t capacity = _capacity ? _capacity * 2 : 4096;
  while (capacity - _size < iCount)
    capacity *= 2;
  std::unique_ptr<char[]> data(new char[capacity]);
  if (_size)
    std::memcpy(data.get(), _data.get(), _size);
  _data = std::move(data);
  _capacity = capacity;
}

void QORTCLJsonSink::Key(std::string_view iKey)
{
  _WriteString(iKey);
}

void QORTCLJsonSink::String(std::string_view iText)
{
  _WriteString(iText);
}

char* QORTCLJsonSink::_WriteInt(char* o, long long iValue)
{
  unsigned long long u = static_cast<unsigned long long>(iValue);
  if (iValue < 0)
  {
    *o++ = '-';
    u = 0 - u;
  }
  // In parts of eight digits at most, so that the divisions stay in 32 bits.
  if (u < 100000000)
    return DigitsUpTo8(o, static_cast<uint32_t>(u));
  if (u < 10000000000000000ull)
    return Digits8(DigitsUpTo8(o, static_cast<uint32_t>(u / 100000000)), static_cast<uint32_t>(u % 100000000));
  const unsigned long long rest = u % 10000000000000000ull;
  o = DigitsUpTo4(o, static_cast<uint32_t>(u / 10000000000000000ull));
  return Digits8(Digits8(o, static_cast<uint32_t>(rest / 100000000)), static_cast<uint32_t>(rest % 100000000));
}

char* QORTCLJsonSink::_Base64At(char* o, const unsigned char* iData, size_t iSize)
{
  *o++ = '"';
  size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Six bytes a step while eight can be read: the four twelve bits of the first six of them,
  // in the order of the text once the word is turned big-endian.
  for (; i + 8 <= iSize; i += 6, o += 8)
  {
    uint64_t w;
    std::memcpy(&w, iData + i, 8);
    w = __builtin_bswap64(w);
    std::memcpy(o, k_base64Pairs.value + 2 * (w >> 52), 2);
    std::memcpy(o + 2, k_base64Pairs.value + 2 * ((w >> 40) & 0xFFF), 2);
    std::memcpy(o + 4, k_base64Pairs.value + 2 * ((w >> 28) & 0xFFF), 2);
    std::memcpy(o + 6, k_base64Pairs.value + 2 * ((w >> 16) & 0xFFF), 2);
  }
#endif
  // Three bytes are two halves of twelve bits, each two letters of the table.
  for (; i + 3 <= iSize; i += 3, o += 4)
  {
    const unsigned v = (unsigned(iData[i]) << 16) | (unsigned(iData[i + 1]) << 8) | iData[i + 2];
    std::memcpy(o, k_base64Pairs.value + 2 * (v >> 12), 2);
    std::memcpy(o + 2, k_base64Pairs.value + 2 * (v & 0xFFF), 2);
  }
  if (const size_t left = iSize - i)
  {
    const unsigned v = (unsigned(iData[i]) << 16) | (left == 2 ? unsigned(iData[i + 1]) << 8 : 0u);
    o[0] = k_base64Alphabet[(v >> 18) & 63];
    o[1] = k_base64Alphabet[(v >> 12) & 63];
    o[2] = left == 2 ? k_base64Alphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
    o += 4;
  }
  *o++ = '"';
  return o;
}

void QORTCLJsonSink::Value(const QOROmxAny& iValue)
{
  // Lists item by item here, so that their boxes (the relations of a row) and scalars are
  // written without the generic events' calls; the scalars as Cursor::Value writes them (kept
  // apart: the calls through one shared switch cost more on every value). Maps and the other
  // kinds go through the generic events, which give the same text.
  if (iValue.IsList())
  {
    _Open('[', k_emptyArray);
    for (int i = 1, n = iValue.Size(); i <= n; ++i)
      Value(iValue[i]);
    _Close(']');
    return;
  }
  switch (iValue.Kind())
  {
  case omx_int:
  {
    int v = 0;
    iValue.GetInteger(v);
    Int(v);
    return;
  }
  case omx_string:
    _WriteString(iValue.TextView());
    return;
  case omx_uuid:
  {
    QORUuid u;
    iValue.GetUuid(u);
    _End(_WriteUuid(_Prefix(_Reserve(35)), u));
    return;
  }
  case omx_object:
    QORTCLBoxRenderer::Render(static_cast<IUnknown*>(iValue), *this);
    return;
  default:
    QORA5RecordSink::Value(iValue);
    return;
  }
}

char* QORTCLJsonSink::Cursor::_Refill(char* o, size_t iCount)
{
  _sink._End(o);
  _sink._Grow(iCount);
  _end = _sink._data.get() + _sink._capacity;
  return _sink._data.get() + _sink._size;
}

char* QORTCLJsonSink::Cursor::Value(char* o, const QOROmxAny& iValue)
{
  if (!iValue.IsList())
    switch (iValue.Kind())
    {
    case omx_int:
    {
      int v = 0;
      iValue.GetInteger(v);
      return Int(Room(o, 20), v);
    }
    case omx_string:
      return String(o, iValue.TextView());
    case omx_uuid:
    {
      QORUuid u;
      iValue.GetUuid(u);
      return Uuid(Room(o, 34), u);
    }
    case omx_void:
      // No value (a synchronization entry without information).
      return Raw(Room(o, 4), "null");
    default:
      break;
    }
  // Through the sink's events, as a value outside every container (no separator, and its
  // containers open and close on their own), then back to the shape.
  _sink._End(o);
  const unsigned char state = _sink._state;
  _sink._state = k_root;
  _sink.Value(iValue);
  _sink._state = state;
  _end = _sink._data.get() + _sink._capacity;
  return _sink._data.get() + _sink._size;
}

void QORTCLJsonSink::Object(IUnknown* iObject)
{
  QORTCLBoxRenderer::Render(iObject, *this);
}

std::string QORTCLJsonSink::Quoted(std::string_view iText)
{
  std::unique_ptr<char[]> room(new char[StringRoom(iText.size())]);
  return std::string(room.get(), static_cast<size_t>(_StringAt(room.get(), iText) - room.get()));
}

void QORTCLJsonSink::_WriteString(std::string_view iText)
{
  char* o = _Prefix(_Reserve(StringRoom(iText.size())));
  _End(_StringAt(o, iText));
}

char* QORTCLJsonSink::_StringAt(char* o, std::string_view iText)
{
  const size_t n = iText.size();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(iText.data());
  const unsigned char* const end = p + n;
  *o++ = '"';
  // Most texts are short and plain (keys, identifiers, numbers as text): two overlapping
  // loads test and copy them whole.
  if (n >= 8 && n <= 16)
  {
    uint64_t head, tail;
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, end - 8, 8);
#if defined(__SSE2__)
    // Both words tested in one register.
    const __m128i x = _mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head));
    const __m128i special =
      _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                   _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    if (_mm_movemask_epi8(special) == 0)
#else
    if (!_HasSpecialByte(head) && !_HasSpecialByte(tail))
#endif
    {
      std::memcpy(o, &head, 8);
      std::memcpy(o + n - 8, &tail, 8);
      o[n] = '"';
      return o + n + 1;
    }
  }
  else if (n < 4)
  {
    // Empty and very short texts (empty type names, short keys): byte by byte.
    unsigned char special = 0;
    for (size_t i = 0; i < n; ++i)
      special |= k_byteClass.value[p[i]];
    if (!special)
    {
      for (size_t i = 0; i < n; ++i)
        o[i] = static_cast<char>(p[i]);
      o[n] = '"';
      return o + n + 1;
    }
  }
  else if (n < 8)
  {
    uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, end - 4, 4);
    if (!_HasSpecialByte(static_cast<uint64_t>(head) << 32 | tail))
    {
      std::memcpy(o, &head, 4);
      std::memcpy(o + n - 4, &tail, 4);
      o[n] = '"';
      return o + n + 1;
    }
  }
#if defined(__SSE2__)
  else if (n > 16 && n <= 32)
  {
    const __m128i below = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i special = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(head, below), _mm_cmplt_epi8(tail, below)),
                   _mm_or_si128(_mm_cmpeq_epi8(head, quote), _mm_cmpeq_epi8(tail, quote))),
      _mm_or_si128(_mm_cmpeq_epi8(head, backslash), _mm_cmpeq_epi8(tail, backslash)));
    if (_mm_movemask_epi8(special) == 0)
    {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), head);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n - 16), tail);
      o[n] = '"';
      return o + n + 1;
    }
  }
#endif
  return _WriteEscaped(p, end, o);
}

char* QORTCLJsonSink::_WriteEscaped(const unsigned char* p, const unsigned char* end, char* o)
{
  for (;;)
  {
    // A plain run: sixteen bytes at a time, then eight, then one.
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x20); // signed: 0x80 and above are below it too
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16)
    {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i special =
        _mm_or_si128(_mm_cmplt_epi8(x, below), _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
      const int mask = _mm_movemask_epi8(special);
      if (mask)
      {
        const int k = __builtin_ctz(static_cast<unsigned>(mask));
        p += k;
        o += k;
        goto special;
      }
      p += 16;
      o += 16;
    }
#endif
    while (end - p >= 8)
    {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (_HasSpecialByte(word))
        break;
      std::memcpy(o, &word, 8);
      p += 8;
      o += 8;
    }
    while (p < end && k_byteClass.value[*p] == 0)
      *o++ = static_cast<char>(*p++);
    if (p == end)
      break;
#if defined(__SSE2__)
  special:
#endif
    const unsigned char c = *p;
    const unsigned char what = k_byteClass.value[c];
    if (what == 0)
      *o++ = static_cast<char>(*p++); // only after the eight-byte test's false alarm
    else if (what != 1)
    {
      *o++ = '\\';
      *o++ = static_cast<char>(what);
      if (what == 'u')
      {
        *o++ = '0';
        *o++ = '0';
        *o++ = k_hexDigits[c >> 4];
        *o++ = k_hexDigits[c & 0xF];
      }
      ++p;
    }
    else if (const size_t len = Utf8SequenceLength(p, static_cast<size_t>(end - p)))
    {
      std::memcpy(o, p, len);
      o += len;
      p += len;
    }
    else
    {
      std::memcpy(o, "\xEF\xBF\xBD", 3);
      o += 3;
      ++p;
    }
  }
  *o++ = '"';
  return o;
}
