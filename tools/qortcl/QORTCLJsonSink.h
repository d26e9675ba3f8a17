// The JSON emitter of the decoder's output: a record sink that writes compact JSON text into a
// buffer of its own, one line at a time.
//
// Output is half of the decoder's time, so texts are written in one pass: plain runs are found
// sixteen bytes at a time and copied in blocks, escapes come from a table, and UTF-8 is checked
// on the way (a byte that breaks it becomes U+FFFD, so that every line stays valid JSON). The
// text is the same, byte for byte, as RapidJSON's Writer gives for the cleaned texts.
//
// The class is final and its small events are inline: the writer and the box renderer hold it
// by its own type, so their events are direct calls without dispatch. Fixed member names go
// through KeyLiteral, which copies the quoted name without scanning it.
#pragma once

#include "QORA5RecordBuilders.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Lines of JSON text gathered in one buffer, each written in place at its end by the sink
// (QORTCLJsonSink::LineIn), without a copy of each line.
struct QORTCLJsonLines
{
  std::unique_ptr<char[]> data;
  size_t size = 0;
  size_t capacity = 0;

  std::string_view View() const { return std::string_view(data.get(), size); }
  // Empties it; the buffer is kept.
  void Clear() { size = 0; }
  // Empties it and gives its buffer back.
  void Release()
  {
    data.reset();
    size = capacity = 0;
  }
};

class QORTCLJsonSink final : public QORA5RecordSink
{
public:
  QORTCLJsonSink();
  ~QORTCLJsonSink() override;
  QORTCLJsonSink(const QORTCLJsonSink&) = delete;
  QORTCLJsonSink& operator=(const QORTCLJsonSink&) = delete;

  // Starts a new line: the text and the nesting of the previous one are dropped. After an
  // outlier line the buffer is given back once the recent lines need far less.
  void Clear();
  // Ends the line with LF and appends it to ioOut.
  void AppendLineTo(std::string& ioOut);
  // While it lives, the sink writes a new line in place at the end of ioLines (the sink's own
  // buffer is left aside); End ends the line with LF. A line not ended (its writing threw) is
  // taken off ioLines again, so that they hold whole lines only.
  class LineIn
  {
  public:
    LineIn(QORTCLJsonSink& ioSink, QORTCLJsonLines& ioLines) : _sink(ioSink), _lines(ioLines), _start(ioLines.size)
    {
      _sink._Swap(_lines);
      _sink._levels.clear();
      _sink._state = k_root;
      _sink._memo = LineMemo();
    }
    ~LineIn()
    {
      _sink._memo = LineMemo();
      _sink._Swap(_lines);
      if (!_ended)
        _lines.size = _start;
    }
    LineIn(const LineIn&) = delete;
    LineIn& operator=(const LineIn&) = delete;
    void End()
    {
      *_sink._Reserve(1) = '\n';
      ++_sink._size;
      _ended = true;
    }

  private:
    QORTCLJsonSink& _sink;
    QORTCLJsonLines& _lines;
    size_t _start;
    bool _ended = false;
  };
  std::string_view View() const { return std::string_view(_data.get(), _size); }

  void StartObject() override { _Open('{', k_emptyObject); }
  void EndObject() override { _Close('}'); }
  void StartArray() override { _Open('[', k_emptyArray); }
  void EndArray() override { _Close(']'); }
  void Key(std::string_view iKey) override;
  void String(std::string_view iText) override;
  void Int(long long iValue) override { _End(_IntAt(_Prefix(_Reserve(25)), iValue)); }
  void Bool(bool iValue) override { _End(_BoolAt(_Prefix(_Reserve(9)), iValue)); }
  void Null() override
  {
    char* o = _Prefix(_Reserve(5));
    std::memcpy(o, "null", 4);
    _End(o + 4);
  }
  // Boxed objects go through the decoder's box renderer.
  void Object(IUnknown* iObject) override;

