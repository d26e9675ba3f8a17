#include "QORTCLDecoder.h"

#include "QORTCLJsonLinesWriter.h"
#include "QORTCLJsonSink.h"
#include "QORTCLProgress.h"
#include "QORTCLReplyInput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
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

// Batches are made one after another, and neighbours go to different workers: each has its
// own cache lines (and the one next to them, which the processors fetch with a line in use),
// or a worker writing its output would take the lines of its neighbour's rows.
struct alignas(256) Batch
{
  int capacity = 64; // rows

  std::string text;
  std::vector<Line> lines;
  int count = 0;
  size_t longestLine = 0;
  long long seq = 0;
  bool firstRow = false;    // its first line is the reply's first row
  int owner = 0;            // reading blocks: the worker that takes it
  long long errors = 0;
  long long written = 0;
  QORTCLJsonLines out;
  QORTCLErrorTally tally;
  size_t charged = 0;       // bytes counted in flight for it
  bool skipped = false;     // not processed (the run is ending)
  bool outOfMemory = false; // processing it ran out of memory

  // A block of a plain file (BlockReader): its bytes, where its lines are.
  std::unique_ptr<char[]> block;
  size_t blockCapacity = 0;
  size_t held = 0;          // bytes of it read for its lines
  long long newlines = 0;   // LFs in the block's own bytes
  long long end = 0;        // file offset where the bytes it took end
  bool last = false;        // the text ends in it (or could not be read on)
  std::string readError;

  const char* Data() const { return block ? block.get() : text.data(); }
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

// Reading blocks, the batches of each worker.
constexpr int BatchesPerWorker = 4;

// A wait for another thread that is about to be done: about 50 microseconds of pauses.
constexpr int SpinRounds = 2000;
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

bool Stopping(const std::atomic<int>* iStop)
{
  return iStop && iStop->load(std::memory_order_relaxed) != 0;
}

// A reply in a plain file, read by the workers themselves (no thread reads for all of them).
struct PlainFile
{
  int fd = -1;
  long long start = 0;     // offset the input is read from
  long long textStart = 0; // offset of its text (after a byte order mark)
  QORTCLReplyInput* input = nullptr;
};

// Block k of a plain file is its text's bytes [k * size, (k + 1) * size) and owns the lines
// whose first byte is in them. A worker reads its block with the byte before it (whether a
// line starts at its first byte) and a little after it (to end its last line; a longer line
// takes further reads), and cuts its lines as the reader's ReadLine does: LF ends a line, one
// CR before it is dropped, empty lines are counted but are no rows, a line longer than the
// limit becomes a row without its text (nothing of it kept past the limit), a last line
// without LF is a line. Line numbers are counted from the block's first byte; the pipeline
// adds the LFs of the blocks before, summed in block order as each block is read.
class BlockReader
{
public:
  BlockReader(const PlainFile& iFile, long iBlockBytes, long iMaxLineLength)
    : _file(iFile), _blockBytes(iBlockBytes), _maxLine(static_cast<size_t>(iMaxLineLength > 0 ? iMaxLineLength : 1))
  {
  }

  const PlainFile& File() const { return _file; }

