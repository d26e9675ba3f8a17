// The JSON emitter of the decoder's output: a record sink that writes compact JSON text into a
// buffer of its own, one line at a time.
//
// Output is half of the decoder's time, so texts are written in one pass: plain runs are found
// sixteen bytes at a time and copied in blocks, escapes come from a table, and UTF-8 is checked
// on the way (a byte that breaks it becomes U+FFFD, so that every line stays valid JSON). The
// text is the same, byte for byte, as RapidJSON's Writer gives for the cleaned texts.
#pragma once

#include "QORA5RecordBuilders.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QORTCLJsonSink : public QORA5RecordSink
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
  std::string_view View() const { return std::string_view(_data.get(), _size); }

  void StartObject() override;
  void EndObject() override;
  void StartArray() override;
  void EndArray() override;
  void Key(std::string_view iKey) override;
  void String(std::string_view iText) override;
  void Int(long long iValue) override;
  void Bool(bool iValue) override;
  void Null() override;
  // Boxed objects go through the decoder's box renderer.
  void Object(IUnknown* iObject) override;

private:
  // Writes at ioOut the separator a value needs in the current container (',' between items,
  // ':' after a key), if any; the position after it.
  char* _Prefix(char* ioOut);
  // Back to the enclosing container.
  void _Close();
  // The text now ends at iEnd.
  void _End(char* iEnd) { _size = static_cast<size_t>(iEnd - _data.get()); }
  // Room for iCount more bytes.
  char* _Reserve(size_t iCount)
  {
    if (_capacity - _size < iCount)
      _Grow(iCount);
    return _data.get() + _size;
  }
  // Out of line, so that the writing paths stay small.
  __attribute__((noinline)) void _Grow(size_t iCount);
  // A key or a string, with the separator before it.
  void _WriteString(std::string_view iText);
  // The text in [p, end) from its first byte that needs more than a copy, at o; the position
  // after its closing quote.
  __attribute__((noinline)) char* _WriteEscaped(const unsigned char* p, const unsigned char* end, char* o);

  std::unique_ptr<char[]> _data;
  size_t _size = 0;
  size_t _capacity = 0;
  // The state of the innermost open container (an array empty or with items, an object empty,
  // after a key or after a value: the values of the table in the source), held apart so that
  // each value reads and writes one byte; the states of the enclosing containers.
  unsigned char _state;
  std::vector<unsigned char> _levels;
  // Largest line of the current window of lines, for giving memory back.
  size_t _windowPeak = 0;
  unsigned _windowLines = 0;
};
