// Query definitions of the decoder: read from JSON, checked entirely, then built into a row
// definition. The format is described in docs/query-definition.md.
#pragma once

#include "QORA5TCLCsvRowDefinition_TS.h"

#include "QORPlatform.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One processor of the merged definition as the query gave it.
struct QORTCLProcessorInfo
{
  std::string name; // from the query, or p<N> (N: its 1-based position in the merged definition)
  std::string op;   // the Add...Processor operation
  std::string path; // JSON path of its entry in the query
  // The columns it reads (1-based, in the merged definition, after every append), each with
  // its role ("column", "typeColumn", "element", "attribute", ...), in argument order.
  std::vector<std::pair<std::string, int>> columns;
};

// What a query definition yields: the merged row definition and what the reader needs.
struct QORTCLQuery
{
  QOROmxComPtr<QORA5TCLCsvRowDefinition_TS> definition;
  bool expand = false;
  QOROmxKeyValueBlock keyValues;
  std::vector<std::pair<std::string, std::string>> typeNames;
  // In the merged definition's order (the order of its processors and of its builders).
  std::vector<QORTCLProcessorInfo> processors;

  std::vector<std::string> ProcessorNames() const;
};

class QORTCLQueryDefinition
{
public:
  // Registers the factories of the library's two field parsers in the platform registry
  // (once; later calls do nothing).
  static void RegisterParsers();

  // Parses and checks iJson, then builds the definition. On a refusal, E_INVALIDARG and
  // oMessage holds one line: the JSON path of the bad entry and what is wrong with it. Nothing
  // is built, and no process-wide table is changed, unless the whole definition is sound.
  static HRESULT Load(std::string_view iJson, QORTCLQuery& oQuery, std::string& oMessage);
  // The same with the contents of a file; a file that cannot be read, or larger than
  // MaxFileBytes, is refused as well.
  static constexpr long long MaxFileBytes = 64ll << 20;
  static HRESULT LoadFile(const char* iPath, QORTCLQuery& oQuery, std::string& oMessage);

  // Applies the definition's type-name replacements to the platform table.
  static void ApplyTypeNames(const QORTCLQuery& iQuery);
};
