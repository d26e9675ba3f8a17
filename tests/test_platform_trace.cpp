// Trace and reporting: nothing is formatted while the trace is off, captures keep records in
// order, and the reporting routines count what they report.
#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Counts how often it is formatted into a message.
struct Probe
{
  // Mutable because the operator below takes the probe by const reference and still has to count.
  mutable int formatted = 0;
};
QORAsync::Msg& operator<<(QORAsync::Msg& ioMsg, const Probe& iProbe)
{
  // The count goes up only for an active message, so zero means no formatting work was done, not
  // just that no output appeared.
  if (ioMsg.IsActive())
  {
    ++iProbe.formatted;
    ioMsg.Buffer().append("probe");
  }
  return ioMsg;
}

// The sink is installed as a plain function with a null context, so its count lives in a global
// that a test sets to zero before use.
int g_sinkCalls = 0;
void CountingSink(const char*, int, std::string_view, void*) { ++g_sinkCalls; }
} // namespace

TEST(PlatformTrace, InactiveTraceFormatsNothingAndWritesNothing)
{
  ASSERT_FALSE(QORAsync::IsTraceActive()) << "tracing is off by default";
  g_sinkCalls = 0;
  QORAsync::SetTraceSink(&CountingSink, nullptr);
  Probe probe;
  QORAsync::Trace trace("ADP", 0, nullptr);
  // Kept in a named variable, where the other tests chain on the temporary, so that its buffer can
  // be looked at after EoT.
  QORAsync::Msg msg = trace.StartNewTrace(1);
  EXPECT_FALSE(msg.IsActive());
  msg << "text " << 12 << probe << QORAsync::EoT;
  EXPECT_TRUE(msg.Buffer().empty());
  EXPECT_EQ(probe.formatted, 0);
  EXPECT_EQ(g_sinkCalls, 0);
  // Puts the trace back without a sink, so that records of later tests do not reach CountingSink.
  QORAsync::SetTraceSink(nullptr, nullptr);
}

TEST(PlatformTrace, CaptureKeepsRecordsInOrder)
{
  QORAsync::Trace trace("ADP", 0, nullptr);
  {
    // The inner block sets the life of the capture: tracing is on while it exists, and its
    // destruction is what the check after the block looks at.
    QORAsync::TraceCapture capture;
    EXPECT_TRUE(QORAsync::IsTraceActive());
    trace.StartNewTrace(1) << "first " << 1 << QORAsync::EoT;
    trace.StartNewTrace(1) << "second " << QORUnicodeString("u") << ' ' << QOROmxKeyString::put("k") << QORAsync::EoT;
    // 1LL << 40 is 1099511627776, too large for 32 bits, so a value narrowed on its way into the
    // text would show up in the comparison.
    long long big = 1LL << 40;
    unsigned long count = 7;
    trace.StartNewTrace(2) << big << " " << count << QORAsync::EoT;
    // Without EoT nothing is written.
    trace.StartNewTrace(1) << "unfinished";
    EXPECT_EQ(capture.Records(), (std::vector<std::string>{"first 1", "second u k", "1099511627776 7"}));
    // A channel is the trace name and the number given to StartNewTrace, joined by a slash. The
    // list runs parallel to the records, and the unfinished message adds to neither.
    EXPECT_EQ(capture.Channels(), (std::vector<std::string>{"ADP/1", "ADP/1", "ADP/2"}));
    capture.Clear();
    EXPECT_TRUE(capture.Records().empty());
  }
  EXPECT_FALSE(QORAsync::IsTraceActive()) << "a capture puts the trace back as it was";
}

TEST(PlatformTrace, NestedCapturesRestoreTheOuterOne)
{
  QORAsync::Trace trace("ADP", 0, nullptr);
  QORAsync::TraceCapture outer;
  {
    QORAsync::TraceCapture inner;
    trace.StartNewTrace(1) << "inner" << QORAsync::EoT;
    EXPECT_EQ(inner.Records().size(), 1u);
  }
  trace.StartNewTrace(1) << "outer" << QORAsync::EoT;
  // Only the later record is here: what the inner capture took is not passed on to the outer one
  // when the inner one ends.
  EXPECT_EQ(outer.Records(), std::vector<std::string>{"outer"});
}

