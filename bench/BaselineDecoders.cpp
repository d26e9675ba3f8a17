/*
 * Decodes the same rows from reply text by hand and from JSON Lines through simdjson, and reduces
 * both to a comparable checksum. The floor goes from Decode through _Row and the recursive _Field
 * to _Leaf; the peer goes from Decode through Walk to WalkLeaf. Both fill a RowValues, sharing the
 * UUID and semantic-relation decoding, and fold it into the running hash before the next row
 * clears it. Errors and hash are never reset, so two checksums compare only after the same number
 * of passes. Load must come before the peer's Decode.
 */
#include "BaselineDecoders.h"

#include <simdjson.h>

#include <cstring>

#include <emmintrin.h>

namespace QORBench
{
namespace
{
inline uint64_t Mix(uint64_t iHash, uint64_t iValue)
{
  iHash ^= iValue + 0x9E3779B97F4A7C15ull + (iHash << 6) + (iHash >> 2);
  return iHash;
}
} // namespace

uint64_t RowValues::Fold(uint64_t iHash) const
{
  // The kinds are folded one after the other, so the order within a kind matters, but not how
  // kinds alternate in the row.
  for (const Uuid& u : uuids)
    iHash = Mix(iHash, u.lo ^ (u.hi * 31));
  for (int64_t i : ints)
    iHash = Mix(iHash, static_cast<uint64_t>(i));
  for (unsigned char b : bools)
    iHash = Mix(iHash, b);
  // A text counts by its length and first byte only: "PLM" gives 3 * 256 + 0x50 = 0x350. Texts
  // that differ further on fold alike.
  for (const TextRef& t : texts)
    iHash = Mix(iHash, (static_cast<uint64_t>(t.length) << 8) | (t.length ? static_cast<unsigned char>(t.text[0]) : 0u));
  return iHash;
}

namespace
{
// Sixteen hexadecimal characters to their nibbles (0 to 15); oBad gets 0xFF in the lanes
// that hold no hexadecimal digit.
inline __m128i HexNibbles(__m128i iChars, __m128i& oBad)
{
  const __m128i zero = _mm_set1_epi8('0' - 1), nine = _mm_set1_epi8('9' + 1);
  // Setting bit 0x20 maps 'A' to 'F' onto 'a' to 'f'. The digit test uses the original bytes,
  // since the bit would also turn 0x10 to 0x19 into digits.
  const __m128i lower = _mm_or_si128(iChars, _mm_set1_epi8(0x20));
  const __m128i a = _mm_set1_epi8('a' - 1), f = _mm_set1_epi8('f' + 1);
  // The compares are signed, so bytes from 0x80 up count as negative and fail both tests.
  __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(iChars, zero), _mm_cmplt_epi8(iChars, nine));
  __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(lower, a), _mm_cmplt_epi8(lower, f));
  oBad = _mm_andnot_si128(_mm_or_si128(isDigit, isLetter), _mm_set1_epi8(-1));
  __m128i digit = _mm_and_si128(isDigit, _mm_sub_epi8(iChars, _mm_set1_epi8('0')));
  __m128i letter = _mm_and_si128(isLetter, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10)));
  return _mm_or_si128(digit, letter);
}

// Pairs of nibbles (high first) to bytes, as 16-bit lanes below 256.
inline __m128i NibblePairs(__m128i iNibbles)
{
  // The first character of a pair is the low byte of its little-endian lane: "3f" arrives as
  // 0x0F03, 0x03 moves up to 0x30 and 0x0F comes down, giving 0x3F.
  __m128i high = _mm_slli_epi16(_mm_and_si128(iNibbles, _mm_set1_epi16(0x00FF)), 4);
  return _mm_or_si128(high, _mm_srli_epi16(iNibbles, 8));
}
} // namespace

bool DecodeHex32(const char* iText, size_t iLength, RowValues::Uuid& oUuid)
{
  if (iLength < 32)
    return false;
  __m128i bad0, bad1;
  __m128i n0 = HexNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(iText)), bad0);
  __m128i n1 = HexNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(iText + 16)), bad1);
  __m128i bytes = _mm_packus_epi16(NibblePairs(n0), NibblePairs(n1));
  unsigned char raw[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(raw), bytes);
  // The bytes in text order, read as two big-endian halves (as the digits are written).
  oUuid.lo = __builtin_bswap64(*reinterpret_cast<const uint64_t*>(raw));
  oUuid.hi = __builtin_bswap64(*reinterpret_cast<const uint64_t*>(raw + 8));
  return _mm_movemask_epi8(_mm_or_si128(bad0, bad1)) == 0;
}

