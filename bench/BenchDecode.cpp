/*
 * Prepares, once per shape, what the decode benchmarks share, and runs the library's reader over
 * it. Context builds and caches a DecodeContext: the loaded query, the columns for cutting alone,
 * the recorded semantic-relation fields and the offsets of the rows. Slice cuts the reply at those
 * offsets; RowDecoder reads such a part row by row, finishes each row and optionally writes it as
 * JSON Lines. A context whose error is set has no row offsets, so test the error before using the
 * rest.
 */
#include "BenchDecode.h"

#include "BenchCommon.h"
#include "QORTCLJsonLinesWriter.h"

#include <map>
#include <mutex>

namespace QORBench
{
namespace
{
// Takes every leaf and keeps nothing: the reader cuts, no value is made.
class NullParser : public QORA5FieldParser
{
public:
  HRESULT Build(const char*, int, const QORA5::FieldDescription&, QOROmxAny&) const override { return S_OK; }
  QORUnicodeString GetIdentifier() const override { return QORUnicodeString("BenchNullParser"); }
};

// Keeps a copy of every leaf it is handed.
class RecordingParser : public QORA5FieldParser
{
public:
  explicit RecordingParser(std::vector<std::string>& oTexts) : _texts(oTexts) {}
  HRESULT Build(const char* iText, int iLength, const QORA5::FieldDescription&, QOROmxAny&) const override
  {
    _texts.emplace_back(iText, static_cast<size_t>(iLength > 0 ? iLength : 0));
    return S_OK;
  }
  QORUnicodeString GetIdentifier() const override { return QORUnicodeString("BenchRecordingParser"); }

private:
  // Build is const but may still append, since only the reference is a member; the vector must
  // outlive the parser.
  std::vector<std::string>& _texts;
};

void Prepare(Shape iShape, DecodeContext& oContext)
{
  oContext.content = &Content(iShape);
  std::string message;
  if (FAILED(QORTCLQueryDefinition::Load(oContext.content->queryJson, oContext.query, message)))
  {
    oContext.error = std::string("query definition refused: ") + message;
    return;
  }
  QORTCLQueryDefinition::ApplyTypeNames(oContext.query);
  const QOROmxArray<QORA5::FieldDescription>& columns = oContext.query.definition->GetColumns();

  QOROmxComPtr<QORA5FieldParser> nullParser;
  nullParser.Attach(new NullParser());
  QOROmxComPtr<QORA5FieldParser> recorder;
  recorder.Attach(new RecordingParser(oContext.srFields));
  QOROmxArray<QORA5::FieldDescription> recordColumns;
  bool anySR = false;
  for (int i = 1; i <= columns.Size(); ++i)
  {
    const QORA5::FieldDescription& d = columns.GetR(i);
    // Text of list depth 0 whatever the column's own kind and depth, with a parser that makes no
    // value.
    oContext.cutColumns.Append(QORA5::FieldDescription(d.GetName().asCUS(), QORA5::FieldText, 0, nullParser.Get()));
    bool sr = d.GetParser() && d.GetParser()->GetIdentifier() == QORUnicodeString("QORSRParser");
    anySR = anySR || sr;
    // Semantic-relation columns keep their kind and list depth and change only the parser, so the
    // recorder is handed the leaves the real one would get.
    recordColumns.Append(sr ? QORA5::FieldDescription(d.GetName().asCUS(), d.GetKind(), d.GetListDepth(), recorder.Get())
                            : QORA5::FieldDescription(d.GetName().asCUS(), QORA5::FieldText, 0, nullParser.Get()));
  }
  if (anySR)
  {
    QORA5ReplyReader reader(recordColumns);
    QORA5ReplyTextInput input(oContext.content->reply);
    reader.SetInput(&input);
    // The rows themselves are dropped; the pass is made for what the recorder puts in srFields.
    QORA5::CsvRow row;
    while (reader.ReadRow(row) == S_OK)
    {
    }
  }

  const std::string& reply = oContext.content->reply;
  for (size_t p = 0; p < reply.size();)
  {
    oContext.rowStarts.push_back(p);
    size_t nl = reply.find('\n', p);
    p = nl == std::string::npos ? reply.size() : nl + 1;
  }
  // The end of the text closes the list, so row i runs from entry i to entry i + 1: two rows of
  // one letter and a newline each give 0, 2, 4.
  oContext.rowStarts.push_back(reply.size());
}
} // namespace

const DecodeContext& Context(Shape iShape)
{
  static std::mutex lock;
  static std::map<Shape, std::unique_ptr<DecodeContext>> cache;
  // Held while preparing, so a shape is built once and other callers wait. A refused query stays
  // cached too, with its error.
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<DecodeContext>& slot = cache[iShape];
  if (!slot)
  {
    slot.reset(new DecodeContext);
    Prepare(iShape, *slot);
  }
  return *slot;
}

void ReadAllRows(const DecodeContext& iContext, std::vector<QORA5::CsvRow>& oRows)
{
  QORA5ReplyReader reader(iContext.query.definition->GetColumns());
  reader.SetExpandQuery(iContext.query.expand);
  reader.SetKeyValueBlock(iContext.query.keyValues);
  QORA5ReplyTextInput input(iContext.content->reply);
  reader.SetInput(&input);
  oRows.clear();
  QORA5::CsvRow row;
  // Any result but S_OK ends the loop, a failure like the end of the input. Rows are copied out
  // because the same row object is refilled.
  while (reader.ReadRow(row) == S_OK)
    oRows.push_back(row);
}

std::string_view Slice(const DecodeContext& iContext, int iIndex, int iCount)
{
  size_t rows = iContext.rowStarts.size() - 1;
  // The end of one slice is computed like the start of the next, so no row is lost or read twice:
  // 10 rows in 3 slices give 0-3, 3-6 and 6-10, ends excluded. iCount must be above 0 and iIndex
  // below it.
  size_t first = rows * static_cast<size_t>(iIndex) / static_cast<size_t>(iCount);
  size_t last = rows * static_cast<size_t>(iIndex + 1) / static_cast<size_t>(iCount);
  size_t b = iContext.rowStarts[first], e = iContext.rowStarts[last];
  return std::string_view(iContext.content->reply).substr(b, e - b);
}

// The decoder's own writer, into a buffer dropped whenever it passes 1 MB (as the decoder
// flushes it), so no I/O is timed.
struct RowDecoder::Output
{
  explicit Output(const QORA5TCLCsvRowDefinition_TS& iDefinition) : writer(iDefinition) { text.reserve(2u << 20); }
  size_t WriteRow(const QORA5::CsvRow& iRow)
  {
    // Tested before writing, with 2 MiB reserved, so a row of up to 1 MiB fits without a new
    // allocation.
    if (text.size() > (1u << 20))
      text.clear();
    size_t before = text.size();
    writer.WriteRow(iRow, text);
    return text.size() - before;
  }
  QORTCLJsonLinesWriter writer;
  std::string text;
};

RowDecoder::RowDecoder(const DecodeContext& iContext, bool iJson)
  : _context(iContext), _reader(iContext.query.definition->GetColumns())
{
  _reader.SetExpandQuery(iContext.query.expand);
  _reader.SetKeyValueBlock(iContext.query.keyValues);
  if (iJson)
    _output.reset(new Output(*iContext.query.definition));
}

RowDecoder::~RowDecoder() = default;

long long RowDecoder::Decode(std::string_view iReply)
{
  QORA5ReplyTextInput input(iReply);
  // Set anew on each call, because the input is a local that ends with the call.
  _reader.SetInput(&input);
  long long rows = 0;
  const QORA5TCLCsvRowDefinition_TS& definition = *_context.query.definition;
  while (_reader.ReadRow(_row) == S_OK)
  {
    definition.Finish(_row);
    // Tested after Finish, on the finished row. A row with errors is still written and counted.
    if (_row.GetStatus() != S_OK || _row.GetErrors().Size() != 0)
      ++_rowsWithErrors;
    if (_output)
      _outputBytes += static_cast<long long>(_output->WriteRow(_row));
    ++rows;
  }
  return rows;
}
} // namespace QORBench