  // Reads block iIndex into ioBatch; std::bad_alloc when its bytes find no room.
  void Read(long long iIndex, Batch& ioBatch) const
  {
    ioBatch.count = 0;
    ioBatch.longestLine = 0;
    ioBatch.lines.clear();
    ioBatch.newlines = 0;
    ioBatch.last = false;
    ioBatch.readError.clear();
    ioBatch.skipped = ioBatch.outOfMemory = false;

    const long long begin = _file.textStart + iIndex * _blockBytes;
    const long long from = iIndex == 0 ? begin : begin - 1;
    const size_t blockEnd = static_cast<size_t>(begin + _blockBytes - from); // in the buffer
    _Reserve(ioBatch, blockEnd + TailBytes, 0);
    size_t have = 0;
    bool eof = _ReadAt(ioBatch, from, have, blockEnd + TailBytes);

    long long relLine = 0; // LFs of the block before the line in hand
    size_t at = 0;         // where the line in hand starts
    if (iIndex > 0)
    {
      const char* buf = ioBatch.block.get();
      const void* lf = std::memchr(buf, '\n', std::min(have, blockEnd));
      at = lf ? static_cast<size_t>(static_cast<const char*>(lf) - buf) + 1 : blockEnd;
      if (lf && at > 1)
        relLine = ioBatch.newlines = 1;
    }
    bool ranToEnd = false; // the block's last line ended with the text
    while (at < blockEnd && at < have)
    {
      size_t scan = at;
      size_t lineEnd = 0; // the line's LF, or the end of the text
      bool tooLong = false;
      for (;;)
      {
        const char* buf = ioBatch.block.get();
        const void* lf = std::memchr(buf + scan, '\n', have - scan);
        if (lf)
        {
          lineEnd = static_cast<size_t>(static_cast<const char*>(lf) - buf);
          break;
        }
        if (eof)
        {
          lineEnd = have;
          ranToEnd = true;
          break;
        }
        scan = have;
        // One byte more than the limit may be a CR that the line drops.
        if (have - at > _maxLine + 1)
        {
          tooLong = true;
          ranToEnd = _SkipLine(ioBatch, from, at, have);
          lineEnd = have;
          break;
        }
        // Room for twice as much of the line, but no more than one byte past the limit (and a CR).
        _Reserve(ioBatch, std::min(have + std::max(TailBytes, have - at), at + _maxLine + 2), have);
        eof = _ReadAt(ioBatch, from, have, ioBatch.blockCapacity);
      }
      size_t length = tooLong ? 0 : lineEnd - at;
      if (length > 0 && ioBatch.block[lineEnd - 1] == '\r')
        --length;
      if (length > _maxLine)
        tooLong = true;
      if (length > 0 || tooLong)
      {
        ioBatch.lines.push_back(Line{at, tooLong ? 0L : static_cast<long>(length), relLine, tooLong});
        ioBatch.longestLine = std::max(ioBatch.longestLine, tooLong ? 0 : length);
      }
      if (ranToEnd)
        break;
      if (lineEnd < blockEnd)
        ++ioBatch.newlines;
      ++relLine;
      at = lineEnd + 1;
    }
    // A fault past the bytes the block's lines needed (met while reading ahead for its last
    // line) is the next block's to meet: ending here would drop that block's good rows.
    if (!ioBatch.readError.empty() && !ranToEnd && at >= blockEnd)
    {
      ioBatch.readError.clear();
      eof = false;
    }
    ioBatch.count = static_cast<int>(ioBatch.lines.size());
    ioBatch.held = std::min(have, ioBatch.blockCapacity);
    ioBatch.last = (eof && have <= blockEnd) || ranToEnd;
    ioBatch.end = ioBatch.last ? from + static_cast<long long>(have) : begin + _blockBytes;
    if (!ioBatch.readError.empty())
    {
      ioBatch.last = true;
      ioBatch.end = from + static_cast<long long>(have);
    }
  }

private:
  static constexpr size_t TailBytes = 4 << 10;

  // Room for iSize bytes, the first iKeep of those held kept.
  static void _Reserve(Batch& ioBatch, size_t iSize, size_t iKeep)
  {
    if (ioBatch.blockCapacity >= iSize)
      return;
    std::unique_ptr<char[]> bigger(new char[iSize]);
    if (iKeep)
      std::memcpy(bigger.get(), ioBatch.block.get(), iKeep);
    ioBatch.block = std::move(bigger);
    ioBatch.blockCapacity = iSize;
  }

  // Reads the file from iFrom + ioHave into the buffer until it holds iUpTo bytes; true at the
  // end of the file or on a read error (then ioBatch.readError says why).
  bool _ReadAt(Batch& ioBatch, long long iFrom, size_t& ioHave, size_t iUpTo) const
  {
    while (ioHave < iUpTo)
    {
      ssize_t n = ::pread(_file.fd, ioBatch.block.get() + ioHave, iUpTo - ioHave,
                          static_cast<off_t>(iFrom + static_cast<long long>(ioHave)));
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
      {
        ioBatch.readError = std::strerror(errno);
        return true;
      }
      if (n == 0)
        return true;
      ioHave += static_cast<size_t>(n);
    }
    return false;
  }

