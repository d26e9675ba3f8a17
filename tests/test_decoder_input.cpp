// The decoder's input and bounds: gzip and zstd captures read as the plain text, whatever the
// read sizes; a byte order mark dropped at the start only; cut or corrupt captures reported;
// the error texts of the summary counted without their place; the bytes in flight bounded by
// the budget; an allocation failure ends the run with whole lines only.
#include <gtest/gtest.h>

#if !__has_include("QORTCLDecoder.h")
TEST(DecoderInput, NotBuilt) { GTEST_SKIP() << "qortcl is not built"; }
#else
#include "QORTCLDecoder.h"
#include "test_support.h"
#include "QORTCLErrorTally.h"
#include "QORTCLReplyInput.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
std::string Gzip(const std::string& iText)
{
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(iText.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(iText.data()));
  z.avail_in = static_cast<uInt>(iText.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// With a checksum, as the zstd command writes its frames.
std::string Zstd(const std::string& iText)
{
  std::string out(ZSTD_compressBound(iText.size()), '\0');
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  size_t n = ZSTD_compress2(c, out.data(), out.size(), iText.data(), iText.size());
  ZSTD_freeCCtx(c);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

// A file holding iBytes, open for reading at its start.
class TempFd
{
public:
  explicit TempFd(const std::string& iBytes)
  {
    _file = std::tmpfile();
    std::fwrite(iBytes.data(), 1, iBytes.size(), _file);
    std::fflush(_file);
    std::rewind(_file);
  }
  ~TempFd() { std::fclose(_file); }
  int Get() const { return ::fileno(_file); }

private:
  std::FILE* _file;
};

struct ReadAll
{
  std::string text;
  bool failed = false;
  std::string error;
};

ReadAll ReadThrough(const std::string& iBytes, long iReadSize)
{
  TempFd fd(iBytes);
  QORTCLReplyInput input(fd.Get());
  ReadAll all;
  std::vector<char> buffer(static_cast<size_t>(iReadSize));
  for (;;)
  {
    long n = input.Read(buffer.data(), iReadSize);
    if (n < 0)
    {
      all.failed = true;
      all.error = input.GetError();
      break;
    }
    if (n == 0)
      break;
    all.text.append(buffer.data(), static_cast<size_t>(n));
  }
  return all;
}

std::string SampleText()
{
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "Part," + std::to_string(i * 7919) + ",{a,b}\n";
  return text;
}
} // namespace

TEST(DecoderInput, CompressedCapturesReadAsThePlainText)
{
  const std::string text = SampleText();
  const std::string bom = "\xEF\xBB\xBF";
  struct Case
  {
    const char* name;
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
    {"plain", text, text},
    {"gzip", Gzip(text), text},
    {"zstd", Zstd(text), text},
    {"gzip members one after another", Gzip(text) + Gzip("tail,1\n"), text + "tail,1\n"},
    {"zstd frames one after another", Zstd(text) + Zstd("tail,1\n"), text + "tail,1\n"},
    {"BOM at the start", bom + text, text},
    {"BOM inside a gzip capture", Gzip(bom + text), text},
    {"BOM inside a zstd capture", Zstd(bom + "x\n"), "x\n"},
    {"BOM after the start is kept", "x\n" + bom + "y\n", "x\n" + bom + "y\n"},
    {"only a BOM", bom, ""},
    {"two bytes of a BOM are text", bom.substr(0, 2), bom.substr(0, 2)},
    {"shorter than a magic", "x", "x"},
    {"empty", "", ""},
  };
  for (const Case& c : cases)
    for (long size : {1L, 3L, 7L, 65536L})
    {
      ReadAll all = ReadThrough(c.bytes, size);
      EXPECT_FALSE(all.failed) << c.name << " (reads of " << size << "): " << all.error;
      EXPECT_TRUE(all.text == c.want) << c.name << " (reads of " << size << "): " << all.text.size() << " bytes";
    }
}

// Only a regular file of plain text, not read from yet, is handed to the workers to read in
// blocks; its text starts after a byte order mark.
TEST(DecoderInput, OnlyAPlainFileIsReadInBlocks)
{
  const std::string text = SampleText();
  struct Case
  {
    const char* name;
    std::string bytes;
    bool plain;
    long long textStart;
  };
  const Case cases[] = {
    {"plain", text, true, 0},
    {"BOM at the start", "\xEF\xBB\xBF" + text, true, 3},
    {"empty", "", true, 0},
    {"gzip", Gzip(text), false, 0},
    {"zstd", Zstd(text), false, 0},
  };
  for (const Case& c : cases)
  {
    TempFd fd(c.bytes);
    QORTCLReplyInput input(fd.Get());
    int plainFd = -1;
    long long start = -1, textStart = -1;
    EXPECT_EQ(input.GetPlainFile(plainFd, start, textStart), c.plain) << c.name;
    if (c.plain)
    {
      EXPECT_EQ(plainFd, fd.Get()) << c.name;
      EXPECT_EQ(start, 0) << c.name;
      EXPECT_EQ(textStart, c.textStart) << c.name;
    }
  }
  // Once read from, or through a pipe, the input is read by one thread.
  TempFd fd(text);
  QORTCLReplyInput read(fd.Get());
  char buffer[16];
  ASSERT_GT(read.Read(buffer, sizeof(buffer)), 0);
  int plainFd;
  long long start, textStart;
  EXPECT_FALSE(read.GetPlainFile(plainFd, start, textStart));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::write(pipeFds[1], "a,1\n", 4), 4);
  QORTCLReplyInput piped(pipeFds[0]);
  EXPECT_FALSE(piped.GetPlainFile(plainFd, start, textStart));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(DecoderInput, CutOrCorruptCapturesAreReported)
{
  const std::string text = SampleText();
  std::string gz = Gzip(text), zst = Zstd(text);
  std::string corruptGz = gz, corruptZst = zst;
  corruptGz[gz.size() / 2] = static_cast<char>(corruptGz[gz.size() / 2] ^ 0x55);
  corruptGz[gz.size() / 2 + 1] = static_cast<char>(corruptGz[gz.size() / 2 + 1] ^ 0x55);
  corruptZst[zst.size() / 2] = static_cast<char>(corruptZst[zst.size() / 2] ^ 0x55);
  struct Case
  {
    const char* name;
    std::string bytes;
    const char* error;
    bool damaged; // what comes before the fault may be damaged too (the checksums come last)
  };
  const Case cases[] = {
    {"gzip cut in half", gz.substr(0, gz.size() / 2), "the gzip data ends early", false},
    {"gzip without its trailer", gz.substr(0, gz.size() - 4), "the gzip data ends early", false},
    {"gzip magic only", gz.substr(0, 2), "the gzip data ends early", false},
    {"gzip with bytes after it", gz + "junk", "the gzip data is corrupt", false},
    {"gzip with damaged bytes", corruptGz, "the gzip data is corrupt", true},
    {"zstd cut in half", zst.substr(0, zst.size() / 2), "the zstd data ends early", false},
    {"zstd with bytes after it", zst + "junk", "the zstd data is corrupt", false},
    {"zstd with damaged bytes", corruptZst, "the zstd data is corrupt", true},
  };
  for (const Case& c : cases)
  {
    ReadAll all = ReadThrough(c.bytes, 65536);
    EXPECT_TRUE(all.failed) << c.name;
    EXPECT_NE(all.error.find(c.error), std::string::npos) << c.name << ": " << all.error;
    // What came before the fault is text of the capture.
    if (!c.damaged)
    {
      EXPECT_EQ(text.compare(0, all.text.size(), all.text), 0) << c.name;
    }
  }
}

TEST(DecoderInput, ErrorTextsCountWithoutTheirPlace)
{
  struct Case
  {
    const char* text;
    const char* normalized;
  };
  const Case cases[] = {
    {"line 5, column 10, field 2 (name): unbalanced braces", "field 2 (name): unbalanced braces"},
    {"line 12: longer than 67108864 bytes; its fields are not read", "longer than 67108864 bytes; its fields are not read"},
    {"Finish : Bad number of data for SD", "Finish : Bad number of data for SD"},
    {"Record error : bad number of column in returned message 5 instead of 6\n",
     "Record error : bad number of column in returned message 5 instead of 6"},
    {"line x, column 3: no number", "line x, column 3: no number"},
    {"line 7 and more", "line 7 and more"},
    {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QORTCLErrorTally::Normalize(c.text), c.normalized) << c.text;

  QORTCLErrorTally total, later;
  total.Add("line 3, column 1, field 1 (a): not a 32-bit integer", 3);
  total.Add("Finish : x", 3);
  later.Add("line 9, column 4, field 1 (a): not a 32-bit integer", 9);
  later.Add("Finish : y", 9);
  later.Add("Finish : y", 10);
  later.Add("Finish : y", 11);
  total.Merge(later);
  EXPECT_TRUE(later.Empty());
  std::vector<QORTCLErrorTally::Entry> top = total.Top(5);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].text, "Finish : y");
  EXPECT_EQ(top[0].count, 3);
  EXPECT_EQ(top[0].firstLine, 9);
  EXPECT_EQ(top[1].text, "field 1 (a): not a 32-bit integer");
  EXPECT_EQ(top[1].count, 2);
  EXPECT_EQ(top[1].firstLine, 3);
  EXPECT_EQ(top[2].text, "Finish : x");

  // Texts beyond the cap are only counted.
  QORTCLErrorTally many;
  for (size_t i = 0; i < QORTCLErrorTally::MaxTexts + 5; ++i)
    many.Add("Finish : " + std::to_string(i), static_cast<long long>(i));
  EXPECT_EQ(many.GetOtherCount(), 5);
}

namespace
{
const char* const TextQuery =
  R"({"columns":[{"name":"a"},{"name":"n","kind":"int"}],
      "processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":1},
                    {"op":"AddAttributeProcessor","subInfo":0,"column":2}]})";

