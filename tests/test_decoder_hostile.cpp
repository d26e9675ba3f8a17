// The qortcl decoder on hostile input, run as a separate process with a time limit: every
// input row still comes out as one JSON line with its errors, the exit code says what the
// documentation says (0 all rows good, 1 some row with an error, 2 a refused query), and the
// process never crashes or hangs. In the sanitizer builds the decoder is instrumented too, so
// a read out of bounds ends the process and fails the case.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Starts the decoder's executable as a child process on files written for each case, then judges
// it by its exit code, standard output and standard error. RunDecoder does the launching and
// waiting; the fixture's Decode builds on it, runs a reply with one and with four threads and
// compares the output with the row numbers that RowLines works out independently. The runs of a
// test share one temporary directory with fixed file names, so they must follow one another: each
// run overwrites the output of the one before. The example queries and replies come from the
// directory the build passes in.
const std::string kExamples = QORTCL_EXAMPLES_DIR;
const std::string kAttributes = kExamples + "/attributes/query.json";
const std::string kRelations = kExamples + "/relations/query.json";
// The limit applies to one run of the process, not to a whole case, which may start several.
constexpr int kTimeoutSeconds = 120;

// A file that can't be opened gives an empty string, not an error, so a test that depends on the
// content must check for that itself.
std::string ReadFile(const std::string& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes by length and in binary mode, so NUL bytes and CRs in a reply reach the decoder
// unchanged.
void WriteFile(const std::string& iPath, const std::string& iContent)
{
  std::ofstream out(iPath, std::ios::binary | std::ios::trunc);
  out.write(iContent.data(), static_cast<std::streamsize>(iContent.size()));
}

// The signal and the exit code mean something only when finished is true. The exit code stays at
// -1 when the process was killed or ended by a signal.
struct RunResult
{
  bool finished = false; // false: killed after the time limit
  bool signaled = false;
  int signal = 0;
  int exitCode = -1;
  std::string out, err;
};

// Runs the decoder with stdout and stderr in files; kills it after the time limit.
RunResult RunDecoder(const std::vector<std::string>& iArgs, const std::string& iWorkDir)
{
  RunResult r;
  const std::string outPath = iWorkDir + "/stdout", errPath = iWorkDir + "/stderr";
  // The array points into binary and args, so both must stay alive and unchanged until execv. The
  // arguments are copied because execv wants pointers to non-const characters.
  std::vector<char*> argv;
  std::string binary = QORTCL_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> args = iArgs;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0)
  {
    // Files are used instead of pipes because the parent reads nothing until the child has ended;
    // a full pipe would block the child and look like a hang.
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard input is empty, so a read from it ends at once instead of waiting for a terminal.
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0)
      _exit(127);
    // The child leaves through _exit, which skips the exit handlers and the buffered output
    // inherited from the test process. The code 127 differs from the decoder's 0, 1 and 2, so a
    // failed start can't pass for a result.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A steady clock keeps the limit right when the system time is changed during a run.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  while (true)
  {
    // Polls without blocking so that the deadline can be tested. The child's end is looked at
    // first, so a process that has already ended counts as finished even when the limit has just
    // passed.
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid)
    {
      r.finished = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline)
    {
      kill(pid, SIGKILL);
      // Waits for the killed child, which leaves no zombie and makes sure that nothing writes to
      // the output files when they are read below.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (r.finished)
  {
    r.signaled = WIFSIGNALED(status);
    r.signal = r.signaled ? WTERMSIG(status) : 0;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

// Line numbers of the rows of a reply: every line but an empty one (nothing, or a lone CR,
// before its LF); the last may lack its LF.
std::vector<long long> RowLines(const std::string& iReply)
{
  std::vector<long long> lines;
  long long n = 0;
  for (size_t start = 0; start < iReply.size();)
  {
    size_t lf = iReply.find('\n', start);
    size_t end = lf == std::string::npos ? iReply.size() : lf;
    ++n;
    size_t len = end - start;
    if (len > 1 || (len == 1 && iReply[start] != '\r'))
      lines.push_back(n);
    start = end + 1;
  }
  return lines;
}

// A final LF adds no empty line at the end, and a CR before an LF stays part of its line.
std::vector<std::string> SplitLines(const std::string& iText)
{
  std::vector<std::string> lines;
  std::istringstream in(iText);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// States what Decode demands of each row. With Any, the line numbers, the JSON and the exit code
// are still checked. A reply without rows meets every one of these values.
enum class Errors
{
  Any,   // rows may or may not carry errors
  Every, // every row carries an error
  None,  // no row carries an error
};

// The query is the path of a file, while the reply is the content itself, which Decode writes to
// disk.
struct ReplyCase
{
  const char* name;
  std::string query;
  std::string reply;
  Errors errors;
};

// A row counts as failed when its status isn't the zero result or when it lists an error, even if
// the other one looks good. Both members must be present, because operator[] on a const value
// can't add a missing one.
bool HasError(const nlohmann::json& iRow)
{
  return iRow["status"] != "0x00000000" || !iRow["errors"].empty();
}

// Each test gets its own temporary directory. TearDown also runs after a skipped SetUp, so an
// empty _dir means that there is nothing to delete.
class DecoderHostile : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (std::string(QORTCL_BINARY).empty())
      GTEST_SKIP() << "the decoder is not built";
    // This must be a writable array, not a pointer to a literal, because mkdtemp replaces the six
    // X characters in place.
    char dir[] = "/tmp/qortcl-hostile-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    _dir = dir;
  }
  void TearDown() override
  {
    if (!_dir.empty())
      std::system(("rm -rf '" + _dir + "'").c_str());
  }

  // Decodes the reply with one and with four threads; checks the process and its output and
  // returns the parsed rows of the one-thread run.
  std::vector<nlohmann::json> Decode(const ReplyCase& iCase)
  {
    SCOPED_TRACE(iCase.name);
    const std::string reply = _dir + "/reply.txt";
    WriteFile(reply, iCase.reply);
    const std::vector<long long> lines = RowLines(iCase.reply);
    std::vector<nlohmann::json> rows;
    std::string firstOut;
    for (const char* threads : {"1", "4"})
    {
      // The helper uses EXPECT and plain returns throughout, as ASSERT can't be used in a function
      // that returns a value.
      RunResult r = RunDecoder({"decode", "--threads", threads, "--no-progress", iCase.query, reply}, _dir);
      EXPECT_TRUE(r.finished) << "still running after " << kTimeoutSeconds << " s";
      EXPECT_FALSE(r.signaled) << "ended by signal " << r.signal << "\n" << r.err.substr(0, 4000);
      // Without a normal end the output may be cut anywhere, so checking its lines would only add
      // misleading failures.
      if (!r.finished || r.signaled)
        return rows;
      std::vector<std::string> outLines = SplitLines(r.out);
      EXPECT_EQ(lines.size(), outLines.size()) << "one output line per row";
      bool anyError = false;
      std::vector<nlohmann::json> parsed;
      for (size_t i = 0; i < outLines.size(); ++i)
      {
        // The last argument turns exceptions off: a bad line gives a discarded value, which is
        // reported with its number.
        nlohmann::json row = nlohmann::json::parse(outLines[i], nullptr, false);
        EXPECT_FALSE(row.is_discarded()) << "output line " << i + 1 << " is not JSON";
        if (row.is_discarded())
          return rows;
        // The output may have more lines than expected; that is already reported above, and this
        // test keeps the index within bounds.
        if (i < lines.size())
        {
          EXPECT_EQ(lines[i], row["line"].get<long long>());
        }
        bool err = HasError(row);
        anyError = anyError || err;
        if (iCase.errors == Errors::Every)
        {
          EXPECT_TRUE(err) << "row without its error: " << outLines[i].substr(0, 300);
        }
        if (iCase.errors == Errors::None)
        {
          EXPECT_FALSE(err) << "row with an error: " << outLines[i].substr(0, 300);
        }
        parsed.push_back(std::move(row));
      }
      // The expected code follows from the rows just read: 1 as soon as one of them has an error,
      // otherwise 0. This also holds for a reply without rows.
      EXPECT_EQ(anyError ? 1 : 0, r.exitCode) << r.err.substr(0, 1000);
      // An empty firstOut marks the first run. When a reply has no rows the second run comes here
      // as well, and the line count above has then already checked that it printed nothing.
      if (firstOut.empty())
      {
        firstOut = r.out;
        rows = std::move(parsed);
      }
      else
      {
        EXPECT_TRUE(firstOut == r.out) << "four threads give another output than one";
      }
    }
    return rows;
  }

  std::string _dir;
};

// Replaces the first match only and returns the text unchanged when there is none.
std::string Replace(std::string iText, const std::string& iWhat, const std::string& iBy)
{
  size_t at = iText.find(iWhat);
  if (at != std::string::npos)
    iText.replace(at, iWhat.size(), iBy);
  return iText;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// run and a failure can be repeated.
std::string Garbage(size_t iSize, unsigned iSeed)
{
  std::mt19937 rng(iSeed);
  std::string s(iSize, '\0');
  for (char& c : s)
    c = static_cast<char>(rng() & 0xFF);
  return s;
}

TEST_F(DecoderHostile, EveryRowComesOutWithItsErrors)
{
  const std::string attributes = ReadFile(kExamples + "/attributes/reply.txt");
  const std::string relations = ReadFile(kExamples + "/relations/reply.txt");
  ASSERT_FALSE(attributes.empty());
  ASSERT_FALSE(relations.empty());
  // A row that decodes without errors, as the cases with Errors::None show; the broken rows are
  // made by changing it.
  const std::string good = "Products,Bolt,0123456789ABCDEF0123456789ABCDEF,3,TRUE,{IfaceA},alice,1,2,3,a;b";

  // Every relation row cut at seven places.
  std::string truncated;
  // A row of 80 bytes is cut to 10, 20 and so on up to 70, so the whole row is never among them.
  for (const std::string& row : SplitLines(relations))
    for (size_t k = 1; k < 8; ++k)
      truncated += row.substr(0, row.size() * k / 8) + "\n";

  std::string crlf;
  for (const std::string& row : SplitLines(attributes))
    crlf += row + "\r\n";

  const ReplyCase cases[] = {
    {"truncated relation rows", kRelations, truncated, Errors::Every},
    {"truncated attribute row", kAttributes, good.substr(0, 60) + "\n" + good + "\n", Errors::Any},
    {"unbalanced braces", kAttributes,
     "{Products,Bolt\n" + Replace(good, "{IfaceA}", "{IfaceA") + "\n}}}{{{\n{a}b," + good + "\n" +
       Replace(good, "{IfaceA}", "{{IfaceA}") + "\n",
     Errors::Every},
    {"nested braces 100 000 deep", kAttributes, std::string(100000, '{') + std::string(100000, '}') + "\n" +
                                                  std::string(100000, '{') + "\n",
     Errors::Every},
    {"a dangling backslash", kAttributes, good + "\\\n" + good.substr(0, 20) + "\\", Errors::Any},
    {"100 000 columns", kAttributes, [] {
       // Gives 100 000 fields of one letter in a single row of 199 999 bytes, before the LF.
       std::string s;
       for (int i = 0; i < 100000; ++i)
         s += i ? ",a" : "a";
       return s + "\n";
     }(),
     Errors::Every},
    {"empty reply", kAttributes, "", Errors::None},
    {"only empty lines", kAttributes, "\n\r\n\n", Errors::None},
    {"empty lines between rows", kAttributes, "\n" + good + "\n\r\n\n" + good + "\n", Errors::None},
    {"no final newline", kAttributes, good + "\n" + good, Errors::None},
    {"a lone CR at the end", kAttributes, good + "\n\r", Errors::None},
    {"binary garbage", kAttributes, Garbage(256 * 1024, 7), Errors::Any},
    {"binary garbage, relations", kRelations, Garbage(64 * 1024, 8), Errors::Any},
    {"garbage after every relation row", kRelations, [&] {
       std::string s;
       unsigned seed = 1;
       for (const std::string& row : SplitLines(relations))
       {
         std::string g = Garbage(40, seed++);
         // An LF in the garbage would split the row, and a piece of it might then not show the
         // expected error. Each row gets its own seed, so the added bytes differ.
         for (char& c : g)
           if (c == '\n')
             c = ' ';
         s += row + "," + g + "\n";
       }
       return s;
     }(),
     Errors::Every},
  };
  for (const ReplyCase& c : cases)
    Decode(c);
}

// Bytes the reply format does not forbid are carried through, and the output stays JSON.
TEST_F(DecoderHostile, OddBytesAreCarriedAndTheOutputStaysJson)
{
  const std::string tail = ",0123456789ABCDEF0123456789ABCDEF,3,TRUE,{IfaceA},alice,1,2,3,a;b\n";
  // The NUL is added as a single character; inside a literal it would end the text there.
  std::string nul = std::string("Products,Bo") + '\0' + "lt" + tail;
  std::vector<nlohmann::json> rows = Decode({"NUL byte in a text", kAttributes, nul, Errors::None});
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(std::string("Bo") + '\0' + "lt", rows[0]["values"]["name"].get<std::string>());

  rows = Decode({"invalid UTF-8", kAttributes, "Products,\xFF\xFE\xC0\x80 x\xE2\x82" + tail, Errors::None});
  ASSERT_EQ(1u, rows.size());
  // Only the presence of a replacement character is checked, not how many the invalid bytes
  // become.
  EXPECT_NE(std::string::npos, rows[0]["values"]["name"].get<std::string>().find("\xEF\xBF\xBD"));

  rows = Decode({"a 10 MB field", kAttributes, "Products," + std::string(10 * 1000 * 1000, 'x') + tail, Errors::None});
  ASSERT_EQ(1u, rows.size());
  // The full length must come back, which shows that a field of 10 000 000 bytes is neither cut
  // nor refused.
  EXPECT_EQ(10u * 1000 * 1000, rows[0]["values"]["name"].get<std::string>().size());
}

// Line ends: CRLF gives the output of LF; a missing final LF loses nothing.
TEST_F(DecoderHostile, LineEndsDoNotChangeTheRows)
{
  const std::string attributes = ReadFile(kExamples + "/attributes/reply.txt");
  std::string crlf, noFinal = attributes;
  for (const std::string& row : SplitLines(attributes))
    crlf += row + "\r\n";
  // Removes all LFs at the end, so the last row really ends with the file.
  while (!noFinal.empty() && noFinal.back() == '\n')
    noFinal.pop_back();
  const std::vector<nlohmann::json> lf = Decode({"LF", kAttributes, attributes, Errors::Any});
  // Whole rows are compared, including their line numbers, values and errors.
  EXPECT_EQ(lf, Decode({"CRLF", kAttributes, crlf, Errors::Any}));
  EXPECT_EQ(lf, Decode({"no final LF", kAttributes, noFinal, Errors::Any}));
}

// Queries with absurd counts and shapes are refused before anything runs: exit 2, one line on
// standard error, nothing on standard output.
TEST_F(DecoderHostile, AbsurdQueriesAreRefused)
{
  const std::string cols = R"("columns":[{"name":"a"},{"name":"n","kind":"int"}])";
  // Fills in the fields these queries have in common, so each call states only the ones that vary.
  auto sr = [&](const std::string& iFields) {
    return "{" + cols + R"(,"processors":[{"op":"AddSRAndPathDataProcessor","typeColumn":1,"physicalIdColumn":2,)"
                        R"("pathTypeNamesColumn":1,"identifierColumn":1,"isSlimSR":0,"classification":1,)" +
           iFields + "}]}";
  };
  // Builds valid JSON whose only fault is its depth: each level opens one list and one object and
  // closes both again. The innermost list is empty.
  auto nested = [](int iDepth) {
    std::string s = R"({"columns":[{"name":"a"}],"append":)";
    for (int i = 0; i < iDepth; ++i)
      s += R"([{"columns":[{"name":"a"}],"append":)";
    s += "[]";
    for (int i = 0; i < iDepth; ++i)
      s += "}]";
    return s + "}";
  };
  // Several numbers sit just outside a type's range. 18446744073709551617 is 2 to the power 64
  // plus 1, which would wrap to the valid column 1 if it were cut to 64 bits, and -2147483649 is
  // one below the smallest 32-bit int. First column 2147483647 with a count of 2 fits field by
  // field, but the last column, 2147483648, does not. Other entries break the JSON itself, repeat
  // a key or put a NUL or invalid UTF-8 in the text.
  const std::string queries[] = {
    "{" + cols + R"(,"processors":[{"op":"AddSDProcessor","subInfo":0,"firstColumn":1,"count":2147483647}]})",
    "{" + cols + R"(,"processors":[{"op":"AddSDProcessor","subInfo":0,"firstColumn":1,"count":-1}]})",
    "{" + cols + R"(,"processors":[{"op":"AddSDProcessor","subInfo":0,"firstColumn":2147483647,"count":2}]})",
    "{" + cols + R"(,"processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":1e300}]})",
    "{" + cols + R"(,"processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":18446744073709551617}]})",
    "{" + cols + R"(,"processors":[{"op":"AddAttributeProcessor","subInfo":-2147483649,"column":1}]})",
    "{" + cols + R"(,"processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":0}]})",
    "{" + cols + R"(,"processors":[{"op":"AddPLMIDProcessor","subInfo":1,"physicalIdColumn":-5,)"
                 R"("secondIdColumn":2,"thirdIdColumn":2,"typeColumn":1}]})",
    R"({"columns":[{"name":"a","list":1000000}],"processors":[]})",
    R"({"columns":[{"name":"a","kind":"text","parser":"QORA5StringParser","separator":""}],"processors":[]})",
    sr(R"("iprocName":3,"isKindOfSR":1,"firstAttrIndex":1,"nbAttr":50)"),
    sr(R"("iprocName":3,"isKindOfSR":1,"firstAttrIndex":1,"nbAttr":1000000000)"),
    sr(R"("iprocName":3,"isKindOfSR":1,"firstAttrIndex":-2147483648,"nbAttr":49)"),
    sr(R"("iprocName":7,"isKindOfSR":1,"firstAttrIndex":1,"nbAttr":1)"),
    sr(R"("iprocName":3,"isKindOfSR":0,"firstAttrIndex":1,"nbAttr":1)"),
    std::string(100000, '[') + std::string(100000, ']'),
    nested(100000),
    std::string("{\"columns\":[{\"name\":\"a") + '\0' + "b\"}]}",
    "{\"columns\":[{\"name\":\"\xFF\xFE\"}],\"processors\":[]}",
    "",
    sr(R"("iprocName":3,"isKindOfSR":1,"firstAttrIndex":2147483647,"nbAttr":2)"),
    "{" + cols + R"(,"processors":[],"processors":[]})",
    "{" + cols + "}" + std::string(1, '\0') + "{}",
    "{" + cols + R"(,"processors":[{"op":"AddAttributeProcessor","name":"x y","subInfo":0,"column":1}]})",
  };
  const std::string reply = _dir + "/reply.txt";
  // The row suits the two columns of cols, a text and an integer, so a refusal can't be blamed on
  // the reply.
  WriteFile(reply, "a,1\n");
  int i = 0;
  for (const std::string& q : queries)
  {
    // The query is shortened for the message, as some of them are 200 000 characters long or more.
    SCOPED_TRACE("query " + std::to_string(i++) + ": " + q.substr(0, 160));
    const std::string query = _dir + "/query.json";
    WriteFile(query, q);
    RunResult r = RunDecoder({"decode", "--threads", "2", "--no-progress", query, reply}, _dir);
    ASSERT_TRUE(r.finished) << "still running after " << kTimeoutSeconds << " s";
    ASSERT_FALSE(r.signaled) << "ended by signal " << r.signal << "\n" << r.err.substr(0, 4000);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(1u, SplitLines(r.err).size()) << r.err.substr(0, 1000);
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(0u, r.err.rfind("qortcl: ", 0)) << r.err.substr(0, 1000);
  }
}
// --trace=stderr writes each record whole: the lines of sixteen threads are the lines of one,
// only their order differs.
TEST_F(DecoderHostile, TraceOnStandardErrorKeepsRecordsWhole)
{
  std::string reply;
  const std::string relations = ReadFile(kExamples + "/relations/reply.txt");
  // Repeating the reply 300 times keeps the sixteen threads writing side by side long enough for
  // torn records to show.
  for (int i = 0; i < 300; ++i)
    reply += relations;
  const std::string path = _dir + "/reply.txt";
  WriteFile(path, reply);
  std::vector<std::string> first;
  for (const char* threads : {"1", "16"})
  {
    RunResult r = RunDecoder({"decode", "--threads", threads, "--no-progress", "--trace=stderr", kRelations, path}, _dir);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(std::string::npos, r.out.find("\"trace\"")) << "records go to standard error only";
    std::vector<std::string> lines = SplitLines(r.err);
    // Threads finish in varying order, so the lines are sorted before the comparison. A record
    // split by another would give lines that the one-thread run doesn't have.
    std::sort(lines.begin(), lines.end());
    // Makes sure there is a real amount of trace to compare; two empty outputs would otherwise be
    // equal.
    EXPECT_GT(lines.size(), 1000u);
    if (first.empty())
      first = lines;
    else
      EXPECT_TRUE(first == lines) << "a record was cut by another";
  }
}

// describe prints every example's merged definition as JSON.
TEST_F(DecoderHostile, DescribeEveryExample)
{
  // These are the names of directories below the examples directory, each with its own query.json.
  for (const char* name : {"attributes", "identifiers", "append-expand", "relations", "pathtypes"})
  {
    SCOPED_TRACE(name);
    RunResult r = RunDecoder({"describe", kExamples + "/" + name + "/query.json"}, _dir);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(0, r.exitCode) << r.err;
    nlohmann::json d = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(d.is_discarded());
    EXPECT_FALSE(d["processors"].empty());
    for (const auto& p : d["processors"])
      EXPECT_TRUE(p["name"].is_string() && p["columns"].is_array() && p.contains("kind"));
  }
  // A query file that doesn't exist is reported like a refused query, with exit code 2 and the
  // same prefix on standard error.
  RunResult r = RunDecoder({"describe", _dir + "/none.json"}, _dir);
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ(0u, r.err.rfind("qortcl: ", 0));
}
} // namespace
