// JSON Lines output of the decoder: one object per reply row, written with a streaming
// writer into a reusable text buffer. The schema is described in docs/output.md.
#pragma once

#include "QORA5TCLCsvRowDefinition_TS.h"

#include "QORPlatform.h"

#include <string>
#include <utility>
#include <vector>

struct QORTCLJsonLines;

class QORTCLJsonLinesWriter
{
public:
  // The builders of iDefinition render the processors' values (the definition must outlive
  // the writer). The processors get their default names, p<N>.
  explicit QORTCLJsonLinesWriter(const QORA5TCLCsvRowDefinition_TS& iDefinition);
  // The same with the processors' names, in the definition's order (a missing one defaults).
  QORTCLJsonLinesWriter(const QORA5TCLCsvRowDefinition_TS& iDefinition, const std::vector<std::string>& iNames);
  ~QORTCLJsonLinesWriter();
  QORTCLJsonLinesWriter(const QORTCLJsonLinesWriter&) = delete;
  QORTCLJsonLinesWriter& operator=(const QORTCLJsonLinesWriter&) = delete;

  // Appends one line (ended by LF) for the processed row to ioOut.
  void WriteRow(const QORA5::CsvRow& iRow, std::string& ioOut);
  // The same with the trace records written while the row was processed (its "trace"
  // member; none when iTrace is null).
  void WriteRow(const QORA5::CsvRow& iRow, std::string& ioOut, const QORAsync::TraceRecords* iTrace);
  // The same line written in place at the end of ioLines, without a copy of it.
  void WriteRow(const QORA5::CsvRow& iRow, QORTCLJsonLines& ioLines, const QORAsync::TraceRecords* iTrace);

  // A row carries an error when its status is a failure or its error list is not empty.
  static bool HasError(const QORA5::CsvRow& iRow);

private:
  struct Impl;
  Impl* _impl;
};
