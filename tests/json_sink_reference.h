// What the decoder's JSON sink must write, for its test and its differential fuzz target:
// RapidJSON's Writer on texts whose broken UTF-8 was first replaced by U+FFFD, byte for byte
// the writer's output before the sink had an emitter of its own. Also a check that a line
// parses back (RapidJSON's reader, UTF-8 validated) into the texts that were written.
#pragma once

#include "QORA5RecordBuilders.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <string_view>
#include <vector>

namespace json_sink_reference
{
// Length of the valid UTF-8 sequence at iText, 0 when the bytes there are not one.
inline size_t Utf8SequenceLength(const unsigned char* iText, size_t iLeft)
{
  unsigned char c = iText[0];
  size_t n;
  unsigned int min;
  if (c < 0x80)
    return 1;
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

// The text with every byte that breaks UTF-8 replaced by U+FFFD.
inline std::string Clean(std::string_view iText)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(iText.data());
  std::string out;
  for (size_t i = 0; i < iText.size();)
  {
    size_t len = Utf8SequenceLength(p + i, iText.size() - i);
    if (len == 0)
    {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
    else
    {
      out.append(iText.data() + i, len);
      i += len;
    }
  }
  return out;
}

class Sink : public QORA5RecordSink
{
public:
  Sink() : _writer(_buffer) {}
  void StartObject() override { _writer.StartObject(); }
  void EndObject() override { _writer.EndObject(); }
  void StartArray() override { _writer.StartArray(); }
  void EndArray() override { _writer.EndArray(); }
  void Key(std::string_view iKey) override
  {
    std::string k = Clean(iKey);
    _writer.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
  }
  void String(std::string_view iText) override
  {
    std::string t = Clean(iText);
    _writer.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
  }
  void Int(long long iValue) override { _writer.Int64(iValue); }
  void Bool(bool iValue) override { _writer.Bool(iValue); }
  void Null() override { _writer.Null(); }
  std::string_view View() const { return std::string_view(_buffer.GetString(), _buffer.GetSize()); }

private:
  rapidjson::StringBuffer _buffer;
  rapidjson::Writer<rapidjson::StringBuffer> _writer;
};

// Collects the keys and strings of a parsed text, in order.
struct TextCollector : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TextCollector>
{
  std::vector<std::string> texts;
  bool String(const char* iText, rapidjson::SizeType iLength, bool)
  {
    texts.emplace_back(iText, iLength);
    return true;
  }
  bool Key(const char* iText, rapidjson::SizeType iLength, bool) { return String(iText, iLength, true); }
};

// Whether iJson is one JSON value whose keys and strings are oTexts (in order).
inline bool Parse(std::string_view iJson, std::vector<std::string>& oTexts)
{
  std::string copy(iJson);
  rapidjson::StringStream stream(copy.c_str());
  rapidjson::Reader reader;
  TextCollector collector;
  if (reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, collector).IsError() ||
      stream.Tell() != copy.size())
    return false;
  oTexts = std::move(collector.texts);
  return true;
}
} // namespace json_sink_reference
