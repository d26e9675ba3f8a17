// Helpers shared by the tests of the decoding pipeline (they link the decoder's own pieces).
#pragma once

#include "QORTCLDecoder.h"
#include "QORTCLReplyInput.h"
#include "test_support.h"

#include <cstdio>
#include <string>

#include <unistd.h>

// What a decode gave: its result, its counts and its output.
struct DecodeRun
{
  std::string out;
  QORTCLDecodeResult result;
  HRESULT hr = E_FAIL;
};

// iBytes in a file read from offset iFrom, through the decoder's own input: with more than
// one thread the workers read it in blocks of iBlockBytes.
inline DecodeRun DecodeFile(const QORTCLQuery& iQuery, const std::string& iBytes, int iThreads, long iBlockBytes,
                            long iMaxLineLength, long iFrom = 0)
{
  std::FILE* in = std::tmpfile();
  std::fwrite(iBytes.data(), 1, iBytes.size(), in);
  std::fflush(in);
  ::lseek(::fileno(in), iFrom, SEEK_SET);
  QORTCLReplyInput input(::fileno(in));
  QORTCLDecodeOptions options;
  options.threads = iThreads;
  options.blockBytes = iBlockBytes;
  options.maxLineLength = iMaxLineLength;
  DecodeRun run;
  std::FILE* f = std::tmpfile();
  run.hr = QORTCLDecoder::Decode(iQuery, input, f, options, run.result);
  run.out = ReadFromStartAndClose(f);
  std::fclose(in);
  return run;
}