  // A member name known to need no escape (a literal of the program): the same text as
  // Key(iKey), without the scan.
  template <size_t N>
  void KeyLiteral(const char (&iKey)[N])
  {
    _End(_QuotedAt(_Prefix(_Reserve(N + 2)), iKey));
  }
  // A member name quoted and escaped already (by Quoted): the same text as Key with the name,
  // without the scan.
  void KeyQuoted(std::string_view iQuoted)
  {
    char* o = _Prefix(_Reserve(iQuoted.size() + 1));
    std::memcpy(o, iQuoted.data(), iQuoted.size());
    _End(o + iQuoted.size());
  }
  // A value whose JSON text is a literal of the program ("[]", a quoted text needing no
  // escape): the same text as its events.
  template <size_t N>
  void ValueLiteral(const char (&iText)[N])
  {
    char* o = _Prefix(_Reserve(N));
    std::memcpy(o, iText, N - 1);
    _End(o + N - 1);
  }
  // The text as String writes it, quotes included, for KeyQuoted.
  static std::string Quoted(std::string_view iText);
  // A member of an object with a literal name and its value, in one step: the same text as
  // KeyLiteral(iKey) followed by Int or Bool.
  template <size_t N>
  void MemberInt(const char (&iKey)[N], long long iValue)
  {
    _End(_IntAt(_MemberName(_Reserve(N + 28), iKey), iValue));
  }
  template <size_t N>
  void MemberBool(const char (&iKey)[N], bool iValue)
  {
    _End(_BoolAt(_MemberName(_Reserve(N + 12), iKey), iValue));
  }
  // The same as QORA5RecordSink::Value, with the scalars written here directly.
  void Value(const QOROmxAny& iValue);

  // What a renderer keeps of the line being written, so that a part it wrote before is copied
  // rather than written again (the extension names the relations of a row share): the object
  // it was written for, which lives as long as the line, and where it is in the line.
  // Forgotten whenever a line starts.
  struct LineMemo
  {
    const void* key = nullptr;
    size_t offset = 0;
    size_t length = 0;
  };
  LineMemo& Memo() { return _memo; }

  // Room a text or a Base64 text may take: six bytes (\u00XX) for every byte (U+FFFD takes
  // three), the quotes, and the sixteen bytes a block store may write past what it keeps.
  static constexpr size_t StringRoom(size_t iSize) { return 6 * iSize + 3 + 16; }
  static constexpr size_t Base64Room(size_t iSize) { return (iSize + 2) / 3 * 4 + 3; }

  // Writes one value of a known shape in place, for the renderers of boxed values: the fixed
  // member names and punctuation are copied as literals and the fields written straight after
  // them, with no container states (the shape is known) and one test of the room per text or
  // per Room call. The position is the caller's local (a pointer held in an object would be
  // read again after every byte written, since bytes may alias it). Begin writes the value's
  // separator; the sink's own events may be used again once Finish is called.
  class Cursor
  {
  public:
    explicit Cursor(QORTCLJsonSink& ioSink) : _sink(ioSink) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    char* Begin(size_t iRoom)
    {
      char* o = _sink._Prefix(_sink._Reserve(iRoom));
      _end = _sink._data.get() + _sink._capacity;
      return o;
    }
    // Room at o for iCount more bytes for the unchecked writers below.
    char* Room(char* o, size_t iCount)
    {
      if (static_cast<size_t>(_end - o) < iCount)
        o = _Refill(o, iCount);
      return o;
    }
    // Unchecked: each needs the room of its text (Int 20 bytes, Bool 8, Uuid 34). Uuid writes
    // the 32 upper-case hexadecimal digits Value() gives for a UUID.
    template <size_t N>
    char* Raw(char* o, const char (&iText)[N]) const
    {
      assert(static_cast<size_t>(_end - o) >= N - 1);
      std::memcpy(o, iText, N - 1);
      return o + N - 1;
    }
    char* Int(char* o, long long iValue) const
    {
      assert(_end - o >= 20);
      return _IntAt(o, iValue);
    }
    char* Bool(char* o, bool iValue) const
    {
      assert(_end - o >= 8);
      return _BoolAt(o, iValue);
    }
    char* Uuid(char* o, const QORUuid& iUuid) const
    {
      assert(_end - o >= 34);
      return _WriteUuid(o, iUuid);
    }
    // Checked: each makes its own room. Base64 writes the padded text of QORPLMBase64Converter.
    char* String(char* o, std::string_view iText)
    {
      o = Room(o, StringRoom(iText.size()));
      // Most texts of a box are short and plain (types, stores, names): tested and copied here.
      if (char* end = _PlainShortAt(o, iText))
        return end;
      return _StringAt(o, iText);
    }
    char* Base64(char* o, const unsigned char* iData, size_t iSize)
    {
      return _Base64At(Room(o, Base64Room(iSize)), iData, iSize);
    }
    // Any variant, as Value() writes it.
    char* Value(char* o, const QOROmxAny& iValue);
    LineMemo& Memo() { return _sink._memo; }
    // Where o is in the line, and the iLength bytes of the line at iOffset (before o) copied at
    // o again; the room is made.
    size_t OffsetOf(const char* o) const { return static_cast<size_t>(o - _sink._data.get()); }
    char* Repeat(char* o, size_t iOffset, size_t iLength)
    {
      o = Room(o, iLength);
      std::memcpy(o, _sink._data.get() + iOffset, iLength);
      return o + iLength;
    }
    // The text ends at o.
    void Finish(char* o) { _sink._End(o); }

