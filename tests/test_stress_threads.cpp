// Many threads on one shared row definition holding every processor kind. Each test must run
// in a process of its own (ctest runs every test case on its own): the first rows parsed are
// then the first use of the identifier factory's type-name set and of the sync attribute
// names in the intern table, and the threads race on them. The single-thread reference runs
// after the race, so that it cannot take the first use away from the threads.
#include "all_processors_query.h"

#include "QORTCLJsonLinesWriter.h"

#include "QORPLMTCLMarshallingFactory_TS.h"

#include "QORA5ReplyReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// The factory's diagnostics of its process-wide type-name set.
struct QORPLMTCLMarshallingFactoryTestAccess
{
  static void State(const void*& oPublished, int& oBuilt, int& oDiscarded)
  {
    QORPLMTCLMarshallingFactory_TS::_GetTypeNameSetState(oPublished, oBuilt, oDiscarded);
  }
};

namespace
{
constexpr int kThreads = 16;
constexpr long kRows = 300;

std::string MakeReply()
{
  QORTCLAllProcessorsQuery::ReplyMaker maker(20261222);
  std::string reply;
  for (long i = 0; i < kRows; ++i)
    maker.AppendRow(i, reply);
  return reply;
}

// Spins until every thread has arrived, so that they all start at once.
class StartLine
{
public:
  explicit StartLine(int iCount) : _waiting(iCount) {}
  void ArriveAndWait()
  {
    _waiting.fetch_sub(1);
    while (_waiting.load() > 0)
      std::this_thread::yield();
  }

private:
  std::atomic<int> _waiting;
};

class StressThreads : public ::testing::Test
{
protected:
  void SetUp() override
  {
    _definition.Attach(new QORA5TCLCsvRowDefinition_TS());
    ASSERT_EQ(S_OK, QORTCLAllProcessorsQuery::Build(*_definition));
    _reply = MakeReply();
  }

  // Cuts the whole reply, finishes and renders every row: one JSON line per row.
  std::string DecodeAll() const
  {
    QORA5ReplyReader reader(_definition->GetColumns());
    QORA5ReplyTextInput input(_reply);
    reader.SetInput(&input);
    return FinishAndRender(reader);
  }

  std::string FinishAndRender(QORA5ReplyReader& ioReader) const
  {
    QORTCLJsonLinesWriter writer(*_definition);
    QORA5::CsvRow row;
    std::string out;
    while (ioReader.ReadRow(row) == S_OK)
    {
      _definition->Finish(row);
      writer.WriteRow(row, out);
    }
    return out;
  }

  std::string RenderRows(std::vector<QORA5::CsvRow>& ioRows) const
  {
    QORTCLJsonLinesWriter writer(*_definition);
    std::string out;
    for (QORA5::CsvRow& row : ioRows)
    {
      _definition->Finish(row);
      writer.WriteRow(row, out);
    }
    return out;
  }

  static void ExpectSameLines(const std::string& iReference, const std::string& iGot, int iThread)
  {
    if (iReference == iGot)
      return;
    size_t at = 0;
    while (at < iReference.size() && at < iGot.size() && iReference[at] == iGot[at])
      ++at;
    size_t lineStart = iReference.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    ADD_FAILURE() << "thread " << iThread << " differs from the single thread at byte " << at << "\nreference: "
                  << iReference.substr(lineStart, iReference.find('\n', at) - lineStart)
                  << "\nthread:    " << iGot.substr(lineStart, iGot.find('\n', at) - lineStart);
  }

  QOROmxComPtr<QORA5TCLCsvRowDefinition_TS> _definition;
  std::string _reply;
};

// Every thread cuts the reply with its own reader (so the field parsers run concurrently too)
// and finishes its rows on the shared definition.
TEST_F(StressThreads, ThreadsCuttingAndFinishingGiveTheSingleThreadResult)
{
  const void* published = nullptr;
  int built = 0, discarded = 0;
  QORPLMTCLMarshallingFactoryTestAccess::State(published, built, discarded);
  ASSERT_EQ(nullptr, published) << "the type-name set was used before the threads start: run this test alone";
  const size_t internedBefore = QOROmxKeyString::InternedCount();
  std::vector<std::string> results(kThreads);
  StartLine start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      QORA5ReplyReader reader(_definition->GetColumns());
      QORA5ReplyTextInput input(_reply);
      reader.SetInput(&input);
      // Threads read in different chunk sizes, so that they are at different places.
      reader.SetChunkSize(64 + 97 * t);
      start.ArriveAndWait();
      results[static_cast<size_t>(t)] = FinishAndRender(reader);
    });
  for (std::thread& th : threads)
    th.join();
  // The race left exactly one type-name set. (The rows' names are counted key strings: they go
  // with the rows, unless steady use made them permanent, so their number is not fixed.)
  std::printf("key strings interned before: %zu, after: %zu\n", internedBefore, QOROmxKeyString::InternedCount());
  QORPLMTCLMarshallingFactoryTestAccess::State(published, built, discarded);
  EXPECT_NE(nullptr, published);
  EXPECT_EQ(1, built - discarded);
  std::printf("type-name sets built in the race: %d, discarded: %d\n", built, discarded);

  const std::string reference = DecodeAll();
  ASSERT_EQ(static_cast<size_t>(kRows), static_cast<size_t>(std::count(reference.begin(), reference.end(), '\n')));
  // The query's rows hold relations and path types that succeed, and the rows meant to fail.
  EXPECT_NE(std::string::npos, reference.find("\"status\":\"0x00000000\""));
  EXPECT_NE(std::string::npos, reference.find("\"status\":\"0x80004005\""));
  for (int t = 0; t < kThreads; ++t)
    ExpectSameLines(reference, results[static_cast<size_t>(t)], t);
}

// Rows cut once and copied to every thread: the copies share their fields' payloads and boxed
// identifiers, whose counts the threads then change at once.
TEST_F(StressThreads, ThreadsFinishingCopiesOfSharedRowsGiveTheSingleThreadResult)
{
  std::vector<QORA5::CsvRow> rows;
  {
    QORA5ReplyReader reader(_definition->GetColumns());
    QORA5ReplyTextInput input(_reply);
    reader.SetInput(&input);
    QORA5::CsvRow row;
    while (reader.ReadRow(row) == S_OK)
      rows.push_back(row);
  }
  ASSERT_EQ(static_cast<size_t>(kRows), rows.size());

  std::vector<std::vector<QORA5::CsvRow>> copies(kThreads, rows);
  std::vector<std::string> results(kThreads);
  StartLine start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.ArriveAndWait();
      results[static_cast<size_t>(t)] = RenderRows(copies[static_cast<size_t>(t)]);
    });
  for (std::thread& th : threads)
    th.join();

  const std::string reference = RenderRows(rows);
  for (int t = 0; t < kThreads; ++t)
    ExpectSameLines(reference, results[static_cast<size_t>(t)], t);
  // Cutting the reply again gives the same as the copies.
  EXPECT_EQ(reference, DecodeAll());
}
} // namespace
