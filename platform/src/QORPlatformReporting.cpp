#include "QORPlatformBase.h"
#include "QORAsyncTrace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
std::atomic<int> g_assertions{0};
std::atomic<int> g_abends{0};
std::atomic<bool> g_toStderr{true};
std::mutex g_lastAbendMutex;
std::string& LastAbend()
{
  static std::string* text = new std::string();
  return *text;
}
} // namespace

void __OmyAssertionFailed(const char* iFile, int iLine)
{
  g_assertions.fetch_add(1, std::memory_order_relaxed);
  if (g_toStderr.load(std::memory_order_relaxed))
    std::fprintf(stderr, "Assertion failed: %s:%d\n", iFile ? iFile : "?", iLine);
  QORAsync::Trace trace("ADP", 0, nullptr);
  trace.StartNewTrace(1) << "Assertion failed: " << (iFile ? iFile : "?") << ":" << iLine << QORAsync::EoT;
}

void QORFatalError(const char* iText, const void*, const void*, const void*, const char* iFile, int iLine)
{
  std::fprintf(stderr, "Fatal error: %s (%s:%d)\n", iText ? iText : "", iFile ? iFile : "?", iLine);
  std::fflush(stderr);
  std::abort();
}

void QORSysLogAbend(const char* iText)
{
  g_abends.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(g_lastAbendMutex);
    LastAbend() = iText ? iText : "";
  }
  if (g_toStderr.load(std::memory_order_relaxed))
    std::fprintf(stderr, "%s\n", iText ? iText : "");
  QORAsync::Trace trace("ADP", 0, nullptr);
  trace.StartNewTrace(1) << (iText ? iText : "") << QORAsync::EoT;
}

const char* QORGetEnv(const char* iName)
{
  return iName ? std::getenv(iName) : nullptr;
}

void QOROmx::Internals::NullPointerAssertion()
{
  std::fprintf(stderr, "Fatal error: empty handle in use\n");
  std::fflush(stderr);
  std::abort();
}

void QOROmxMemoryManager::OutOfMemory()
{
  std::fprintf(stderr, "Fatal error: out of memory\n");
  std::fflush(stderr);
  std::abort();
}

namespace QORPlatformDiagnostics
{
int AssertionCount() { return g_assertions.load(std::memory_order_relaxed); }
int AbendCount() { return g_abends.load(std::memory_order_relaxed); }
const char* LastAbendText()
{
  std::lock_guard<std::mutex> lock(g_lastAbendMutex);
  return LastAbend().c_str();
}
void ResetCounts()
{
  g_assertions.store(0);
  g_abends.store(0);
}
void SetReportToStderr(bool iOn) { g_toStderr.store(iOn); }
} // namespace QORPlatformDiagnostics
