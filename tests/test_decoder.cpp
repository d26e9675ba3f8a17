// The decoding pipeline: the same output, in input order, whatever the number of threads and
// the batch size, and whether the workers read a file's blocks themselves; rows with errors
// are counted; a reply cut short by a read error still gives the rows read before.
#include <gtest/gtest.h>

// Built without the decoder (QORTCL_BUILD_TOOLS off), there is nothing to test here.
#if !__has_include("QORTCLDecoder.h")
TEST(Decoder, NotBuilt) { GTEST_SKIP() << "qortcl is not built"; }
#else
#include "decoder_test_support.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
const char* const RelationQuery = R"({
  "columns": [
    {"name": "type"}, {"name": "physicalid", "kind": "uuid"},
    {"name": "PathTypes", "list": 1}, {"name": "idsOfPathType", "list": 1},
    {"name": "PathOrders", "kind": "int", "list": 1},
    {"name": "PathElements", "list": 1, "parser": "QORSRParser"},
    {"name": "IDRel", "kind": "int", "list": 1}, {"name": "Roles", "kind": "int", "list": 1},
    {"name": "Categories", "kind": "int", "list": 1}, {"name": "name"}],
  "processors": [
    {"op": "AddSRAndPathDataProcessor", "iprocName": 3, "typeColumn": 1, "physicalIdColumn": 2,
     "pathTypeNamesColumn": 3, "identifierColumn": 4, "isKindOfSR": 1, "isSlimSR": 1,
     "firstAttrIndex": 5, "nbAttr": 5},
    {"op": "AddAttributeProcessor", "subInfo": 0, "column": 10}]
})";

// Rows of every sort: relations, rows without any, malformed rows, bad leaves, short rows.
std::string GenerateReply(int iRows)
{
  std::string reply;
  char hex[33];
  for (int i = 0; i < iRows; ++i)
  {
    std::snprintf(hex, sizeof(hex), "%032X", i);
    std::string id(hex);
    std::string element = "{businessobject,Part," + id + "," + id + "," + id + ",AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1,TRUE}";
    switch (i % 7)
    {
    case 0:
    case 1:
    case 2:
      reply += "Part," + id + ",{PT},{p" + std::to_string(i) + "},{0,1},{" + element + "," + element +
               "},{" + std::to_string(i) + "},{1},{2},name " + std::to_string(i) + "\n";
      break;
    case 3:
      reply += "Part," + id + ",{},{},{},{},{},{},{},{empty}\r\n";
      break;
    case 4:
      reply += "Part," + id + ",{PT,{p},{0},{" + element + "},{1},{1},{2},x\n\n";
      break;
    case 5:
      reply += "Part,notauuid,{PT},{p},{0},{" + element + "},{1},{x},{2},bad leaves\n";
      break;
    default:
      reply += "Part," + id + ",{PT}\n";
      break;
    }
  }
  return reply;
}

DecodeRun Decode(const QORTCLQuery& iQuery, const std::string& iReply, int iThreads, int iBatchRows,
                 bool iTraceRows = false)
{
  DecodeRun run;
  std::FILE* f = std::tmpfile();
  QORA5ReplyTextInput input(iReply);
  QORTCLDecodeOptions options;
  options.threads = iThreads;
  options.traceRows = iTraceRows;
  options.batchRows = iBatchRows;
  run.hr = QORTCLDecoder::Decode(iQuery, input, f, options, run.result);
  run.out = ReadFromStartAndClose(f);
  return run;
}
} // namespace

TEST(Decoder, SameOutputInInputOrderWhateverTheThreads)
{
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(RelationQuery, query, message), S_OK) << message;
  const int rows = 6000;
  std::string reply = GenerateReply(rows);
  DecodeRun one = Decode(query, reply, 1, 256);
  ASSERT_EQ(one.hr, S_OK);
  EXPECT_EQ(one.result.rows, rows);
  EXPECT_EQ(one.result.bytes, static_cast<long long>(reply.size()));
  // Rows 4, 5 and 6 of every seven carry errors.
  EXPECT_EQ(one.result.rowsWithErrors, (rows / 7) * 3 + (rows % 7 > 4 ? rows % 7 - 4 : 0));
  size_t lines = 0;
  for (char c : one.out)
    lines += c == '\n';
  EXPECT_EQ(lines, static_cast<size_t>(rows));
  EXPECT_EQ(one.out.rfind("{\"line\":1,", 0), 0u);

  for (int threads : {2, 8})
    for (int batch : {1, 7, 256})
    {
      DecodeRun many = Decode(query, reply, threads, batch);
      ASSERT_EQ(many.hr, S_OK);
      EXPECT_EQ(many.result.rows, one.result.rows) << threads << "/" << batch;
      EXPECT_EQ(many.result.rowsWithErrors, one.result.rowsWithErrors) << threads << "/" << batch;
      EXPECT_TRUE(many.out == one.out) << threads << " threads, batches of " << batch;
    }
}

