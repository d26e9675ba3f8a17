#include "QORA5TCLSingleProcessor_TS.h"

#include "QORPlatformConversions.h"

#include <string_view>

namespace
{
// Built once: a bad row costs no text construction.
const QORUnicodeString& BadNumberOfDataText()
{
  static const QORUnicodeString text("Finish : Bad number of data for basic M1 attribute");
  return text;
}

const QORUnicodeString& BadIdConversionText()
{
  static const QORUnicodeString text("Finish : Bad basic M1 id conversion");
  return text;
}
} // namespace

QORA5TCLSingleProcessor_TS::QORA5TCLSingleProcessor_TS(QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo, int iIndex,
                                                       QORPLMTypeId_Classification iClassification,
                                                       unsigned char iShiftable)
  : QORA5AbstractProcessor(iKind), _index(iIndex), _shiftable(iShiftable)
{
  _subInfo = iSubInfo;
  _classification = iClassification;
}

QORA5TCLSingleProcessor_TS::QORA5TCLSingleProcessor_TS(const QORA5TCLSingleProcessor_TS& iOther) = default;
QORA5TCLSingleProcessor_TS::QORA5TCLSingleProcessor_TS(QORA5TCLSingleProcessor_TS&& iOther) = default;
QORA5TCLSingleProcessor_TS::~QORA5TCLSingleProcessor_TS() = default;

HRESULT QORA5TCLSingleProcessor_TS::ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue)
{
  // A column below 1 names no field, like one beyond the row.
  if (!CheckIntegrity(ioRow))
  {
    // The root row of an expand query may carry fewer columns: its value stays empty.
    if (QORA5CsvRowUtils::IsRowRootFromAnExpandQuery(ioRow))
      return S_OK;
    HandleError(ioRow, BadNumberOfDataText());
    return E_FAIL;
  }

  const QOROmxAny& field = ioRow.GetData(_index);
  switch (_subInfo)
  {
  case _AttributeIdAsText12:
  case _AttributeIdAsText13:
  case _AttributeIdAsText14:
  {
    // A field without a UUID shows the default one.
    QORUuid uuid;
    (void)field.GetUuid(uuid);
    char hex[33]; // 32 digits and the end mark
    int converted = QOROmx::UuidToHex(uuid, hex, 32, 0);
    hex[32] = '\0';
    if (converted == -1)
    {
      HandleError(ioRow, BadIdConversionText());
      return E_FAIL;
    }
    oValue.SetText(std::string_view(hex, 32));
    return S_OK;
  }
  default:
    oValue = field;
    return S_OK;
  }
}

void QORA5TCLSingleProcessor_TS::ShiftColumns(int iShift)
{
  if (_shiftable == 1)
    _index += iShift;
}

void QORA5TCLSingleProcessor_TS::SetTypeIndex(int iIndex)
{
  _index = iIndex;
}

unsigned char QORA5TCLSingleProcessor_TS::CheckIntegrity(const QORA5::CsvRow& iRow) const
{
  return (_index >= 1 && iRow.GetNbData() >= _index) ? 1 : 0;
}

const QOROmxAny& QORA5TCLSingleProcessor_TS::GetSingle(const QORA5::CsvRow& iRow) const
{
  return iRow.GetData(_index);
}
