#include "QORAsyncTrace.h"

#include <cstdio>
#include <mutex>

namespace QORAsync
{
std::atomic<bool> g_traceActive{false};

namespace
{
std::mutex& SinkMutex()
{
  static std::mutex* m = new std::mutex();
  return *m;
}
TraceSink g_sink = nullptr;
void* g_sinkContext = nullptr;
} // namespace

void SetTraceActive(bool iActive) { g_traceActive.store(iActive, std::memory_order_relaxed); }

void SetTraceSink(TraceSink iSink, void* iContext)
{
  std::lock_guard<std::mutex> lock(SinkMutex());
  g_sink = iSink;
  g_sinkContext = iContext;
}

void EmitRecord(const char* iChannel, int iPriority, std::string_view iText)
{
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (g_sink)
    g_sink(iChannel ? iChannel : "", iPriority, iText, g_sinkContext);
  else
    std::fprintf(stderr, "[%s/%d] %.*s\n", iChannel ? iChannel : "", iPriority, static_cast<int>(iText.size()), iText.data());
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
  SetTraceSink(_impl->previousSink, _impl->previousContext);
  delete _impl;
}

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
