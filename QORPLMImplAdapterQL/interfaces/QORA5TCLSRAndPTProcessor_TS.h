// QORA5TCLSRAndPTProcessor_TS: the column processor of the semantic relations (SR) and path
// types (PT) of a reply row.
//
// One processor reads, for every row, the owner column, the type, path-type-names and
// identifier columns and the named attribute lists of the row (PathOrders, PathElements,
// IDRel, Roles, Categories and, for rows that are not slim, AppIndexes, PrivateDatas,
// SyncDomain, SyncSpec, SyncValue, OutOfScopes, interfaces), and yields one list: a boxed
// QORPLMSemanticRelation_TS per relation (kind _SRProc) or a boxed QORPLMPathDataH_TS per path
// (kind _PathTypeProc). Create it with QORA5TCLCsvRowDefinition_TS::AddSRAndPathDataProcessor;
// the definition runs it on every row. Take the values out with QORPLMOmxHelpers_TS.
//
// Example, slim relations over columns 5 to 9:
//
//   QOROmxComPtr<QORA5FieldParser> elements;
//   elements.Attach(new QORA5SRParser()); // the column description takes its own reference
//   def->AddColumn(QORA5::FieldDescription("type", QORA5::FieldText));
//   def->AddColumn(QORA5::FieldDescription("physicalid", QORA5::FieldUuid));
//   def->AddColumn(QORA5::FieldDescription("PathTypes", QORA5::FieldText, 1));
//   def->AddColumn(QORA5::FieldDescription("idsOfPathType", QORA5::FieldText, 1));
//   def->AddColumn(QORA5::FieldDescription("PathOrders", QORA5::FieldInt, 1));
//   def->AddColumn(QORA5::FieldDescription("PathElements", QORA5::FieldText, 1, elements.Get()));
//   def->AddColumn(QORA5::FieldDescription("IDRel", QORA5::FieldInt, 1));
//   def->AddColumn(QORA5::FieldDescription("Roles", QORA5::FieldInt, 1));
//   def->AddColumn(QORA5::FieldDescription("Categories", QORA5::FieldInt, 1));
//   def->AddSRAndPathDataProcessor(_SRProc, 1, 2, 3, 4, /*isKindOfSR=*/1, def->GetColumns(), 5, 5,
//                                  /*isSlimSR=*/1, 0, QORPLMPathDataEnum::ePathFullyLoaded,
//                                  QORPLMTypeId_BusinessObject);
//   ... // a row read, then def->Finish(row)
//   const QOROmxAny* relations = row.GetProcessedData(processor); // null when the row failed
//   QORPLMSemanticRelation_TS first;
//   if (relations && relations->Size() > 0)
//     QORPLMOmxHelpers_TS::GetSemanticRelation_TS(*relations, first, 1);
//
// Reply data is never trusted: a row whose lists disagree, or whose columns or attributes are
// missing or of another kind, fails with E_FAIL and a report on the row, never a crash.
// Arguments of the calling code are not checked here beyond the two fatal checks of the
// constructor; the row definition refuses columns below 1.
//
// Threads: the processor takes no lock and keeps nothing between rows. ProcessCsvRow and the
// accessors only read the processor, so it may process rows on several threads at once.
// ShiftColumns belongs to setting up the definition and must not run meanwhile.
#pragma once

#include "QORA5Processor.h"
#include "QORA5ProcessorSubInfo.h"
#include "QORTCLThreadSafeExport.h"

#include "QORPlatform.h"

class QORA5TCLSROrPTBuilder;
class QORPLMElementH_TS;
class QORPLMSynchronizationDomains_TS;

