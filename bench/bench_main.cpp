// The benchmark binary: baselines, library benchmarks and the ratio table.
#include "BaselineDecoders.h"
#include "BenchCommon.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QORBench
{
// Measures decode speed against two baselines and ends with a table of rows per second and ratios.
// Generated content is made once per shape, then shared by the benchmarks and by the check that
// the baselines agree. That check comes first: if it fails, no benchmark is registered or run.
// Results reach the reporter through the benchmark library; it keeps one entry per benchmark name
// and works out the ratios after the last run.
int ContentRows()
{
  static const int rows = [] {
    const char* env = std::getenv("QORTCL_BENCH_ROWS");
    // atoi gives 0 for text that does not start with a number, so an unset variable, "abc", "0"
    // and "-5" all end up as 10000 rows.
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 10000;
  }();
  return rows;
}

const GeneratedReply& Content(Shape iShape)
{
  static std::mutex lock;
  static std::map<Shape, std::unique_ptr<GeneratedReply>> cache;
  // The lock is held while a shape is generated, so threads of BM_FloorThreads that ask for the
  // same shape wait for one copy. A filled slot is never replaced, so the returned reference stays
  // valid after the lock is released.
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<GeneratedReply>& slot = cache[iShape];
  if (!slot)
  {
    slot.reset(new GeneratedReply);
    Generate(iShape, ContentRows(), 20261222, *slot);
  }
  return *slot;
}

namespace
{
void BM_Floor(benchmark::State& ioState, Shape iShape)
{
  const GeneratedReply& content = Content(iShape);
  FloorDecoder floor(content.columns);
  long long rows = 0;
  for (auto _ : ioState)
  {
    rows += floor.Decode(content.reply);
    benchmark::DoNotOptimize(floor.Checksum());
  }
  // rows already adds up every iteration, while the reply's size covers one pass and must be
  // multiplied by the iterations.
  ioState.SetItemsProcessed(rows);
  ioState.SetBytesProcessed(static_cast<int64_t>(content.reply.size()) * ioState.iterations());
  // ReportRuns leaves out runs marked with an error, so a failed floor gives no ratio for its
  // shape.
  if (floor.Errors())
    ioState.SkipWithError("the floor found errors in the generated reply");
}

void BM_Peer(benchmark::State& ioState, Shape iShape)
{
  const GeneratedReply& content = Content(iShape);
  PeerDecoder peer(content.columns);
  // Loading comes before the loop, so only Decode is timed.
  peer.Load(content.jsonLines);
  long long rows = 0;
  for (auto _ : ioState)
  {
    rows += peer.Decode();
    benchmark::DoNotOptimize(peer.Checksum());
  }
  ioState.SetItemsProcessed(rows);
  // These are the bytes of the JSON lines, not of the reply: compare the peer with the floor by
  // rows per second.
  ioState.SetBytesProcessed(static_cast<int64_t>(content.jsonLines.size()) * ioState.iterations());
  if (peer.Errors())
    ioState.SkipWithError("the peer found errors in the generated rows");
}
// The floor on several threads, each on its share of the rows: what the machine itself gives
// when threads are added (cores, shared caches, memory bandwidth), the yardstick of the
// decode's own thread scaling.
void BM_FloorThreads(benchmark::State& ioState, Shape iShape)
{
  const GeneratedReply& content = Content(iShape);
  std::string_view reply = content.reply;
  // Cut at row boundaries near the share's ends.
  size_t b = reply.size() * static_cast<size_t>(ioState.thread_index()) / static_cast<size_t>(ioState.threads());
  size_t e = reply.size() * static_cast<size_t>(ioState.thread_index() + 1) / static_cast<size_t>(ioState.threads());
  // Gives the first row start at or after p. Searching from p - 1 keeps a cut that already is a
  // row start: in "ab\ncd\n" with two threads the cut is 3, the line end at 2 is found and the
  // result is 3. One thread's end is the next one's start, so no row is lost or decoded twice; a
  // share may be empty.
  auto rowStart = [&](size_t p) {
    if (p == 0 || p >= reply.size())
      return p >= reply.size() ? reply.size() : 0;
    size_t nl = reply.find('\n', p - 1);
    return nl == std::string_view::npos ? reply.size() : nl + 1;
  };
  std::string_view slice = reply.substr(rowStart(b), rowStart(e) - rowStart(b));
  FloorDecoder floor(content.columns);
  long long rows = 0;
  for (auto _ : ioState)
  {
    rows += floor.Decode(slice);
    benchmark::DoNotOptimize(floor.Checksum());
  }
  // Each thread reports its own rows; the library adds them up.
  ioState.SetItemsProcessed(rows);
}
} // namespace

void RegisterBaselineBenchmarks()
{
  for (Shape s : AllShapes())
  {
    benchmark::RegisterBenchmark((std::string("floor/") + ShapeName(s)).c_str(), BM_Floor, s)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("peer/") + ShapeName(s)).c_str(), BM_Peer, s)->Unit(benchmark::kMillisecond);
  }
  // Rates use wall time, so rows per second shows how the total throughput changes with the thread
  // count.
  benchmark::RegisterBenchmark("floor_threads/relation_nonslim", BM_FloorThreads, Shape::RelationNonSlim)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8);
}

