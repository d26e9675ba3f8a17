// JSON Lines output of the decoder: one object per reply row, written with a streaming
// writer into a reusable text buffer. The schema is described in docs/output.md.
#pragma once

#include "QORA5TCLCsvRowDefinition_TS.h"

#include "QORPlatform.h"

#include <string>
#include <utility>
#include <vector>

class QORTCLJsonLinesWriter
{
public:
  // The builders of iDefinition render the processors' values (the definition must outlive
  // the writer).
  explicit QORTCLJsonLinesWriter(const QORA5TCLCsvRowDefinition_TS& iDefinition);
  ~QORTCLJsonLinesWriter();
  QORTCLJsonLinesWriter(const QORTCLJsonLinesWriter&) = delete;
  QORTCLJsonLinesWriter& operator=(const QORTCLJsonLinesWriter&) = delete;

  // Appends one line (ended by LF) for the processed row to ioOut.
  void WriteRow(const QORA5::CsvRow& iRow, std::string& ioOut);

  // A row carries an error when its status is a failure or its error list is not empty.
  static bool HasError(const QORA5::CsvRow& iRow);

private:
  struct Impl;
  Impl* _impl;
};
