// QORA5TCLSingleProcessor_TS: the column processor that turns one column of a reply row into
// one value (an attribute value).
//
// The row definition creates it in AddAttributeProcessor, AddAttributeInterfaceProcessor and
// AddAttributeReservedProcessor; use those. Built directly, it serves a caller that runs
// processors itself:
//
//   QOROmxComPtr<QORA5TCLSingleProcessor_TS> name;
//   name.Attach(new QORA5TCLSingleProcessor_TS(_AttributeProc, _SubInfoNone, 1,
//                                              QORPLMTypeId_BusinessObject, 1));
//   QOROmxAny value;
//   if (SUCCEEDED(name->ProcessCsvRow(row, value))) // value: a copy of field 1
//     ...
//
// Ownership: a counted object; `new` gives one reference, the creator's.
// Threads: ProcessCsvRow, CheckIntegrity and GetSingle only read the processor, so rows may be
// processed on several threads at once; SetTypeIndex and ShiftColumns belong to setting up a
// definition and must not run meanwhile.
#pragma once

#include "QORA5Processor.h"
#include "QORA5ProcessorSubInfo.h"
#include "QORTCLThreadSafeExport.h"

#include "QORA5CsvRow.h"
#include "QORPLMTypes.h"

class QORTCLTHREADSAFE_API QORA5TCLSingleProcessor_TS : public QORA5AbstractProcessor
{
public:
  // iIndex is not checked (a column below 1 names no field). iShiftable 1: ShiftColumns moves
  // the column; any other value keeps it fixed.
  QORA5TCLSingleProcessor_TS(QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo, int iIndex,
                             QORPLMTypeId_Classification iClassification, unsigned char iShiftable);
  QORA5TCLSingleProcessor_TS(const QORA5TCLSingleProcessor_TS& iOther);
  QORA5TCLSingleProcessor_TS(QORA5TCLSingleProcessor_TS&& iOther);
  ~QORA5TCLSingleProcessor_TS() override;

  // S_OK with oValue a copy of the field, of whatever kind; for sub-infos 12 to 14 the text of
  // the field's UUID in 32 hexadecimal digits (a field without a UUID gives the digits of the
  // default UUID). When the column names no field of the row: S_OK with oValue untouched for
  // the root row of an expand query; otherwise "Finish : Bad number of data for basic M1
  // attribute" is reported on the row and the result is E_FAIL. A failed UUID conversion
  // reports "Finish : Bad basic M1 id conversion", E_FAIL.
  HRESULT ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue) override;
  // Adds iShift to the column when the processor is shiftable (1); no check.
  void ShiftColumns(int iShift) override;

  // Replaces the column, unchecked.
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
