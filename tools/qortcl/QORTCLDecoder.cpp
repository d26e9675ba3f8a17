#include "QORTCLDecoder.h"

#include "QORTCLJsonLinesWriter.h"
#include "QORTCLJsonSink.h"
#include "QORTCLProgress.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <csignal>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
typedef std::chrono::steady_clock Clock;

constexpr size_t FlushBytes = 1 << 20;
// A batch's lines of at least this much are written at once, without being gathered first.
constexpr size_t DirectBytes = 64 << 10;
// A batch takes no more rows once its lines hold this much, so that long rows cannot make
// the batches in flight hold more than a few of them; a longer line travels alone.
constexpr size_t BatchTextBytes = 4 << 20;
// A buffer whose capacity an outlier row pushed above this gives it back after use; the
// batches of ordinary rows stay below it, so that they keep their buffers warm.
constexpr size_t KeepBytes = 2 * BatchTextBytes;
// A row whose line or output is larger than this is an outlier: the per-thread row, cutter
// and writer are made anew after it, so that their buffers do not keep its size.
constexpr size_t OutlierRowBytes = BatchTextBytes;

// The raw lines of a run of rows: the reader thread only finds line ends; cutting, the
// parsers, the processors and rendering run on the workers.
struct Line
{
  size_t offset;
  long length;
  long long line;
  bool tooLong;
};

struct Batch
{
  int capacity = 64; // rows

  std::string text;
  std::vector<Line> lines;
  int count = 0;
  size_t longestLine = 0;
  long long seq = 0;
  long long errors = 0;
  long long written = 0;
  QORTCLJsonLines out;
  QORTCLErrorTally tally;
  size_t charged = 0;       // bytes counted in flight for it
  bool skipped = false;     // not processed (the run is ending)
  bool outOfMemory = false; // processing it ran out of memory
};

// The allocator keeps what an outlier freed for reuse (large blocks then come from its heaps
// rather than from their own mappings); hand it back to the system.
void GiveBack()
{
  malloc_trim(0);
}

void ClearBuffer(std::string& ioText)
{
  if (ioText.capacity() > KeepBytes)
  {
    std::string().swap(ioText);
    GiveBack();
  }
  else
    ioText.clear();
}

void ClearBuffer(QORTCLJsonLines& ioLines)
{
  if (ioLines.capacity > KeepBytes)
  {
    ioLines.Release();
    GiveBack();
  }
  else
    ioLines.Clear();
}

bool Stopping(const std::atomic<int>* iStop)
{
  return iStop && iStop->load(std::memory_order_relaxed) != 0;
}

// Hands the reply's lines to batches. A line that does not fit in the batch being filled is
// kept (it stays in the reader's buffer, which no other call touches meanwhile) for the next.
class LineSource
{
public:
  LineSource(QORA5ReplyReader& ioReader, const std::atomic<int>* iStop) : _reader(ioReader), _stop(iStop) {}

  // Fills ioBatch; false when the reply has no more lines (ioBatch may still hold some).
  bool Fill(Batch& ioBatch, QORTCLDecodeResult& ioResult)
  {
    ioBatch.count = 0;
    ioBatch.longestLine = 0;
    ClearBuffer(ioBatch.text);
    ioBatch.lines.clear();
    ioBatch.skipped = ioBatch.outOfMemory = false;
    while (!_done && ioBatch.count < ioBatch.capacity)
    {
      if (!_pending)
      {
        if (!Next(ioResult))
          break;
        _pending = true;
      }
      size_t length = static_cast<size_t>(_length);
      if (ioBatch.count > 0 && ioBatch.text.size() + length > BatchTextBytes)
        break;
      ioBatch.lines.push_back(Line{ioBatch.text.size(), _length, _line, _tooLong});
      ioBatch.text.append(_text, length);
      ioBatch.longestLine = std::max(ioBatch.longestLine, length);
      _pending = false;
      ++ioBatch.count;
      if (ioBatch.text.size() >= BatchTextBytes)
        break;
    }
    return !_done;
  }