TEST(PlatformTrace, RecordsFromManyThreadsStayWhole)
{
  QORAsync::TraceCapture capture;
  std::vector<std::thread> threads;
  // Four threads write 200 records each, which gives the 800 expected below. Each thread has a
  // Trace of its own, so the capture is what they share.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      QORAsync::Trace trace("ADP", 0, nullptr);
      for (int i = 0; i < 200; ++i)
        trace.StartNewTrace(1) << "thread " << t << " record " << i << QORAsync::EoT;
    });
  for (auto& th : threads)
    th.join();
  // Read after the joins, when no thread writes any more.
  auto records = capture.Records();
  ASSERT_EQ(records.size(), 800u);
  // The order between threads is not fixed, so only the start of each record is checked. rfind
  // with position 0 can match only at the beginning of the string.
  for (const std::string& r : records)
    ASSERT_EQ(r.rfind("thread ", 0), 0u) << r;
}

TEST(PlatformReporting, AssertionsAndAbendsAreCounted)
{
  QORPlatformDiagnostics::SetReportToStderr(false);
  // The counts outlive a single test, so they are cleared before the two calls and again at the
  // end.
  QORPlatformDiagnostics::ResetCounts();
  QORAsync::TraceCapture capture;
  __OmyAssertionFailed("file.cpp", 12);
  QORSysLogAbend("***ERROR*** lost");
  EXPECT_EQ(QORPlatformDiagnostics::AssertionCount(), 1);
  EXPECT_EQ(QORPlatformDiagnostics::AbendCount(), 1);
  EXPECT_STREQ(QORPlatformDiagnostics::LastAbendText(), "***ERROR*** lost");
  EXPECT_EQ(capture.Records(), (std::vector<std::string>{"Assertion failed: file.cpp:12", "***ERROR*** lost"}));
  QORPlatformDiagnostics::ResetCounts();
  EXPECT_EQ(QORPlatformDiagnostics::AssertionCount(), 0);
  QORPlatformDiagnostics::SetReportToStderr(true);
}

TEST(PlatformReportingDeathTest, FatalErrorAbortsWithItsText)
{
  // The statement runs in a child process and the second argument is matched against its stderr,
  // so the abort does not end this test program.
  EXPECT_DEATH(QORFatalError("AssertionFailed:x", nullptr, nullptr, nullptr, "f.cpp", 3), "AssertionFailed:x");
  EXPECT_DEATH(QOROmx::Internals::NullPointerAssertion(), "empty handle");
}

TEST(PlatformReporting, GetEnv)
{
  EXPECT_EQ(QORGetEnv("QOR_PLATFORM_TEST_SURELY_UNSET_VARIABLE"), nullptr);
  EXPECT_EQ(QORGetEnv(nullptr), nullptr);
  EXPECT_NE(QORGetEnv("PATH"), nullptr);
}

// A thread's own record list takes that thread's records, in order and without the sink; the
// other threads still write to the sink, and removing the list sends records there again.
TEST(PlatformTrace, ThreadRecordsKeepOnlyThatThreadsRecords)
{
  QORAsync::Trace trace("ADP", 0, nullptr);
  QORAsync::TraceCapture capture;
  QORAsync::TraceRecords records;
  // SetThreadRecords returns the list that was installed before: null here, and the address of
  // records when it is removed below.
  EXPECT_EQ(QORAsync::SetThreadRecords(&records), nullptr);
  trace.StartNewTrace(1) << "mine " << 1 << QORAsync::EoT;
  std::thread other([&] { trace.StartNewTrace(1) << "other" << QORAsync::EoT; });
  // Joined before the main thread goes on, which fixes the order "other", "after" in the capture.
  other.join();
  trace.StartNewTrace(1) << "multi\nline" << QORAsync::EoT;
  // The list is a local object, so it has to be removed from the thread before the test returns.
  EXPECT_EQ(QORAsync::SetThreadRecords(nullptr), &records);
  trace.StartNewTrace(1) << "after" << QORAsync::EoT;

  ASSERT_EQ(records.Size(), 2u);
  EXPECT_EQ(records.At(0), "mine 1");
  EXPECT_EQ(records.At(1), "multi\nline");
  EXPECT_EQ(capture.Records(), (std::vector<std::string>{"other", "after"}));
  records.Clear();
  EXPECT_EQ(records.Size(), 0u);
}