bool DecodeInt(const char* iText, size_t iLength, int64_t& oValue)
{
  size_t i = 0;
  bool negative = false;
  if (i < iLength && (iText[i] == '+' || iText[i] == '-'))
    negative = (iText[i++] == '-');
  // After the sign 1 to 10 digits are allowed, so v stays below 10,000,000,000 and cannot
  // overflow; the 32-bit range is tested at the end. "-2147483648" passes, "2147483648" does not.
  if (i == iLength || iLength - i > 10)
    return false;
  int64_t v = 0;
  for (; i < iLength; ++i)
  {
    unsigned d = static_cast<unsigned char>(iText[i]) - '0';
    if (d > 9)
      return false;
    v = v * 10 + d;
  }
  v = negative ? -v : v;
  if (v < INT32_MIN || v > INT32_MAX)
    return false;
  oValue = v;
  return true;
}

bool DecodeBool(const char* iText, size_t iLength, unsigned char& oValue)
{
  std::string_view s(iText, iLength);
  if (s == "TRUE" || s == "true" || s == "1")
    oValue = 1;
  else if (s == "FALSE" || s == "false" || s == "0")
    oValue = 0;
  else
    return false;
  return true;
}

bool CutSRTokens(const char* iText, size_t iLength, std::string_view oTokens[7])
{
  // The first six commas, sixteen bytes at a time.
  const char* commas[6];
  int found = 0;
  size_t i = 0;
  const __m128i comma = _mm_set1_epi8(',');
  for (; found < 6 && i + 16 <= iLength; i += 16)
  {
    // Each set bit is a comma at that offset in the block; clearing the lowest bit after use takes
    // them left to right.
    unsigned mask = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(iText + i)), comma)));
    while (mask && found < 6)
    {
      commas[found++] = iText + i + __builtin_ctz(mask);
      mask &= mask - 1;
    }
  }
  for (; found < 6 && i < iLength; ++i)
    if (iText[i] == ',')
      commas[found++] = iText + i;
  if (found < 6)
    return false;
  const char* start = iText;
  for (int t = 0; t < 6; ++t)
  {
    oTokens[t] = std::string_view(start, static_cast<size_t>(commas[t] - start));
    start = commas[t] + 1;
  }
  // The seventh token takes all that is left, later commas included, and must not be empty.
  oTokens[6] = std::string_view(start, static_cast<size_t>(iText + iLength - start));
  return !oTokens[6].empty();
}

void DecodeSRTokens(const std::string_view* iTokens, RowValues& ioValues)
{
  // T1: the classification.
  int64_t classification = iTokens[0] == "businessobject" ? 1 : (iTokens[0] == "connection" ? 2 : 7);
  ioValues.ints.push_back(classification);
  ioValues.texts.push_back({iTokens[1].data(), static_cast<uint32_t>(iTokens[1].size())});
  for (int t = 2; t < 5; ++t)
  {
    RowValues::Uuid u;
    if (!DecodeHex32(iTokens[t].data(), iTokens[t].size(), u))
      ++ioValues.errors;
    ioValues.uuids.push_back(u);
  }
  // T6: a padded number (22 to 31 leading 'A' or 'F'), or a UUID.
  std::string_view t6 = iTokens[5];
  size_t pad = 0;
  while (pad < t6.size() && (t6[pad] == 'A' || t6[pad] == 'F'))
    ++pad;
  // Of 32 characters, 22 to 31 pads leave 1 to 10 for the number: 30 'A' and "42" give 42, 30 'F'
  // and "42" give -42. With fewer pads, or 32 of them, the token is read as a UUID.
  if (pad >= 22 && pad <= 31 && t6.size() == 32)
  {
    int64_t v = 0;
    for (size_t i = pad; i < t6.size(); ++i)
      v = v * 10 + (t6[i] - '0');
    ioValues.ints.push_back(t6[0] == 'F' ? -v : v);
  }
  else
  {
    RowValues::Uuid u;
    if (!DecodeHex32(t6.data(), t6.size(), u))
      ++ioValues.errors;
    ioValues.uuids.push_back(u);
  }
  ioValues.bools.push_back(iTokens[6].substr(0, 5) == "FALSE" ? 0 : 1);
}