  // Reads the next line of the reply (Text() and the others give it until the next call);
  // false when the reply has no more lines.
  bool Next(QORTCLDecodeResult& ioResult)
  {
    if (_done)
      return false;
    if (Stopping(_stop))
    {
      _done = true;
      return false;
    }
    HRESULT hr = _reader.ReadLine(_text, _length, _line, _tooLong);
    if (hr == E_OUTOFMEMORY)
      throw std::bad_alloc(); // ends the run as any failed allocation of the decoder does
    if (hr != S_OK)
    {
      if (FAILED(hr))
      {
        ioResult.readFailed = true;
        ioResult.readError = _reader.GetReadError();
      }
      _done = true;
      return false;
    }
    // A stop may have ended the input in the middle of this line: drop it.
    if (Stopping(_stop))
    {
      _done = true;
      return false;
    }
    return true;
  }
  const char* Text() const { return _text; }
  long Length() const { return _length; }
  long long LineNumber() const { return _line; }
  bool TooLong() const { return _tooLong; }

  // The length of the line waiting for the next batch, 0 when none is.
  size_t GetPendingBytes() const { return _pending ? static_cast<size_t>(_length) : 0; }

private:
  QORA5ReplyReader& _reader;
  const std::atomic<int>* _stop;
  bool _done = false;
  bool _pending = false;
  const char* _text = nullptr;
  long _length = 0;
  long long _line = 0;
  bool _tooLong = false;
};

// What one thread needs to turn lines into output: its own cutter and writer.
class RowTools
{
public:
  explicit RowTools(const QORTCLQuery& iQuery) : _query(iQuery) { Renew(); }

  void Renew()
  {
    cutter.reset();
    writer.reset();
    cutter.reset(new QORA5ReplyReader(_query.definition->GetColumns()));
    cutter->SetExpandQuery(_query.expand);
    cutter->SetKeyValueBlock(_query.keyValues);
    writer.reset(new QORTCLJsonLinesWriter(*_query.definition, _query.ProcessorNames()));
  }

  std::unique_ptr<QORA5ReplyReader> cutter;
  std::unique_ptr<QORTCLJsonLinesWriter> writer;

private:
  const QORTCLQuery& _query;
};

// What the rows of a run of lines gave: their counts and the error texts.
struct RowCounts
{
  long long errors = 0;
  long long written = 0;
};

// Makes, finishes and writes the row of one line, its output appended to ioOut. One row per
// thread, emptied as soon as its line is written: a row's values are freed on the thread that
// made them (freeing them on another thread makes the allocator keep memory in every thread's
// arena and costs more time than the row itself).
void ProcessLine(const QORA5TCLCsvRowDefinition_TS& iDef, RowTools& ioTools, const char* iText, long iLength,
                 long long iLine, bool iTooLong, bool iFirstRow, const QORTCLDecodeOptions& iOptions,
                 QORTCLJsonLines& ioOut, RowCounts& ioCounts, QORTCLErrorTally& ioTally)
{
  thread_local QORA5::CsvRow row;
  // With traceRows the records written on this thread while a row is made and finished are
  // kept for that row's line, so that no thread count mixes them.
  thread_local QORAsync::TraceRecords records;
  QORAsync::TraceRecords* trace = iOptions.traceRows ? &records : nullptr;
  struct TraceToRow
  {
    explicit TraceToRow(QORAsync::TraceRecords* ioRecords) : on(ioRecords != nullptr)
    {
      if (on)
      {
        ioRecords->Clear();
        QORAsync::SetThreadRecords(ioRecords);
      }
    }
    ~TraceToRow()
    {
      if (on)
        QORAsync::SetThreadRecords(nullptr);
    }
    bool on;
  };
  size_t before = ioOut.size;
  {
    TraceToRow traced(trace);
    ioTools.cutter->MakeRow(iText, iLength, iLine, iTooLong, iFirstRow, row);
    iDef.Finish(row);
  }
  bool hasError = QORTCLJsonLinesWriter::HasError(row);
  if (hasError)
  {
    ++ioCounts.errors;
    if (iOptions.tallyErrors)
      ioTally.AddRow(row);
  }
  if (hasError || !iOptions.errorsOnly)
  {
    ioTools.writer->WriteRow(row, ioOut, trace);
    ++ioCounts.written;
  }
  row.Reset();
  if (static_cast<size_t>(iLength) + (ioOut.size - before) > OutlierRowBytes)
  {
    row = QORA5::CsvRow();
    ioTools.Renew();
    GiveBack();
  }
}

