/*
 * Turns decoded rows into JSON lines in a memory buffer. The constructor copies the definition's
 * processor and builder pointers, which must stay valid as long as rows are written. WriteRow
 * writes the row's own fields with the writer, then has the matching builder fill in each value
 * through Sink, which forwards to that same writer.
 */
#include "BenchJsonOutput.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <vector>

namespace QORBench
{
namespace
{
class Sink : public QORA5RecordSink
{
public:
  explicit Sink(rapidjson::Writer<rapidjson::StringBuffer>& ioWriter) : _w(ioWriter) {}
  void StartObject() override { _w.StartObject(); }
  void EndObject() override { _w.EndObject(); }
  void StartArray() override { _w.StartArray(); }
  void EndArray() override { _w.EndArray(); }
  void Key(std::string_view iKey) override { _w.Key(iKey.data(), static_cast<rapidjson::SizeType>(iKey.size())); }
  void String(std::string_view iText) override
  {
    _w.String(iText.data(), static_cast<rapidjson::SizeType>(iText.size()));
  }
  void Int(long long iValue) override { _w.Int64(iValue); }
  void Bool(bool iValue) override { _w.Bool(iValue); }
  void Null() override { _w.Null(); }

private:
  rapidjson::Writer<rapidjson::StringBuffer>& _w;
};
} // namespace

struct BenchJsonOutput::Impl
{
  // A flat list, searched linearly for each value of a row.
  std::vector<std::pair<QORA5AbstractProcessor*, QORA5AbstractRecordBuilder*>> builders;
  // Declaration order matters here: the writer is initialised from the buffer and the sink from
  // the writer.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer{buffer};
  Sink sink{writer};
};

BenchJsonOutput::BenchJsonOutput(const QORA5TCLCsvRowDefinition_TS& iDefinition) : _impl(new Impl)
{
  QOROmxMapIter<QORA5AbstractProcessor*, QORA5AbstractRecordBuilder*> it = iDefinition.GetBuildersIterator();
  QORA5AbstractProcessor* p;
  QORA5AbstractRecordBuilder* b;
  while (it.Next(p, b))
    _impl->builders.emplace_back(p, b);
}

BenchJsonOutput::~BenchJsonOutput() = default;

size_t BenchJsonOutput::WriteRow(const QORA5::CsvRow& iRow)
{
  Impl& m = *_impl;
  if (m.buffer.GetSize() > (1u << 20))
    m.buffer.Clear();
  // Measured after the possible Clear; a size taken earlier could exceed the final one and wrap
  // the unsigned difference.
  size_t before = m.buffer.GetSize();
  // A writer accepts one root value, so it is reset per line; the buffer keeps its text.
  m.writer.Reset(m.buffer);
  m.writer.StartObject();
  m.writer.Key("line");
  m.writer.Int64(iRow.GetLineNumber());
  char status[16];
  std::snprintf(status, sizeof(status), "0x%08X", static_cast<unsigned>(iRow.GetStatus()));
  m.writer.Key("status");
  m.writer.String(status);
  m.writer.Key("physicalId");
  m.sink.Value(iRow.GetPhysicalId());
  m.writer.Key("errors");
  m.sink.Value(iRow.GetErrors());
  m.writer.Key("values");
  m.writer.StartArray();
  // Values keep the row's order; one whose processor has no builder adds nothing.
  for (const auto& pv : iRow.ProcessedData())
    for (const auto& pb : m.builders)
      if (pb.first == pv.first)
      {
        pb.second->FillRecord(pv.second, m.sink);
        break;
      }
  m.writer.EndArray();
  m.writer.EndObject();
  m.buffer.Put('\n');
  return m.buffer.GetSize() - before;
}
} // namespace QORBench