  // Reads on to the end of the overlong line that starts at iAt, over its bytes (none of it
  // is kept); ioHave: the buffer's end, then where the line's LF (or the text) ends. True when
  // the text ended first.
  bool _SkipLine(Batch& ioBatch, long long iFrom, size_t iAt, size_t& ioHave) const
  {
    long long pos = iFrom + static_cast<long long>(ioHave);
    for (;;)
    {
      size_t got = iAt;
      const bool eof = _ReadAt(ioBatch, pos - static_cast<long long>(iAt), got, ioBatch.blockCapacity);
      const char* buf = ioBatch.block.get();
      const void* lf = std::memchr(buf + iAt, '\n', got - iAt);
      if (lf)
      {
        ioHave = static_cast<size_t>(pos - iFrom) + static_cast<size_t>(static_cast<const char*>(lf) - (buf + iAt));
        return false;
      }
      pos += static_cast<long long>(got - iAt);
      if (eof)
      {
        ioHave = static_cast<size_t>(pos - iFrom);
        return true;
      }
    }
  }

  PlainFile _file;
  long long _blockBytes;
  size_t _maxLine;
};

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
  RowTools(const QORTCLQuery& iQuery, long iMaxLineLength) : _query(iQuery), _maxLineLength(iMaxLineLength) { Renew(); }

  void Renew()
  {
    cutter.reset();
    writer.reset();
    cutter.reset(new QORA5ReplyReader(_query.definition->GetColumns()));
    cutter->SetExpandQuery(_query.expand);
    cutter->SetKeyValueBlock(_query.keyValues);
    // The limit names itself in the error of an overlong line.
    cutter->SetMaxLineLength(_maxLineLength);
    writer.reset(new QORTCLJsonLinesWriter(*_query.definition, _query.ProcessorNames()));
  }

  std::unique_ptr<QORA5ReplyReader> cutter;
  std::unique_ptr<QORTCLJsonLinesWriter> writer;

private:
  const QORTCLQuery& _query;
  long _maxLineLength;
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
    ProcessLine(iDef, ioTools, ioBatch.Data() + line.offset, line.length, line.line, line.tooLong,
                ioBatch.firstRow && i == 0, iOptions, ioBatch.out, counts, ioBatch.tally);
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
    RowTools tools(iQuery, iOptions.maxLineLength);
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
  // iBlocks: the workers read the reply's blocks themselves and write the output; the one
  // writing shows the progress (ioProgress, iPosition) and counts the text taken into ioTaken.
  Pipeline(const QORTCLQuery& iQuery, const QORTCLDecodeOptions& iOptions, std::FILE* iOut,
           QORTCLDecodeResult& oResult, const BlockReader* iBlocks = nullptr, QORTCLProgress* ioProgress = nullptr,
           const std::function<long long()>* iPosition = nullptr, std::atomic<long long>* ioTaken = nullptr)
    : _query(iQuery), _def(*iQuery.definition), _options(iOptions), _result(oResult),
      _budget(iOptions.memoryBudget > 0 ? iOptions.memoryBudget : 1), _blocks(iBlocks), _progress(ioProgress),
      _position(iPosition), _taken(ioTaken), _stream(iOut)
  {
    // Blocks are written in order: with a few per worker (they hold only their output while
    // they wait), the others go on while one takes longer over its block.
    int nbBatches = iBlocks ? iOptions.threads * BatchesPerWorker : iOptions.threads * 2 + 2;
    if (iBlocks)
      _own.resize(static_cast<size_t>(iOptions.threads));
    _batches.resize(static_cast<size_t>(nbBatches));
    for (auto& b : _batches)
    {
      b.reset(new Batch);
      b->capacity = iOptions.batchRows > 0 ? iOptions.batchRows : 1;
      if (iBlocks)
      {
        b->owner = static_cast<int>(&b - _batches.data()) % iOptions.threads;
        _own[static_cast<size_t>(b->owner)].push_back(b.get());
      }
      else
        _free.push_back(b.get());
    }
  }
  ~Pipeline() { _StopThreads(); }

