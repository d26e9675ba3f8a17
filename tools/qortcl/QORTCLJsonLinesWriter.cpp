#include "QORTCLJsonLinesWriter.h"

#include "QORTCLBoxRenderer.h"

#include "QORA5TCLSingleProcessor_TS.h"

#include "QORTCLJsonSink.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <unordered_map>

namespace
{
// Passes on only what a record builder writes as its record's "value" member: the rows carry
// the value, the builder's own members (kind, sub-info, settings) are in `qortcl describe`.
class ValueOnlySink : public QORA5RecordSink
{
public:
  explicit ValueOnlySink(QORTCLJsonSink& ioSink) : _sink(ioSink) {}
  bool Wrote() const { return _wrote; }

  void StartObject() override { _Open(true); }
  void EndObject() override { _Close(true); }
  void StartArray() override { _Open(false); }
  void EndArray() override { _Close(false); }
  void Key(std::string_view iKey) override
  {
    if (_depth == 1)
      _inValue = iKey == "value";
    else if (_Passing())
      _sink.Key(iKey);
  }
  void String(std::string_view iText) override
  {
    if (_Scalar())
      _sink.String(iText);
  }
  void Int(long long iValue) override
  {
    if (_Scalar())
      _sink.Int(iValue);
  }
  void Bool(bool iValue) override
  {
    if (_Scalar())
      _sink.Bool(iValue);
  }
  void Null() override
  {
    if (_Scalar())
      _sink.Null();
  }
  void Object(IUnknown* iObject) override
  {
    if (_Scalar())
      _sink.Object(iObject);
  }

private:
  bool _Passing() const { return _depth >= 2 && _inValue; }
  // A scalar event: at depth 1 it is the value itself.
  bool _Scalar()
  {
    if (_depth == 1 && _inValue)
    {
      _wrote = true;
      return true;
    }
    return _Passing();
  }
  void _Open(bool iObject)
  {
    if (_depth == 1 && _inValue)
      _wrote = true;
    if (_depth >= 1 && _inValue)
      iObject ? _sink.StartObject() : _sink.StartArray();
    ++_depth;
  }
  void _Close(bool iObject)
  {
    --_depth;
    if (_depth >= 1 && _inValue)
      iObject ? _sink.EndObject() : _sink.EndArray();
    if (_depth == 1)
      _inValue = false;
  }

  QORTCLJsonSink& _sink;
  int _depth = 0;
  bool _inValue = false;
  bool _wrote = false;
};

// Whether the builder's class is one of the platform's, which write their record's value with
// QORA5RecordSink::Value (a class derived from them may write it otherwise).
bool IsPlainBuilder(const QORA5AbstractRecordBuilder* iBuilder)
{
  if (!iBuilder)
    return false;
  const std::type_info& type = typeid(*iBuilder);
  return type == typeid(QORA5AbstractRecordBuilder) || type == typeid(QORA5SingleRecordBuilder) ||
         type == typeid(QORA5MultiRecordBuilder) || type == typeid(QORA5PLMIDRecordBuilder) ||
         type == typeid(QORA5SRAndPTRecordBuilder);
}

const char* SourceName(QORA5::ErrorSource iSource)
{
  switch (iSource)
  {
  case QORA5::ErrorFromReader:
    return "reader";
  case QORA5::ErrorFromProcessor:
    return "processor";
  default:
    return "row";
  }
}
} // namespace

struct QORTCLJsonLinesWriter::Impl
{
  struct Processor
  {
    const QORA5AbstractProcessor* processor;
    const QORA5AbstractRecordBuilder* builder;
    std::string name;
    std::string quotedName; // as a member name is written
    int column; // its one column, 0 when it reads several
    // The builder is one of the platform's, whose record's value is the stored value as
    // Value() writes it: the value is written without the builder's record around it.
    bool plainBuilder;
  };
  QORTCLJsonSink sink;
  std::vector<Processor> processors;
  std::vector<const QOROmxAny*> values; // per processor, for the row being written
  std::string text;                     // reused for texts made here

  // The same by processor, for definitions with many processors (the first entry wins).
  std::unordered_map<const QORA5AbstractProcessor*, int> indexOf;

