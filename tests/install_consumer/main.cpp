// Builds a definition against the installed headers and library and processes one row.
#include "QORA5TCLCsvRowDefinition_TS.h"
#include "QORTCLThreadSafeVersion.h"

#include <cstdio>
#include <cstring>

// Whatever standard the project asks for, the package's targets compile it as C++20.
static_assert(__cplusplus >= 202002L, "the package's headers are compiled as C++20");

int main()
{
  if (ORVANE_BRIX2_INTERNAL_QORTCLThreadSafe() != 1)
    return 1;
#ifdef QORTCL_EXPECTED_VERSION
  // The version header states the version of the package it was installed with.
  if (std::strcmp(QORTCLTHREADSAFE_VERSION_STRING, QORTCL_EXPECTED_VERSION) != 0)
  {
    std::printf("consumer: version header says %s, package %s\n", QORTCLTHREADSAFE_VERSION_STRING,
                QORTCL_EXPECTED_VERSION);
    return 5;
  }
#endif
  QORA5TCLCsvRowDefinition_TS* def = new QORA5TCLCsvRowDefinition_TS();
  def->AddColumn(QORA5::FieldDescription("first", QORA5::FieldText));
  def->AddColumn(QORA5::FieldDescription("second", QORA5::FieldText));
  if (def->AddAttributeProcessor(_SubInfoNone, 2, QORPLMTypeId_BusinessObject, 1) != S_OK)
    return 2;
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny("first"));
  row.AppendData(QOROmxAny("second"));
  row.SetExpectedDataSize(def->GetColumnCount());
  def->Finish(row);
  QORA5AbstractProcessor* proc = nullptr;
  if (def->GetProcessor(_AttributeProc, _SubInfoNone, QORPLMTypeId_BusinessObject, proc) != S_OK)
    return 3;
  const QOROmxAny* value = row.GetProcessedData(proc);
  int rc = (value && value->TextView() == "second" && row.GetStatus() == S_OK) ? 0 : 4;
  proc->Release();
  def->Release();
  if (rc == 0)
    std::printf("consumer: ok (version %s)\n", QORTCLTHREADSAFE_VERSION_STRING);
  return rc;
}
