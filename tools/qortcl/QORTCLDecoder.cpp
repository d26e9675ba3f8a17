#include "QORTCLDecoder.h"

#include "QORTCLJsonLinesWriter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
typedef std::chrono::steady_clock Clock;

constexpr size_t FlushBytes = 1 << 20;
// A batch takes no more rows once its lines hold this much, so that long rows cannot make
// the batches in flight hold more than a few of them.
constexpr size_t BatchTextBytes = 4 << 20;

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
  long long seq = 0;
  long long errors = 0;
  std::string out;
};

class Progress
{
public:
  explicit Progress(bool iOn) : _on(iOn), _start(Clock::now()), _last(_start) {}
  void Tick(long long iRows, long long iBytes, bool iFinal = false)
  {
    if (!_on)
      return;
    Clock::time_point now = Clock::now();
    if (!iFinal && now - _last < std::chrono::milliseconds(500))
      return;
    _last = now;
    double seconds = std::chrono::duration<double>(now - _start).count();
    double rate = seconds > 0 ? static_cast<double>(iRows) / seconds : 0.0;
    std::fprintf(stderr, "\rqortcl: %lld rows, %.1f MB, %.0f rows/s%s", iRows,
                 static_cast<double>(iBytes) / (1024.0 * 1024.0), rate, iFinal ? "\n" : "");
    std::fflush(stderr);
  }

private:
  bool _on;
  Clock::time_point _start;
  Clock::time_point _last;
};

bool WriteOut(std::FILE* iOut, std::string& ioText)
{
  bool ok = ioText.empty() || std::fwrite(ioText.data(), 1, ioText.size(), iOut) == ioText.size();
  ioText.clear();
  return ok;
}

// Fills ioBatch with up to its capacity of rows; false when the reply has no more rows.
bool FillBatch(QORA5ReplyReader& ioReader, Batch& ioBatch, QORTCLDecodeResult& ioResult)
{
  ioBatch.count = 0;
  ioBatch.text.clear();
  ioBatch.lines.clear();
  while (ioBatch.count < ioBatch.capacity && ioBatch.text.size() < BatchTextBytes)
  {
    const char* text = nullptr;
    long length = 0;
    long long line = 0;
    bool tooLong = false;
    HRESULT hr = ioReader.ReadLine(text, length, line, tooLong);
    if (hr == S_OK)
    {
      ioBatch.lines.push_back(Line{ioBatch.text.size(), length, line, tooLong});
      ioBatch.text.append(text, static_cast<size_t>(length));
    }
    else
    {
      if (FAILED(hr))
      {
        ioResult.readFailed = true;
        ioResult.readError = ioReader.GetReadError();
      }
      return false;
    }
    ++ioBatch.count;
  }
  return true;
}

void ProcessBatch(const QORA5TCLCsvRowDefinition_TS& iDef, QORA5ReplyReader& ioCutter, QORTCLJsonLinesWriter& ioWriter,
                  Batch& ioBatch)
{
  // One row per thread, emptied as soon as its line is written: a row's values are freed on the
  // thread that made them (freeing them on another thread makes the allocator keep memory in
  // every thread's arena and costs more time than the row itself).
  thread_local QORA5::CsvRow row;
  ioBatch.errors = 0;
  for (int i = 0; i < ioBatch.count; ++i)
  {
    const Line& line = ioBatch.lines[static_cast<size_t>(i)];
    ioCutter.MakeRow(ioBatch.text.data() + line.offset, line.length, line.line, line.tooLong,
                     ioBatch.seq == 0 && i == 0, row);
    iDef.Finish(row);
    ioWriter.WriteRow(row, ioBatch.out);
    if (QORTCLJsonLinesWriter::HasError(row))
      ++ioBatch.errors;
    row.Reset();
  }
}

// A reader that only cuts lines (no input), one per thread.
std::unique_ptr<QORA5ReplyReader> MakeCutter(const QORTCLQuery& iQuery)
{
  std::unique_ptr<QORA5ReplyReader> cutter(new QORA5ReplyReader(iQuery.definition->GetColumns()));
  cutter->SetExpandQuery(iQuery.expand);
  cutter->SetKeyValueBlock(iQuery.keyValues);
  return cutter;
}

HRESULT DecodeOnOneThread(const QORTCLQuery& iQuery, QORA5ReplyReader& ioReader, std::FILE* iOut,
                          const QORTCLDecodeOptions& iOptions, QORTCLDecodeResult& oResult)
{
  const QORA5TCLCsvRowDefinition_TS& def = *iQuery.definition;
  QORTCLJsonLinesWriter writer(def);
  std::unique_ptr<QORA5ReplyReader> cutter = MakeCutter(iQuery);
  Progress progress(iOptions.progress);
  Batch batch;
  std::string out;
  for (;; ++batch.seq)
  {
    bool more = FillBatch(ioReader, batch, oResult);
    if (batch.count)
    {
      ProcessBatch(def, *cutter, writer, batch);
      oResult.rows += batch.count;
      oResult.rowsWithErrors += batch.errors;
      out.append(batch.out);
      batch.out.clear();
      if (out.size() >= FlushBytes && !WriteOut(iOut, out))
        oResult.writeFailed = true;
      progress.Tick(oResult.rows, ioReader.GetBytesRead());
    }
    if (!more || oResult.writeFailed)
      break;
  }
  if (!WriteOut(iOut, out))
    oResult.writeFailed = true;
  oResult.bytes = ioReader.GetBytesRead();
  progress.Tick(oResult.rows, oResult.bytes, true);
  return (oResult.readFailed || oResult.writeFailed) ? E_FAIL : S_OK;
}

