#include "QORA5TCLMultiProcessor_TS.h"

#include "QORPlatformBase.h"

#include <utility>

// The run's columns live in a fixed array inside the object, so building and shifting the
// processor allocate nothing. The count is checked first: the array must never be read or
// written beyond its slots, so a count of 0 or less is refused like one of 50 or more (the
// run's last column would lie before the array).
QORA5TCLMultiProcessor_TS::QORA5TCLMultiProcessor_TS(QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo, int iNbElem,
                                                     int iFirstIndex, QORPLMTypeId_Classification iClassification)
  : QORA5AbstractProcessor(iKind), _nbElem(iNbElem)
{
  _subInfo = iSubInfo;
  _classification = iClassification;
  if (_nbElem >= MaxIndexes)
    QORFatalError("AssertionFailed:_nbElem<50", nullptr, nullptr, nullptr, __FILE__, __LINE__);
  if (_nbElem <= 0)
    QORFatalError("AssertionFailed:_nbElem>0", nullptr, nullptr, nullptr, __FILE__, __LINE__);
  for (int i = 0; i < MaxIndexes; ++i)
    _indexes[i] = (i < _nbElem) ? iFirstIndex + i : -1;
}

QORA5TCLMultiProcessor_TS::QORA5TCLMultiProcessor_TS(const QORA5TCLMultiProcessor_TS& iOther) = default;
QORA5TCLMultiProcessor_TS::QORA5TCLMultiProcessor_TS(QORA5TCLMultiProcessor_TS&& iOther) = default;
QORA5TCLMultiProcessor_TS::~QORA5TCLMultiProcessor_TS() = default;

HRESULT QORA5TCLMultiProcessor_TS::ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue)
{
  // No exception for the root row of an expand query here.
  if (!CheckIntegrity(ioRow))
  {
    static const QORUnicodeString text("Finish : Bad number of data for SD"); // built once
    HandleError(ioRow, text);
    return E_FAIL;
  }
  QOROmxAny list = GetMulti(ioRow);
  oValue = std::move(list);
  return S_OK;
}

void QORA5TCLMultiProcessor_TS::ShiftColumns(int iShift)
{
  for (int i = 0; i < _nbElem; ++i)
    _indexes[i] += iShift;
}

unsigned char QORA5TCLMultiProcessor_TS::CheckIntegrity(const QORA5::CsvRow& iRow) const
{
  // The columns ascend: the first and the last bound the run. A column below 1 names no field.
  return (_indexes[0] >= 1 && iRow.GetNbData() >= _indexes[_nbElem - 1]) ? 1 : 0;
}

QOROmxAny QORA5TCLMultiProcessor_TS::GetMulti(const QORA5::CsvRow& iRow) const
{
  // One allocation: an empty list of the first field's kind with room for every item.
  QOROmxAny list;
  list.BuildDefaultValue(iRow.GetData(_indexes[0]).Kind(), 1, omx_void);
  list.Reserve(_nbElem);
  for (int i = 0; i < _nbElem; ++i)
    list.Append(iRow.GetData(_indexes[i]));
  return list;
}