// Traced, each row's records sit on its own line: the same lines whatever the threads, and
// nothing goes to the shared trace stream.
TEST(Decoder, TraceRecordsStayOnTheirRow)
{
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(RelationQuery, query, message), S_OK) << message;
  std::string reply = GenerateReply(700);
  QORAsync::TraceCapture capture;
  DecodeRun one = Decode(query, reply, 1, 16, true);
  ASSERT_EQ(one.hr, S_OK);
  EXPECT_NE(one.out.find("\"trace\":[\"Process CSV row failed:[line 5] "), std::string::npos);
  EXPECT_NE(one.out.find("\"trace\":[]}"), std::string::npos);
  DecodeRun many = Decode(query, reply, 8, 3, true);
  EXPECT_TRUE(many.out == one.out);
  EXPECT_TRUE(capture.Records().empty()) << capture.Records().front();
  // Without the option the lines carry no trace member.
  DecodeRun plain = Decode(query, reply, 2, 16);
  EXPECT_EQ(plain.out.find("\"trace\""), std::string::npos);
}

TEST(Decoder, EmptyReplyGivesNoLine)
{
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(RelationQuery, query, message), S_OK) << message;
  for (int threads : {1, 4})
  {
    DecodeRun run = Decode(query, "\n\r\n", threads, 16);
    EXPECT_EQ(run.hr, S_OK);
    EXPECT_EQ(run.result.rows, 0);
    EXPECT_TRUE(run.out.empty());
  }
}

namespace
{
class BrokenInput : public QORA5ReplyInput
{
public:
  long Read(char* oBuffer, long iSize) override
  {
    if (_done)
      return -1;
    _done = true;
    const char text[] = "a,b\nc,d\n";
    long n = std::min<long>(iSize, static_cast<long>(sizeof(text) - 1));
    std::memcpy(oBuffer, text, static_cast<size_t>(n));
    return n;
  }

private:
  bool _done = false;
};
} // namespace

TEST(Decoder, ReadErrorKeepsTheRowsReadBefore)
{
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(R"({"columns":[{"name":"a"},{"name":"b"}]})", query, message), S_OK);
  for (int threads : {1, 3})
  {
    BrokenInput input;
    std::FILE* f = std::tmpfile();
    QORTCLDecodeOptions options;
    options.threads = threads;
    QORTCLDecodeResult result;
    EXPECT_EQ(QORTCLDecoder::Decode(query, input, f, options, result), E_FAIL);
    EXPECT_TRUE(result.readFailed);
    EXPECT_EQ(result.rows, 2);
    std::fclose(f);
  }
}

// Blocks cut a file's lines as the reader does, wherever their boundaries fall: inside a line,
// right after an LF, between CR and LF, inside a line longer than a block or than the limit,
// in a run of empty lines; the line numbers, the first row (the expand root) and the counts
// are those of one thread.
TEST(Decoder, BlocksOfAFileGiveTheLinesOfOneThread)
{
  const char* const TwoColumns = R"({"columns":[{"name":"a"},{"name":"n","kind":"int"}],
      "processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":1},
                    {"op":"AddAttributeProcessor","subInfo":0,"column":2}]})";
  const char* const ExpandTwoColumns = R"({"expand":true,"columns":[{"name":"a"},{"name":"n","kind":"int"}],
      "processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":1}]})";
  QORTCLQuery relations, two, expand;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(RelationQuery, relations, message), S_OK) << message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(TwoColumns, two, message), S_OK) << message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(ExpandTwoColumns, expand, message), S_OK) << message;
  const std::string bom = "\xEF\xBB\xBF";
  const long noLimit = QORA5ReplyReader::DefaultMaxLineLength;
  const std::string longLine = "long," + std::string(90, '7') + "\n";
  struct Case
  {
    const char* name;
    const QORTCLQuery& query;
    std::string bytes;
    long maxLineLength;
    long from; // offset the file is read from
  };
  const Case cases[] = {
    {"rows with errors", relations, GenerateReply(40), noLimit, 0},
    {"CRLF, empty lines, a CR alone", two, "a,1\r\nb,2\r\n\r\n\n\r\nc,x\r\n\rd,4\n\n", noLimit, 0},
    {"no LF at the end", two, "a,1\nb,2\nlast,3", noLimit, 0},
    {"a CR at the end", two, "a,1\nb,2\r", noLimit, 0},
    {"a byte order mark", two, bom + "a,1\n" + bom + "b,2\n", noLimit, 0},
    {"only a byte order mark", two, bom, noLimit, 0},
    {"empty", two, "", noLimit, 0},
    {"only LFs", two, "\n\n\r\n\n", noLimit, 0},
    {"read from inside the file", two, "skipped,1\nx,2\ny,3\n", noLimit, 12},
    {"lines longer than the limit", two,
     "a,1\n" + longLine + "b,2\n" + std::string(19, 'x') + "\n" + std::string(20, 'y') + "\r\n" + std::string(21, 'z') +
       "\n" + std::string(20, 'w') + "\r\r\n" + longLine + longLine + "c,3\n" + std::string(60, 'v'),
     20, 0},
    // Longer than a block reads past its end: read on, kept or (over the limit) skipped.
    {"lines longer than a block's reads", two, "a,1\n" + std::string(20000, 'g') + "\nb,2\n" + std::string(9000, 'h') + "\r\n",
     noLimit, 0},
    {"lines longer than the limit and a block's reads", two,
     "a,1\n" + std::string(10000, 's') + "\nb,2\n" + std::string(10000, 't') + "\r\nc,3\n" + std::string(9000, 'u'), 20, 0},
    {"a long line at the end", two, "a,1\n" + std::string(300, 'q'), 20, 0},
    {"the first row after many empty lines", expand, std::string(70, '\n') + "root\nb,2\nc\n", noLimit, 0},
  };
  for (const Case& c : cases)
  {
    DecodeRun one = DecodeFile(c.query, c.bytes, 1, 0, c.maxLineLength, c.from);
    // Every boundary in a short reply; around the long lines in a long one.
    const std::vector<long> shortBlocks = {1, 2, 3, 5, 8, 13, 64, 4096};
    const std::vector<long> longBlocks = {97, 4096, 6000};
    for (int threads : {2, 3, 8})
      for (long block : c.bytes.size() < 4096 ? shortBlocks : longBlocks)
      {
        DecodeRun many = DecodeFile(c.query, c.bytes, threads, block, c.maxLineLength, c.from);
        EXPECT_EQ(many.hr, one.hr) << c.name << ", " << threads << " threads, blocks of " << block;
        EXPECT_TRUE(many.out == one.out) << c.name << ", " << threads << " threads, blocks of " << block << ":\n"
                                         << many.out << "\ninstead of\n"
                                         << one.out;
        EXPECT_EQ(many.result.rows, one.result.rows) << c.name << ", blocks of " << block;
        EXPECT_EQ(many.result.rowsWithErrors, one.result.rowsWithErrors) << c.name << ", blocks of " << block;
        EXPECT_EQ(many.result.bytes, one.result.bytes) << c.name << ", blocks of " << block;
      }
  }
}