  private:
    __attribute__((noinline)) char* _Refill(char* o, size_t iCount);

    QORTCLJsonSink& _sink;
    char* _end = nullptr;
  };

private:
  // States of an open container, and what a value written into it needs before it. The root,
  // outside every container, is a state of its own that needs no separator.
  enum : unsigned char
  {
    k_emptyArray,
    k_array,
    k_emptyObject,
    k_afterKey,
    k_afterValue,
    k_root
  };
  static constexpr char k_separator[] = {0, ',', 0, ':', ',', 0};
  static constexpr unsigned char k_next[] = {k_array, k_array, k_afterKey, k_afterValue, k_afterKey, k_root};

  // Writes at ioOut the separator a value needs in the current container (',' between items,
  // ':' after a key), if any; the position after it.
  char* _Prefix(char* ioOut)
  {
    // Written always and kept only when needed: the containers' states do not branch.
    const char separator = k_separator[_state];
    *ioOut = separator;
    _state = k_next[_state];
    return ioOut + (separator != 0);
  }
  void _Open(char iBracket, unsigned char iState)
  {
    char* o = _Prefix(_Reserve(2));
    *o++ = iBracket;
    _End(o);
    _levels.push_back(_state);
    _state = iState;
  }
  // Back to the enclosing container.
  void _Close(char iBracket)
  {
    if (!_levels.empty())
    {
      _state = _levels.back();
      _levels.pop_back();
    }
    *_Reserve(1) = iBracket;
    ++_size;
  }
  // The text now ends at iEnd.
  void _End(char* iEnd) { _size = static_cast<size_t>(iEnd - _data.get()); }
  // Room for iCount more bytes.
  char* _Reserve(size_t iCount)
  {
    if (_capacity - _size < iCount)
      _Grow(iCount);
    return _data.get() + _size;
  }
  // The number at o, which has 20 bytes of room; the position after it. Written here, for the
  // events, the members and the cursor alike.
  static char* _IntAt(char* o, long long iValue)
  {
    // Most numbers of a row are small (positions, roles, flags).
    if (static_cast<unsigned long long>(iValue) < 10)
      *o++ = static_cast<char>('0' + iValue);
    else
      o = _WriteInt(o, iValue);
    return o;
  }
  // A number of two digits or more at o; the position after it.
  static char* _WriteInt(char* o, long long iValue);
  // true or false at o, which has 8 bytes of room; the position after it.
  static char* _BoolAt(char* o, bool iValue)
  {
    // Both words fit in eight bytes; only the length differs.
    std::memcpy(o, iValue ? "true\0\0\0\0" : "false\0\0\0", 8);
    return o + (iValue ? 4 : 5);
  }
  // The literal name in quotes at o; the position after it.
  template <size_t N>
  static char* _QuotedAt(char* o, const char (&iKey)[N])
  {
    *o = '"';
    std::memcpy(o + 1, iKey, N - 1);
    o[N] = '"';
    return o + N + 1;
  }
  // The quoted digits of the UUID at o; the position after them (inline: a box has many).
  static char* _WriteUuid(char* o, const QORUuid& iUuid)
  {
    *o++ = '"';
    const unsigned char* b = iUuid.Bytes();
#if defined(__SSE2__)
    // Both digits of every byte at once: each nibble plus '0', plus 7 more above 9 ('A'..'F').
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(x, 4), nibble);
    const __m128i low = _mm_and_si128(x, nibble);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i letter = _mm_set1_epi8('A' - '0' - 10);
    auto digits = [&](__m128i d) {
      return _mm_add_epi8(_mm_add_epi8(d, zero), _mm_and_si128(_mm_cmpgt_epi8(d, nine), letter));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), digits(_mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), digits(_mm_unpackhi_epi8(high, low)));