// ---------------------------------------------------------------------------------------
// The floor.

FloorDecoder::FloorDecoder(const std::vector<ColumnSpec>& iColumns) : _columns(iColumns) {}

// Cuts the reply at each newline, even one inside braces, and drops one carriage return before it.
// Empty lines are neither decoded nor counted; a last line without a newline is still a row.
long long FloorDecoder::Decode(std::string_view iReply)
{
  long long rows = 0;
  const char* p = iReply.data();
  const char* end = p + iReply.size();
  while (p < end)
  {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    const char* rowEnd = (lineEnd > p && lineEnd[-1] == '\r') ? lineEnd - 1 : lineEnd;
    if (rowEnd > p)
    {
      _Row(p, rowEnd);
      ++rows;
    }
    p = nl ? nl + 1 : end;
  }
  return rows;
}

namespace
{
// First of the bytes a, b, c in [iPos, iEnd), or iEnd; sixteen bytes at a time, never reading
// at or beyond iEnd.
inline const char* FindAny(const char* iPos, const char* iEnd, char iA, char iB, char iC)
{
  const __m128i a = _mm_set1_epi8(iA), b = _mm_set1_epi8(iB), c = _mm_set1_epi8(iC);
  while (iEnd - iPos >= 16)
  {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iPos));
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)), _mm_cmpeq_epi8(v, c));
    int mask = _mm_movemask_epi8(m);
    if (mask)
      return iPos + __builtin_ctz(static_cast<unsigned>(mask));
    iPos += 16;
  }
  while (iPos < iEnd && *iPos != iA && *iPos != iB && *iPos != iC)
    ++iPos;
  return iPos;
}
} // namespace

// One pass over the row: lists are cut item by item as their braces are met, so no byte is
// scanned twice (the tokens of a semantic-relation field excepted).
void FloorDecoder::_Row(const char* iBegin, const char* iEnd)
{
  _values.Clear();
  // Unescaped texts never exceed the row, so with this reserve scratch does not reallocate within
  // a row; the TextRefs into it would dangle otherwise.
  _values.scratch.reserve(static_cast<size_t>(iEnd - iBegin));
  const char* p = iBegin;
  size_t column = 0;
  // Fields past the known columns are read as plain text; the count test at the end reports them.
  static const ColumnSpec extra{"", LeafKind::Text, 0};
  while (true)
  {
    p = _Field(p, iEnd, column < _columns.size() ? _columns[column] : extra, 0, false);
    ++column;
    // The comma leads to another round even at the end of the row: "a,b," has three fields, the
    // last one empty.
    if (p < iEnd && *p == ',')
      ++p;
    else if (p < iEnd)
    {
      ++_values.errors; // bytes after a closing brace: skip to the next separator
      p = FindAny(p, iEnd, ',', ',', ',');
      if (p < iEnd)
        ++p;
      else
        break;
    }
    else
      break;
  }
  if (column != _columns.size())
    ++_values.errors;
  _hash = _values.Fold(_hash);
}

