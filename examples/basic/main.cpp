// Builds a row definition of single and multi-value processors, runs it on a few reply rows
// and prints what each row holds afterwards.
#include "QORA5TCLCsvRowDefinition_TS.h"

#include "QORPlatform.h"

#include <cstdio>
#include <string>

namespace
{
std::string Show(const QOROmxAny& iValue)
{
  if (iValue.IsList())
  {
    std::string text = "[";
    for (int i = 1; i <= iValue.Size(); ++i)
      text += (i > 1 ? ", " : "") + Show(iValue[i]);
    return text + "]";
  }
  switch (iValue.Kind())
  {
  case omx_void:
    return "(no value)";
  case omx_string:
  {
    // Line ends shown as \n, so that every value stays on its line.
    std::string text = "\"";
    for (char c : iValue.TextView())
      text += (c == '\n') ? std::string("\\n") : std::string(1, c);
    return text + "\"";
  }
  case omx_map:
  {
    std::string text = "{";
    for (int i = 1; i <= iValue.MapSize(); ++i)
      text += (i > 1 ? ", " : "") + std::string(iValue.MapKeyAt(i)) + ": " + Show(iValue.MapValueAt(i));
    return text + "}";
  }
  default:
    return static_cast<QORUnicodeString>(iValue).Std();
  }
}

QORUuid SampleUuid(unsigned char iSeed)
{
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i)
    bytes[i] = static_cast<unsigned char>(iSeed * 16 + i);
  return QORUuid(bytes);
}

struct SampleRow
{
  const char* label;
  int fields;
  bool expandRoot;
};

const char* ProcessorName(int iKind, int iSubInfo)
{
  if (iKind == _SDProc)
    return "multi";
  if (iSubInfo >= _AttributeIdAsText12 && iSubInfo <= _AttributeIdAsText14)
    return "id as text";
  return "single";
}
} // namespace

int main()
{
  // Columns: 1 name, 2 identifier, 3..5 three measures.
  QORA5TCLCsvRowDefinition_TS* def = new QORA5TCLCsvRowDefinition_TS();
  for (const char* column : {"name", "id", "m1", "m2", "m3"})
    def->AddColumn(QORA5::FieldDescription(column, QORA5::FieldText));
  def->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
  def->AddAttributeProcessor(_AttributeIdAsText13, 2, QORPLMTypeId_BusinessObject, 1);
  def->AddSDProcessor(_SubInfoNone, 3, 3, QORPLMTypeId_BusinessObject);

  const SampleRow samples[] = {
    {"complete row", 5, false},
    {"row missing its last measure", 4, false},
    {"root row of an expand query with two columns: the run of measures is still required", 2, true},
  };
  int line = 0;
  for (const SampleRow& sample : samples)
  {
    QORA5::CsvRow row;
    row.SetLineNumber(++line);
    row.SetExpectedDataSize(def->GetColumnCount());
    row.SetRootFromExpandQuery(sample.expandRoot);
    if (sample.expandRoot)
      row.SetStatus(S_FALSE);
    const QOROmxAny fields[] = {QOROmxAny("Bracket"), QOROmxAny(SampleUuid(static_cast<unsigned char>(line))),
                                QOROmxAny(12), QOROmxAny(7), QOROmxAny(30)};
    for (int i = 0; i < sample.fields; ++i)
      row.AppendData(fields[i]);

    def->Finish(row);

    std::printf("row %d (%s): status 0x%08X\n", line, sample.label, static_cast<unsigned>(row.GetStatus()));
    auto it = def->GetBuildersIterator();
    QORA5AbstractProcessor* proc = nullptr;
    QORA5AbstractRecordBuilder* builder = nullptr;
    while (it.Next(proc, builder))
    {
      const QOROmxAny* value = row.GetProcessedData(proc);
      std::printf("  %-10s -> %s\n", ProcessorName(proc->GetKind(), proc->GetSubInfo()),
                  value ? Show(*value).c_str() : "(not stored: the processor failed)");
    }
    const QOROmxAny& errors = row.GetErrors();
    for (int i = 1; i <= errors.Size(); ++i)
      std::printf("  error: %s\n", Show(errors[i]).c_str());
  }
  def->Release();
  return 0;
}
