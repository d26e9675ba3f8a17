// Column processor that turns three UUID columns and a type column of a reply row into one
// boxed PLM identifier. Internal: only the row definition creates it (AddPLMIDProcessor).
#pragma once

#include "QORA5Processor.h"
#include "QORA5ProcessorSubInfo.h"

#include "QORA5CsvRow.h"
#include "QORPLMTypes.h"

class QORA5TCLPLMIDProcessor_TS : public QORA5AbstractProcessor
{
public:
  // Columns are 1-based. iTypeIndexShifts non-zero: ShiftColumns also moves the type column.
  QORA5TCLPLMIDProcessor_TS(QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo, int iPhysicalIdIndex,
                            int iSecondIdIndex, int iThirdIdIndex, int iTypeIndex, unsigned char iTypeIndexShifts,
                            QORPLMTypeId_Classification iClassification);
  ~QORA5TCLPLMIDProcessor_TS() override;

  // The sub-info decides what a row without a usable physical identifier means: 1 and 2 fail,
  // 3 fails unless the row's key-value block accepts it, 4 to 7 give no value and no error.
  // Sub-info 1 also records the physical identifier as the row's own.
  HRESULT ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue) override;
  void ShiftColumns(int iShift) override;

private:
  int _physicalIdIndex;
  int _secondIdIndex;
  int _thirdIdIndex;
  int _typeIndex;
  unsigned char _typeIndexShifts;
};
