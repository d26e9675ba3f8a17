/*
 * Sends each trace record to one of three places: the calling thread's own record list if it has
 * one, else the installed sink, else stderr. One mutex guards the sink and its context and stays
 * held while the sink runs, so records from several threads reach it one at a time. A TraceCapture
 * installs itself as that sink and collects records until its destructor restores the earlier
 * state.
 */
#include "QORAsyncTrace.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace QORAsync
{
std::atomic<bool> g_traceActive{false};

namespace
{
std::mutex& SinkMutex()
{
  // Allocated once and not deleted, so that code tracing during static destruction still finds a
  // live mutex.
  static std::mutex* m = new std::mutex();
  return *m;
}
TraceSink g_sink = nullptr;
void* g_sinkContext = nullptr;
thread_local TraceRecords* t_records = nullptr;

// One whole record on stderr: a single write of the full line (retried where a signal or a
// pipe cuts it short), not stdio's pieces.
void WriteToStderr(const char* iChannel, int iPriority, std::string_view iText)
{
  std::string line;
  line.reserve(iText.size() + 32);
  line.push_back('[');
  line.append(iChannel);
  line.push_back('/');
  line.append(std::to_string(iPriority));
  line.append("] ");
  line.append(iText);
  line.push_back('\n');
  std::fflush(stderr);
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0)
  {
    ssize_t n = ::write(2, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}
} // namespace

// Returns the list it replaces, for the caller to put back; null sends this thread's records to
// the sink again.
TraceRecords* SetThreadRecords(TraceRecords* ioRecords)
{
  TraceRecords* previous = t_records;
  t_records = ioRecords;
  return previous;
}

void SetTraceActive(bool iActive) { g_traceActive.store(iActive, std::memory_order_relaxed); }

void SetTraceSink(TraceSink iSink, void* iContext)
{
  std::lock_guard<std::mutex> lock(SinkMutex());
  g_sink = iSink;
  g_sinkContext = iContext;
}

void EmitRecord(const char* iChannel, int iPriority, std::string_view iText)
{
  // Needs no lock, as the pointer is thread-local; channel and priority are dropped on this path.
  if (TraceRecords* records = t_records)
  {
    records->Add(iText);
    return;
  }
  // The mutex is not recursive: a sink must not call SetTraceSink.
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (g_sink)
    g_sink(iChannel ? iChannel : "", iPriority, iText, g_sinkContext);
  else
    WriteToStderr(iChannel ? iChannel : "", iPriority, iText);
}

struct TraceCapture::Impl
{
  std::vector<std::string> records;
  std::vector<std::string> channels;
  bool wasActive = false;
  TraceSink previousSink = nullptr;
  void* previousContext = nullptr;
};

// A capture puts back the sink and activity it found, so that captures may nest.
TraceCapture::TraceCapture() : _impl(new Impl())
{
  _impl->wasActive = IsTraceActive();
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    _impl->previousSink = g_sink;
    _impl->previousContext = g_sinkContext;
    g_sink = &TraceCapture::_Sink;
    g_sinkContext = _impl;
  }
  SetTraceActive(true);
}

TraceCapture::~TraceCapture()
{
  SetTraceActive(_impl->wasActive);
  // Takes the mutex, so a _Sink call under way ends before _impl is deleted.
  SetTraceSink(_impl->previousSink, _impl->previousContext);
  delete _impl;
}

// Runs under EmitRecord's lock, so it takes none itself. Channel "net" with priority 2 is kept as
// "net/2", at the same index as its text.
void TraceCapture::_Sink(const char* iChannel, int iPriority, std::string_view iText, void* iContext)
{
  Impl* impl = static_cast<Impl*>(iContext);
  impl->records.emplace_back(iText);
  impl->channels.push_back(std::string(iChannel) + "/" + std::to_string(iPriority));
}

std::vector<std::string> TraceCapture::Records() const
{
  std::lock_guard<std::mutex> lock(SinkMutex());
  return _impl->records;
}

std::vector<std::string> TraceCapture::Channels() const
{
  std::lock_guard<std::mutex> lock(SinkMutex());
  return _impl->channels;
}

void TraceCapture::Clear()
{
  std::lock_guard<std::mutex> lock(SinkMutex());
  _impl->records.clear();
  _impl->channels.clear();
}
} // namespace QORAsync