class QORTCLTHREADSAFE_API QORA5TCLSRAndPTProcessor_TS : public QORA5AbstractProcessor
{
public:
  // Columns count from 1; iIdentifierIndex -1 says the rows have no identifier column (the row
  // builders then fail every row). The attribute map is built at once from iFieldDescriptions:
  // the nbAttr columns from firstAttrIndex, each named by its description; columns the array
  // does not describe are left out, and a negative nbAttr maps none. The sub-info is stored
  // as given (the row builders refuse one other than 18, 19 and 20).
  // Stops the process (fatal errors of the calling code, never of reply data): nbAttr of 50
  // (nbMaxAttr) or more, "AssertionFailed:nbAttr<nbMaxAttr"; iprocName neither _SRProc nor
  // _PathTypeProc, "AssertionFailed:iprocName==_SRProc || iprocName==_PathTypeProc".
  // A new processor holds one reference, its creator's.
  QORA5TCLSRAndPTProcessor_TS(QORA5Processor iprocName, QORA5ProcessorSubInfo iSubInfo, int iTypeIndex,
                              int iPhysicalIdIndex, int iPathTypeNamesIndex, int iIdentifierIndex,
                              const QOROmxArray<QORA5::FieldDescription>& iFieldDescriptions, int firstAttrIndex,
                              int nbAttr, QORPLMPathDataEnum::ePathStateOfLoading iPathStateOfLoading,
                              QORPLMTypeId_Classification iClassification);
  // Copies kind, sub-info, classification, columns, state of loading and attribute map.
  QORA5TCLSRAndPTProcessor_TS(const QORA5TCLSRAndPTProcessor_TS& iOther);
  QORA5TCLSRAndPTProcessor_TS& operator=(const QORA5TCLSRAndPTProcessor_TS&) = delete;
  ~QORA5TCLSRAndPTProcessor_TS() override;

  // First the owner: when the owner column names a UUID field, the row's physical identifier
  // becomes that UUID; otherwise "Finish : Owner of SR and PT not available" is reported on the
  // row (error list, status E_FAIL), the physical identifier becomes an empty value, and the
  // row is processed all the same. Then the row builder of the kind: relation rows for
  // _SRProc; for _PathTypeProc, by state of loading, the identifier rows (2), the identifier
  // and IDRel rows (4) or the all-attribute rows (any other state).
  // S_OK: one boxed value per relation or path appended to oValue, in row order; a row that
  // holds none leaves oValue as it came. E_FAIL: "Finish : SRAndPathTypeGeneration has failed"
  // is reported on the row, and oValue keeps what it came with plus the values of the paths
  // before the failing one (an oValue that came without value and got none stays without
  // value); the row definition keeps nothing of a failed processor.
  HRESULT ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue) override;
  // Moves the type, owner and path-type-names columns and the attribute map by iShift, without
  // any check; the identifier column is not moved.
  void ShiftColumns(int iShift) override;

  // The (isKindOfSR, isSlimSR) flags of the sub-info: 18 (1, 0), 19 (1, 1), 20 (0, 0), S_OK.
  // E_FAIL for any other sub-info, both outputs unchanged.
  HRESULT Convert(unsigned char& isKindOfSR, unsigned char& isSlimSR) const;
  // The text of the type column: S_OK. E_FAIL, oTypeName unchanged, when the column names no
  // field of the row or the field does not hold exactly one text; E_FAIL with oTypeName empty
  // for an empty text.
  HRESULT GetTypeName(const QORA5::CsvRow& iRow, QORUnicodeString& oTypeName) const;
  // A copy of the path-type-names field, whatever its kind: S_OK. E_FAIL, output unchanged,
  // when the column names no field of the row.
  HRESULT GetPathTypeNames(const QORA5::CsvRow& iRow, QOROmxAny& oPathTypeNames) const;
  // A copy of the field of the attribute iName: S_OK. E_FAIL, output unchanged, for a name the
  // map does not hold or a column beyond the row.
  HRESULT GetAttributeValue(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName, QOROmxAny& oValue) const;
  // Replaces oNames with the mapped attribute names, in column order.
  void ListAttribute(QOROmxArray<QOROmxKeyString>& oNames) const;

  // nbAttr must stay below this.
  static constexpr int nbMaxAttr = 50;

