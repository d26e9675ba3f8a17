// Column processor of the semantic relations and path types of a reply row: it reads the
// owner, the fixed columns and the named attribute lists of the row and yields one list of
// boxed semantic relations (kind _SRProc) or of boxed path data (kind _PathTypeProc).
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
  // nbAttr must lie in 0 .. nbMaxAttr - 1 and iprocName be _SRProc or _PathTypeProc: both are
  // arguments of the calling code, a breach stops the process.
  QORA5TCLSRAndPTProcessor_TS(QORA5Processor iprocName, QORA5ProcessorSubInfo iSubInfo, int iTypeIndex,
                              int iPhysicalIdIndex, int iPathTypeNamesIndex, int iIdentifierIndex,
                              const QOROmxArray<QORA5::FieldDescription>& iFieldDescriptions, int firstAttrIndex,
                              int nbAttr, QORPLMPathDataEnum::ePathStateOfLoading iPathStateOfLoading,
                              QORPLMTypeId_Classification iClassification);
  QORA5TCLSRAndPTProcessor_TS(const QORA5TCLSRAndPTProcessor_TS& iOther);
  QORA5TCLSRAndPTProcessor_TS& operator=(const QORA5TCLSRAndPTProcessor_TS&) = delete;
  ~QORA5TCLSRAndPTProcessor_TS() override;

  HRESULT ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue) override;
  // Moves the type, owner and path-type-names columns and the attribute map; the identifier
  // column is not moved.
  void ShiftColumns(int iShift) override;

  // The (isKindOfSR, isSlimSR) flags of the sub-info: 18 (1, 0), 19 (1, 1), 20 (0, 0).
  HRESULT Convert(unsigned char& isKindOfSR, unsigned char& isSlimSR) const;
  HRESULT GetTypeName(const QORA5::CsvRow& iRow, QORUnicodeString& oTypeName) const;
  HRESULT GetPathTypeNames(const QORA5::CsvRow& iRow, QOROmxAny& oPathTypeNames) const;
  HRESULT GetAttributeValue(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName, QOROmxAny& oValue) const;
  void ListAttribute(QOROmxArray<QOROmxKeyString>& oNames) const;

  static constexpr int nbMaxAttr = 50;

private:
  friend struct QORA5TCLSRAndPTProcessorTestAccess;

  // Column accessors.
  HRESULT _GetIdentifier(const QORA5::CsvRow& iRow, QOROmxAny& oValue) const;
  HRESULT _GetPhysicalId(const QORA5::CsvRow& iRow, QOROmxAny& oValue) const;
  // The same fields without a copy, or null.
  const QOROmxAny* _FindIdentifier(const QORA5::CsvRow& iRow) const;
  const QOROmxAny* _FindPathTypeNames(const QORA5::CsvRow& iRow) const;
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
  HRESULT _LinkOnAttrBuilder(const QORUnicodeString& type, const QORUnicodeString& SyncDomain,
                             const QORUnicodeString& SyncSpec, const QORUnicodeString& SyncValue,
                             QOROmxArray<QORPLMSynchronizationDomains_TS>& ioSyncDomains) const;
  // One non-slim path of a relation row or of a path type of relations: its synchronization
  // domain, then the builder's non-slim build, each failure traced.
  HRESULT _BuildNoSlimPath(QORA5TCLSROrPTBuilder& ioBuilder, const QORUnicodeString& type,
                           const QORUnicodeString& pathType, int CategoryToUse, int RoleToUse,
                           const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
                           const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, const QOROmxAny& PrivateDataToUse,
                           const QOROmxAny& AppIndexToUse, const QORUnicodeString& SyncDomain,
                           const QORUnicodeString& SyncSpec, const QORUnicodeString& SyncValue,
                           const QOROmxAny& interfaces, QOROmxAny& ioOutVal) const;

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
};
