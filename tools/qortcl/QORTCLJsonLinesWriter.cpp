#include "QORTCLJsonLinesWriter.h"

#include "QORTCLBoxRenderer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// Length of the valid UTF-8 sequence at iText, 0 when the bytes there are not one.
size_t Utf8SequenceLength(const unsigned char* iText, size_t iLeft)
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

class JsonSink : public QORA5RecordSink
{
public:
  typedef rapidjson::Writer<rapidjson::StringBuffer> Writer;
  explicit JsonSink(Writer& ioWriter) : _w(ioWriter) {}
  void StartObject() override { _w.StartObject(); }
  void EndObject() override { _w.EndObject(); }
  void StartArray() override { _w.StartArray(); }
  void EndArray() override { _w.EndArray(); }
  void Key(std::string_view iKey) override
  {
    std::string_view k = _Clean(iKey);
    _w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
  }
  void String(std::string_view iText) override
  {
    std::string_view t = _Clean(iText);
    _w.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
  }
  void Int(long long iValue) override { _w.Int64(iValue); }
  void Bool(bool iValue) override { _w.Bool(iValue); }
  void Null() override { _w.Null(); }
  void Object(IUnknown* iObject) override { QORTCLBoxRenderer::Render(iObject, *this); }

private:
  // Reply texts are meant to be UTF-8; a byte that breaks it becomes U+FFFD, so that every
  // output line stays valid JSON.
  std::string_view _Clean(std::string_view iText)
  {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(iText.data());
    size_t n = iText.size(), i = 0;
    // Most texts are ASCII: test eight bytes at a time.
    for (uint64_t word; i + 8 <= n; i += 8)
    {
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull)
        break;
    }
    while (i < n && p[i] < 0x80)
      ++i;
    if (i == n)
      return iText;
    bool valid = true;
    for (size_t j = i; j < n && valid;)
    {
      size_t len = Utf8SequenceLength(p + j, n - j);
      valid = len != 0;
      j += len;
    }
    if (valid)
      return iText;
    _scratch.assign(iText.data(), i);
    while (i < n)
    {
      size_t len = Utf8SequenceLength(p + i, n - i);
      if (len == 0)
      {
        _scratch.append("\xEF\xBF\xBD");
        ++i;
      }
      else
      {
        _scratch.append(iText.data() + i, len);
        i += len;
      }
    }
    return _scratch;
  }

  Writer& _w;
  std::string _scratch;
};
} // namespace

struct QORTCLJsonLinesWriter::Impl
{
  rapidjson::StringBuffer stream;
  JsonSink::Writer writer;
  JsonSink sink;
  std::vector<std::pair<const QORA5AbstractProcessor*, const QORA5AbstractRecordBuilder*>> builders;
  Impl() : writer(stream), sink(writer) {}
};

QORTCLJsonLinesWriter::QORTCLJsonLinesWriter(const QORA5TCLCsvRowDefinition_TS& iDefinition) : _impl(new Impl)
{
  auto it = iDefinition.GetBuildersIterator();
  QORA5AbstractProcessor* processor = nullptr;
  QORA5AbstractRecordBuilder* builder = nullptr;
  while (it.Next(processor, builder))
    _impl->builders.emplace_back(processor, builder);
}

QORTCLJsonLinesWriter::~QORTCLJsonLinesWriter()
{
  delete _impl;
}

bool QORTCLJsonLinesWriter::HasError(const QORA5::CsvRow& iRow)
{
  return FAILED(iRow.GetStatus()) || iRow.GetErrors().Size() > 0;
}

void QORTCLJsonLinesWriter::WriteRow(const QORA5::CsvRow& iRow, std::string& ioOut)
{
  Impl& m = *_impl;
  m.stream.Clear();
  m.writer.Reset(m.stream);
  JsonSink& sink = m.sink;

  sink.StartObject();
  sink.Key("line");
  sink.Int(iRow.GetLineNumber());
  char status[16];
  std::snprintf(status, sizeof(status), "0x%08X", static_cast<unsigned>(iRow.GetStatus()));
  sink.Key("status");
  sink.String(status);
  sink.Key("physicalId");
  sink.Value(iRow.GetPhysicalId());
  sink.Key("errors");
  sink.StartArray();
  const QOROmxAny& errors = iRow.GetErrors();
  for (int i = 1; i <= errors.Size(); ++i)
    sink.Value(errors[i]);
  sink.EndArray();
  sink.Key("values");
  sink.StartArray();
  for (const auto& entry : iRow.ProcessedData())
  {
    const QORA5AbstractRecordBuilder* builder = nullptr;
    for (const auto& b : m.builders)
      if (b.first == entry.first)
      {
        builder = b.second;
        break;
      }
    if (builder)
      builder->FillRecord(entry.second, sink);
    else
    {
      // A processor without a builder still shows its value.
      sink.StartObject();
      sink.Key("kind");
      sink.Int(entry.first ? entry.first->GetKind() : -1);
      sink.Key("subInfo");
      sink.Int(entry.first ? entry.first->GetSubInfo() : -1);
      sink.Key("value");
      sink.Value(entry.second);
      sink.EndObject();
    }
  }
  sink.EndArray();
  sink.EndObject();
  m.stream.Put('\n');
  ioOut.append(m.stream.GetString(), m.stream.GetSize());
}
