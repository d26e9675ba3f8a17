// Platform stand-in: the trace facility.
//
// Tracing is inactive by default. While it is inactive, a Msg formats and allocates nothing:
// every operator<< returns at once. When active, each record (started by StartNewTrace, ended
// by streaming EoT) goes to the installed sink as one text.
#pragma once

#include "QORPlatformStrings.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace QORAsync
{
struct EoTMarker
{
};
inline constexpr EoTMarker EoT{};

QORPLATFORM_API extern std::atomic<bool> g_traceActive;

inline bool IsTraceActive() { return g_traceActive.load(std::memory_order_relaxed); }
QORPLATFORM_API void SetTraceActive(bool iActive);

// Receives each finished record. Called under the trace's own lock, so a sink need not be
// thread-safe. A null sink writes each record to stderr as one line "[channel/priority] text",
// in one write, so that records of several threads never mix.
typedef void (*TraceSink)(const char* iChannel, int iPriority, std::string_view iText, void* iContext);
QORPLATFORM_API void SetTraceSink(TraceSink iSink, void* iContext);

// Emits one finished record: to the calling thread's record list when one is installed,
// else to the sink.
QORPLATFORM_API void EmitRecord(const char* iChannel, int iPriority, std::string_view iText);

// Records kept for one thread, e.g. those written while one row is processed. Cleared for
// reuse, it keeps its buffers, so that keeping records allocates nothing once warm.
class QORPLATFORM_API TraceRecords
{
public:
  void Clear()
  {
    _text.clear();
    _ends.clear();
  }
  size_t Size() const { return _ends.size(); }
  // Record iIndex (from 0), as written.
  std::string_view At(size_t iIndex) const
  {
    size_t begin = iIndex == 0 ? 0 : _ends[iIndex - 1];
    return std::string_view(_text).substr(begin, _ends[iIndex] - begin);
  }
  void Add(std::string_view iText)
  {
    _text.append(iText);
    _ends.push_back(_text.size());
  }

private:
  std::string _text;         // the records one after the other
  std::vector<size_t> _ends; // where each ends in _text
};

// Installs ioRecords (not owned; null removes it) as the calling thread's record list: the
// records that thread finishes go there, without a lock, instead of to the sink. Returns the
// list installed before.
QORPLATFORM_API TraceRecords* SetThreadRecords(TraceRecords* ioRecords);

class Msg
{
public:
  Msg(const char* iChannel, int iPriority, bool iActive) : _channel(iChannel), _priority(iPriority), _active(iActive) {}
  Msg(Msg&& iOther) noexcept
    : _channel(iOther._channel), _priority(iOther._priority), _active(iOther._active), _text(std::move(iOther._text))
  {
    iOther._active = false;
  }
  Msg(const Msg&) = delete;
  Msg& operator=(const Msg&) = delete;
  ~Msg() = default;

  bool IsActive() const { return _active; }
  // While active, a record that cannot grow is the fatal out-of-memory report.
  Msg& operator<<(const char* iText) { if (_active && iText) _Append(iText); return *this; }
  Msg& operator<<(std::string_view iText) { if (_active) _Append(iText); return *this; }
  Msg& operator<<(const QORUnicodeString& iText) { if (_active) _Append(iText.View()); return *this; }
  Msg& operator<<(const QOROmxKeyString& iText) { if (_active) _Append(iText.View()); return *this; }
  Msg& operator<<(int iValue) { if (_active) _Append(std::to_string(iValue)); return *this; }
  Msg& operator<<(unsigned int iValue) { if (_active) _Append(std::to_string(iValue)); return *this; }
  Msg& operator<<(long iValue) { if (_active) _Append(std::to_string(iValue)); return *this; }
  Msg& operator<<(unsigned long iValue) { if (_active) _Append(std::to_string(iValue)); return *this; }
  Msg& operator<<(long long iValue) { if (_active) _Append(std::to_string(iValue)); return *this; }
  Msg& operator<<(unsigned long long iValue) { if (_active) _Append(std::to_string(iValue)); return *this; }
  Msg& operator<<(char iValue) { if (_active) _Append(std::string_view(&iValue, 1)); return *this; }
  // Ends the record and hands it to the sink.
  Msg& operator<<(EoTMarker)
  {
    if (_active)
    {
      EmitRecord(_channel, _priority, _text);
      _text.clear();
      _active = false;
    }
    return *this;
  }
  // Raw access for streaming operators of other platform types (only while active).
  std::string& Buffer() { return _text; }

private:
  void _Append(std::string_view iText)
  {
    QOROmx::Internals::OrOutOfMemory([&] { _text.append(iText); });
  }

  const char* _channel;
  int _priority;
  bool _active;
  std::string _text;
};

class Trace
{
public:
  Trace(const char* iChannel, int iFlag, const void* iReserved) : _channel(iChannel)
  {
    (void)iFlag;
    (void)iReserved;
  }
  bool IsActive() const { return IsTraceActive(); }
  Msg StartNewTrace(int iPriority) const { return Msg(_channel, iPriority, IsTraceActive()); }

private:
  const char* _channel;
};

// Test helper: while alive, the trace is active and every record is kept in memory.
class QORPLATFORM_API TraceCapture
{
public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  // Records in the order they were written, as "text" (channel and priority in Channels()).
  std::vector<std::string> Records() const;
  std::vector<std::string> Channels() const; // "ADP/1" per record
  void Clear();

private:
  static void _Sink(const char* iChannel, int iPriority, std::string_view iText, void* iContext);
  struct Impl;
  Impl* _impl;
};
} // namespace QORAsync
