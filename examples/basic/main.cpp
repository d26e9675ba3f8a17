// Decodes one reply row: an identifier, a name and a run of two measures.
#include "QORA5ReplyReader.h"
#include "QORA5TCLCsvRowDefinition_TS.h"
#include "QORPLMOmxHelpers_TS.h"

#include <cstdio>

int main()
{
  // The definition starts with one reference, which the counted pointer takes over.
  QOROmxComPtr<QORA5TCLCsvRowDefinition_TS> def;
  def.Attach(new QORA5TCLCsvRowDefinition_TS());

  // Columns, numbered from 1: what the reader cuts each row into.
  def->AddColumn(QORA5::FieldDescription("type", QORA5::FieldText));
  def->AddColumn(QORA5::FieldDescription("physicalid", QORA5::FieldUuid));
  def->AddColumn(QORA5::FieldDescription("logicalid", QORA5::FieldUuid));
  def->AddColumn(QORA5::FieldDescription("majorid", QORA5::FieldUuid));
  def->AddColumn(QORA5::FieldDescription("name", QORA5::FieldText));
  def->AddColumn(QORA5::FieldDescription("width", QORA5::FieldInt));
  def->AddColumn(QORA5::FieldDescription("height", QORA5::FieldInt));

  // Processors: the identifier from columns 2, 3, 4 with its type in column 1, the name in
  // column 5, the two measures in columns 6 and 7 as one list.
  if (def->AddPLMIDProcessor(_PLMIDRowPhysicalId, 2, 3, 4, 1, false, QORPLMTypeId_BusinessObject) != S_OK ||
      def->AddAttributeProcessor(_SubInfoNone, 5, QORPLMTypeId_BusinessObject, 1) != S_OK ||
      def->AddSDProcessor(_SubInfoNone, 6, 2, QORPLMTypeId_BusinessObject) != S_OK)
    return 1;

  // One reply row. The reader sets the row's expected column count from the columns.
  QORA5ReplyTextInput input("Part,0123456789ABCDEF0123456789ABCDEF,11111111111111111111111111111111,"
                            "22222222222222222222222222222222,Bolt M6,12,40\n");
  QORA5ReplyReader reader(def->GetColumns());
  reader.SetInput(&input);
  QORA5::CsvRow row;
  if (reader.ReadRow(row) != S_OK)
    return 2;

  // Every processor stores its value in the row; a failing one records an error on it.
  def->Finish(row);
  if (row.GetStatus() != S_OK || row.GetErrors().Size() != 0)
    return 3;

  // GetProcessor hands out one reference of its own: the counted pointer releases it.
  auto processor = [&](QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo) {
    QORA5AbstractProcessor* found = nullptr;
    def->GetProcessor(iKind, iSubInfo, QORPLMTypeId_BusinessObject, found);
    QOROmxComPtr<QORA5AbstractProcessor> held;
    held.Attach(found);
    return held;
  };
  QOROmxComPtr<QORA5AbstractProcessor> idProc = processor(_PLMIDProc, _PLMIDRowPhysicalId);
  QOROmxComPtr<QORA5AbstractProcessor> nameProc = processor(_AttributeProc, _SubInfoNone);
  QOROmxComPtr<QORA5AbstractProcessor> sizeProc = processor(_SDProc, _SubInfoNone);
  const QOROmxAny* boxed = row.GetProcessedData(idProc.Get());
  const QOROmxAny* name = row.GetProcessedData(nameProc.Get());
  const QOROmxAny* sizes = row.GetProcessedData(sizeProc.Get());
  if (!boxed || !name || !sizes)
    return 4;

  // The identifier comes boxed: the helpers take a copy of it out of the stored value.
  QORPLMID_TS id;
  if (QORPLMOmxHelpers_TS::GetPLMID_TS(*boxed, id, 1) != S_OK)
    return 5;
  QORUnicodeString idText;
  id.GetSimpleId(1).GetPLMIDAsString(idText);
  std::printf("identifier: %s\n", idText.CastToCharPtr());

  std::printf("name: %s\n", static_cast<QORUnicodeString>(*name).CastToCharPtr());
  int width = 0, height = 0;
  if (sizes->Size() != 2 || (*sizes)[1].GetInteger(width) != S_OK || (*sizes)[2].GetInteger(height) != S_OK)
    return 6;
  std::printf("size: %d x %d\n", width, height);
  return 0;
}