// iDepth counts the list levels entered so far; compared with the column's listDepth it tells
// whether a brace opens a list or a leaf. With listDepth 1, {a,{b,c}} gives the leaves "a" and
// "b,c". iInList makes a bare item end at a closing brace as well as at a comma. The separator
// itself is left for the caller to consume.
const char* FloorDecoder::_Field(const char* iPos, const char* iEnd, const ColumnSpec& iColumn, int iDepth, bool iInList)
{
  const char* p = iPos;
  if (p < iEnd && *p == '{')
  {
    ++p;
    if (iDepth < iColumn.listDepth)
    {
      // A list: items up to the matching brace.
      if (p < iEnd && *p == '}')
        return p + 1;
      // {} has returned above without an item, whereas {a,} still gives a second, empty item, as
      // the loop reads one after each comma.
      while (true)
      {
        p = _Field(p, iEnd, iColumn, iDepth + 1, true);
        if (p >= iEnd)
        {
          ++_values.errors; // unbalanced
          return iEnd;
        }
        if (*p == '}')
          return p + 1;
        if (*p == ',')
          ++p;
        else
        {
          ++_values.errors;
          p = FindAny(p, iEnd, ',', '}', '}');
          if (p >= iEnd || *p == '}')
            return p < iEnd ? p + 1 : iEnd;
          ++p;
        }
      }
    }
    // A braced leaf: content up to the matching brace.
    const char* q = FindAny(p, iEnd, '{', '}', '\\');
    // No nested brace or escape comes before the closing one, so the leaf can point straight into
    // the reply.
    if (q < iEnd && *q == '}')
    {
      _Leaf(p, q, false, iColumn.kind);
      return q + 1;
    }
    // Nested braces stay in the text: {a{b}c} gives a{b}c.
    int depth = 1;
    bool escaped = false;
    while (q < iEnd)
    {
      if (*q == '\\')
      {
        escaped = true;
        // The escaped byte is stepped over unseen, so an escaped brace does not change the depth.
        // This may pass iEnd, hence the tests below.
        q += 2;
      }
      else if (*q == '{')
        ++depth, ++q;
      else if (*q == '}' && --depth == 0)
        break;
      else
        ++q;
      q = q < iEnd ? FindAny(q, iEnd, '{', '}', '\\') : iEnd;
    }
    if (q >= iEnd)
    {
      ++_values.errors;
      _Leaf(p, iEnd, escaped, iColumn.kind);
      return iEnd;
    }
    _Leaf(p, q, escaped, iColumn.kind);
    return q + 1;
  }
  if (iDepth < iColumn.listDepth)
  {
    // A bare field where a list is expected: an empty list when empty, else one item.
    if (p == iEnd || *p == ',' || (iInList && *p == '}'))
      return p;
    // Goes down one level without consuming anything, so a bare value under two list levels still
    // ends as one leaf.
    return _Field(p, iEnd, iColumn, iDepth + 1, iInList);
  }
  // A bare leaf: up to the next separator (or the closing brace of the list it is in).
  const char* q = FindAny(p, iEnd, ',', iInList ? '}' : ',', '\\');
  bool escaped = false;
  // A backslash hides the next byte from the search, so a\,b is one leaf.
  while (q < iEnd && *q == '\\')
  {
    escaped = true;
    q = q + 2 < iEnd ? FindAny(q + 2, iEnd, ',', iInList ? '}' : ',', '\\') : iEnd;
  }
  _Leaf(p, q, escaped, iColumn.kind);
  return q;
}

// Turns the raw bytes of one leaf into a value. An empty leaf adds an empty text, but for the
// other kinds it adds nothing and is no error.
void FloorDecoder::_Leaf(const char* iBegin, const char* iEnd, bool iEscaped, LeafKind iKind)
{
  const char* text = iBegin;
  size_t length = static_cast<size_t>(iEnd - iBegin);
  if (iEscaped)
  {
    size_t start = _values.scratch.size();
    for (const char* q = iBegin; q < iEnd; ++q)
    {
      if (*q == '\\' && q + 1 < iEnd)
        ++q;
      _values.scratch.push_back(*q);
    }
    text = _values.scratch.data() + start;
    length = _values.scratch.size() - start;
  }
  switch (iKind)
  {
  case LeafKind::Text:
    _values.texts.push_back({text, static_cast<uint32_t>(length)});
    break;
  case LeafKind::Int:
  {
    int64_t v;
    if (length && DecodeInt(text, length, v))
      _values.ints.push_back(v);
    else if (length)
      ++_values.errors;
    break;
  }
  case LeafKind::Bool:
  {
    unsigned char v;
    if (length && DecodeBool(text, length, v))
      _values.bools.push_back(v);
    else if (length)
      ++_values.errors;
    break;
  }
  case LeafKind::Uuid:
  {
    RowValues::Uuid u;
    // The exact length is tested here because DecodeHex32 ignores what follows the 32nd character.
    if (length == 32 && DecodeHex32(text, length, u))
      _values.uuids.push_back(u);
    else if (length)
      ++_values.errors;
    break;
  }
  case LeafKind::SRField:
  {
    std::string_view tokens[7];
    if (CutSRTokens(text, length, tokens))
      DecodeSRTokens(tokens, _values);
    else if (length)
      ++_values.errors;
    break;
  }
  }
}