void ProcessBatch(const QORA5TCLCsvRowDefinition_TS& iDef, RowTools& ioTools, Batch& ioBatch,
                  const QORTCLDecodeOptions& iOptions)
{
  RowCounts counts;
  for (int i = 0; i < ioBatch.count; ++i)
  {
    const Line& line = ioBatch.lines[static_cast<size_t>(i)];
    ProcessLine(iDef, ioTools, ioBatch.text.data() + line.offset, line.length, line.line, line.tooLong,
                ioBatch.seq == 0 && i == 0, iOptions, ioBatch.out, counts, ioBatch.tally);
  }
  ioBatch.errors = counts.errors;
  ioBatch.written = counts.written;
}

// Writes whole batches of lines: a failed or interrupted write never leaves a cut line
// behind a line that follows it.
class OutputStream
{
public:
  explicit OutputStream(std::FILE* iOut) : _out(iOut), _fd(::fileno(iOut)) {}

  // Takes the lines of ioLines (emptied); false once a write failed. A batch of ordinary size
  // is written from its own buffer, not copied behind the pending lines first: only small
  // batches are gathered.
  bool Append(QORTCLJsonLines& ioLines)
  {
    bool ok = true;
    if (ioLines.size >= DirectBytes)
      ok = Flush() && _Write(ioLines.data.get(), ioLines.size);
    else
    {
      _pending.append(ioLines.data.get(), ioLines.size);
      if (_pending.size() >= FlushBytes)
        ok = Flush();
    }
    ClearBuffer(ioLines);
    return ok;
  }

  bool Flush()
  {
    bool ok = _Write(_pending.data(), _pending.size());
    _pending.clear();
    return ok;
  }

  int GetError() const { return _error; }

private:
  bool _Write(const char* iData, size_t iSize)
  {
    if (_failed)
      return false;
    if (!iSize)
      return true;
    if (_fd < 0)
    {
      _failed = std::fwrite(iData, 1, iSize, _out) != iSize;
      if (_failed)
        _error = errno;
      return !_failed;
    }
    if (!_started && std::fflush(_out) != 0)
    {
      _failed = true;
      _error = errno;
      return false;
    }
    _started = true;
    // write(2) itself, so that a signal cannot end a write half done (stdio gives up on EINTR).
    while (iSize)
    {
      ssize_t n = ::write(_fd, iData, iSize);
      if (n < 0)
      {
        if (errno == EINTR)
          continue;
        _failed = true;
        _error = errno;
        return false;
      }
      iData += n;
      iSize -= static_cast<size_t>(n);
    }
    return true;
  }

  std::FILE* _out;
  int _fd;
  bool _started = false;
  bool _failed = false;
  int _error = 0;
  std::string _pending;
};