#else
    for (int i = 0; i < 16; ++i)
    {
      o[2 * i] = "0123456789ABCDEF"[b[i] >> 4];
      o[2 * i + 1] = "0123456789ABCDEF"[b[i] & 0xF];
    }
#endif
    o[32] = '"';
    return o + 33;
  }

  // The separator and the quoted name of a member at o, with its colon; the position after it.
  // In an object a member follows nothing or a value, and a value follows it.
  template <size_t N>
  char* _MemberName(char* o, const char (&iKey)[N])
  {
    const char separator = k_separator[_state];
    *o = separator;
    o = _QuotedAt(o + (separator != 0), iKey);
    *o = ':';
    _state = k_afterValue;
    return o + 1;
  }
  // Out of line, so that the writing paths stay small.
  __attribute__((noinline)) void _Grow(size_t iCount);
  // Exchanges the buffer and its text with ioLines.
  void _Swap(QORTCLJsonLines& ioLines) noexcept
  {
    std::swap(_data, ioLines.data);
    std::swap(_size, ioLines.size);
    std::swap(_capacity, ioLines.capacity);
  }
  // A key or a string, with the separator before it.
  void _WriteString(std::string_view iText);
  // The quoted text at o, which has StringRoom of it; the position after it.
  static char* _StringAt(char* o, std::string_view iText);
  // Whether any of the eight bytes needs more than a copy: below 0x20, '"', '\\', or 0x80 and
  // above.
  static bool _HasSpecialByte(uint64_t iWord)
  {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    const uint64_t quote = iWord ^ (ones * '"');
    const uint64_t backslash = iWord ^ (ones * '\\');
    const uint64_t below = (iWord - ones * 0x20) | (quote - ones) | (backslash - ones);
    return ((below & ~iWord) | iWord) & highs;
  }
  // A text of 4 to 16 bytes that needs no escape, quoted at o (StringRoom of it); the position
  // after it, or nullptr, nothing written, for any other text. Two overlapping loads cover it.
  static char* _PlainShortAt(char* o, std::string_view iText)
  {
    const size_t n = iText.size();
    const char* p = iText.data();
    if (n - 4 > 12)
      return nullptr;
    uint64_t head, tail;
    if (n >= 8)
    {
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
      if (_HasSpecialByte(head) || _HasSpecialByte(tail))
        return nullptr;
      std::memcpy(o + 1, &head, 8);
      std::memcpy(o + 1 + n - 8, &tail, 8);
    }
    else
    {
      uint32_t h, t;
      std::memcpy(&h, p, 4);
      std::memcpy(&t, p + n - 4, 4);
      if (_HasSpecialByte(static_cast<uint64_t>(h) << 32 | t))
        return nullptr;
      std::memcpy(o + 1, &h, 4);
      std::memcpy(o + 1 + n - 4, &t, 4);
    }
    o[0] = '"';
    o[n + 1] = '"';
    return o + n + 2;
  }
  // A single int, text or UUID of the variant at iRoom(the room it needs), as Value() writes
  // it; the position after it, or nullptr for every other value (left to the generic events).
  template <class RoomAt>
  static char* _ScalarAt(const QOROmxAny& iValue, RoomAt&& iRoom);
  // The quoted Base64 text at o, which has Base64Room of it; the position after it.
  static char* _Base64At(char* o, const unsigned char* iData, size_t iSize);
  // The text in [p, end) from its first byte that needs more than a copy, at o; the position
  // after its closing quote.
  __attribute__((noinline)) static char* _WriteEscaped(const unsigned char* p, const unsigned char* end, char* o);

  std::unique_ptr<char[]> _data;
  size_t _size = 0;
  size_t _capacity = 0;
  // The state of the innermost open container (an array empty or with items, an object empty,
  // after a key or after a value: the values of the table in the source), held apart so that
  // each value reads and writes one byte; the states of the enclosing containers.
  unsigned char _state;
  std::vector<unsigned char> _levels;
  LineMemo _memo;
  // Largest line of the current window of lines, for giving memory back.
  size_t _windowPeak = 0;
  unsigned _windowLines = 0;
};
