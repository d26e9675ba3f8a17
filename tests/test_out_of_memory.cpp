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

// ThreadSanitizer's runtime defines the global operator new itself; built without the decoder,
// there is nothing to decode.
#if defined(__SANITIZE_THREAD__)
#define QORTCL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QORTCL_THREAD_SANITIZER 1
#endif
#endif

#if defined(QORTCL_THREAD_SANITIZER) || !__has_include("QORTCLDecoder.h")
TEST(OutOfMemory, NotBuilt) { GTEST_SKIP() << "needs the decoder and its own operator new"; }
#else
#include "QORTCLDecoder.h"
#include "QORTCLQueryDefinition.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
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

// The end of a child that ran out of memory, as qortcl ends: one line, exit 2.
[[noreturn]] void EndOutOfMemory()
{
  g_armed.store(false);
  static const char text[] = "qortcl: out of memory\n";
  ssize_t n = ::write(2, text, sizeof(text) - 1);
  (void)n;
#if defined(QORTCL_LEAK_CHECK)
  __lsan_do_leak_check();
#endif
  ::_exit(2);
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

void Setup()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  g_platformBase = ModuleOf(reinterpret_cast<const void*>(&QOROmxMemoryManager::SetOutOfMemoryHandler));
  g_libraryBase = ModuleOf(reinterpret_cast<const void*>(&QORA5TCLCsvRowDefinition_TS::GetForceSynchro));
  g_executableBase = ModuleOf(reinterpret_cast<const void*>(&Setup));
  g_beginCatch = reinterpret_cast<BeginCatch>(dlsym(RTLD_NEXT, "__cxa_begin_catch"));
  QORTCLQueryDefinition::RegisterParsers();
  QOROmxMemoryManager::SetOutOfMemoryHandler(&EndOutOfMemory);
  QOROmxMemoryManager::SetAllocationTestHook([](std::size_t) { return ShouldFail(); });
}

// What qortcl decode does with one thread, writing to iOut; the exit code qortcl would give.
int Decode(const Example& iExample, std::FILE* iOut)
{
  try
  {
    QORTCLQuery query;
    std::string message;
    if (FAILED(QORTCLQueryDefinition::LoadFile(iExample.query.c_str(), query, message)))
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
    if (std::fflush(iOut) != 0)
      result.writeFailed = true;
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
    EndOutOfMemory();
  }
}

enum class Mode
{
  OnlyTheNth,         // the Nth allocation fails, the others succeed
  FromTheNthInQortcl, // from the Nth on every allocation fails, with qortcl's new handler
  FromTheNth,         // the same without the handler: the library's own results and reports
};

struct RunResult
{
  int status = -1;   // exit code, or 128 + signal
  std::string err;   // the child's stderr
  long counts[2] = {0, 0}; // allocations of the whole run and of the query's load
};

// Forks a child that decodes with allocation iFailAt failing (0: none); exit 3 marks output that
// differs from the expected.
RunResult Run(const Example& iExample, long iFailAt, Mode iMode)
{
  int errPipe[2];
  int countPipe[2];
  if (::pipe(errPipe) != 0 || ::pipe(countPipe) != 0)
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
    std::FILE* out = std::tmpfile();
    if (iMode == Mode::FromTheNthInQortcl)
      std::set_new_handler([] { QOROmxMemoryManager::OutOfMemory(); });
    g_count = 0;
    g_failAt = iFailAt;
    g_persistent = iMode != Mode::OnlyTheNth;
    g_armed.store(true);
    int code = Decode(iExample, out);
    g_armed.store(false);
    long counts[2] = {g_count, g_loadCount};
    ssize_t n = ::write(countPipe[1], counts, sizeof(counts));
    (void)n;
    std::string output;
    std::rewind(out);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), out)) > 0)
      output.append(buffer, got);
    std::fclose(out);
    if (code != 2 && output != iExample.expected)
      code = 3;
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
  return result;
}

// Every N up to the allocations of a full decode (every QORTCL_OOM_STRIDE-th N when set).
void FailEveryAllocation(const std::string& iName, Mode iMode)
{
  Setup();
  Example example = LoadExample(iName);
  RunResult reference = Run(example, 0, Mode::OnlyTheNth);
  ASSERT_TRUE(reference.status == 0 || reference.status == 1)
    << "the example does not decode: exit " << reference.status << "\n" << reference.err;
  const long allocations = reference.counts[0];
  ASSERT_GT(allocations, 0);
  // Without the new handler the decoder's query loader cannot unwind once nothing can be
  // allocated (its JSON tree allocates while it is destroyed): start after the load.
  const long first = iMode == Mode::FromTheNth ? reference.counts[1] + 1 : 1;
  const std::string line = "qortcl: out of memory\n";
  long stride = 1;
  if (const char* s = std::getenv("QORTCL_OOM_STRIDE"))
    stride = std::max(1L, std::atol(s));
  int faults = 0;
  long completed = 0;
  long outOfMemory = 0;
  for (long n = first; n <= allocations && faults < 5; n += stride)
  {
    RunResult run = Run(example, n, iMode);
    bool complete = run.status == reference.status && run.err == reference.err;
    bool oom = run.status == 2 && run.err.size() >= line.size() &&
               run.err.compare(run.err.size() - line.size(), line.size(), line) == 0 &&
               reference.err.compare(0, run.err.size() - line.size(), run.err, 0, run.err.size() - line.size()) == 0;
    if (complete)
      ++completed;
    else if (oom)
      ++outOfMemory;
    else
    {
      ++faults;
      ADD_FAILURE() << iName << ": allocation " << n << " of " << allocations << " failing"
                    << (iMode != Mode::OnlyTheNth ? " (and every later one)" : "") << ": exit " << run.status
                    << " (3: output differs, 5: an exception left the library, 23: leak), stderr:\n"
                    << run.err;
    }
  }
  // Most failures reach the report; a run that completes absorbed its failure.
  EXPECT_GT(outOfMemory, 0);
  std::printf("%s: %ld allocations (%ld loading the query); %ld runs ended out of memory, %ld completed\n",
              iName.c_str(), allocations, reference.counts[1], outOfMemory, completed);
}

class OutOfMemoryExample : public ::testing::TestWithParam<std::string>
{
};

TEST_P(OutOfMemoryExample, OnlyTheNthAllocationFails) { FailEveryAllocation(GetParam(), Mode::OnlyTheNth); }

TEST_P(OutOfMemoryExample, EveryAllocationFromTheNthFailsInQortcl)
{
  FailEveryAllocation(GetParam(), Mode::FromTheNthInQortcl);
}

TEST_P(OutOfMemoryExample, EveryAllocationFromTheNthFailsAfterTheQuery)
{
  FailEveryAllocation(GetParam(), Mode::FromTheNth);
}

INSTANTIATE_TEST_SUITE_P(Examples, OutOfMemoryExample, ::testing::ValuesIn(ExampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) {
                           std::string name = iInfo.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });
} // namespace
#endif
