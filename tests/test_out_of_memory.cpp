// Out of memory, tested by failing the Nth allocation for every N over the decode of each
// example (the query loaded, the reply read, every row finished and written), once with only
// that allocation failing and once with every allocation from the Nth on failing. Each run is a
// forked child. A run may only end in one of two ways: the example's own output and exit code,
// or exactly one line "qortcl: out of memory" on stderr and exit 2 (after what the example
// prints on stderr anyway). Besides, an exception thrown inside the library or the platform
// must not be caught outside them, and the child is checked for leaks where LeakSanitizer runs.
//
// Allocations are counted in the replaced global operator new of this executable and through
// the platform's allocation test hook.
#include <gtest/gtest.h>

#include "streamed_text.h"
#include "test_support.h"

#if defined(QORTCL_THREAD_SANITIZER) || !__has_include("QORTCLDecoder.h")
TEST(OutOfMemory, NotBuilt) { GTEST_SKIP() << "needs the decoder and its own operator new"; }
#else
#include "QORTCLDecoder.h"
#include "QORTCLJsonLinesWriter.h"
#include "QORTCLQueryDefinition.h"

#include "all_processors_query.h"

#include "QORPLMOmxHelpers_TS.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <execinfo.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unwind.h>

#if defined(__SANITIZE_ADDRESS__)
#define QORTCL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QORTCL_LEAK_CHECK 1
#endif
#endif
#if defined(QORTCL_LEAK_CHECK)
extern "C" void __lsan_do_leak_check();
#endif

namespace
{
// Allocation counting and failing: off until a child arms it.
std::atomic<bool> g_armed{false};
long g_count = 0;       // allocations since armed
long g_loadCount = 0;   // of which the query's load made
long g_failAt = 0;      // the allocation that fails; 0: none
bool g_persistent = false;
bool g_failed = false;  // an allocation was made to fail

bool ShouldFail()
{
  if (!g_armed.load(std::memory_order_relaxed))
    return false;
  ++g_count;
  if (g_failAt > 0 && (g_count == g_failAt || (g_persistent && g_count > g_failAt)))
  {
    g_failed = true;
    return true;
  }
  return false;
}

// Where an exception comes from and where it is caught: modules of the library and the
// platform, or others (this executable, which holds the decoder's code, and the system's).
const void* g_platformBase = nullptr;
const void* g_libraryBase = nullptr;
const void* g_executableBase = nullptr;
bool g_thrownInLibrary = false;
void* g_throwFrames[64]; // where it was thrown, for the report
int g_throwFrameCount = 0;

const void* ModuleOf(const void* iAddress)
{
  Dl_info info;
  if (!dladdr(iAddress, &info))
    return nullptr;
  return info.dli_fbase;
}

bool IsLibraryModule(const void* iBase) { return iBase && (iBase == g_platformBase || iBase == g_libraryBase); }

struct Walk
{
  int skip;
  const void* origin;
};

_Unwind_Reason_Code WalkStep(_Unwind_Context* iContext, void* ioWalk)
{
  Walk& walk = *static_cast<Walk*>(ioWalk);
  if (walk.skip > 0)
  {
    --walk.skip;
    return _URC_NO_REASON;
  }
  const void* base = ModuleOf(reinterpret_cast<const void*>(_Unwind_GetIP(iContext) - 1));
  // The standard library's own frames (string and container growth) are not an origin.
  if (base == g_executableBase || IsLibraryModule(base))
  {
    walk.origin = base;
    return _URC_END_OF_STACK;
  }
  return _URC_NO_REASON;
}

// Called by the throwing operator new: notes whether the allocation was asked for by code of
// the library or the platform.
__attribute__((noinline)) void NoteThrowOrigin()
{
  Walk walk{2, nullptr}; // this function and operator new
  _Unwind_Backtrace(&WalkStep, &walk);
  g_thrownInLibrary = IsLibraryModule(walk.origin);
  if (g_thrownInLibrary)
    g_throwFrameCount = ::backtrace(g_throwFrames, 64);
}

typedef void* (*BeginCatch)(void*);
BeginCatch g_beginCatch = nullptr;

void Write(const std::string& iText)
{
  ssize_t n = ::write(2, iText.data(), iText.size());
  (void)n;
}

// The line qortcl ends with when it runs out of memory.
int ReportOutOfMemory()
{
  g_armed.store(false);
  static const char text[] = "qortcl: out of memory\n";
  ssize_t n = ::write(2, text, sizeof(text) - 1);
  (void)n;
  return 2;
}

// The fatal report's end, as qortcl's: the line and exit 2 at once. What is lost in the
// process is not checked for leaks here: the process is gone. A child that returns (the
// results and exceptions it saw passed on) is checked after everything it made is destroyed.
[[noreturn]] void EndOutOfMemory()
{
  ::_exit(ReportOutOfMemory());
}
} // namespace

