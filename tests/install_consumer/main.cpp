// Builds a definition against the installed headers and library and processes one row.
#include "QORA5TCLCsvRowDefinition_TS.h"

#include <cstdio>

int main()
{
  if (ORVANE_BRIX2_INTERNAL_QORTCLThreadSafe() != 1)
    return 1;
  QORA5TCLCsvRowDefinition_TS* def = new QORA5TCLCsvRowDefinition_TS();
  if (def->AddAttributeProcessor(_SubInfoNone, 2, QORPLMTypeId_BusinessObject, 1) != S_OK)
    return 2;
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny("first"));
  row.AppendData(QOROmxAny("second"));
  row.SetExpectedDataSize(2);
  def->Finish(row);
  QORA5AbstractProcessor* proc = nullptr;
  if (def->GetProcessor(_AttributeProc, _SubInfoNone, QORPLMTypeId_BusinessObject, proc) != S_OK)
    return 3;
  const QOROmxAny* value = row.GetProcessedData(proc);
  int rc = (value && value->TextView() == "second" && row.GetStatus() == S_OK) ? 0 : 4;
  proc->Release();
  def->Release();
  if (rc == 0)
    std::printf("consumer: ok\n");
  return rc;
}
