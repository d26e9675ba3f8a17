// The reply reader with column descriptions taken from the input: the first byte gives the
// column count (1 to 8), each next byte one column (kind, list depth, field parser); the rest
// is the reply. Every column is also read by a processor, so the values reach Finish and the
// writer.
#include "QORTCLJsonLinesWriter.h"

#include "QORA5SRParser.h"
#include "QORA5StringParser.h"
#include "QORA5TCLCsvRowDefinition_TS.h"

#include "QORA5ReplyReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 1)
    return 0;
  const size_t nbColumns = 1 + (iData[0] & 7);
  if (iSize < 1 + nbColumns)
    return 0;
  static QORA5FieldParser* stringParser = new QORA5StringParser(';', 0);
  static QORA5FieldParser* emptyListParser = new QORA5StringParser(',', 1);
  static QORA5FieldParser* srParser = new QORA5SRParser();
  static const int kinds[] = {QORA5::FieldText, QORA5::FieldInt, QORA5::FieldBool, QORA5::FieldUuid};

  QOROmxComPtr<QORA5TCLCsvRowDefinition_TS> definition;
  definition.Attach(new QORA5TCLCsvRowDefinition_TS());
  for (size_t c = 0; c < nbColumns; ++c)
  {
    const uint8_t b = iData[1 + c];
    QORA5FieldParser* parsers[] = {nullptr, stringParser, emptyListParser, srParser};
    QORA5FieldParser* parser = parsers[(b >> 4) & 3];
    const int kind = parser ? QORA5::FieldText : kinds[b & 3];
    static const char* const names[] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"};
    definition->AddColumn(QORA5::FieldDescription(names[c], kind, (b >> 2) % 3, parser));
  }
  const int n = static_cast<int>(nbColumns);
  for (int c = 1; c <= n; ++c)
    if (FAILED(definition->AddAttributeProcessor(c % 2 ? _SubInfoNone : _AttributeIdAsText12, c,
                                                 QORPLMTypeId_BusinessObject, 1)))
      std::abort();
  if (FAILED(definition->AddSDProcessor(_SubInfoNone, 1, n, QORPLMTypeId_BusinessObject)))
    std::abort();
  if (n >= 4 && FAILED(definition->AddPLMIDProcessor(_PLMIDRowPhysicalId, 2, 3, 4, 1, true,
                                                     QORPLMTypeId_Connection)))
    std::abort();

  std::string_view text(reinterpret_cast<const char*>(iData) + 1 + nbColumns, iSize - 1 - nbColumns);
  QORA5ReplyReader reader(definition->GetColumns());
  reader.SetExpandQuery(iData[0] & 8);
  QORA5ReplyTextInput input(text);
  reader.SetInput(&input);
  // Small inputs are cut into small chunks; inputs beyond one 64 KiB chunk are read in real
  // chunks, with lines allowed to run across them.
  const bool large = iSize > (1u << 16);
  reader.SetChunkSize(large ? 1L << 16 : 1 + static_cast<long>(iSize % 29));
  reader.SetMaxLineLength(large ? 1L << 18 : 1024);
  QORTCLJsonLinesWriter writer(*definition);
  QORA5::CsvRow row;
  std::string out;
  while (reader.ReadRow(row) == S_OK)
  {
    definition->Finish(row);
    out.clear();
    writer.WriteRow(row, out);
    if (out.empty() || out.back() != '\n')
      std::abort();
  }
  return 0;
}