private:
  friend struct QORA5TCLSRAndPTProcessorTestAccess;

  // Column accessors.
  HRESULT _GetIdentifier(const QORA5::CsvRow& iRow, QOROmxAny& oValue) const;
  HRESULT _GetPhysicalId(const QORA5::CsvRow& iRow, QOROmxAny& oValue) const;
  // The same fields without a copy, or null.
  const QOROmxAny* _FindIdentifier(const QORA5::CsvRow& iRow) const;
  const QOROmxAny* _FindPathTypeNames(const QORA5::CsvRow& iRow) const;
  // The text GetTypeName gives, read in place; empty wherever GetTypeName fails.
  std::string_view _TypeNameView(const QORA5::CsvRow& iRow) const;
  // nbAttr itself; fatal from nbMaxAttr on, checked before the attribute map is built.
  static int _CheckedNbAttr(int nbAttr);

  // Dispatch.
  HRESULT _SRAndPathTypeBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const;
  HRESULT _PathTypeBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const;

  // Path elements.
  void _IndexForPathElementBuilder(const QOROmxAny& iPathOrders, QOROmxArray<QOROmxPair<int, int>>& ioRanges) const;
  HRESULT _PathElementsBuilder(const QOROmxAny& PathElements, const QOROmxAny& oosVal, int beginningOfIndex,
                               int nbIdPerSR, unsigned char isKindOfSR, unsigned char isSlimSR,
                               QOROmxArray<QORPLMElementH_TS>& arrayOfElem) const;
  void _ElementBuilder(const QOROmxAny& iElementValue, const QOROmxAny& iOutOfScope, unsigned char isKindOfSR,
                       unsigned char isSlimSR, QORPLMElementH_TS& oElement) const;

  // Synchronization links.
  // The texts are read in place (views into the row's fields). With ioLast, the names of the
  // previous call are reused when SyncSpec is the same text, and these are remembered; the
  // texts it keeps views of must outlive it.
  struct SyncNames;
  HRESULT _LinkOnAttrBuilder(std::string_view type, std::string_view SyncDomain, std::string_view SyncSpec,
                             std::string_view SyncValue, QOROmxArray<QORPLMSynchronizationDomains_TS>& ioSyncDomains,
                             SyncNames* ioLast = nullptr) const;
  // _LinkOnAttrBuilder with its failure traced.
  HRESULT _SyncDomainsOfPath(std::string_view type, std::string_view SyncDomain, std::string_view SyncSpec,
                             std::string_view SyncValue, QOROmxArray<QORPLMSynchronizationDomains_TS>& ioSyncDomains,
                             SyncNames* ioLast = nullptr) const;
  // One non-slim path of a path type of relations: its synchronization domain, then the
  // builder's non-slim build, each failure traced.
  HRESULT _BuildNoSlimPath(QORA5TCLSROrPTBuilder& ioBuilder, const QORUnicodeString& type,
                           const QORUnicodeString& pathType, int CategoryToUse, int RoleToUse,
                           const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
                           const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, const QOROmxAny& PrivateDataToUse,
                           const QOROmxAny& AppIndexToUse, std::string_view SyncDomain, std::string_view SyncSpec,
                           std::string_view SyncValue, const QOROmxAny& interfaces, QOROmxAny& ioOutVal) const;

  // Row builders.
  HRESULT _SRTypeBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const;
  HRESULT _PathTypeAllAttributesBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const;
  HRESULT _PathTypeIdAttributeBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const;
  HRESULT _PathTypeIdIDRelAttributeBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const;
  // Shared steps of the two by-identifier row builders.
  HRESULT _PathTypeByIdBuilder(QORA5::CsvRow& ioRow, unsigned char iWithIDRel, QOROmxAny& ioOutVal) const;

  // Error report (trace only).
  void _PostError(const QORA5::CsvRow& iRow, unsigned char isSlimSR, const QORUnicodeString& iMethodName,
                  const QORUnicodeString& iErrorStep) const;
  void _DumpListOfInt(const QOROmxKeyString& iName, const QOROmxAny& iValue) const;
  void _DumpListOfString(const QOROmxKeyString& iName, const QOROmxAny& iValue) const;
  QORUnicodeString _DumpPhysicalId(const QORA5::CsvRow& iRow) const;

  int _typeIndex;
  int _physicalIdIndex;
  int _pathTypeNamesIndex;
  int _identifierIndex;
  QORPLMPathDataEnum::ePathStateOfLoading _pathStateOfLoading;
  QORTCLMapAttrNameWithPos _mapAttrNameWithPos;

public:
  // Columns of the attribute lists that the row builders read, looked up in the attribute
  // map once and moved with it.
  struct ListColumns
  {
    int PathOrders = 0;
    int PathElements = 0;
    int IDRel = 0;
    int Roles = 0;
    int Categories = 0;
    int AppIndexes = 0;
    int PrivateDatas = 0;
    int SyncDomain = 0;
    int SyncSpec = 0;
    int SyncValue = 0;
    int OutOfScopes = 0;
    int interfaces = 0;
  };

private:
  ListColumns _listColumns;
};
