// Column processor that turns a run of consecutive columns of a reply row into one list.
#pragma once

#include "QORA5Processor.h"
#include "QORA5ProcessorSubInfo.h"
#include "QORTCLThreadSafeExport.h"

#include "QORA5CsvRow.h"
#include "QORPLMTypes.h"

class QORTCLTHREADSAFE_API QORA5TCLMultiProcessor_TS : public QORA5AbstractProcessor
{
public:
  // The columns are kept inside the object, so at most 49 of them; iNbElem must lie in 1..49
  // (anything else is a fatal error of the calling code).
  static constexpr int MaxIndexes = 50;

  QORA5TCLMultiProcessor_TS(QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo, int iNbElem, int iFirstIndex,
                            QORPLMTypeId_Classification iClassification);
  QORA5TCLMultiProcessor_TS(const QORA5TCLMultiProcessor_TS& iOther);
  QORA5TCLMultiProcessor_TS(QORA5TCLMultiProcessor_TS&& iOther);
  ~QORA5TCLMultiProcessor_TS() override;

  HRESULT ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue) override;
  void ShiftColumns(int iShift) override;

  // 1 when the row holds every column of the run (a column below 1 names no field).
  unsigned char CheckIntegrity(const QORA5::CsvRow& iRow) const;
  // A new list of the fields of the run, unchecked (missing fields read as empty variants).
  QOROmxAny GetMulti(const QORA5::CsvRow& iRow) const;

  int GetNbElem() const { return _nbElem; }
  // Column slot iSlot (0-based, 0..MaxIndexes-1); unused slots hold -1.
  int GetIndexAt(int iSlot) const { return (iSlot >= 0 && iSlot < MaxIndexes) ? _indexes[iSlot] : -1; }

private:
  int _indexes[MaxIndexes];
  int _nbElem;
};
