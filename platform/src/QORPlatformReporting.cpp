/*
 * Reports failures at two levels: assertions and abends are counted, traced and optionally echoed
 * to stderr before control returns to the caller, while fatal errors, empty handles and exhausted
 * memory write to stderr and abort. The stderr switch does not silence the fatal paths. Counters,
 * switch and out-of-memory handler are atomics, so threads can report concurrently; the last abend
 * text is guarded by its own mutex.
 */
#include "QORPlatformBase.h"
#include "QORAsyncTrace.h"
#include "QOROmxMemoryPool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <pthread.h>
#include <unistd.h>

namespace
{
std::atomic<int> g_assertions{0};
std::atomic<int> g_abends{0};
std::atomic<bool> g_toStderr{true};
std::mutex g_lastAbendMutex;
std::string& LastAbend()
{
  // Never destroyed, so an abend reported during static destruction still finds a live string.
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
    // The lock covers only the assignment and is released before the slower stderr and trace
    // output.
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

namespace
{
std::atomic<QOROmxMemoryManager::OutOfMemoryHandler> g_outOfMemoryHandler{nullptr};
// The thread that reports; the report is made once.
std::atomic<bool> g_outOfMemoryReported{false};
std::atomic<pthread_t> g_outOfMemoryThread{};
} // namespace

std::atomic<QOROmxMemoryManager::AllocationTestHook> QOROmxMemoryManager::_testHook{nullptr};

void QOROmxMemoryManager::OutOfMemory()
{
  // Nothing here allocates: memory is what is missing.
  if (g_outOfMemoryReported.exchange(true, std::memory_order_acq_rel))
  {
    // The reporting thread ends the process; the handler itself running out ends it at once.
    if (!pthread_equal(g_outOfMemoryThread.load(std::memory_order_acquire), pthread_self()))
      for (;;)
        ::pause();
  }
  else
  {
    // Stored before the handler runs: if the handler itself runs out of memory, the nested call
    // recognises its own thread, skips the pause loop and goes straight to the abort.
    g_outOfMemoryThread.store(pthread_self(), std::memory_order_release);
    if (OutOfMemoryHandler handler = g_outOfMemoryHandler.load(std::memory_order_acquire))
      handler();
  }
  static const char text[] = "Fatal error: out of memory\n";
  // A direct write avoids stdio, which might allocate; the length leaves out the terminating zero.
  ssize_t written = ::write(2, text, sizeof(text) - 1);
  (void)written;
  std::abort();
}

QOROmxMemoryManager::OutOfMemoryHandler QOROmxMemoryManager::SetOutOfMemoryHandler(OutOfMemoryHandler iHandler)
{
  // Hands back the previous handler so that a caller can restore it; null means no handler is
  // called.
  return g_outOfMemoryHandler.exchange(iHandler, std::memory_order_acq_rel);
}

void QOROmxMemoryManager::SetAllocationTestHook(AllocationTestHook iHook)
{
  _testHook.store(iHook, std::memory_order_release);
  QOROmxMemoryPool::SetFailureHook(iHook); // the values' allocations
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
// Zeroes both counters but keeps the last abend text.
void ResetCounts()
{
  g_assertions.store(0);
  g_abends.store(0);
}
void SetReportToStderr(bool iOn) { g_toStderr.store(iOn); }
} // namespace QORPlatformDiagnostics
