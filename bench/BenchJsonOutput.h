// JSON Lines output of decoded rows for the benchmarks, into a reused buffer that is dropped
// whenever it passes 1 MB (as a writer would flush it), so no I/O is timed.
#pragma once

#include "QORA5TCLCsvRowDefinition_TS.h"

#include <memory>

namespace QORBench
{
class BenchJsonOutput
{
public:
  explicit BenchJsonOutput(const QORA5TCLCsvRowDefinition_TS& iDefinition);
  ~BenchJsonOutput();
  // Writes the row's line; returns its bytes.
  size_t WriteRow(const QORA5::CsvRow& iRow);

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};
} // namespace QORBench
