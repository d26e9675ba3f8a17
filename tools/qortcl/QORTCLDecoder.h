// The decoding pipeline: reader -> batches of rows -> worker threads running the row
// definition's Finish and rendering each row -> output in input order; a plain file is read
// in blocks by the workers themselves. The batches in flight are bounded in number and in
// bytes, so memory does not grow with the reply.
#pragma once

#include "QORTCLErrorTally.h"
#include "QORTCLQueryDefinition.h"

#include "QORA5ReplyReader.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

struct QORTCLDecodeOptions
{
  int threads = 1;         // 1: everything on the calling thread
  int batchRows = 256;     // rows per batch
  // Reading waits while the batches in flight hold more than this: their lines, their rendered
  // output, and for the longest line of each what the library holds while its row is
  // processed, estimated at rowBytesPerLineByte bytes per byte of the line. One batch is
  // always let through, however large its line.
  long long memoryBudget = 256LL << 20;
  int rowBytesPerLineByte = 64;
  // With more than one thread a plain file (QORTCLReplyInput::GetPlainFile) is read by the
  // workers themselves, in blocks of this many bytes (a block, its rows and their output stay
  // in a core's cache); 0: by the calling thread, line by line.
  long blockBytes = 256L << 10;
  // Lines longer than this (a final CR not counted) become rows with an error.
  long maxLineLength = QORA5ReplyReader::DefaultMaxLineLength;
  bool errorsOnly = false; // write only the rows that carry an error
  bool tallyErrors = false; // count the error texts into QORTCLDecodeResult::errorTexts

  bool progress = false;          // progress line on stderr
  bool traceRows = false;         // the trace records written while a row is processed go into its line
  bool progressTerminal = false;  // stderr is a terminal: the line is rewritten in place
  long long inputSize = -1;       // bytes of the input, for a percentage; negative: unknown
  std::function<long long()> inputPosition; // bytes of the input taken (default: reply bytes read)

  // Not 0 (a signal number): stop reading; the rows read are finished and written, the line
  // in hand (maybe cut) is dropped.
  const std::atomic<int>* stop = nullptr;
};

struct QORTCLDecodeResult
{
  long long rows = 0;           // rows read and processed
  long long rowsWritten = 0;
  long long rowsWithErrors = 0;
  long long bytes = 0;          // reply bytes read
  double seconds = 0;
  bool readFailed = false;      // the input broke off (rows read before were written)
  bool writeFailed = false;
  int writeError = 0;           // errno of the failed write, 0 when unknown
  bool outOfMemory = false;     // an allocation failed; the rows before it were written
  int stopped = 0;              // the signal that stopped the run, 0 when none did
  long long peakBytesInFlight = 0;
  int threads = 0;              // the threads that processed rows (fewer than asked when some could not start)
  std::string readError;
  QORTCLErrorTally errorTexts;  // with QORTCLDecodeOptions::tallyErrors
};

class QORTCLDecoder
{
public:
  // The version of the output's schema (docs/output.md).
  static constexpr int OutputSchemaVersion = 2;

  // Decodes every row of iInput and writes one JSON line per row to iOut, in input order.
  // S_OK when every row was read and written (whatever the rows hold), E_OUTOFMEMORY when an
  // allocation failed, E_FAIL otherwise (oResult says why). Only whole lines are written.
  static HRESULT Decode(const QORTCLQuery& iQuery, QORA5ReplyInput& iInput, std::FILE* iOut,
                        const QORTCLDecodeOptions& iOptions, QORTCLDecodeResult& oResult);
};
