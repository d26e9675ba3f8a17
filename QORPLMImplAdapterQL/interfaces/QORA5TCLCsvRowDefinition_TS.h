// Row definition of one query reply: the column processors, in insertion order, and the
// record builder of each. Built by one thread, then only read: Finish may run on several
// threads at once.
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
  QORA5TCLCsvRowDefinition_TS();
  // Shares the other definition's processors and builders (counts raised, nothing cloned).
  QORA5TCLCsvRowDefinition_TS(const QORA5TCLCsvRowDefinition_TS& iOther);
  QORA5TCLCsvRowDefinition_TS& operator=(const QORA5TCLCsvRowDefinition_TS&) = delete;
  ~QORA5TCLCsvRowDefinition_TS() override;

  // Runs every processor on the row and stores their values in it, then checks the row's
  // column count. Takes no lock and changes neither the definition nor its processors.
  virtual void Finish(QORA5::CsvRow& ioRow) const;
  // Through the base, only the columns are merged.
  using QORA5::CsvRowDefinition::AppendDefinition;
  // Merges iOther behind this definition: its processors (shared, their columns shifted by
  // this definition's column count), its builders and its columns. iOther may be this.
  virtual void AppendDefinition(QORA5TCLCsvRowDefinition_TS* iOther);
  // A null other does nothing; without this overload the null literal would fit both of the
  // above equally.
  void AppendDefinition(std::nullptr_t) {}

  HRESULT AddAttributeProcessor(QORA5ProcessorSubInfo iSubInfo, int iIndex,
                                QORPLMTypeId_Classification iClassification, unsigned char iShiftable);
  HRESULT AddAttributeInterfaceProcessor(int iIndex, bool iAllExtensionName,
                                         QORPLMTypeId_Classification iClassification);
  HRESULT AddAttributeReservedProcessor(int iIndex, bool iIRPC, QORPLMTypeId_Classification iClassification);
  HRESULT AddSDProcessor(QORA5ProcessorSubInfo iSubInfo, int iFirstIndex, int iNbElem,
                         QORPLMTypeId_Classification iClassification);
  // Sub-info 1 to 3.
  HRESULT AddPLMIDProcessor(QORA5ProcessorSubInfo iSubInfo, int iPhysicalIdIndex, int iSecondIdIndex,
                            int iThirdIdIndex, int iTypeIndex, bool iTypeIndexShifts,
                            QORPLMTypeId_Classification iClassification);
  // Sub-info 4 to 7; the builder gets its own classification.
  HRESULT AddPLMIDProcessor(QORA5ProcessorSubInfo iSubInfo, int iPhysicalIdIndex, int iSecondIdIndex,
                            int iThirdIdIndex, int iTypeIndex, bool iTypeIndexShifts,
                            QORPLMTypeId_Classification iClassification,
                            QORPLMTypeId_Classification iBuilderClassification);
  HRESULT AddSRAndPathDataProcessor(QORA5Processor iprocName, int iTypeIndex, int iPhysicalIdIndex,
                                    int iPathTypeNamesIndex, int iIdentifierIndex, unsigned char isKindOfSR,
                                    const QOROmxArray<QORA5::FieldDescription>& iFieldDescriptions,
                                    int firstAttrIndex, int nbAttr, unsigned char isSlimSR,
                                    unsigned char iUnused,
                                    QORPLMPathDataEnum::ePathStateOfLoading iPathStateOfLoading,
                                    QORPLMTypeId_Classification iClassification);

  // The first processor, in insertion order, of that kind, sub-info and classification, with
  // one more reference for the caller. oProcessor must be null on entry (else E_INVALIDARG);
  // E_FAIL when none matches.
  HRESULT GetProcessor(int iKind, int iSubInfo, QORPLMTypeId_Classification iClassification,
                       QORA5AbstractProcessor*& oProcessor);
  // (processor, builder) pairs in the map's order (insertion order).
  QOROmxMapIter<QORA5AbstractProcessor*, QORA5AbstractRecordBuilder*> GetBuildersIterator() const;

  // The process-wide force-synchronization flag: 1 when "XDRNForceSynchro" was set, with any
  // value, when the library was loaded.
  static unsigned char GetForceSynchro();

private:
  // Common steps of every Add...Processor: keeps the processor and its builder, reporting an
  // assertion failure and E_INVALIDARG when the set or the map refuses them. Takes over the
  // caller's references to both.
  HRESULT _AddProcessorAndBuilder(QORA5AbstractProcessor* iProc, QORA5AbstractRecordBuilder* iBuilder);

  QOROmxBaseOrderedOSet<QORA5AbstractProcessor> _processors;
  QOROmxBaseMap<QORA5AbstractProcessor, QORA5AbstractRecordBuilder> _builders;
};