// On one thread the rows are made from the reader's own buffer, line by line, without the
// copy of the lines into batches; their output goes out in runs of rows of a batch's size.
void DecodeOnOneThread(const QORTCLQuery& iQuery, LineSource& ioSource, std::FILE* iOut,
                       const QORTCLDecodeOptions& iOptions, QORTCLProgress& ioProgress,
                       const std::function<long long()>& iPosition, QORTCLDecodeResult& oResult)
{
  OutputStream output(iOut);
  try
  {
    RowTools tools(iQuery);
    const QORA5TCLCsvRowDefinition_TS& def = *iQuery.definition;
    const size_t perLineByte = static_cast<size_t>(std::max(iOptions.rowBytesPerLineByte, 0));
    const int runRows = Batch().capacity; // on one thread larger runs only cost memory
    QORTCLJsonLines out;
    QORTCLErrorTally tally;
    bool first = true;
    bool held = false; // the line read last waits for the next run
    for (bool more = true; more;)
    {
      RowCounts counts;
      int rows = 0;
      size_t text = 0, longest = 0;
      // A run ends where a batch would: at its number of rows, or before the line that would
      // take its lines past their bytes (a longer line makes a run alone), or after the line
      // that takes them there.
      while (rows < runRows && text < BatchTextBytes && (held || (more = ioSource.Next(oResult))))
      {
        const size_t length = static_cast<size_t>(ioSource.Length());
        held = rows > 0 && text + length > BatchTextBytes;
        if (held)
          break;
        ProcessLine(def, tools, ioSource.Text(), ioSource.Length(), ioSource.LineNumber(), ioSource.TooLong(), first,
                    iOptions, out, counts, tally);
        first = false;
        ++rows;
        text += length;
        longest = std::max(longest, length);
      }
      if (!rows)
        continue;
      oResult.rows += rows;
      oResult.rowsWithErrors += counts.errors;
      oResult.rowsWritten += counts.written;
      oResult.peakBytesInFlight =
        std::max(oResult.peakBytesInFlight, static_cast<long long>(text + out.size + longest * perLineByte));
      if (iOptions.tallyErrors)
        oResult.errorTexts.Merge(tally);
      if (!output.Append(out))
        break;
      ioProgress.Tick(oResult.rows, iPosition());
    }
  }
  catch (const std::bad_alloc&)
  {
    oResult.outOfMemory = true;
  }
  if (!output.Flush())
  {
    oResult.writeFailed = true;
    oResult.writeError = output.GetError();
  }
}

// Signals go to the thread that reads, so that they interrupt a read that waits for input.
class SignalsBlocked
{
public:
  SignalsBlocked()
  {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &_old);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &_old, nullptr); }

private:
  sigset_t _old;
};

class Pipeline
{
public:
  Pipeline(const QORTCLQuery& iQuery, const QORTCLDecodeOptions& iOptions, std::FILE* iOut,
           QORTCLDecodeResult& oResult)
    : _query(iQuery), _def(*iQuery.definition), _options(iOptions), _out(iOut), _result(oResult),
      _budget(iOptions.memoryBudget > 0 ? iOptions.memoryBudget : 1)
  {
    int nbBatches = iOptions.threads * 2 + 2;
    _batches.resize(static_cast<size_t>(nbBatches));
    for (auto& b : _batches)
    {
      b.reset(new Batch);
      b->capacity = iOptions.batchRows > 0 ? iOptions.batchRows : 1;
      _free.push_back(b.get());
    }
  }
  ~Pipeline() { _StopThreads(); }

  // Starts the workers (as many as can be started) and the output thread; false, with no
  // thread left running, when not even one worker or the output thread could be started.
  bool Start()
  {
    SignalsBlocked blocked;
    // The output thread first: without it the workers are of no use.
    try
    {
      _output = std::thread([this] { _Output(); });
    }
    catch (const std::exception&)
    {
      return false;
    }
    for (int i = 0; i < _options.threads; ++i)
    {
      try
      {
        _workers.emplace_back([this] { _Work(); });
      }
      catch (const std::exception&) // std::system_error, std::bad_alloc
      {
        break;
      }
    }
    if (_workers.empty())
    {
      _StopThreads();
      return false;
    }
    return true;
  }

  int GetThreads() const { return static_cast<int>(_workers.size()); }

