// QORA5TCLCsvRowDefinition_TS: how the columns of the rows of one query reply become values.
//
// A definition holds the column processors of a query, in insertion order, and the record
// builder of each. Create one per query, describe its columns (AddColumn, from the base), add
// one processor per group of columns with the Add...Processor operations, merge the definitions
// of other query parts with AppendDefinition, and then hand every reply row to Finish: it runs
// every processor on the row, stores their values in it and checks its column count. The
// platform's record builders (GetBuildersIterator) later turn the stored values into records.
//
// Example:
//
//   QOROmxComPtr<QORA5TCLCsvRowDefinition_TS> def;
//   def.Attach(new QORA5TCLCsvRowDefinition_TS()); // Attach keeps the creator's reference
//   def->AddColumn(QORA5::FieldDescription("name", QORA5::FieldText));
//   def->AddColumn(QORA5::FieldDescription("m1", QORA5::FieldInt));
//   def->AddColumn(QORA5::FieldDescription("m2", QORA5::FieldInt));
//   if (FAILED(def->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1)) ||
//       FAILED(def->AddSDProcessor(_SubInfoNone, 2, 2, QORPLMTypeId_BusinessObject)))
//     return E_INVALIDARG;
//
//   QORA5::CsvRow row; // normally filled by QORA5ReplyReader::ReadRow
//   row.AppendData(QOROmxAny("Bracket"));
//   row.AppendData(QOROmxAny(12));
//   row.AppendData(QOROmxAny(7));
//   row.SetExpectedDataSize(def->GetColumnCount()); // the reader sets it from its columns
//   def->Finish(row); // status S_OK; the name and the list (12, 7) are stored
//
//   QORA5AbstractProcessor* name = nullptr;
//   if (SUCCEEDED(def->GetProcessor(_AttributeProc, _SubInfoNone, QORPLMTypeId_BusinessObject, name)))
//   {
//     const QOROmxAny* value = row.GetProcessedData(name); // the text "Bracket"
//     name->Release(); // GetProcessor gave one reference
//   }
//
// Ownership: the definition is a counted object; `new` gives one reference, the creator's.
// The definition holds one reference to each of its processors and builders; a merge or a copy
// shares them (nothing is cloned), so a processor lives as long as some definition or caller
// holds it. Rows keep processed values keyed by processor pointer without a reference: keep the
// definition alive while the values of its rows are read.
//
// Threads: no operation takes a lock. Build a definition on one thread (AddColumn, Add...,
// AppendDefinition); afterwards it is only read, and Finish, GetProcessor and
// GetBuildersIterator may run on any number of threads at once, each thread with its own rows.
// A merge moves the appended definition's processors, which that definition shares: neither
// definition may process rows while it runs. Reference counts are atomic.
//
// Columns count from 1. Each Add... refuses a column below 1, which never names a column of
// its definition, whatever merges follow. Columns beyond the ones described so far are
// accepted: they may be described later, or appended (a definition's own processors do not
// move when it receives another's). Until they exist, each row reports that processor's
// error ("Finish : Bad number of data ..." for the attribute, multi-value and identifier
// processors).
#pragma once

#include "QORA5Processor.h"
#include "QORA5ProcessorSubInfo.h"
#include "QORTCLThreadSafeExport.h"

#include "QORA5CsvRow.h"
#include "QORA5RecordBuilders.h"
#include "QOROmxCollections.h"
#include "QORPLMTypes.h"

#include <cstddef>

class QORTCLTHREADSAFE_API QORA5TCLCsvRowDefinition_TS : public QORA5::CsvRowDefinition
{
public:
  // No processor, no column.
  QORA5TCLCsvRowDefinition_TS();
  // A new definition (one reference, the creator's) with the other's columns, sharing its
  // processors and builders: the counts are raised, nothing is cloned, so a later merge into
  // either moves the processors of both.
  QORA5TCLCsvRowDefinition_TS(const QORA5TCLCsvRowDefinition_TS& iOther);
  QORA5TCLCsvRowDefinition_TS& operator=(const QORA5TCLCsvRowDefinition_TS&) = delete;
  // Releases every processor and builder reference. Called by the last Release.
  ~QORA5TCLCsvRowDefinition_TS() override;

