#include "QORA5CsvRow.h"

#include <new>

namespace QORA5
{
// Rows of definitions with many processors find a processor's value through a hashed index of
// _processed; a few are searched linearly. The index covers exactly the first _processedIndexed
// entries, and an emptied row (fewer entries) makes it stale.
long CsvRow::_ProcessedPosition(const QORA5AbstractProcessor* iProcessor) const
{
  if (_processedIndexed == 0 || _processedIndexed != _processed.size())
  {
    for (size_t p = 0; p < _processed.size(); ++p)
      if (_processed[p].first == iProcessor)
        return static_cast<long>(p);
    return -1;
  }
  return _processedIndex.Find(QOROmx::KeyHash<const QORA5AbstractProcessor*>()(iProcessor),
                              [&](size_t p) { return _processed[p].first == iProcessor; });
}

HRESULT CsvRow::AddProcessedData(QORA5AbstractProcessor* iProcessor, QOROmxAny& iValue)
try
{
  if (_processed.size() < _processedIndexed)
    _processedIndexed = 0; // emptied: the index is rebuilt when the row grows again
  long p = _ProcessedPosition(iProcessor);
  if (p >= 0)
  {
    _processed[static_cast<size_t>(p)].second = iValue;
    return S_OK;
  }
  _processed.emplace_back(iProcessor, iValue);
  const size_t n = _processed.size();
  auto hashAt = [this](size_t i) {
    return QOROmx::KeyHash<const QORA5AbstractProcessor*>()(_processed[i].first);
  };
  if (_processedIndexed == n - 1 && _processedIndexed > 0)
    _processedIndex.Add(n - 1, hashAt(n - 1), hashAt);
  else if (n > 8)
    _processedIndex.Rebuild(n, hashAt);
  else
    return S_OK;
  _processedIndexed = n;
  return S_OK;
}
catch (const std::bad_alloc&)
{
  return E_OUTOFMEMORY;
}

const QOROmxAny* CsvRow::GetProcessedData(const QORA5AbstractProcessor* iProcessor) const
{
  long p = _ProcessedPosition(iProcessor);
  return p < 0 ? nullptr : &_processed[static_cast<size_t>(p)].second;
}

namespace
{
// Rows over which the largest field count is taken before memory is given back.
constexpr int ShrinkWindowRows = 64;
// Room for values kept whatever the recent rows needed.
constexpr size_t KeptValueBytes = 64 * 1024;
} // namespace

void CsvRow::Reset()
{
  _ResetValues();
  _keyValues.RemoveAll();
}

void CsvRow::Reset(const QOROmxKeyValueBlock& iKeyValues)
{
  _ResetValues();
  _keyValues = iKeyValues; // the same block: nothing written
}

void CsvRow::_ResetValues()
{
  size_t fields = _data.size();
  if (_kept.lists.size() < fields)
  {
    try
    {
      _kept.lists.resize(fields); // once the rows are of a steady size, never
    }
    catch (const std::bad_alloc&)
    {
    }
  }
  // In one pass: what clear() destroys is then empty.
  if (_kept.lists.size() >= fields)
    QOROmxAny::ReleaseAllKeeping(_data.data(), fields, _kept.lists.data());
  else
    QOROmxAny::ReleaseAll(_data.data(), fields);
  _data.clear();
  // After an outlier row the room it needed is given back, once the rows of a whole window
  // needed far less; rows of a steady size keep their room.
  if (fields > _windowPeak)
    _windowPeak = fields;
  if (++_windowRows >= ShrinkWindowRows)
  {
    size_t capacity = _data.capacity();
    if (capacity * sizeof(QOROmxAny) > KeptValueBytes && capacity > 4 * _windowPeak)
    {
      std::vector<QOROmxAny>().swap(_data);
      std::vector<QOROmxAny>().swap(_kept.lists);
    }
    else if (_kept.lists.size() > _windowPeak)
      _kept.lists.resize(_windowPeak); // the lists of fields the recent rows did not have
    _windowPeak = 0;
    _windowRows = 0;
  }
  _status = S_OK;
  _errors.Unset();
  _errorDetails.clear();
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
try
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
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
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