class Pipeline
{
public:
  Pipeline(const QORTCLQuery& iQuery, int iThreads, int iBatchRows) : _query(iQuery), _def(*iQuery.definition)
  {
    int nbBatches = iThreads * 2 + 2;
    _batches.resize(static_cast<size_t>(nbBatches));
    for (auto& b : _batches)
    {
      b.reset(new Batch);
      b->capacity = iBatchRows;
      _free.push_back(b.get());
    }
    for (int i = 0; i < iThreads; ++i)
      _workers.emplace_back([this] { _Work(); });
  }
  ~Pipeline()
  {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stop = true;
    }
    _workCv.notify_all();
    for (auto& t : _workers)
      t.join();
  }

  HRESULT Run(QORA5ReplyReader& ioReader, std::FILE* iOut, Progress& ioProgress, QORTCLDecodeResult& oResult)
  {
    // The output runs on its own thread so that reading never waits for a slow consumer
    // longer than the batches in flight allow.
    std::atomic<long long> written{0};
    std::thread output([&] { _Output(iOut, oResult, written); });
    long long seq = 0;
    bool more = true;
    while (more)
    {
      Batch* batch = nullptr;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _freeCv.wait(lock, [&] { return !_free.empty() || _outputFailed; });
        if (_outputFailed)
          break;
        batch = _free.front();
        _free.pop_front();
      }
      more = FillBatch(ioReader, *batch, oResult);
      batch->seq = seq++;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _work.push_back(batch);
      }
      _workCv.notify_one();
      ioProgress.Tick(written.load(), ioReader.GetBytesRead());
    }
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _lastSeq = seq;
    }
    _doneCv.notify_all();
    output.join();
    return S_OK;
  }

private:
  void _Work()
  {
    QORTCLJsonLinesWriter writer(_def);
    std::unique_ptr<QORA5ReplyReader> cutter = MakeCutter(_query);
    for (;;)
    {
      Batch* batch = nullptr;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _workCv.wait(lock, [&] { return _stop || !_work.empty(); });
        if (_work.empty())
          return;
        batch = _work.front();
        _work.pop_front();
      }
      ProcessBatch(_def, *cutter, writer, *batch);
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _done[batch->seq] = batch;
      }
      _doneCv.notify_all();
    }
  }

  void _Output(std::FILE* iOut, QORTCLDecodeResult& oResult, std::atomic<long long>& oWritten)
  {
    long long next = 0;
    std::string out;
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
      oResult.rows += batch->count;
      oResult.rowsWithErrors += batch->errors;
      oWritten.store(oResult.rows);
      bool ok = true;
      if (batch->out.size() >= FlushBytes)
      {
        ok = WriteOut(iOut, out) && WriteOut(iOut, batch->out);
      }
      else
      {
        out.append(batch->out);
        batch->out.clear();
        if (out.size() >= FlushBytes)
          ok = WriteOut(iOut, out);
      }
      ++next;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _free.push_back(batch);
        if (!ok)
        {
          oResult.writeFailed = true;
          _outputFailed = true;
        }
      }
      _freeCv.notify_one();
    }
    if (!WriteOut(iOut, out))
      oResult.writeFailed = true;
  }

  const QORTCLQuery& _query;
  const QORA5TCLCsvRowDefinition_TS& _def;
  std::vector<std::unique_ptr<Batch>> _batches;
  std::vector<std::thread> _workers;
  std::mutex _mutex;
  std::condition_variable _freeCv, _workCv, _doneCv;
  std::deque<Batch*> _free, _work;
  std::map<long long, Batch*> _done;
  long long _lastSeq = -1;
  bool _stop = false;
  bool _outputFailed = false;
};
} // namespace

HRESULT QORTCLDecoder::Decode(const QORTCLQuery& iQuery, QORA5ReplyInput& iInput, std::FILE* iOut,
                              const QORTCLDecodeOptions& iOptions, QORTCLDecodeResult& oResult)
{
  oResult = QORTCLDecodeResult();
  const QORA5TCLCsvRowDefinition_TS& def = *iQuery.definition;
  QORA5ReplyReader reader(def.GetColumns());
  reader.SetExpandQuery(iQuery.expand);
  reader.SetKeyValueBlock(iQuery.keyValues);
  reader.SetInput(&iInput);
  if (iOptions.threads <= 1)
    return DecodeOnOneThread(iQuery, reader, iOut, iOptions, oResult);

  Progress progress(iOptions.progress);
  {
    Pipeline pipeline(iQuery, iOptions.threads, iOptions.batchRows > 0 ? iOptions.batchRows : 1);
    pipeline.Run(reader, iOut, progress, oResult);
  }
  oResult.bytes = reader.GetBytesRead();
  progress.Tick(oResult.rows, oResult.bytes, true);
  return (oResult.readFailed || oResult.writeFailed) ? E_FAIL : S_OK;
}
