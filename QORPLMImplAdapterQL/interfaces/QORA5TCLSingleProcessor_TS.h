// Column processor that turns one column of a reply row into one value.
#pragma once

#include "QORA5Processor.h"
#include "QORA5ProcessorSubInfo.h"
#include "QORTCLThreadSafeExport.h"

#include "QORA5CsvRow.h"
#include "QORPLMTypes.h"

class QORTCLTHREADSAFE_API QORA5TCLSingleProcessor_TS : public QORA5AbstractProcessor
{
public:
  // iShiftable 1: ShiftColumns moves the column; any other value keeps it fixed.
  QORA5TCLSingleProcessor_TS(QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo, int iIndex,
                             QORPLMTypeId_Classification iClassification, unsigned char iShiftable);
  QORA5TCLSingleProcessor_TS(const QORA5TCLSingleProcessor_TS& iOther);
  QORA5TCLSingleProcessor_TS(QORA5TCLSingleProcessor_TS&& iOther);
  ~QORA5TCLSingleProcessor_TS() override;

  HRESULT ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue) override;
  void ShiftColumns(int iShift) override;

  void SetTypeIndex(int iIndex);
  // 1 when the row holds the column (a column below 1 names no field).
  unsigned char CheckIntegrity(const QORA5::CsvRow& iRow) const;
  // The field at the column, unchecked (a missing field reads as the empty variant).
  const QOROmxAny& GetSingle(const QORA5::CsvRow& iRow) const;

  int GetIndex() const { return _index; }
  unsigned char GetShiftable() const { return _shiftable; }

private:
  int _index;
  unsigned char _shiftable;
};
