#include "QORA5TCLPLMIDProcessor_TS.h"

#include "QORA5TCLCsvRowDefinition_TS.h"
#include "QORPLMID_TS.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPlatformServices.h"
#include "QORPLMTCLMarshallingFactory_TS.h"

namespace
{
// The line the dictionary-read assertion is reported with.
constexpr int k_dictionaryReadAssertionLine = 105;

// The UUID of a field of kind omx_uuid; E_FAIL for any other kind (oUuid unchanged).
inline HRESULT ReadUuid(const QOROmxAny& iField, QORUuid& oUuid)
{
  if (iField.Kind() != omx_uuid)
    return E_FAIL;
  return iField.GetUuid(oUuid);
}
} // namespace

QORA5TCLPLMIDProcessor_TS::QORA5TCLPLMIDProcessor_TS(QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo,
                                                     int iPhysicalIdIndex, int iSecondIdIndex, int iThirdIdIndex,
                                                     int iTypeIndex, unsigned char iTypeIndexShifts,
                                                     QORPLMTypeId_Classification iClassification)
  : QORA5AbstractProcessor(iKind),
    _physicalIdIndex(iPhysicalIdIndex),
    _secondIdIndex(iSecondIdIndex),
    _thirdIdIndex(iThirdIdIndex),
    _typeIndex(iTypeIndex),
    _typeIndexShifts(iTypeIndexShifts)
{
  _subInfo = iSubInfo;
  _classification = iClassification;
}

QORA5TCLPLMIDProcessor_TS::~QORA5TCLPLMIDProcessor_TS() = default;

HRESULT QORA5TCLPLMIDProcessor_TS::ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue)
try
{
  // A column below 1 names no field: it counts as a column beyond the row.
  const int nbData = ioRow.GetNbData();
  const int columns[] = {_physicalIdIndex, _secondIdIndex, _thirdIdIndex, _typeIndex};
  for (int column : columns)
    if (column < 1 || column > nbData)
    {
      if (QORA5CsvRowUtils::IsRowRootFromAnExpandQuery(ioRow))
        return S_OK;
      HandleError(ioRow, QORUnicodeString("Finish : Bad number of data for PLMID"));
      return E_FAIL;
    }

  QORUuid physicalId;
  const HRESULT hrPhysical = ReadUuid(ioRow.GetData(_physicalIdIndex), physicalId);
  if (hrPhysical != S_OK)
  {
    if (_subInfo >= _PLMIDOptional4 && _subInfo <= _PLMIDOptional7)
      return S_OK;
    if (_subInfo == _PLMIDMayBeMissing)
    {
      QOROmxAny mandatory;
      const HRESULT hrRead = ioRow.GetKeyValueBlock().GetValue(QORPLMDicCstDef::s().PLMIDMandatory, mandatory);
      if (FAILED(hrRead))
      {
        __OmyAssertionFailed(__FILE__, k_dictionaryReadAssertionLine);
        return hrRead;
      }
      // A value of another kind reads as 0: the identifier may be missing.
      int isMandatory = 0;
      mandatory.GetInteger(isMandatory);
      if (isMandatory == 0)
        return S_OK;
    }
    return hrPhysical;
  }

  if (_subInfo == _PLMIDRowPhysicalId)
  {
    QOROmxAny rowId(physicalId);
    ioRow.SetPhysicalId(rowId);
  }

  QORUuid secondId, thirdId;
  ReadUuid(ioRow.GetData(_secondIdIndex), secondId);
  ReadUuid(ioRow.GetData(_thirdIdIndex), thirdId);

  // The type name must end with a NUL: a text field is interned (no allocation for a name seen
  // before), any other kind goes through its text form.
  const QOROmxAny& typeField = ioRow.GetData(_typeIndex);
  QOROmxKeyString typeName;
  if (typeField.Kind() == omx_string && !typeField.IsList())
    typeName = QOROmxKeyString::put(typeField.TextView());
  else
    typeName = QOROmxKeyString::put(static_cast<QORUnicodeString>(typeField));

  QORPLMID_TS id;
  const HRESULT hr = QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(physicalId, secondId, thirdId,
                                                                    typeName.asCUS(), _classification, id);
  if (hr == E_OUTOFMEMORY)
    return hr; // not the row's fault
  if (FAILED(hr) || id == QORPLMID_TS_Null)
  {
    HandleError(ioRow, QORUnicodeString("Finish : Bad PLMID returned"));
    return E_FAIL;
  }
  const HRESULT hrBox = QORPLMOmxHelpers_TS::SetPLMID_TS(oValue, id);
  return FAILED(hrBox) ? hrBox : hr;
}
catch (const std::bad_alloc&)
{
  return E_OUTOFMEMORY;
}

void QORA5TCLPLMIDProcessor_TS::ShiftColumns(int iShift)
{
  _physicalIdIndex += iShift;
  _secondIdIndex += iShift;
  _thirdIdIndex += iShift;
  if (_typeIndexShifts)
    _typeIndex += iShift;
}