  // Starts the workers (as many as can be started) and the output thread; false, with no
  // thread left running, when not even one worker or the output thread could be started.
  bool Start()
  {
    SignalsBlocked blocked;
    // The output thread first: without it the workers are of no use. Workers that read their
    // own blocks write the output themselves.
    try
    {
      if (!_blocks)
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
        _workers.emplace_back([this, i] {
          if (_blocks)
            _WorkBlocks(i);
          else
            _Work();
        });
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
    if (_blocks)
    {
      // The workers read and write; this thread only takes the signals.
      for (auto& t : _workers)
        t.join();
      _workers.clear();
      _FinishOutput();
      return;
    }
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
      batch->firstRow = batch->seq == 0;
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

  // Ends the run: nothing more is read or processed.
  void _Abort()
  {
    _abort = true;
    if (_blocks)
      _EndClaims();
  }

  // No block is taken after the ones taken so far.
  void _EndClaims() { _ended = true; }

  void _StopThreads()
  {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stop = true;
      if (_blocks)
        _EndClaims();
      if (_lastSeq < 0)
        _lastSeq = 0;
    }
    _workCv.notify_all();
    _doneCv.notify_all();
    _freeCv.notify_all();
    for (auto& t : _workers)
      t.join();
    _workers.clear();
    if (_output.joinable())
      _output.join();
  }

  std::unique_ptr<RowTools> _MakeTools() const
  {
    try
    {
      return std::unique_ptr<RowTools>(new RowTools(_query, _options.maxLineLength));
    }
    catch (const std::bad_alloc&)
    {
      return nullptr;
    }
  }

  void _Work()
  {
    std::unique_ptr<RowTools> tools = _MakeTools();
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
      _Process(*batch, tools.get(), skip);
    }
  }

