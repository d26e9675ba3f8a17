#include "QORA5CsvRow.h"

namespace QORA5
{
HRESULT CsvRow::AddProcessedData(QORA5AbstractProcessor* iProcessor, QOROmxAny& iValue)
{
  for (auto& e : _processed)
    if (e.first == iProcessor)
    {
      e.second = iValue;
      return S_OK;
    }
  _processed.emplace_back(iProcessor, iValue);
  return S_OK;
}

const QOROmxAny* CsvRow::GetProcessedData(const QORA5AbstractProcessor* iProcessor) const
{
  for (const auto& e : _processed)
    if (e.first == iProcessor)
      return &e.second;
  return nullptr;
}

void CsvRow::Reset()
{
  _data.clear();
  _status = S_OK;
  _errors.Unset();
  _errorDetails.clear();
  _keyValues.RemoveAll();
  _processed.clear();
  _expectedDataSize = 0;
  _physicalId.Unset();
  _expandRoot = false;
  _line = 0;
}

CsvRowDefinition::~CsvRowDefinition() = default;

void CsvRowDefinition::AppendDefinition(CsvRowDefinition* iOther)
{
  if (!iOther)
    return;
  // Read the other's columns before writing ours: the other may be this definition.
  QOROmxArray<FieldDescription> columns = iOther->_columns;
  _columns.Reserve(_columns.Size() + columns.Size());
  for (const FieldDescription& d : columns)
    _columns.Append(d);
}
} // namespace QORA5

namespace
{
void StreamValue(std::string& ioText, const QOROmxAny& iValue)
{
  if (iValue.IsList())
  {
    ioText.push_back('{');
    for (int i = 1; i <= iValue.Size(); ++i)
    {
      if (i > 1)
        ioText.push_back(',');
      StreamValue(ioText, iValue[i]);
    }
    ioText.push_back('}');
    return;
  }
  switch (iValue.Kind())
  {
  case omx_void:
    break;
  case omx_object:
    ioText.append("<object>");
    break;
  case omx_map:
    ioText.append("<map>");
    break;
  default:
    ioText.append(static_cast<QORUnicodeString>(iValue).View());
    break;
  }
}
} // namespace

QORAsync::Msg& operator<<(QORAsync::Msg& ioMsg, const QORA5::CsvRow& iRow)
{
  if (!ioMsg.IsActive())
    return ioMsg;
  std::string& text = ioMsg.Buffer();
  if (iRow.GetLineNumber() > 0)
  {
    text.append("[line ");
    text.append(std::to_string(iRow.GetLineNumber()));
    text.append("] ");
  }
  for (int i = 1; i <= iRow.GetNbData(); ++i)
  {
    if (i > 1)
      text.push_back(',');
    StreamValue(text, iRow.GetData(i));
  }
  return ioMsg;
}

QORA5AbstractProcessor::~QORA5AbstractProcessor() = default;

void QORA5AbstractProcessor::HandleError(QORA5::CsvRow& ioRow, const QORUnicodeString& iText) const
{
  QORA5::ErrorDetail detail;
  detail.source = QORA5::ErrorFromProcessor;
  detail.processor = this;
  ioRow.AddErrorText(iText.View(), detail);
  ioRow.SetStatus(E_FAIL);
}