// ---------------------------------------------------------------------------------------
// The peer.

struct PeerDecoder::Impl
{
  simdjson::dom::parser parser;
  simdjson::padded_string json;
};

PeerDecoder::PeerDecoder(const std::vector<ColumnSpec>& iColumns) : _impl(new Impl), _columns(iColumns) {}
PeerDecoder::~PeerDecoder() = default;

void PeerDecoder::Load(std::string_view iJsonLines) { _impl->json = simdjson::padded_string(iJsonLines); }

namespace
{
void WalkLeaf(simdjson::dom::element iValue, LeafKind iKind, RowValues& ioValues)
{
  // get() gives an error code, so a true condition below means that the value has another type.
  switch (iKind)
  {
  case LeafKind::Text:
  {
    std::string_view s;
    if (iValue.get_string().get(s))
      ++ioValues.errors;
    else
      ioValues.texts.push_back({s.data(), static_cast<uint32_t>(s.size())});
    break;
  }
  case LeafKind::Int:
  {
    int64_t v;
    // A null integer adds nothing, like an empty leaf of the floor; a null of another kind counts
    // as an error.
    if (iValue.is_null())
      break;
    if (iValue.get_int64().get(v))
      ++ioValues.errors;
    else
      ioValues.ints.push_back(v);
    break;
  }
  case LeafKind::Bool:
  {
    bool v;
    if (iValue.get_bool().get(v))
      ++ioValues.errors;
    else
      ioValues.bools.push_back(v ? 1 : 0);
    break;
  }
  case LeafKind::Uuid:
  {
    std::string_view s;
    RowValues::Uuid u;
    if (iValue.get_string().get(s) || s.size() != 32 || !DecodeHex32(s.data(), s.size(), u))
      ++ioValues.errors;
    else
      ioValues.uuids.push_back(u);
    break;
  }
  case LeafKind::SRField:
  {
    simdjson::dom::array tokens;
    if (iValue.get_array().get(tokens))
    {
      ++ioValues.errors;
      break;
    }
    std::string_view t[7];
    size_t n = 0;
    for (simdjson::dom::element token : tokens)
    {
      // Tokens past the seventh are counted but not stored, which keeps the array in bounds and
      // lets the test below refuse them.
      if (n < 7 && token.get_string().get(t[n]))
        ++ioValues.errors;
      ++n;
    }
    if (n != 7)
      ++ioValues.errors;
    else
      DecodeSRTokens(t, ioValues);
    break;
  }
  }
}

// Goes down the arrays to the column's list depth and hands over the leaves in order, without
// recording where a list began or ended. A plain value where an array is due is an error here,
// while the floor takes it as one item.
void Walk(simdjson::dom::element iValue, const ColumnSpec& iColumn, int iDepth, RowValues& ioValues)
{
  if (iDepth >= iColumn.listDepth)
  {
    WalkLeaf(iValue, iColumn.kind, ioValues);
    return;
  }
  simdjson::dom::array items;
  if (iValue.get_array().get(items))
  {
    ++ioValues.errors;
    return;
  }
  for (simdjson::dom::element item : items)
    Walk(item, iColumn, iDepth + 1, ioValues);
}
} // namespace

long long PeerDecoder::Decode()
{
  long long rows = 0;
  simdjson::dom::document_stream stream;
  // Documents are parsed in batches of 1 MiB while the loop runs, so a row must fit in one batch;
  // later parse errors show up on the document, not here.
  if (_impl->parser.parse_many(_impl->json, 1 << 20).get(stream))
  {
    ++_values.errors;
    return 0;
  }
  for (auto doc : stream)
  {
    simdjson::dom::array fields;
    if (doc.get_array().get(fields))
    {
      ++_values.errors;
      continue;
    }
    _values.Clear();
    size_t column = 0;
    for (simdjson::dom::element field : fields)
    {
      // Surplus fields are only counted. The floor decodes them as text, so on such rows the
      // checksums may differ.
      if (column < _columns.size())
        Walk(field, _columns[column], 0, _values);
      ++column;
    }
    if (column != _columns.size())
      ++_values.errors;
    // Must come before the loop moves on: the texts point into the parser, which reuses its buffer
    // for the next document.
    _hash = _values.Fold(_hash);
    ++rows;
  }
  return rows;
}
} // namespace QORBench