// On a larger reply every worker reads blocks, of the usual size and of small ones.
TEST(Decoder, BlocksOfALargeFileGiveTheOutputOfOneThread)
{
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(RelationQuery, query, message), S_OK) << message;
  const std::string reply = GenerateReply(6000);
  const long noLimit = QORA5ReplyReader::DefaultMaxLineLength;
  DecodeRun one = DecodeFile(query, reply, 1, 0, noLimit);
  ASSERT_EQ(one.hr, S_OK);
  for (int threads : {2, 3, 8})
    for (long block : {QORTCLDecodeOptions().blockBytes, 4096L, 333L})
    {
      DecodeRun many = DecodeFile(query, reply, threads, block, noLimit);
      EXPECT_EQ(many.hr, S_OK);
      EXPECT_TRUE(many.out == one.out) << threads << " threads, blocks of " << block;
      EXPECT_EQ(many.result.rows, one.result.rows);
      EXPECT_EQ(many.result.rowsWithErrors, one.result.rowsWithErrors);
      EXPECT_EQ(many.result.bytes, static_cast<long long>(reply.size()));
    }
}

// A stop before the first block is taken: no block is read, the run reports the signal.
TEST(Decoder, StopEndsTheReadingOfBlocks)
{
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(RelationQuery, query, message), S_OK) << message;
  const std::string reply = GenerateReply(500);
  std::FILE* in = std::tmpfile();
  std::fwrite(reply.data(), 1, reply.size(), in);
  std::fflush(in);
  std::rewind(in);
  const std::atomic<int> stop{SIGINT};
  QORTCLReplyInput input(::fileno(in), &stop);
  QORTCLDecodeOptions options;
  options.threads = 4;
  options.stop = &stop;
  QORTCLDecodeResult result;
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(QORTCLDecoder::Decode(query, input, f, options, result), E_FAIL);
  EXPECT_EQ(result.stopped, SIGINT);
  EXPECT_EQ(result.rows, 0);
  EXPECT_TRUE(ReadFromStartAndClose(f).empty());
  std::fclose(in);
}

// Reply bytes that are not UTF-8 become U+FFFD, so that every line stays valid JSON; control
// bytes and quotes are escaped.
TEST(Decoder, OutputStaysValidJsonWhateverTheBytes)
{
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(
              R"({"columns":[{"name":"a"}],"processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":1}]})",
              query, message),
            S_OK)
    << message;
  std::string reply = std::string("x\xff\"y\x01z\xc3\xa9\xe2\x82", 10) + "\n";
  DecodeRun run = Decode(query, reply, 1, 16);
  EXPECT_NE(run.out.find("\"p1\":\"x\xEF\xBF\xBD\\\"y\\u0001z\xc3\xa9\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos)
    << run.out;
}
#endif
