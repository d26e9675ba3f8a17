// Benchmarks of the library, the reply reader and the whole decode, on the generated content
// of each shape. Rows per second are items_per_second; allocs_per_row counts every heap
// allocation (malloc family) the timed loop made, divided by its rows.
#include "AllocationCounter.h"
#include "BenchCommon.h"
#include "BenchDecode.h"

#include "QORA5ReplyReader.h"
#include "QORA5SRParser.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

namespace QORBench
{
namespace
{
// Counts the allocations of the calling thread over a scope: all of the malloc family
// (operator new included), and the operator new calls alone.
struct Allocations
{
  uint64_t all = 0;
  uint64_t news = 0;
  Allocations& operator+=(const Allocations& iOther)
  {
    all += iOther.all;
    news += iOther.news;
    return *this;
  }
};

class AllocationScope
{
public:
  AllocationScope() : _all(ThreadAllocations()), _news(ThreadNews()) {}
  Allocations Count() const { return Allocations{ThreadAllocations() - _all, ThreadNews() - _news}; }

private:
  uint64_t _all;
  uint64_t _news;
};

void SetRowCounters(benchmark::State& ioState, long long iRows, const Allocations& iAllocations)
{
  ioState.SetItemsProcessed(iRows);
  if (iRows <= 0)
    return;
  ioState.counters["allocs_per_row"] =
    benchmark::Counter(static_cast<double>(iAllocations.all) / static_cast<double>(iRows));
  ioState.counters["news_per_row"] =
    benchmark::Counter(static_cast<double>(iAllocations.news) / static_cast<double>(iRows));
}

bool Ready(benchmark::State& ioState, const DecodeContext*& oContext, Shape iShape)
{
  oContext = &Context(iShape);
  if (!oContext->error.empty())
  {
    ioState.SkipWithError(oContext->error.c_str());
    return false;
  }
  return true;
}

// The reply reader alone: cuts every row and makes every field's value (lists, texts, the
// semantic-relation parser's values), no processor.
// Reads the whole reply again and again with the given column descriptions.
void RunReader(benchmark::State& ioState, const DecodeContext& iContext,
               const QOROmxArray<QORA5::FieldDescription>& iColumns)
{
  QORA5ReplyReader reader(iColumns);
  QORA5::CsvRow row;
  long long rows = 0;
  Allocations allocations;
  for (auto _ : ioState)
  {
    QORA5ReplyTextInput input(iContext.content->reply);
    reader.SetInput(&input);
    AllocationScope scope;
    while (reader.ReadRow(row) == S_OK)
    {
      benchmark::DoNotOptimize(row.GetNbData());
      ++rows;
    }
    allocations += scope.Count();
  }
  SetRowCounters(ioState, rows, allocations);
}

void BM_Reader(benchmark::State& ioState, Shape iShape)
{
  const DecodeContext* c;
  if (Ready(ioState, c, iShape))
    RunReader(ioState, *c, c->query.definition->GetColumns());
}

// The reader's cutting alone: every column read as one leaf handed to a parser that keeps
// nothing, so rows, fields, braces and escapes are cut but no value is made.
void BM_ReaderCut(benchmark::State& ioState, Shape iShape)
{
  const DecodeContext* c;
  if (Ready(ioState, c, iShape))
    RunReader(ioState, *c, c->cutColumns);
}

// The semantic-relation parser alone, on the semantic-relation fields of every row.
void BM_SRParser(benchmark::State& ioState, Shape iShape)
{
  const DecodeContext* c;
  if (!Ready(ioState, c, iShape))
    return;
  QOROmxComPtr<QORA5SRParser> parser;
  parser.Attach(new QORA5SRParser());
  QORA5::FieldDescription desc("PathElements", QORA5::FieldText, 1, parser.Get());
  long long rows = 0;
  Allocations allocations;
  int failures = 0;
  for (auto _ : ioState)
  {
    AllocationScope scope;
    for (const std::string& f : c->srFields)
    {
      QOROmxAny value;
      if (FAILED(parser->Build(f.data(), static_cast<int>(f.size()), desc, value)))
        ++failures;
      benchmark::DoNotOptimize(value.Size());
    }
    allocations += scope.Count();
    rows += c->content->rows;
  }
  SetRowCounters(ioState, rows, allocations);
  if (failures)
    ioState.SkipWithError("the semantic-relation parser refused a generated field");
}

// One timed pass of the Finish benchmark (its own function, so that a profiler can single it
// out from the preparation).
__attribute__((noinline)) void FinishRows(const QORA5TCLCsvRowDefinition_TS& iDefinition, std::vector<QORA5::CsvRow>& ioRows)
{
  for (QORA5::CsvRow& r : ioRows)
    iDefinition.Finish(r);
}

// Finish alone, on rows read beforehand. Finishing a row again replaces its stored values,
// so each pass also releases the values of the pass before, as a row's life would.
void BM_Finish(benchmark::State& ioState, Shape iShape)
{
  const DecodeContext* c;
  if (!Ready(ioState, c, iShape))
    return;
  std::vector<QORA5::CsvRow> rows;
  ReadAllRows(*c, rows);
  for (QORA5::CsvRow& r : rows)
    c->query.definition->Finish(r);
  long long done = 0;
  Allocations allocations;
  for (auto _ : ioState)
  {
    AllocationScope scope;
    FinishRows(*c->query.definition, rows);
    allocations += scope.Count();
    done += static_cast<long long>(rows.size());
  }
  SetRowCounters(ioState, done, allocations);
  for (const QORA5::CsvRow& r : rows)
    if (r.GetStatus() != S_OK || r.GetErrors().Size() != 0)
    {
      ioState.SkipWithError("a generated row carries an error after Finish");
      break;
    }
}

// The whole decode: reader and Finish, one row at a time, without output.
void BM_Decode(benchmark::State& ioState, Shape iShape)
{
  const DecodeContext* c;
  if (!Ready(ioState, c, iShape))
    return;
  RowDecoder decoder(*c, false);
  long long rows = 0;
  Allocations allocations;
  for (auto _ : ioState)
  {
    AllocationScope scope;
    rows += decoder.Decode(c->content->reply);
    allocations += scope.Count();
  }
  SetRowCounters(ioState, rows, allocations);
  if (decoder.RowsWithErrors())
    ioState.SkipWithError("generated rows carry errors");
}

// The whole decode with the JSON Lines output of the decoder.
void BM_DecodeJson(benchmark::State& ioState, Shape iShape)
{
  const DecodeContext* c;
  if (!Ready(ioState, c, iShape))
    return;
  RowDecoder decoder(*c, true);
  long long rows = 0;
  Allocations allocations;
  for (auto _ : ioState)
  {
    AllocationScope scope;
    rows += decoder.Decode(c->content->reply);
    allocations += scope.Count();
  }
  SetRowCounters(ioState, rows, allocations);
  ioState.counters["json_bytes_per_row"] =
    benchmark::Counter(static_cast<double>(decoder.OutputBytes()) / static_cast<double>(rows ? rows : 1));
  if (decoder.RowsWithErrors())
    ioState.SkipWithError("generated rows carry errors");
}

// The whole decode on one shared definition: each thread decodes its share of the rows.
void BM_DecodeThreads(benchmark::State& ioState, Shape iShape)
{
  const DecodeContext* c;
  if (!Ready(ioState, c, iShape))
    return;
  std::string_view slice = Slice(*c, ioState.thread_index(), ioState.threads());
  RowDecoder decoder(*c, false);
  long long rows = 0;
  for (auto _ : ioState)
    rows += decoder.Decode(slice);
  ioState.SetItemsProcessed(rows);
  if (decoder.RowsWithErrors())
    ioState.SkipWithError("generated rows carry errors");
}
} // namespace

void RegisterLibraryBenchmarks()
{
  // Load every definition and cut what the benchmarks need now, so no timed or profiled run
  // pays for it.
  for (Shape s : AllShapes())
    Context(s);
  for (Shape s : AllShapes())
  {
    std::string n = ShapeName(s);
    benchmark::RegisterBenchmark(("reader/" + n).c_str(), BM_Reader, s)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("reader_cut/" + n).c_str(), BM_ReaderCut, s)->Unit(benchmark::kMillisecond);
    if (s == Shape::RelationSlim || s == Shape::RelationNonSlim || s == Shape::PathTypeAll)
      benchmark::RegisterBenchmark(("srparser/" + n).c_str(), BM_SRParser, s)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("finish/" + n).c_str(), BM_Finish, s)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decode/" + n).c_str(), BM_Decode, s)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decode_json/" + n).c_str(), BM_DecodeJson, s)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("decode_threads/relation_nonslim", BM_DecodeThreads, Shape::RelationNonSlim)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8);
}
} // namespace QORBench
