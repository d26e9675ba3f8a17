// The decoding pipeline: reader -> batches of rows -> worker threads running the row
// definition's Finish and rendering each row -> output in input order. At most a fixed number
// of batches exist at once, so memory does not grow with the reply.
#pragma once

#include "QORTCLQueryDefinition.h"

#include "QORA5ReplyReader.h"

#include <cstdio>
#include <string>

struct QORTCLDecodeOptions
{
  int threads = 1;         // 1: everything on the calling thread
  int batchRows = 256;     // rows per batch
  bool progress = false;   // progress line on stderr
};

struct QORTCLDecodeResult
{
  long long rows = 0;
  long long rowsWithErrors = 0;
  long long bytes = 0;
  bool readFailed = false; // the input broke off (rows read before were written)
  bool writeFailed = false;
  std::string readError;
};

class QORTCLDecoder
{
public:
  // Decodes every row of iInput and writes one JSON line per row to iOut, in input order.
  // S_OK when every row was read and written (whatever the rows hold), E_FAIL otherwise.
  static HRESULT Decode(const QORTCLQuery& iQuery, QORA5ReplyInput& iInput, std::FILE* iOut,
                        const QORTCLDecodeOptions& iOptions, QORTCLDecodeResult& oResult);
};
