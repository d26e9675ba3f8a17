// QORA5TCLMultiProcessor_TS: the column processor that turns a run of consecutive columns of a
// reply row into one list value.
//
// The row definition creates it in AddSDProcessor; use that. Built directly:
//
//   QOROmxComPtr<QORA5TCLMultiProcessor_TS> measures;
//   measures.Attach(new QORA5TCLMultiProcessor_TS(_SDProc, _SubInfoNone, 3, 5, QORPLMTypeId_BusinessObject));
//   QOROmxAny value;
//   if (SUCCEEDED(measures->ProcessCsvRow(row, value))) // value: fields 5, 6 and 7
//     ...
//
// The columns live inside the object (at most 49), so building and shifting it allocate
// nothing.
// Ownership: a counted object; `new` gives one reference, the creator's.
// Threads: ProcessCsvRow, CheckIntegrity and GetMulti only read the processor, so rows may be
// processed on several threads at once; ShiftColumns belongs to setting up a definition.
#pragma once

#include "QORA5Processor.h"
#include "QORA5ProcessorSubInfo.h"
#include "QORTCLThreadSafeExport.h"

#include "QORA5CsvRow.h"
#include "QORPLMTypes.h"

class QORTCLTHREADSAFE_API QORA5TCLMultiProcessor_TS : public QORA5AbstractProcessor
{
public:
  // The slots of columns; a run holds at most MaxIndexes - 1 of them.
  static constexpr int MaxIndexes = 50;

  // The columns iFirstIndex .. iFirstIndex + iNbElem - 1; iFirstIndex is not checked. iNbElem
  // must lie in 1..49: 50 or more stops the process with "AssertionFailed:_nbElem<50", 0 or
  // less with "AssertionFailed:_nbElem>0" (fatal errors of the calling code).
  QORA5TCLMultiProcessor_TS(QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo, int iNbElem, int iFirstIndex,
                            QORPLMTypeId_Classification iClassification);
  QORA5TCLMultiProcessor_TS(const QORA5TCLMultiProcessor_TS& iOther);
  QORA5TCLMultiProcessor_TS(QORA5TCLMultiProcessor_TS&& iOther);
  ~QORA5TCLMultiProcessor_TS() override;

  // S_OK with oValue replaced by the list of copies of the run's fields, in column order.
  // When the row lacks a column of the run (also the root row of an expand query):
  // "Finish : Bad number of data for SD" is reported on the row, E_FAIL, oValue unchanged.
  HRESULT ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue) override;
  // Adds iShift to every column of the run; no check.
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
