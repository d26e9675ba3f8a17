// A file that cannot be read past one offset, read in blocks by the decoder's workers: the
// decode fails and its output is that of the bytes before the fault, even when the blocks after
// it read well (no rows after a hole, none lost before it).
#include <gtest/gtest.h>

#if !__has_include("QORTCLDecoder.h")
TEST(DecoderReadFault, NotBuilt) { GTEST_SKIP() << "qortcl is not built"; }
#else
#include "QORA5ReplyReader.h"
#include "decoder_test_support.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <dlfcn.h>

namespace
{
// The fault, while g_faultAt is not negative: a read that reaches g_faultAt stops short of it,
// one from it fails with EIO; reads wholly after it succeed, as with a bad sector. The decode
// reads no other file with pread.
std::atomic<long long> g_faultAt{-1};
std::atomic<int> g_faults{0};
} // namespace

// The test's own pread, found before the C library's by the decoder linked into it.
extern "C" ssize_t pread(int iFd, void* oBuffer, size_t iCount, off_t iOffset)
{
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  static const Pread real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  const long long at = g_faultAt.load();
  if (at >= 0 && iOffset <= at && at < iOffset + static_cast<long long>(iCount))
  {
    if (iOffset == at)
    {
      ++g_faults;
      errno = EIO;
      return -1;
    }
    iCount = static_cast<size_t>(at - iOffset);
  }
  return real(iFd, oBuffer, iCount, iOffset);
}

namespace
{
// A decode of iBytes (as DecodeFile) with the fault at iFaultAt.
DecodeRun DecodeWithFault(const QORTCLQuery& iQuery, const std::string& iBytes, int iThreads, long iBlockBytes,
                          long iMaxLineLength, long long iFaultAt)
{
  g_faultAt = iFaultAt;
  DecodeRun run = DecodeFile(iQuery, iBytes, iThreads, iBlockBytes, iMaxLineLength);
  g_faultAt = -1;
  return run;
}
} // namespace

TEST(DecoderReadFault, BlocksStopAtTheFaultWithTheRowsBeforeIt)
{
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(R"({"columns":[{"name":"a"},{"name":"n","kind":"int"}],
      "processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":1},
                    {"op":"AddAttributeProcessor","subInfo":0,"column":2}]})",
                                            query, message),
            S_OK)
    << message;
  // Short rows, and a line longer than a block and its read-ahead, read on to its end (or
  // skipped, over the lower limit below).
  std::string reply;
  for (int i = 0; i < 3000; ++i)
  {
    if (i == 700)
      reply += "long," + std::string(20000, '7') + "\n";
    reply += "row" + std::to_string(i) + "," + std::to_string(i * 7) + "\n";
  }
  const long long longLine = static_cast<long long>(reply.find("long,"));
  const long long afterLf = static_cast<long long>(reply.find('\n', reply.size() / 2)) + 1;
  const struct
  {
    const char* name;
    long long at;
  } faults[] = {
    {"inside a line", static_cast<long long>(reply.size() / 2)},
    {"right after an LF", afterLf},
    {"in the first block", 100},
    {"in the last block", static_cast<long long>(reply.size()) - 5},
    {"inside the long line", longLine + 12000},
  };
  for (long limit : {QORA5ReplyReader::DefaultMaxLineLength, 1000L})
    for (const auto& fault : faults)
    {
      // What one thread makes of the bytes before the fault.
      const DecodeRun before = DecodeFile(query, reply.substr(0, static_cast<size_t>(fault.at)), 1, 0, limit);
      ASSERT_EQ(before.hr, S_OK) << fault.name;
      for (int threads : {2, 4})
        for (long block : {4096L, 333L})
        {
          g_faults = 0;
          const DecodeRun run = DecodeWithFault(query, reply, threads, block, limit, fault.at);
          const std::string where = std::string(fault.name) + ", lines up to " + std::to_string(limit) + ", " +
                                    std::to_string(threads) + " threads, blocks of " + std::to_string(block);
          ASSERT_GT(g_faults.load(), 0) << where << ": the fault was never reached";
          EXPECT_EQ(run.hr, E_FAIL) << where;
          EXPECT_TRUE(run.result.readFailed) << where;
          EXPECT_EQ(run.result.readError, std::strerror(EIO)) << where;
          EXPECT_TRUE(run.out == before.out) << where;
          EXPECT_EQ(run.result.rows, before.result.rows) << where;
        }
    }
}
#endif
