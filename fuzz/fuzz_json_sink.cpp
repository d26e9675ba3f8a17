// Differential target of the decoder's JSON sink: the input is read as a script of events
// (containers, keys, texts of arbitrary bytes, also written in place, numbers) that always
// makes one JSON value. The sink must write exactly what RapidJSON's Writer writes for the
// texts with broken UTF-8 replaced by U+FFFD, and the line must parse back (UTF-8 validated)
// into those texts.
#include "json_sink_reference.h"

#include "QORTCLJsonSink.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Script
{
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool More() const { return pos < size; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  std::string_view Text()
  {
    // One length byte; 255 takes two more, for texts across many blocks.
    size_t n = Byte();
    if (n == 255)
      n = Byte() | static_cast<size_t>(Byte()) << 8;
    if (n > size - pos)
      n = size - pos;
    std::string_view t(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return t;
  }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  static QORTCLJsonSink* sink = new QORTCLJsonSink();
  json_sink_reference::Sink reference;
  QORA5RecordSink* sinks[] = {sink, &reference};
  std::vector<std::string> texts;
  std::vector<bool> inObject; // per open container
  sink->Clear();

  auto each = [&](auto&& iEvent) {
    for (QORA5RecordSink* s : sinks)
      iEvent(*s);
  };
  auto text = [&](std::string_view iText, bool iKey) {
    texts.push_back(json_sink_reference::Clean(iText));
    each([&](QORA5RecordSink& s) { iKey ? s.Key(iText) : s.String(iText); });
  };

  Script script{iData, iSize};
  each([](QORA5RecordSink& s) { s.StartArray(); });
  inObject.push_back(false);
  while (script.More() && !inObject.empty())
  {
    const uint8_t op = script.Byte();
    // In an object every value follows its key.
    if (inObject.back() && op % 8 != 1)
      text(script.Text(), true);
    switch (op % 8)
    {
    case 0:
      each([](QORA5RecordSink& s) { s.StartObject(); });
      inObject.push_back(true);
      break;
    case 1:
      each([&](QORA5RecordSink& s) { inObject.back() ? s.EndObject() : s.EndArray(); });
      inObject.pop_back();
      break;
    case 2:
      if (inObject.size() < 64)
      {
        each([](QORA5RecordSink& s) { s.StartArray(); });
        inObject.push_back(false);
      }
      else
        each([](QORA5RecordSink& s) { s.Null(); });
      break;
    case 3:
    {
      long long v = 0;
      for (int i = 0; i < 8; ++i)
        v = static_cast<long long>(static_cast<unsigned long long>(v) << 8 | script.Byte());
      each([&](QORA5RecordSink& s) { s.Int(v); });
      break;
    }
    case 4:
      each([&](QORA5RecordSink& s) { s.Bool(op & 0x80); });
      break;
    case 5:
      each([](QORA5RecordSink& s) { s.Null(); });
      break;
    case 7:
    {
      // A text written in place, as the box renderer writes its fields.
      const std::string_view t = script.Text();
      texts.push_back(json_sink_reference::Clean(t));
      QORTCLJsonSink::Cursor cursor(*sink);
      cursor.Finish(cursor.String(cursor.Begin(0), t));
      reference.String(t);
      break;
    }
    default:
      text(script.Text(), false);
      break;
    }
  }
  while (!inObject.empty())
  {
    each([&](QORA5RecordSink& s) { inObject.back() ? s.EndObject() : s.EndArray(); });
    inObject.pop_back();
  }

  if (sink->View() != reference.View())
    std::abort();
  std::vector<std::string> parsed;
  if (!json_sink_reference::Parse(sink->View(), parsed) || parsed != texts)
    std::abort();
  std::string line;
  sink->AppendLineTo(line);
  if (line.size() != reference.View().size() + 1 || line.back() != '\n' ||
      std::memchr(line.data(), '\n', line.size() - 1))
    std::abort();
  return 0;
}