  // Runs every processor on the row, in insertion order, each on a fresh empty value, whatever
  // the earlier ones returned. A processor that fails (negative result) has reported the bad
  // data on the row ("Finish : ..." in the error list, status E_FAIL); its value is dropped and
  // a trace "Process CSV row failed:" with the row is written (channel "ADP", priority 1, only
  // while tracing is on). Every other value is stored with ioRow.AddProcessedData, keyed by
  // the processor.
  // Then the row's field count is compared with ioRow.GetExpectedDataSize(), not with this
  // definition's columns. On a mismatch the row gets an error map whose "badnbofcolumn" entry
  // reads "Record error : bad number of column in returned message <count> instead of
  // <expected>" and a line end, and the status E_FAIL; the root row of an expand query whose
  // status is S_FALSE instead gets the status S_OK.
  // Results go into the row only. Changes neither the definition nor its processors.
  virtual void Finish(QORA5::CsvRow& ioRow) const;
  // Through the base, only the columns are merged (a merge through a base pointer, too).
  using QORA5::CsvRowDefinition::AppendDefinition;
  // Merges iOther behind this definition. With n this definition's column count before the
  // merge: every processor of iOther is moved by n (ShiftColumns(n): column c becomes n + c for
  // the columns that move) and kept here too; the processors are shared, so iOther sees the
  // moved columns as well. Builder entries join this map; a processor this map already holds
  // keeps its entry and the trace "Conflict during builders merge: Processor already exists."
  // is written. Last, iOther's columns are appended to this definition's.
  // iOther may be this definition or a copy of it: each shared processor then moves once, and
  // no entry is added. Null does nothing. This definition takes its own references; the caller
  // keeps its reference to iOther. Not while either definition processes rows.
  virtual void AppendDefinition(QORA5TCLCsvRowDefinition_TS* iOther);
  // A null other does nothing; without this overload the null literal would fit both of the
  // above equally.
  void AppendDefinition(std::nullptr_t) {}

  // The Add...Processor operations create one processor and its record builder and keep both:
  // S_OK. E_INVALIDARG, with an assertion report (source file and line) and nothing kept, for
  // a column below 1 and for the arguments named below. Should the processor map refuse the
  // builder, the processor stays without it and the result is E_INVALIDARG as well.
  // Not checked: columns beyond this definition's columns (see the top of this file), the
  // classification and, for attribute and multi-value processors, the sub-info (any value is
  // stored and passed to the builder).