  void Run(LineSource& ioSource, QORTCLProgress& ioProgress, const std::function<long long()>& iPosition)
  {
    long long seq = 0;
    for (bool more = true; more;)
    {
      Batch* batch = nullptr;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        long long next = _Cost(ioSource.GetPendingBytes(), ioSource.GetPendingBytes());
        _freeCv.wait(lock, [&] {
          return _abort || (!_free.empty() && (_inFlight == 0 || _inFlight + next <= _budget));
        });
        if (_abort)
          break;
        batch = _free.front();
        _free.pop_front();
      }
      try
      {
        more = ioSource.Fill(*batch, _result);
      }
      catch (const std::bad_alloc&)
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _free.push_back(batch);
        _result.outOfMemory = true;
        _abort = true;
        break;
      }
      if (!batch->count)
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _free.push_back(batch);
        continue;
      }
      batch->seq = seq++;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        batch->charged = static_cast<size_t>(_Cost(batch->text.size(), batch->longestLine));
        _Charge(static_cast<long long>(batch->charged));
        _work.push_back(batch);
      }
      _workCv.notify_one();
      ioProgress.Tick(_written.load(std::memory_order_relaxed), iPosition());
    }
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _lastSeq = seq;
    }
    _doneCv.notify_all();
    _output.join();
  }

private:
  // A batch's lines, and what the library holds while the row of its longest line is processed.
  long long _Cost(size_t iText, size_t iLongestLine) const
  {
    return static_cast<long long>(iText) +
           static_cast<long long>(iLongestLine) * std::max(_options.rowBytesPerLineByte, 0);
  }

  void _Charge(long long iBytes)
  {
    _inFlight += iBytes;
    _result.peakBytesInFlight = std::max(_result.peakBytesInFlight, _inFlight);
  }

  void _StopThreads()
  {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stop = true;
      if (_lastSeq < 0)
        _lastSeq = 0;
    }
    _workCv.notify_all();
    _doneCv.notify_all();
    for (auto& t : _workers)
      t.join();
    _workers.clear();
    if (_output.joinable())
      _output.join();
  }

  void _Work()
  {
    std::unique_ptr<RowTools> tools;
    try
    {
      tools.reset(new RowTools(_query));
    }
    catch (const std::bad_alloc&)
    {
    }
    for (;;)
    {
      Batch* batch = nullptr;
      bool skip = false;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _workCv.wait(lock, [&] { return _stop || !_work.empty(); });
        if (_work.empty())
          return;
        batch = _work.front();
        _work.pop_front();
        skip = _abort;
      }
      if (skip)
        batch->skipped = true;
      else if (!tools)
        batch->outOfMemory = true;
      else
      {
        try
        {
          ProcessBatch(_def, *tools, *batch, _options);
        }
        catch (const std::bad_alloc&)
        {
          batch->outOfMemory = true;
        }
      }
      // Once handed on, the batch may be written and filled again at once: nothing of it is
      // read after that.
      bool outOfMemory = batch->outOfMemory;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        if (outOfMemory)
          _abort = true;
        else if (!batch->skipped)
        {
          batch->charged += batch->out.size;
          _Charge(static_cast<long long>(batch->out.size));
        }
        _done[batch->seq] = batch;
      }
      _doneCv.notify_all();
      if (outOfMemory)
        _freeCv.notify_all();
    }
  }

  void _Output()
  {
    OutputStream output(_out);
    long long next = 0;
    bool writing = true;
    for (;;)
    {
      Batch* batch = nullptr;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _doneCv.wait(lock, [&] { return _done.count(next) || (_lastSeq >= 0 && next >= _lastSeq); });
        auto it = _done.find(next);
        if (it == _done.end())
          break;
        batch = it->second;
        _done.erase(it);
      }
      bool writeFailed = false;
      bool outOfMemory = batch->outOfMemory;
      // After a batch that could not be made, nothing more is written: the output ends with
      // the rows before it.
      if (outOfMemory || batch->skipped)
        writing = false;
      if (writing)
      {
        try
        {
          _result.rows += batch->count;
          _result.rowsWithErrors += batch->errors;
          _result.rowsWritten += batch->written;
          if (_options.tallyErrors)
            _result.errorTexts.Merge(batch->tally);
          writeFailed = !output.Append(batch->out);
        }
        catch (const std::bad_alloc&)
        {
          outOfMemory = true;
        }
        _written.store(_result.rows, std::memory_order_relaxed);
        if (writeFailed || outOfMemory)
          writing = false;
      }
      // The lines are done with too: an outlier's buffer goes now, not when the batch is reused.
      ClearBuffer(batch->out);
      ClearBuffer(batch->text);
      batch->tally.Clear();
      ++next;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _inFlight -= static_cast<long long>(batch->charged);
        batch->charged = 0;
        _free.push_back(batch);
        if (writeFailed)
        {
          _result.writeFailed = true;
          _result.writeError = output.GetError();
          _abort = true;
        }
        if (outOfMemory)
        {
          _result.outOfMemory = true;
          _abort = true;
        }
      }
      _freeCv.notify_one();
    }
    bool flushed = output.Flush();
    std::lock_guard<std::mutex> lock(_mutex);
    if (!flushed && !_result.writeFailed)
    {
      _result.writeFailed = true;
      _result.writeError = output.GetError();
    }
  }

  const QORTCLQuery& _query;
  const QORA5TCLCsvRowDefinition_TS& _def;
  const QORTCLDecodeOptions& _options;
  std::FILE* _out;
  QORTCLDecodeResult& _result;
  long long _budget;
  std::vector<std::unique_ptr<Batch>> _batches;
  std::vector<std::thread> _workers;
  std::thread _output;
  std::atomic<long long> _written{0};
  std::mutex _mutex;
  std::condition_variable _freeCv, _workCv, _doneCv;
  std::deque<Batch*> _free, _work;
  std::map<long long, Batch*> _done;
  long long _inFlight = 0;
  long long _lastSeq = -1;
  bool _stop = false;
  bool _abort = false; // the run is ending: read and process no more
};
} // namespace