struct DecodeRun
{
  HRESULT hr = E_FAIL;
  std::string out;
  QORTCLDecodeResult result;
};

DecodeRun DecodeText(QORA5ReplyInput& ioInput, const QORTCLDecodeOptions& iOptions)
{
  QORTCLQuery query;
  std::string message;
  EXPECT_EQ(QORTCLQueryDefinition::Load(TextQuery, query, message), S_OK) << message;
  DecodeRun run;
  std::FILE* f = std::tmpfile();
  run.hr = QORTCLDecoder::Decode(query, ioInput, f, iOptions, run.result);
  run.out = ReadFromStartAndClose(f);
  return run;
}

// Small rows around lines larger than a batch may hold.
std::string ReplyWithOutliers()
{
  std::string reply;
  for (int i = 0; i < 3000; ++i)
  {
    reply += "row" + std::to_string(i) + "," + std::to_string(i) + "\n";
    if (i == 700 || i == 701 || i == 2000)
      reply += std::string(5 << 20, 'x') + ",1\n";
  }
  return reply;
}
} // namespace

TEST(DecoderBounds, TheBudgetBoundsTheBytesInFlightAndKeepsTheOutput)
{
  const std::string reply = ReplyWithOutliers();
  QORTCLDecodeOptions one;
  one.threads = 1;
  QORA5ReplyTextInput input1(reply);
  DecodeRun reference = DecodeText(input1, one);
  ASSERT_EQ(reference.hr, S_OK);
  ASSERT_EQ(reference.result.rows, 3003);

  const long long bigLine = (5LL << 20) + 2;
  // Lines handed to batches by the reading thread, or read in blocks by the workers (a block
  // holds an outlier and the bytes around it).
  for (bool blocks : {false, true})
    for (long long budget : {1LL, 400LL << 20, 256LL << 20})
    {
      QORTCLDecodeOptions options;
      options.threads = 4;
      options.batchRows = 64;
      options.memoryBudget = budget;
      TempFd fd(reply);
      QORTCLReplyInput file(fd.Get());
      QORA5ReplyTextInput text(reply);
      DecodeRun run = DecodeText(blocks ? static_cast<QORA5ReplyInput&>(file) : text, options);
      EXPECT_EQ(run.hr, S_OK) << budget;
      EXPECT_TRUE(run.out == reference.out) << "budget " << budget << (blocks ? ", blocks" : "");
      // Reading waits while the budget is spent: with none, one batch at a time is in flight
      // (an outlier line alone, its output and its row's estimate beside it); with room for
      // less than two outliers, never two. A block's buffer holds the bytes around its line
      // too, and reads on in steps that double.
      if (budget < (256LL << 20))
      {
        long long bound = (budget > 1 ? budget : 0) + bigLine * (2 + options.rowBytesPerLineByte) + 65536 +
                          (blocks ? bigLine + 2 * options.blockBytes : 0);
        EXPECT_LE(run.result.peakBytesInFlight, bound) << "budget " << budget << (blocks ? ", blocks" : "");
      }
    }
}