  // The index of the processor in the definition, or -1.
  int Find(const QORA5AbstractProcessor* iProcessor) const
  {
    if (processors.size() > 8)
    {
      auto it = indexOf.find(iProcessor);
      return it == indexOf.end() ? -1 : it->second;
    }
    for (size_t i = 0; i < processors.size(); ++i)
      if (processors[i].processor == iProcessor)
        return static_cast<int>(i);
    return -1;
  }
  void WriteErrors(const QORA5::CsvRow& iRow);
  void WriteValues(const QORA5::CsvRow& iRow);
  // The row's object, into the line the sink has begun.
  void WriteObject(const QORA5::CsvRow& iRow, const QORAsync::TraceRecords* iTrace);
};

QORTCLJsonLinesWriter::QORTCLJsonLinesWriter(const QORA5TCLCsvRowDefinition_TS& iDefinition)
  : QORTCLJsonLinesWriter(iDefinition, std::vector<std::string>())
{
}

QORTCLJsonLinesWriter::QORTCLJsonLinesWriter(const QORA5TCLCsvRowDefinition_TS& iDefinition,
                                             const std::vector<std::string>& iNames)
  : _impl(nullptr)
{
  std::unique_ptr<Impl> impl(new Impl); // kept only once complete: a failure must not leak it
  auto it = iDefinition.GetBuildersIterator();
  QORA5AbstractProcessor* processor = nullptr;
  QORA5AbstractRecordBuilder* builder = nullptr;
  while (it.Next(processor, builder))
  {
    size_t n = impl->processors.size();
    std::string name = n < iNames.size() && !iNames[n].empty() ? iNames[n] : std::string("p") + std::to_string(n + 1);
    const auto* single = dynamic_cast<const QORA5TCLSingleProcessor_TS*>(processor);
    std::string quoted = QORTCLJsonSink::Quoted(name);
    impl->processors.push_back(Impl::Processor{processor, builder, std::move(name), std::move(quoted),
                                               single ? single->GetIndex() : 0, IsPlainBuilder(builder)});
    impl->indexOf.emplace(processor, static_cast<int>(n));
  }
  impl->values.resize(impl->processors.size());
  _impl = impl.release();
}

QORTCLJsonLinesWriter::~QORTCLJsonLinesWriter()
{
  delete _impl;
}

bool QORTCLJsonLinesWriter::HasError(const QORA5::CsvRow& iRow)
{
  return FAILED(iRow.GetStatus()) || iRow.GetErrors().Size() > 0;
}

void QORTCLJsonLinesWriter::Impl::WriteErrors(const QORA5::CsvRow& iRow)
{
  const QOROmxAny& errors = iRow.GetErrors();
  const std::vector<QORA5::ErrorDetail>& details = iRow.GetErrorDetails();
  static const QORA5::ErrorDetail unknown;
  sink.StartArray();
  for (int i = 1; i <= errors.Size(); ++i)
  {
    const QOROmxAny& error = errors[i];
    const QORA5::ErrorDetail& d = static_cast<size_t>(i) <= details.size() ? details[static_cast<size_t>(i - 1)] : unknown;
    int index = d.processor ? Find(d.processor) : -1;
    // A map holds one error per member, its key the code (the column-count map).
    int members = error.Kind() == omx_map && !error.IsList() ? error.MapSize() : 1;
    for (int m = 1; m <= members; ++m)
    {
      sink.StartObject();
      sink.KeyLiteral("source");
      sink.String(SourceName(d.source));
      if (index >= 0)
      {
        sink.KeyLiteral("processor");
        sink.String(processors[static_cast<size_t>(index)].name);
      }
      int column = d.field ? d.field : (index >= 0 ? processors[static_cast<size_t>(index)].column : 0);
      if (column > 0)
      {
        sink.MemberInt("column", column);
      }
      if (d.byte > 0)
      {
        sink.MemberInt("byte", d.byte);
      }
      const QOROmxAny& value = error.Kind() == omx_map && !error.IsList() ? error.MapValueAt(m) : error;
      if (error.Kind() == omx_map && !error.IsList())
      {
        sink.KeyLiteral("code");
        sink.String(error.MapKeyAt(m));
      }
      else if (d.code)
      {
        sink.KeyLiteral("code");
        sink.String(d.code);
      }
      sink.KeyLiteral("text");
      if (value.Kind() == omx_string && !value.IsList())
        sink.String(value.TextView());
      else
        sink.Value(value);
      if (d.source == QORA5::ErrorFromReader && d.byte > 0)
      {
        // Control bytes written as \xNN, so that the text stays readable on one line.
        text.clear();
        for (int b = 0; b < d.foundLength; ++b)
        {
          unsigned char c = static_cast<unsigned char>(d.found[b]);
          if (c < 0x20 || c == 0x7F)
          {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            text.append(hex);
          }
          else
            text.push_back(static_cast<char>(c));
        }
        sink.KeyLiteral("found");
        sink.String(text);
      }
      sink.EndObject();
    }
  }
  sink.EndArray();
}

