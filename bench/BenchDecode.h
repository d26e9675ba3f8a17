// What the library benchmarks share: per shape, the loaded query definition and the pieces
// cut from the generated reply, and a row decoder (reader and Finish, optionally the JSON
// Lines output) that reuses its row and buffers.
#pragma once

#include "ReplyGenerator.h"

#include "QORA5ReplyReader.h"
#include "QORTCLQueryDefinition.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QORBench
{
struct DecodeContext
{
  const GeneratedReply* content = nullptr;
  QORTCLQuery query;
  std::string error; // why the shape cannot be decoded, empty when it can
  // The columns read as single leaves handed to a parser that keeps nothing.
  QOROmxArray<QORA5::FieldDescription> cutColumns;
  // The semantic-relation fields of the reply, as the reader hands them to their parser.
  std::vector<std::string> srFields;
  // Byte offset of every row in the reply, and the reply's size at the end.
  std::vector<size_t> rowStarts;
};

// Loaded on first use (the definition through the decoder's loader, from the generator's
// query.json); shared, only read afterwards.
const DecodeContext& Context(Shape iShape);

void ReadAllRows(const DecodeContext& iContext, std::vector<QORA5::CsvRow>& oRows);
// Share iIndex of iCount of the reply's rows, cut at row boundaries.
std::string_view Slice(const DecodeContext& iContext, int iIndex, int iCount);

class RowDecoder
{
public:
  RowDecoder(const DecodeContext& iContext, bool iJson);
  ~RowDecoder();
  // Reads and finishes every row of iReply (and writes its JSON line); returns the rows.
  long long Decode(std::string_view iReply);
  long long RowsWithErrors() const { return _rowsWithErrors; }
  long long OutputBytes() const { return _outputBytes; }

private:
  struct Output;
  const DecodeContext& _context;
  QORA5ReplyReader _reader;
  QORA5::CsvRow _row;
  std::unique_ptr<Output> _output;
  long long _rowsWithErrors = 0;
  long long _outputBytes = 0;
};
} // namespace QORBench