// A catch clause outside the library and the platform must not receive an exception thrown in
// them.
extern "C" void* __cxa_begin_catch(void* iException) noexcept
{
  const void* site = ModuleOf(__builtin_return_address(0));
  if (g_thrownInLibrary)
  {
    if (IsLibraryModule(site))
      g_thrownInLibrary = false;
    else if (site == g_executableBase)
    {
      static const char text[] = "an exception thrown in the library or the platform left it, from:\n";
      ssize_t n = ::write(2, text, sizeof(text) - 1);
      (void)n;
      ::backtrace_symbols_fd(g_throwFrames, g_throwFrameCount, 2);
      ::_exit(5);
    }
  }
  if (!g_beginCatch)
    g_beginCatch = reinterpret_cast<BeginCatch>(dlsym(RTLD_NEXT, "__cxa_begin_catch"));
  return g_beginCatch(iException);
}

// As the standard's: a failure calls the new handler, if any, and tries again.
__attribute__((noinline)) void* operator new(std::size_t iSize)
{
  for (;;)
  {
    if (!ShouldFail())
      if (void* p = std::malloc(iSize ? iSize : 1))
        return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
    {
      NoteThrowOrigin();
      throw std::bad_alloc();
    }
    handler();
  }
}
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept
{
  for (;;)
  {
    if (!ShouldFail())
      if (void* p = std::malloc(iSize ? iSize : 1))
        return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      return nullptr;
    handler();
  }
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new[](std::size_t iSize) { return operator new(iSize); }
void* operator new[](std::size_t iSize, const std::nothrow_t& iTag) noexcept { return operator new(iSize, iTag); }
void operator delete(void* iPtr) noexcept { std::free(iPtr); }
void operator delete(void* iPtr, std::size_t) noexcept { std::free(iPtr); }
void operator delete[](void* iPtr) noexcept { std::free(iPtr); }
void operator delete[](void* iPtr, std::size_t) noexcept { std::free(iPtr); }
void operator delete(void* iPtr, const std::nothrow_t&) noexcept { std::free(iPtr); }
void operator delete[](void* iPtr, const std::nothrow_t&) noexcept { std::free(iPtr); }
#pragma GCC diagnostic pop

namespace
{
struct Example
{
  std::string name;
  std::string query;
  std::string reply;
  std::string expected;
};

std::string ReadAll(const std::string& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ExampleNames()
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(QORTCL_EXAMPLES_DIR))
    if (std::filesystem::exists(entry.path() / "query.json") && std::filesystem::exists(entry.path() / "reply.txt") &&
        std::filesystem::exists(entry.path() / "expected.jsonl"))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Example LoadExample(const std::string& iName)
{
  std::string dir = std::string(QORTCL_EXAMPLES_DIR) + "/" + iName;
  return Example{iName, dir + "/query.json", ReadAll(dir + "/reply.txt"), ReadAll(dir + "/expected.jsonl")};
}

void SetUpProcess()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  g_platformBase = ModuleOf(reinterpret_cast<const void*>(&QOROmxMemoryManager::SetOutOfMemoryHandler));
  g_libraryBase = ModuleOf(reinterpret_cast<const void*>(&QORA5TCLCsvRowDefinition_TS::GetForceSynchro));
  g_executableBase = ModuleOf(reinterpret_cast<const void*>(&SetUpProcess));
  g_beginCatch = reinterpret_cast<BeginCatch>(dlsym(RTLD_NEXT, "__cxa_begin_catch"));
  QORTCLQueryDefinition::RegisterParsers();
  QOROmxMemoryManager::SetOutOfMemoryHandler(&EndOutOfMemory);
  QOROmxMemoryManager::SetAllocationTestHook([](std::size_t) { return ShouldFail(); });
}

// What qortcl decode does with one thread, writing to iOut; the exit code qortcl would give.
// Its out-of-memory lines all begin "qortcl: out of memory": this one stands for them.
int DecodeExample(const Example& iExample, std::FILE* iOut)
{
  try
  {
    QORTCLQuery query;
    std::string message;
    // As qortcl: the JSON tree cannot unwind from a failed allocation.
    std::new_handler previous = std::set_new_handler([] { QOROmxMemoryManager::OutOfMemory(); });
    HRESULT hr = QORTCLQueryDefinition::LoadFile(iExample.query.c_str(), query, message);
    std::set_new_handler(previous);
    if (FAILED(hr))
    {
      Write("qortcl: " + iExample.query + ": " + message + "\n");
      return 2;
    }
    g_loadCount = g_count;
    QORTCLQueryDefinition::ApplyTypeNames(query);
    QORA5ReplyTextInput input(iExample.reply);
    QORTCLDecodeOptions options;
    options.threads = 1;
    QORTCLDecodeResult result;
    QORTCLDecoder::Decode(query, input, iOut, options, result);
    if (result.outOfMemory)
      return ReportOutOfMemory();
    if (result.readFailed)
    {
      Write("qortcl: cannot read the reply: " + result.readError + "\n");
      return 2;
    }
    if (result.writeFailed)
    {
      Write("qortcl: cannot write the output\n");
      return 2;
    }
    return result.rowsWithErrors > 0 ? 1 : 0;
  }
  catch (const std::bad_alloc&)
  {
    // The decoder's own allocations: qortcl's main ends the same way.
    return ReportOutOfMemory();
  }
}

// The library as a client uses it, without the decoder's loader: a definition with every
// processor kind built through the library's operations, rows read one by one, finished and
// rendered. Every row shape of the thread stress test: relations with synchronization texts
// new in every row, broken relation fields, missing columns.
int DecodeAllProcessors(const std::string& iReply, std::FILE* iOut)
{
  try
  {
    QOROmxComPtr<QORA5TCLCsvRowDefinition_TS> def;
    def.Attach(new QORA5TCLCsvRowDefinition_TS());
    HRESULT hr = QORTCLAllProcessorsQuery::Build(*def);
    if (hr == E_OUTOFMEMORY)
      return ReportOutOfMemory();
    if (FAILED(hr))
    {
      Write("the definition was refused\n");
      return 4;
    }
    g_loadCount = g_count;
    QORA5ReplyReader reader(def->GetColumns());
    QORA5ReplyTextInput input(iReply);
    reader.SetInput(&input);
    QORTCLJsonLinesWriter writer(*def);
    QORA5::CsvRow row;
    std::string out;
    while ((hr = reader.ReadRow(row)) == S_OK)
    {
      def->Finish(row);
      writer.WriteRow(row, out);
    }
    if (hr == E_OUTOFMEMORY)
      return ReportOutOfMemory();
    if (hr != S_FALSE)
      return 4;
    std::fwrite(out.data(), 1, out.size(), iOut);
    return 0;
  }
  catch (const std::bad_alloc&)
  {
    return ReportOutOfMemory();
  }
}

enum class Mode
{
  OnlyTheNth, // the Nth allocation fails, the others succeed
  FromTheNth, // from the Nth on every allocation fails
};

struct RunResult
{
  int status = -1;         // exit code, or 128 + signal
  std::string err;         // the child's stderr
  std::string out;         // what it decoded
  long counts[2] = {0, 0}; // allocations of the whole run and of the definition's making
};

typedef std::function<int(std::FILE*)> Decoding;

// Forks a child that decodes with allocation iFailAt failing (0: none).
RunResult RunChild(const Decoding& iDecode, long iFailAt, Mode iMode)
{
  int errPipe[2];
  int countPipe[2];
  std::FILE* out = std::tmpfile();
  if (!out || ::pipe(errPipe) != 0 || ::pipe(countPipe) != 0)
    std::abort();
  std::fflush(nullptr);
  // QORTCL_OOM_NO_FORK=N runs the run that fails allocation N in this process, for a debugger.
  static const long noFork = std::getenv("QORTCL_OOM_NO_FORK") ? std::atol(std::getenv("QORTCL_OOM_NO_FORK")) : 0;
  pid_t pid = (noFork && iFailAt == noFork) ? 0 : ::fork();
  if (pid < 0)
    std::abort();
  if (pid == 0)
  {
    ::close(errPipe[0]);
    ::close(countPipe[0]);
    ::dup2(errPipe[1], 2);
    g_count = 0;
    g_failAt = iFailAt;
    g_persistent = iMode == Mode::FromTheNth;
    g_armed.store(true);
    int code = iDecode(out);
    g_armed.store(false);
    std::fflush(out);
    long counts[2] = {g_count, g_loadCount};
    ssize_t n = ::write(countPipe[1], counts, sizeof(counts));
    (void)n;
#if defined(QORTCL_LEAK_CHECK)
    __lsan_do_leak_check();
#endif
    ::_exit(code);
  }
  ::close(errPipe[1]);
  ::close(countPipe[1]);
  RunResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(errPipe[0], buffer, sizeof(buffer))) > 0)
    result.err.append(buffer, static_cast<size_t>(got));
  if (::read(countPipe[0], result.counts, sizeof(result.counts)) != sizeof(result.counts))
    result.counts[0] = result.counts[1] = -1;
  ::close(errPipe[0]);
  ::close(countPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
  {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFromStartAndClose(out);
  return result;
}

// Every iStride-th N (QORTCL_OOM_STRIDE when set) up to the allocations of a full decode. A run
// ends with the reference's output, exit code and stderr, or with the reference's stderr up to
// that point, "qortcl: out of memory" and exit 2.
void FailEveryAllocation(const std::string& iName, const Decoding& iDecode, const std::string& iExpected,
                         long iFirst, Mode iMode, long iStride = 1)
{
  SetUpProcess();
  RunResult reference = RunChild(iDecode, 0, Mode::OnlyTheNth);
  ASSERT_TRUE(reference.status == 0 || reference.status == 1)
    << "it does not decode: exit " << reference.status << "\n" << reference.err;
  ASSERT_EQ(reference.out, iExpected);
  const long allocations = reference.counts[0];
  ASSERT_GT(allocations, 0);
  const long first = iFirst;
  const std::string line = "qortcl: out of memory\n";
  long stride = iStride;
  if (const char* s = std::getenv("QORTCL_OOM_STRIDE"))
    stride = std::max(1L, std::atol(s));
  int faults = 0;
  long completed = 0;
  long outOfMemory = 0;
  long returned = 0; // of those, by a result passed back to the caller (the rest: the report)
  for (long n = first; n <= allocations && faults < 5; n += stride)
  {
    RunResult run = RunChild(iDecode, n, iMode);
    const size_t before = run.err.size() >= line.size() ? run.err.size() - line.size() : 0;
    bool complete = run.status == reference.status && run.err == reference.err && run.out == reference.out;
    // What was written before is the beginning of the full output.
    bool oom = run.status == 2 && run.err.size() >= line.size() && run.err.compare(before, line.size(), line) == 0 &&
               reference.err.compare(0, before, run.err, 0, before) == 0 &&
               reference.out.compare(0, run.out.size(), run.out) == 0;
    if (complete)
      ++completed;
    else if (oom)
    {
      ++outOfMemory;
      if (run.counts[0] >= 0)
        ++returned;
    }
    else
    {
      ++faults;
      ADD_FAILURE() << iName << ": allocation " << n << " of " << allocations << " failing"
                    << (iMode != Mode::OnlyTheNth ? " (and every later one)" : "") << ": exit " << run.status
                    << (run.status == 5 ? " (an exception left the library)" : "")
                    << (run.status == 23 ? " (leak)" : "")
                    << (run.out != reference.out ? " (output differs)" : "") << ", stderr:\n"
                    << run.err;
    }
  }
  // Most failures reach the report; a run that completes absorbed its failure.
  EXPECT_GT(outOfMemory, 0);
  std::printf("%s: %ld allocations (%ld making the definition), from %ld every %ld: %ld runs ended out of memory "
              "(%ld through results, the others in the fatal report), %ld completed\n",
              iName.c_str(), allocations, reference.counts[1], first, stride, outOfMemory, returned, completed);
}

class OutOfMemoryExample : public ::testing::TestWithParam<std::string>
{
protected:
  void Check(Mode iMode, long iFirst)
  {
    Example example = LoadExample(GetParam());
    FailEveryAllocation(example.name, [&](std::FILE* iOut) { return DecodeExample(example, iOut); },
                        example.expected, iFirst, iMode);
  }
};

TEST_P(OutOfMemoryExample, OnlyTheNthAllocationFails) { Check(Mode::OnlyTheNth, 1); }
TEST_P(OutOfMemoryExample, EveryAllocationFromTheNthFails) { Check(Mode::FromTheNth, 1); }

INSTANTIATE_TEST_SUITE_P(Examples, OutOfMemoryExample, ::testing::ValuesIn(ExampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) {
                           std::string name = iInfo.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// Under the address sanitizer a run costs about ten times more: the library's 3 400
// allocations are then failed one in three.
#if defined(QORTCL_LEAK_CHECK)
constexpr long LibraryStride = 3;
#else
constexpr long LibraryStride = 1;
#endif

std::string AllProcessorsReply()
{
  QORTCLAllProcessorsQuery::ReplyMaker maker(7);
  std::string reply;
  for (long i = 0; i < 12; ++i)
    maker.AppendRow(i, reply);
  return reply;
}

// The library's operations from the definition's first Add on, without any new handler.
TEST(OutOfMemoryLibrary, OnlyTheNthAllocationFails)
{
  const std::string reply = AllProcessorsReply();
  Decoding decode = [&](std::FILE* iOut) { return DecodeAllProcessors(reply, iOut); };
  SetUpProcess();
  std::string expected = RunChild(decode, 0, Mode::OnlyTheNth).out;
  ASSERT_FALSE(expected.empty());
  FailEveryAllocation("all processors", decode, expected, 1, Mode::OnlyTheNth, LibraryStride);
}

TEST(OutOfMemoryLibrary, EveryAllocationFromTheNthFails)
{
  const std::string reply = AllProcessorsReply();
  Decoding decode = [&](std::FILE* iOut) { return DecodeAllProcessors(reply, iOut); };
  SetUpProcess();
  std::string expected = RunChild(decode, 0, Mode::OnlyTheNth).out;
  ASSERT_FALSE(expected.empty());
  FailEveryAllocation("all processors", decode, expected, 1, Mode::FromTheNth, LibraryStride);
}

// Allocation failures in this process, outside the forked runs.
class FailingAllocations
{
public:
  // From the next allocation on (iPersistent) or only the next one.
  explicit FailingAllocations(bool iPersistent)
  {
    SetUpProcess();
    g_count = 0;
    g_failAt = 1;
    g_persistent = iPersistent;
    g_armed.store(true);
  }
  ~FailingAllocations() { g_armed.store(false); }
  bool Failed() const { return g_failed; }
};

// What the results promise: E_OUTOFMEMORY, and the object as it was.
TEST(OutOfMemoryContract, ResultsAreOutOfMemoryAndChangeNothing)
{
  QOROmxAny value(7);
  QORPLMID_TS id(QOROmxKeyString::put("PLM1"), 1, QORUuid(), QORUuid(), QORUuid(), QORPLMTypeId_BusinessObject,
                 "Part");
  // A block filled to its room, so that a new key needs more; keys interned beforehand.
  QOROmxKeyValueBlock block;
  const QOROmxKeyString keyB = QOROmxKeyString::put("b");
  for (const char* key : {"k1", "k2", "k3", "k4"})
    ASSERT_EQ(block.SetValue(QOROmxKeyString::put(key), QOROmxAny(1)), S_OK);
  int blockSize = block.Size();
  QOROmxAny map;
  map.MakeEmptyMap();
  ASSERT_EQ(map.MapSetValue("a", QOROmxAny(1)), S_OK);
  QOROmxAny shared = map; // a write must first copy the shared map
  QOROmxBaseOrderedOSet<QOROmxSharable> set;
  QOROmxComPtr<QOROmxSharable> item;
  item.Attach(new QOROmxSharable());
  QORBinary bytes;
  // More bytes than a buffer holds in itself (InlineCapacity), so that they need a block.
  const QORUnicodeString base64Text("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=");
  static_assert(sizeof("ABCDEFGHIJKLMNOPQRSTUVWXYZ") - 1 > QORBinary::InlineCapacity);
  struct Case
  {
    const char* what;
    std::function<HRESULT()> call;
    std::function<bool()> unchanged;
  };
  const Case cases[] = {
    {"boxing an identifier", [&] { return QORPLMOmxHelpers_TS::SetPLMID_TS(value, id); },
     [&] { return value == QOROmxAny(7); }},
    {"a key-value block's new key", [&] { return block.SetValue(keyB, QOROmxAny(2)); },
     [&] { return block.Size() == blockSize; }},
    {"a shared map's new key", [&] { return shared.MapSetValue("b", QOROmxAny(2)); },
     [&] { return shared.MapSize() == 1 && map.MapSize() == 1; }},
    {"an ordered set's new item", [&] { return set.InsertItem(item.Get()); },
     [&] { return set.Size() == 0 && item->GetRefCount() == 1; }},
    {"Base64 bytes", [&] { return QORPLMBase64Converter::Base64StringToQORBinary(base64Text, bytes); },
     [&] { return bytes.IsEmpty(); }},
  };
  for (const Case& c : cases)
  {
    HRESULT hr;
    {
      FailingAllocations failing(true);
      hr = c.call();
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY) << c.what;
    EXPECT_TRUE(c.unchanged()) << c.what;
    EXPECT_TRUE(SUCCEEDED(c.call())) << c.what << ": works again once memory is back";
  }
}

TEST(OutOfMemoryContract, ReaderGivesOutOfMemoryAndReadsOnAfterwards)
{
  QOROmxArray<QORA5::FieldDescription> columns;
  columns.Append(QORA5::FieldDescription("name", QORA5::FieldText));
  QORA5ReplyReader reader(columns);
  StreamedText input("a\nb\n");
  reader.SetInput(&input);
  QORA5::CsvRow row;
  {
    FailingAllocations failing(true);
    EXPECT_EQ(reader.ReadRow(row), E_OUTOFMEMORY); // its buffer
  }
  ASSERT_EQ(reader.ReadRow(row), S_OK);
  EXPECT_EQ(row.GetData(1).TextView(), "a");
  ASSERT_EQ(reader.ReadRow(row), S_OK);
  EXPECT_EQ(row.GetData(1).TextView(), "b");
  EXPECT_EQ(reader.ReadRow(row), S_FALSE);
}

using OutOfMemoryReportDeathTest = ::testing::Test;

TEST_F(OutOfMemoryReportDeathTest, DefaultEndIsOneLineAndAbort)
{
  EXPECT_DEATH(
    {
      QOROmxMemoryManager::SetOutOfMemoryHandler(nullptr);
      QOROmxMemoryManager::OutOfMemory();
    },
    "^Fatal error: out of memory\n$");
}

TEST_F(OutOfMemoryReportDeathTest, ProgramHandlerEndsTheProcess)
{
  EXPECT_EXIT(
    {
      QOROmxMemoryManager::SetOutOfMemoryHandler(&EndOutOfMemory);
      QOROmxMemoryManager::OutOfMemory();
    },
    ::testing::ExitedWithCode(2), "^qortcl: out of memory\n$");
}

TEST_F(OutOfMemoryReportDeathTest, HandlerThatReturnsGetsTheDefaultEnd)
{
  EXPECT_DEATH(
    {
      QOROmxMemoryManager::SetOutOfMemoryHandler([] {
        ssize_t n = ::write(2, "handler\n", 8);
        (void)n;
      });
      QOROmxMemoryManager::OutOfMemory();
    },
    "^handler\nFatal error: out of memory\n$");
}

TEST_F(OutOfMemoryReportDeathTest, ValueOperationsWithoutResultEndInTheReport)
{
  // A text, a container and a variant map: nothing to return a result with.
  const std::function<void()> calls[] = {
    [] {
      QORUnicodeString text("a text longer than any inline room of the standard string");
      text.Append(text);
    },
    [] {
      QOROmxOSet<int> set;
      set.Insert(1);
    },
    [] {
      QOROmxAny map;
      map.MakeEmptyMap();
    },
  };
  for (const auto& call : calls)
    EXPECT_EXIT(
      {
        QOROmxMemoryManager::SetOutOfMemoryHandler(&EndOutOfMemory);
        FailingAllocations failing(true);
        call();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(2), "^qortcl: out of memory\n$");
}

// The decoder itself under a memory limit (the sanitizers reserve more address space than any
// such limit): a reply of two 40 MB rows. Whatever runs out, the end is one line, "qortcl: out
// of memory" and what the decoder knows, and exit 2.
TEST(OutOfMemoryDecoder, EndsWithOneLineUnderAMemoryLimit)
{
#if defined(QORTCL_LEAK_CHECK)
  GTEST_SKIP() << "the address sanitizer's reservations exceed the limit";
#endif
  const std::string reply = std::string(QORTCL_WORK_DIR) + "/out_of_memory_reply.txt";
  {
    std::ofstream out(reply, std::ios::binary);
    std::string row = "Products," + std::string(40u << 20, 'x') +
                      ",0123456789ABCDEF0123456789ABCDEF,3,TRUE,{IfaceA},alice,10,20,30,steel\n";
    out << row << row;
  }
  const std::string query = std::string(QORTCL_EXAMPLES_DIR) + "/attributes/query.json";
  for (const char* threads : {"1", "4"})
  {
    int errPipe[2];
    ASSERT_EQ(::pipe(errPipe), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
      ::close(errPipe[0]);
      ::dup2(errPipe[1], 2);
      int devNull = ::open("/dev/null", O_WRONLY);
      ::dup2(devNull, 1);
      struct rlimit limit = {160u << 20, 160u << 20};
      ::setrlimit(RLIMIT_AS, &limit);
      ::execl(QORTCL_BINARY, QORTCL_BINARY, "decode", "--no-progress", "--threads", threads, query.c_str(),
              reply.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(errPipe[1]);
    std::string err;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(errPipe[0], buffer, sizeof(buffer))) > 0)
      err.append(buffer, static_cast<size_t>(got));
    ::close(errPipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "--threads " << threads << ": signal " << WTERMSIG(status) << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 2) << "--threads " << threads << "\n" << err;
    // One line: the decoder's own ("... after N rows written ...") or the platform's report.
    EXPECT_EQ(err.rfind("qortcl: out of memory", 0), 0u) << "--threads " << threads << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "--threads " << threads << ": " << err;
    EXPECT_EQ(err.back(), '\n');
  }
  std::remove(reply.c_str());
}
} // namespace
#endif