void QORTCLJsonLinesWriter::Impl::WriteValues(const QORA5::CsvRow& iRow)
{
  // The row keeps the values in the order the processors ran, which is the definition's: one
  // pass pairs them, a processor missing from the row (its call failed) stays null.
  const auto& stored = iRow.ProcessedData();
  size_t next = 0;
  for (size_t i = 0; i < processors.size(); ++i)
  {
    values[i] = nullptr;
    if (next < stored.size() && stored[next].first == processors[i].processor)
      values[i] = &stored[next++].second;
    else
      values[i] = iRow.GetProcessedData(processors[i].processor); // hashed for many processors
  }
  sink.KeyLiteral("values");
  sink.StartObject();
  bool failed = false;
  for (size_t i = 0; i < processors.size(); ++i)
  {
    sink.KeyQuoted(processors[i].quotedName);
    failed = failed || !values[i];
    if (!values[i])
      sink.Null();
    else if (processors[i].builder && !processors[i].plainBuilder)
    {
      ValueOnlySink only(sink);
      processors[i].builder->FillRecord(*values[i], only);
      if (!only.Wrote())
        sink.Null();
    }
    else
      sink.Value(*values[i]);
  }
  sink.EndObject();
  sink.KeyLiteral("failed");
  if (!failed)
  {
    sink.ValueLiteral("[]");
    return;
  }
  sink.StartArray();
  for (size_t i = 0; i < processors.size(); ++i)
    if (!values[i])
      sink.String(processors[i].name);
  sink.EndArray();
}

void QORTCLJsonLinesWriter::WriteRow(const QORA5::CsvRow& iRow, std::string& ioOut)
{
  WriteRow(iRow, ioOut, nullptr);
}

void QORTCLJsonLinesWriter::WriteRow(const QORA5::CsvRow& iRow, std::string& ioOut,
                                     const QORAsync::TraceRecords* iTrace)
{
  _impl->sink.Clear();
  _impl->WriteObject(iRow, iTrace);
  _impl->sink.AppendLineTo(ioOut);
}

void QORTCLJsonLinesWriter::WriteRow(const QORA5::CsvRow& iRow, QORTCLJsonLines& ioLines,
                                     const QORAsync::TraceRecords* iTrace)
{
  QORTCLJsonSink::LineIn line(_impl->sink, ioLines);
  _impl->WriteObject(iRow, iTrace);
  line.End();
}

void QORTCLJsonLinesWriter::Impl::WriteObject(const QORA5::CsvRow& iRow, const QORAsync::TraceRecords* iTrace)
{
  sink.StartObject();
  sink.MemberInt("line", iRow.GetLineNumber());
  sink.MemberBool("ok", !HasError(iRow));
  sink.KeyLiteral("status");
  const unsigned code = static_cast<unsigned>(iRow.GetStatus());
  if (code == 0)
    sink.ValueLiteral("\"0x00000000\"");
  else
  {
    // "0x%08X", without the formatter.
    char status[10] = {'0', 'x'};
    for (int i = 0; i < 8; ++i)
      status[2 + i] = "0123456789ABCDEF"[(code >> (28 - 4 * i)) & 0xF];
    sink.String(std::string_view(status, sizeof(status)));
  }
  sink.KeyLiteral("physicalId");
  sink.Value(iRow.GetPhysicalId());
  sink.KeyLiteral("errors");
  if (iRow.GetErrors().Size() == 0)
    sink.ValueLiteral("[]");
  else
    WriteErrors(iRow);
  WriteValues(iRow);
  if (iTrace)
  {
    sink.KeyLiteral("trace");
    sink.StartArray();
    for (size_t i = 0; i < iTrace->Size(); ++i)
      sink.String(iTrace->At(i));
    sink.EndArray();
  }
  sink.EndObject();
}