  // Single value of column iIndex, kind _AttributeProc; QORA5SingleRecordBuilder. Sub-infos 12
  // to 14 turn a UUID into 32 hexadecimal digits. iShiftable 1: a merge moves the column; any
  // other value keeps it where it is (it then names a column of the merged definition).
  HRESULT AddAttributeProcessor(QORA5ProcessorSubInfo iSubInfo, int iIndex,
                                QORPLMTypeId_Classification iClassification, unsigned char iShiftable);
  // Single value, sub-info 8, shiftable; its builder gets SetAllExtensionName(iAllExtensionName).
  HRESULT AddAttributeInterfaceProcessor(int iIndex, bool iAllExtensionName,
                                         QORPLMTypeId_Classification iClassification);
  // Single value, sub-info 10, shiftable; its builder gets SetIRPC(iIRPC).
  HRESULT AddAttributeReservedProcessor(int iIndex, bool iIRPC, QORPLMTypeId_Classification iClassification);
  // The list of columns iFirstIndex .. iFirstIndex + iNbElem - 1, kind _SDProc;
  // QORA5MultiRecordBuilder. A merge moves every column. iNbElem must lie in 1..49: any other
  // count stops the process (fatal error of the calling code).
  HRESULT AddSDProcessor(QORA5ProcessorSubInfo iSubInfo, int iFirstIndex, int iNbElem,
                         QORPLMTypeId_Classification iClassification);
  // PLM identifier from three UUID columns and a type column, kind _PLMIDProc, sub-info 1 to 3
  // (else E_INVALIDARG); QORA5PLMIDRecordBuilder with the same classification. A merge moves the
  // three UUID columns, and the type column when iTypeIndexShifts.
  HRESULT AddPLMIDProcessor(QORA5ProcessorSubInfo iSubInfo, int iPhysicalIdIndex, int iSecondIdIndex,
                            int iThirdIdIndex, int iTypeIndex, bool iTypeIndexShifts,
                            QORPLMTypeId_Classification iClassification);
  // The same for the optional identifiers, sub-info 4 to 7 (else E_INVALIDARG); the builder
  // gets its own classification, iBuilderClassification.
  HRESULT AddPLMIDProcessor(QORA5ProcessorSubInfo iSubInfo, int iPhysicalIdIndex, int iSecondIdIndex,
                            int iThirdIdIndex, int iTypeIndex, bool iTypeIndexShifts,
                            QORPLMTypeId_Classification iClassification,
                            QORPLMTypeId_Classification iBuilderClassification);
  // Semantic relations (iprocName _SRProc) or path types (_PathTypeProc) of each row, with the
  // type, owner (physical identifier), path-type-names and identifier columns, and the
  // attribute map built at once from iFieldDescriptions, firstAttrIndex and nbAttr (the array
  // is not kept); QORA5SRAndPTRecordBuilder. The sub-info: 19 when isKindOfSR is 1 and
  // isSlimSR non-zero, 18 when isKindOfSR is 1, 20 for a pure path type; iUnused is not read.
  // iIdentifierIndex -1 says the rows have no identifier column; the row builders need one, so
  // every row of such a processor fails. The identifier column does not move in a merge.
  // Refused with E_INVALIDARG: a type, owner or path-type-names column below 1, an identifier
  // column of 0 or below -1.
  // Not checked: the attribute run (the map leaves out the columns the descriptions do not
  // describe). A negative nbAttr maps no attribute. Logged as an abend and still created:
  // _SRProc with isKindOfSR other than 1 (the processor then refuses every row). Stops the
  // process (fatal errors of the calling code): nbAttr of 50 or more, a kind other than
  // _SRProc and _PathTypeProc.
  HRESULT AddSRAndPathDataProcessor(QORA5Processor iprocName, int iTypeIndex, int iPhysicalIdIndex,
                                    int iPathTypeNamesIndex, int iIdentifierIndex, unsigned char isKindOfSR,
                                    const QOROmxArray<QORA5::FieldDescription>& iFieldDescriptions,
                                    int firstAttrIndex, int nbAttr, unsigned char isSlimSR,
                                    unsigned char iUnused,
                                    QORPLMPathDataEnum::ePathStateOfLoading iPathStateOfLoading,
                                    QORPLMTypeId_Classification iClassification);

  // The first processor, in insertion order, of that kind, sub-info and classification: S_OK,
  // with one more reference for the caller, who releases it. E_FAIL when none matches.
  // oProcessor must be null on entry: otherwise an assertion report, E_INVALIDARG, and
  // oProcessor is left alone.
  HRESULT GetProcessor(int iKind, int iSubInfo, QORPLMTypeId_Classification iClassification,
                       QORA5AbstractProcessor*& oProcessor);
  // (processor, builder) pairs in the map's order (insertion order). The pointers are borrowed:
  // they stay valid while this definition holds them.
  QOROmxMapIter<QORA5AbstractProcessor*, QORA5AbstractRecordBuilder*> GetBuildersIterator() const;

  // The process-wide force-synchronization flag: 1 when "XDRNForceSynchro" was set, with any
  // value, when the library was loaded; 0 otherwise. Fixed for the life of the process.
  static unsigned char GetForceSynchro();

private:
  // Common steps of every Add...Processor: keeps the processor and its builder, reporting an
  // assertion failure and E_INVALIDARG when the set or the map refuses them. Takes over the
  // caller's references to both.
  HRESULT _AddProcessorAndBuilder(QORA5AbstractProcessor* iProc, QORA5AbstractRecordBuilder* iBuilder);

  QOROmxBaseOrderedOSet<QORA5AbstractProcessor> _processors;
  QOROmxBaseMap<QORA5AbstractProcessor, QORA5AbstractRecordBuilder> _builders;
};