namespace
{
// Both baselines decode the same values: their checksums must agree.
bool CheckBaselines()
{
  bool ok = true;
  for (Shape s : AllShapes())
  {
    const GeneratedReply& content = Content(s);
    FloorDecoder floor(content.columns);
    PeerDecoder peer(content.columns);
    peer.Load(content.jsonLines);
    // Both decoders are new for each shape and decode once, so the checksums compared below cover
    // the same single pass.
    long long a = floor.Decode(content.reply);
    long long b = peer.Decode();
    if (a != content.rows || b != content.rows || floor.Checksum() != peer.Checksum() || floor.Errors() || peer.Errors())
    {
      std::fprintf(stderr, "baselines disagree on %s: rows %lld/%lld, errors %d/%d\n", ShapeName(s), a, b,
                   floor.Errors(), peer.Errors());
      // The loop goes on, so one start reports every shape that disagrees.
      ok = false;
    }
  }
  return ok;
}

// Console output plus, at the end, every figure as rows per second and as a ratio to the
// floor of the same shape.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
  // Colours only on a terminal, so that piped output stays plain text.
  RatioReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? ConsoleReporter::OO_ColorTabular : ConsoleReporter::OO_Tabular)
  {
  }

  void ReportRuns(const std::vector<Run>& iRuns) override
  {
    ConsoleReporter::ReportRuns(iRuns);
    for (const Run& r : iRuns)
    {
      // With repetitions, the median stands for the benchmark; otherwise its one run.
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      // Mean, standard deviation and other aggregates are dropped here, as are failed runs.
      if (r.error_occurred || (r.run_type != Run::RT_Iteration && !median))
        continue;
      Entry e;
      e.name = r.run_name.str();
      e.median = median;
      auto it = r.counters.find("items_per_second");
      e.rowsPerSecond = it != r.counters.end() ? static_cast<double>(it->second) : 0.0;
      auto a = r.counters.find("allocs_per_row");
      e.allocsPerRow = a != r.counters.end() ? static_cast<double>(a->second) : -1.0;
      auto n = r.counters.find("news_per_row");
      e.newsPerRow = n != r.counters.end() ? static_cast<double>(n->second) : -1.0;
      // The index holds positions, which stay valid as _entries grows, and the table keeps the
      // order of first appearance. A later single run replaces an earlier one, but never a median.
      auto known = _index.find(e.name);
      if (known == _index.end())
      {
        _index[e.name] = _entries.size();
        _entries.push_back(e);
      }
      else if (median || !_entries[known->second].median)
        _entries[known->second] = e;
    }
  }

  void Finalize() override
  {
    ConsoleReporter::Finalize();
    // Floors are gathered before any line is printed, so a ratio does not depend on the order of
    // the runs. "floor_threads/..." does not match the prefix "floor/" and cannot overwrite a
    // floor.
    std::map<std::string, double> floors;
    for (const Entry& e : _entries)
      if (e.name.rfind("floor/", 0) == 0)
        floors[ShapeOf(e.name)] = e.rowsPerSecond;
    std::printf("\n%-58s %14s %9s %11s %9s\n", "benchmark", "rows/s", "/floor", "allocs/row", "new/row");
    for (const Entry& e : _entries)
    {
      auto f = floors.find(ShapeOf(e.name));
      std::printf("%-58s %14.0f", e.name.c_str(), e.rowsPerSecond);
      if (f != floors.end() && f->second > 0)
        std::printf(" %9.3f", e.rowsPerSecond / f->second);
      else
        std::printf(" %9s", "-");
      // -1 marks a benchmark without this counter; its line ends after the ratio.
      if (e.allocsPerRow >= 0)
        std::printf(" %11.2f %9.2f", e.allocsPerRow, e.newsPerRow);
      std::printf("\n");
    }
    std::fflush(stdout);
  }

private:
  struct Entry
  {
    std::string name;
    double rowsPerSecond;
    double allocsPerRow;
    double newsPerRow;
    bool median;
  };
  // "group/shape[/...]" gives "shape".
  static std::string ShapeOf(const std::string& iName)
  {
    // For "peer/x/y" the slashes are at 4 and 6, so one character from position 5 is taken: "x". A
    // name without a slash gives an empty string.
    size_t a = iName.find('/');
    if (a == std::string::npos)
      return std::string();
    size_t b = iName.find('/', a + 1);
    return iName.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  }
  std::vector<Entry> _entries;
  std::map<std::string, size_t> _index;
};
} // namespace
} // namespace QORBench

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so what is left is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  if (!QORBench::CheckBaselines())
    return 1;
  QORBench::RegisterBaselineBenchmarks();
  QORBench::RegisterLibraryBenchmarks();
  QORBench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