namespace
{
// Gives a few rows, then fails as an allocation would.
class FailingInput : public QORA5ReplyInput
{
public:
  long Read(char* oBuffer, long iSize) override
  {
    if (_reads++ == 3)
      throw std::bad_alloc();
    std::string chunk;
    for (int i = 0; i < 500; ++i)
      chunk += "r" + std::to_string(_reads) + "," + std::to_string(i) + "\n";
    size_t n = std::min(chunk.size(), static_cast<size_t>(iSize));
    chunk.copy(oBuffer, n);
    return static_cast<long>(n);
  }

private:
  int _reads = 0;
};
} // namespace

TEST(DecoderBounds, OutOfMemoryEndsTheRunWithWholeLines)
{
  for (int threads : {1, 3})
  {
    FailingInput input;
    QORTCLDecodeOptions options;
    options.threads = threads;
    options.batchRows = 16;
    DecodeRun run = DecodeText(input, options);
    EXPECT_EQ(run.hr, E_OUTOFMEMORY) << threads;
    EXPECT_TRUE(run.result.outOfMemory);
    EXPECT_GT(run.result.rowsWritten, 0) << threads;
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    long long lines = static_cast<long long>(std::count(run.out.begin(), run.out.end(), '\n'));
    EXPECT_EQ(lines, run.result.rowsWritten) << threads;
  }
}
#endif