  // A worker that reads its own blocks: takes the next one, reads and cuts it, waits for the
  // blocks before to be counted for its line numbers (they are read at about the same time,
  // so the wait is short) and for the budget to let it in (blocks are let in in order, so
  // that the ones before, which are written first, make the room), then processes it.
  void _WorkBlocks(int iWorker)
  {
    std::unique_ptr<RowTools> tools = _MakeTools();
    // The worker's buffer for the bytes of a block, lent to the batch while it is processed:
    // a batch waiting to be written holds only its output.
    std::unique_ptr<char[]> block;
    size_t blockCapacity = 0;
    for (;;)
    {
      Batch* batch = nullptr;
      long long index = 0;
      bool skip = false;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        std::deque<Batch*>& own = _own[static_cast<size_t>(iWorker)];
        _freeCv.wait(lock, [&] { return _ended || !own.empty(); });
        if (!_ended && Stopping(_options.stop))
          _EndClaims();
        if (_ended)
        {
          lock.unlock();
          _freeCv.notify_all();
          return;
        }
        batch = own.front();
        own.pop_front();
        index = _claimed++;
        batch->seq = index;
      }
      batch->block = std::move(block);
      batch->blockCapacity = blockCapacity;
      try
      {
        _blocks->Read(index, *batch);
      }
      catch (const std::bad_alloc&)
      {
        batch->outOfMemory = true;
        batch->lines.clear();
        batch->count = 0;
        batch->newlines = 0;
      }
      long long base = 0;
      bool ends = batch->last || batch->outOfMemory;
      {
        const long long cost = _Cost(batch->held, batch->longestLine);
        // The block before is read at about the same time: its turn usually comes within
        // microseconds, sooner than a sleeping thread would be woken.
        for (int i = 0; i < SpinRounds && _chainNext.load(std::memory_order_acquire) != index; ++i)
          Pause();
        std::unique_lock<std::mutex> lock(_mutex);
        auto ready = [&] {
          return _chainNext.load(std::memory_order_relaxed) == index &&
                 (_abort || _inFlight == 0 || _inFlight + cost <= _budget);
        };
        if (!ready())
        {
          ++_chainSleepers;
          _chainCv.wait(lock, ready);
          --_chainSleepers;
        }
        base = _chainLines;
        batch->firstRow = !_chainRows && batch->count > 0;
        _chainLines += batch->newlines;
        _chainRows = _chainRows || batch->count > 0;
        _Charge(cost);
        batch->charged = static_cast<size_t>(cost);
        // Blocks taken after the one where the text ends hold nothing to write.
        skip = _abort || _textEnded;
        if (ends)
        {
          _EndClaims();
          _textEnded = true;
        }
        _chainNext.store(index + 1, std::memory_order_release);
        if (_chainSleepers)
          _chainCv.notify_all();
      }
      if (ends)
        _freeCv.notify_all();
      for (Line& line : batch->lines)
        line.line += base + 1;
      _Process(*batch, tools.get(), skip, &block, &blockCapacity);
    }
  }

  // Processes a batch taken (unless iSkip: the run is ending) and hands it to the output;
  // a block's bytes go back to ioBlock first.
  void _Process(Batch& ioBatch, RowTools* ioTools, bool iSkip, std::unique_ptr<char[]>* ioBlock = nullptr,
                size_t* ioBlockCapacity = nullptr)
  {
    if (iSkip)
      ioBatch.skipped = true;
    else if (!ioTools)
      ioBatch.outOfMemory = true;
    else if (!ioBatch.outOfMemory)
    {
      try
      {
        ProcessBatch(_def, *ioTools, ioBatch, _options);
      }
      catch (const std::bad_alloc&)
      {
        ioBatch.outOfMemory = true;
      }
    }
    if (ioBlock)
    {
      *ioBlock = std::move(ioBatch.block);
      *ioBlockCapacity = ioBatch.blockCapacity;
      ioBatch.blockCapacity = 0;
      // An outlier's buffer goes now.
      if (*ioBlockCapacity > KeepBytes)
      {
        ioBlock->reset();
        *ioBlockCapacity = 0;
        GiveBack();
      }
    }
    // Once handed on, the batch may be written and filled again at once: nothing of it is
    // read after that.
    bool outOfMemory = ioBatch.outOfMemory;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (outOfMemory)
        _Abort();
      else if (!ioBatch.skipped)
      {
        _Charge(static_cast<long long>(ioBatch.out.size));
        // A block's lines and rows are gone: only its output waits.
        if (ioBlock)
        {
          _inFlight -= static_cast<long long>(ioBatch.charged);
          ioBatch.charged = 0;
        }
        ioBatch.charged += ioBatch.out.size;
      }
      _done[ioBatch.seq] = &ioBatch;
    }
    if (outOfMemory)
      _freeCv.notify_all();
    if (!_blocks)
    {
      _doneCv.notify_all();
      return;
    }
    // The batches next in order are written by the worker that finds them done, unless another
    // one is writing already (it then writes this one too): no thread waits to write.
    std::unique_lock<std::mutex> lock(_mutex);
    if (_writer)
      return;
    _writer = true;
    for (auto it = _done.find(_next); it != _done.end(); it = _done.find(_next))
    {
      Batch* batch = it->second;
      _done.erase(it);
      lock.unlock();
      _WriteOne(*batch);
      lock.lock();
    }
    _writer = false;
  }

  void _Output()
  {
    for (;;)
    {
      Batch* batch = nullptr;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _doneCv.wait(lock, [&] { return _done.count(_next) || (_lastSeq >= 0 && _next >= _lastSeq); });
        auto it = _done.find(_next);
        if (it == _done.end())
          break;
        batch = it->second;
        _done.erase(it);
      }
      _WriteOne(*batch);
    }
    _FinishOutput();
  }

  // Writes the batch next in order (taken out of _done) and frees it; one thread at a time.
  void _WriteOne(Batch& ioBatch)
  {
    bool writeFailed = false;
    bool outOfMemory = ioBatch.outOfMemory;
    // After a batch that could not be made, nothing more is written: the output ends with
    // the rows before it.
    if (outOfMemory || ioBatch.skipped)
      _writing = false;
    if (_writing)
    {
      try
      {
        _result.rows += ioBatch.count;
        _result.rowsWithErrors += ioBatch.errors;
        _result.rowsWritten += ioBatch.written;
        if (_options.tallyErrors)
          _result.errorTexts.Merge(ioBatch.tally);
        writeFailed = !_stream.Append(ioBatch.out);
      }
      catch (const std::bad_alloc&)
      {
        outOfMemory = true;
      }
      _written.store(_result.rows, std::memory_order_relaxed);
      if (writeFailed || outOfMemory)
        _writing = false;
      if (_blocks)
        _BlockWritten(ioBatch);
    }
    // The lines are done with too: an outlier's buffer goes now, not when the batch is reused.
    ClearBuffer(ioBatch.out);
    ClearBuffer(ioBatch.text);
    ioBatch.tally.Clear();
    ++_next;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _inFlight -= static_cast<long long>(ioBatch.charged);
      ioBatch.charged = 0;
      if (_blocks)
      {
        _own[static_cast<size_t>(ioBatch.owner)].push_back(&ioBatch);
        // A block may wait for the room this gave.
        if (_chainSleepers)
          _chainCv.notify_all();
      }
      else
        _free.push_back(&ioBatch);
      if (writeFailed)
      {
        _result.writeFailed = true;
        _result.writeError = _stream.GetError();
        _Abort();
      }
      if (outOfMemory)
      {
        _result.outOfMemory = true;
        _Abort();
      }
    }
    if (_blocks)
      _freeCv.notify_all();
    else
      _freeCv.notify_one();
  }

  void _FinishOutput()
  {
    bool flushed = _stream.Flush();
    std::lock_guard<std::mutex> lock(_mutex);
    if (!flushed && !_result.writeFailed)
    {
      _result.writeFailed = true;
      _result.writeError = _stream.GetError();
    }
  }

  // After a block was written: the text taken, the progress; after the block where the text
  // ends (or could not be read on), nothing more is written.
  void _BlockWritten(const Batch& iBatch)
  {
    const PlainFile& file = _blocks->File();
    _taken->store(iBatch.end - file.textStart, std::memory_order_relaxed);
    if (file.input)
      file.input->SetPlainBytesTaken(iBatch.end - file.start);
    if (iBatch.last)
    {
      _writing = false;
      if (!iBatch.readError.empty())
      {
        _result.readFailed = true;
        _result.readError = iBatch.readError;
      }
    }
    _progress->Tick(_result.rows, (*_position)());
  }

  const QORTCLQuery& _query;
  const QORA5TCLCsvRowDefinition_TS& _def;
  const QORTCLDecodeOptions& _options;
  QORTCLDecodeResult& _result;
  long long _budget;
  const BlockReader* _blocks;
  QORTCLProgress* _progress;
  const std::function<long long()>* _position;
  std::atomic<long long>* _taken;
  // The output, written by one thread at a time: the next batch to write, whether writing goes on.
  OutputStream _stream;
  long long _next = 0;
  bool _writing = true;
  bool _writer = false; // a worker is writing (reading blocks)
  std::vector<std::unique_ptr<Batch>> _batches;
  std::vector<std::thread> _workers;
  std::thread _output;
  std::atomic<long long> _written{0};
  std::mutex _mutex;
  std::condition_variable _freeCv, _workCv, _doneCv;
  std::deque<Batch*> _free, _work;
  // Reading blocks, each worker's own batches, so that their buffers stay in its core's caches.
  std::vector<std::deque<Batch*>> _own;
  std::map<long long, Batch*> _done;
  long long _inFlight = 0;
  long long _lastSeq = -1;
  bool _stop = false;
  bool _abort = false; // the run is ending: read and process no more
  // Reading blocks: how many were taken, whether no more are, and the sum of the LFs of the
  // blocks before _chainNext (and whether they held a row).
  std::condition_variable _chainCv;
  long long _claimed = 0;
  bool _ended = false;
  std::atomic<long long> _chainNext{0};
  int _chainSleepers = 0;
  long long _chainLines = 0;
  bool _chainRows = false;
  bool _textEnded = false;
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
  reader.SetMaxLineLength(iOptions.maxLineLength);
  reader.SetInput(&iInput);
  // A plain file is read by the workers, block by block (BlockReader); anything else (a pipe,
  // a capture, a text in memory) by this thread, line by line.
  PlainFile file;
  file.input = dynamic_cast<QORTCLReplyInput*>(&iInput);
  const bool blocks = iOptions.threads > 1 && iOptions.blockBytes > 0 && file.input &&
                      file.input->GetPlainFile(file.fd, file.start, file.textStart);
  bool readBlocks = false;
  std::atomic<long long> taken{0}; // the text the blocks written took
  std::function<long long()> position = iOptions.inputPosition;
  if (!position && blocks)
    position = [&taken] { return taken.load(std::memory_order_relaxed); };
  else if (!position)
    position = [&reader] { return reader.GetBytesRead(); };
  QORTCLProgress progress(iOptions.progress, iOptions.progressTerminal, iOptions.inputSize);
  LineSource source(reader, iOptions.stop);

  bool done = false;
  if (iOptions.threads > 1)
  {
    try
    {
      std::unique_ptr<BlockReader> blockReader;
      if (blocks)
        blockReader.reset(new BlockReader(file, iOptions.blockBytes, iOptions.maxLineLength));
      Pipeline pipeline(iQuery, iOptions, iOut, oResult, blockReader.get(), &progress, &position, &taken);
      if (pipeline.Start())
      {
        readBlocks = blocks;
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

  oResult.bytes = readBlocks ? taken.load() : reader.GetBytesRead();
  if (iOptions.stop)
    oResult.stopped = iOptions.stop->load();
  oResult.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  progress.Tick(oResult.rows, position(), true);
  if (oResult.outOfMemory)
    return E_OUTOFMEMORY;
  return (oResult.readFailed || oResult.writeFailed || oResult.stopped) ? E_FAIL : S_OK;
}