HRESULT QORTCLDecoder::Decode(const QORTCLQuery& iQuery, QORA5ReplyInput& iInput, std::FILE* iOut,
                              const QORTCLDecodeOptions& iOptions, QORTCLDecodeResult& oResult)
{
  oResult = QORTCLDecodeResult();
  Clock::time_point start = Clock::now();
  const QORA5TCLCsvRowDefinition_TS& def = *iQuery.definition;
  QORA5ReplyReader reader(def.GetColumns());
  reader.SetExpandQuery(iQuery.expand);
  reader.SetKeyValueBlock(iQuery.keyValues);
  reader.SetInput(&iInput);
  std::function<long long()> position = iOptions.inputPosition;
  if (!position)
    position = [&reader] { return reader.GetBytesRead(); };
  QORTCLProgress progress(iOptions.progress, iOptions.progressTerminal, iOptions.inputSize);
  LineSource source(reader, iOptions.stop);

  bool done = false;
  if (iOptions.threads > 1)
  {
    try
    {
      Pipeline pipeline(iQuery, iOptions, iOut, oResult);
      if (pipeline.Start())
      {
        oResult.threads = pipeline.GetThreads();
        pipeline.Run(source, progress, position);
        done = true;
      }
    }
    catch (const std::bad_alloc&)
    {
      oResult.outOfMemory = true;
      done = true;
    }
  }
  // Also when no thread could be started: the calling thread does it all.
  if (!done)
  {
    oResult.threads = 1;
    DecodeOnOneThread(iQuery, source, iOut, iOptions, progress, position, oResult);
  }

  oResult.bytes = reader.GetBytesRead();
  if (iOptions.stop)
    oResult.stopped = iOptions.stop->load();
  oResult.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  progress.Tick(oResult.rows, position(), true);
  if (oResult.outOfMemory)
    return E_OUTOFMEMORY;
  return (oResult.readFailed || oResult.writeFailed || oResult.stopped) ? E_FAIL : S_OK;
}
