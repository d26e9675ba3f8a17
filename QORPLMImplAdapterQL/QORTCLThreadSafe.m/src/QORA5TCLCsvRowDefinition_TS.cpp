#include "QORA5TCLCsvRowDefinition_TS.h"

#include "QORA5TCLMultiProcessor_TS.h"
#include "QORA5TCLPLMIDProcessor_TS.h"
#include "QORA5TCLSRAndPTProcessor_TS.h"
#include "QORA5TCLSingleProcessor_TS.h"
#include "QORTCLThreadSafeInit.h"

#include "QORAsyncTrace.h"
#include "QORPlatformConversions.h"

namespace
{
// Columns count from 1, and a merge moves a processor just past the receiving definition's
// columns, so a column below 1 never names a column of the part that created the processor:
// every row would fail on it (the root row of an expand query would give no value).
inline bool NamesNoColumn(int iColumn)
{
  return iColumn < 1;
}
} // namespace

QORA5TCLCsvRowDefinition_TS::QORA5TCLCsvRowDefinition_TS() = default;

QORA5TCLCsvRowDefinition_TS::QORA5TCLCsvRowDefinition_TS(const QORA5TCLCsvRowDefinition_TS& iOther)
  : QORA5::CsvRowDefinition(iOther), _processors(iOther._processors), _builders(iOther._builders)
{
}

QORA5TCLCsvRowDefinition_TS::~QORA5TCLCsvRowDefinition_TS()
{
  _builders.RemoveAll();
  _processors.RemoveAll();
}

void QORA5TCLCsvRowDefinition_TS::Finish(QORA5::CsvRow& ioRow) const
try
{
  QORAsync::Trace trace("ADP", 0, nullptr);
  QORA5AbstractProcessor* proc = nullptr;
  QOROmxBaseOrderedOSet<QORA5AbstractProcessor>::ConstIterator it(_processors);
  while (it.Next(proc))
  {
    if (!proc)
    {
      trace.StartNewTrace(1) << "QORA5TCLCsvRowDefinition_TS::Finish() Process CSV row failed: processor is NULL"
                             << QORAsync::EoT;
      continue;
    }
    // Every processor runs, whatever the earlier ones returned; a failed one keeps no value.
    QOROmxAny value;
    // Out of memory is no fault of the row: Finish has no result to report it with, and a row
    // missing a value would pass for a row with bad data.
    HRESULT hr = QOROmx::Internals::OutOfMemoryIsFatal(proc->ProcessCsvRow(ioRow, value));
    if (FAILED(hr))
      trace.StartNewTrace(1) << "Process CSV row failed:" << ioRow << QORAsync::EoT;
    else
      QOROmx::Internals::OutOfMemoryIsFatal(ioRow.AddProcessedData(proc, value));
  }

  int nbData = ioRow.GetNbData();
  int expected = ioRow.GetExpectedDataSize();
  if (nbData == expected)
    return;
  // The root row of an expand query may carry fewer columns.
  if (QORA5CsvRowUtils::IsRowRootFromAnExpandQuery(ioRow) && ioRow.GetStatus() == S_FALSE)
  {
    ioRow.SetStatus(S_OK);
    return;
  }
  QOROmxTextStream text;
  text << "Record error : bad number of column in returned message " << nbData << " instead of " << expected
       << QOROmxTextStream::endl;
  QOROmxAny error;
  error.MakeEmptyMap();
  QOROmx::Internals::OutOfMemoryIsFatal(error.MapSetValue("badnbofcolumn", QOROmxAny(std::string_view(text.Std()))));
  ioRow.AddError(error);
  ioRow.SetStatus(E_FAIL);
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

void QORA5TCLCsvRowDefinition_TS::AppendDefinition(QORA5TCLCsvRowDefinition_TS* iOther)
{
  if (!iOther)
    return;
  int shift = GetColumnCount();
  // Take the other's processors and builder entries before changing anything: iOther may be
  // this definition, whose set and map are written below. The copies hold their own
  // references.
  QOROmxBaseOrderedOSet<QORA5AbstractProcessor> processors(iOther->_processors);
  QOROmxBaseMap<QORA5AbstractProcessor, QORA5AbstractRecordBuilder> builders(iOther->_builders);

  // Processors are shared, not copied: the other definition sees the moved columns too. One
  // already held keeps its single entry but is moved all the same.
  QORA5AbstractProcessor* proc = nullptr;
  QOROmxBaseOrderedOSet<QORA5AbstractProcessor>::ConstIterator procIt(processors);
  while (procIt.Next(proc))
  {
    if (proc)
      proc->ShiftColumns(shift);
    QOROmx::Internals::OutOfMemoryIsFatal(_processors.InsertItem(proc));
  }

  QORAsync::Trace trace("ADP", 0, nullptr);
  QORA5AbstractProcessor* key = nullptr;
  QORA5AbstractRecordBuilder* builder = nullptr;
  QOROmxMapIter<QORA5AbstractProcessor*, QORA5AbstractRecordBuilder*> builderIt = builders.Iter();
  while (builderIt.Next(key, builder))
    if (!_builders.Insert(key, builder))
      trace.StartNewTrace(1) << "Conflict during builders merge: Processor already exists." << QORAsync::EoT;

  // The base reads the other's columns before it appends them.
  QORA5::CsvRowDefinition::AppendDefinition(iOther);
}

HRESULT QORA5TCLCsvRowDefinition_TS::AddAttributeProcessor(QORA5ProcessorSubInfo iSubInfo, int iIndex,
                                                           QORPLMTypeId_Classification iClassification,
                                                           unsigned char iShiftable)
{
  if (NamesNoColumn(iIndex))
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  QORA5AbstractProcessor* proc =
    new QORA5TCLSingleProcessor_TS(_AttributeProc, iSubInfo, iIndex, iClassification, iShiftable);
  QORA5AbstractRecordBuilder* builder = new QORA5SingleRecordBuilder(_AttributeProc, iSubInfo);
  return _AddProcessorAndBuilder(proc, builder);
}

HRESULT QORA5TCLCsvRowDefinition_TS::AddAttributeInterfaceProcessor(int iIndex, bool iAllExtensionName,
                                                                    QORPLMTypeId_Classification iClassification)
{
  if (NamesNoColumn(iIndex))
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  QORA5AbstractProcessor* proc =
    new QORA5TCLSingleProcessor_TS(_AttributeProc, _AttributeInterface, iIndex, iClassification, 1);
  QORA5SingleRecordBuilder* builder = new QORA5SingleRecordBuilder(_AttributeProc, _AttributeInterface);
  builder->SetAllExtensionName(iAllExtensionName);
  return _AddProcessorAndBuilder(proc, builder);
}

HRESULT QORA5TCLCsvRowDefinition_TS::AddAttributeReservedProcessor(int iIndex, bool iIRPC,
                                                                   QORPLMTypeId_Classification iClassification)
{
  if (NamesNoColumn(iIndex))
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  QORA5AbstractProcessor* proc =
    new QORA5TCLSingleProcessor_TS(_AttributeProc, _AttributeReserved, iIndex, iClassification, 1);
  QORA5SingleRecordBuilder* builder = new QORA5SingleRecordBuilder(_AttributeProc, _AttributeReserved);
  builder->SetIRPC(iIRPC);
  return _AddProcessorAndBuilder(proc, builder);
}

HRESULT QORA5TCLCsvRowDefinition_TS::AddSDProcessor(QORA5ProcessorSubInfo iSubInfo, int iFirstIndex, int iNbElem,
                                                    QORPLMTypeId_Classification iClassification)
{
  // The run ascends from its first column; how far it reaches is checked against each row.
  if (NamesNoColumn(iFirstIndex))
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  QORA5AbstractProcessor* proc = new QORA5TCLMultiProcessor_TS(_SDProc, iSubInfo, iNbElem, iFirstIndex, iClassification);
  QORA5AbstractRecordBuilder* builder = new QORA5MultiRecordBuilder(_SDProc, iSubInfo);
  return _AddProcessorAndBuilder(proc, builder);
}

HRESULT QORA5TCLCsvRowDefinition_TS::AddPLMIDProcessor(QORA5ProcessorSubInfo iSubInfo, int iPhysicalIdIndex,
                                                       int iSecondIdIndex, int iThirdIdIndex, int iTypeIndex,
                                                       bool iTypeIndexShifts,
                                                       QORPLMTypeId_Classification iClassification)
{
  if (iSubInfo < _PLMIDRowPhysicalId || iSubInfo > _PLMIDMayBeMissing)
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  if (NamesNoColumn(iPhysicalIdIndex) || NamesNoColumn(iSecondIdIndex) || NamesNoColumn(iThirdIdIndex) ||
      NamesNoColumn(iTypeIndex))
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  QORA5TCLPLMIDProcessor_TS* proc =
    new QORA5TCLPLMIDProcessor_TS(_PLMIDProc, iSubInfo, iPhysicalIdIndex, iSecondIdIndex, iThirdIdIndex, iTypeIndex,
                                  iTypeIndexShifts ? 1 : 0, iClassification);
  QORA5PLMIDRecordBuilder* builder = new QORA5PLMIDRecordBuilder(_PLMIDProc, iSubInfo, iClassification);
  return _AddProcessorAndBuilder(proc, builder);
}

HRESULT QORA5TCLCsvRowDefinition_TS::AddPLMIDProcessor(QORA5ProcessorSubInfo iSubInfo, int iPhysicalIdIndex,
                                                       int iSecondIdIndex, int iThirdIdIndex, int iTypeIndex,
                                                       bool iTypeIndexShifts,
                                                       QORPLMTypeId_Classification iClassification,
                                                       QORPLMTypeId_Classification iBuilderClassification)
{
  if (iSubInfo < _PLMIDOptional4 || iSubInfo > _PLMIDOptional7)
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  if (NamesNoColumn(iPhysicalIdIndex) || NamesNoColumn(iSecondIdIndex) || NamesNoColumn(iThirdIdIndex) ||
      NamesNoColumn(iTypeIndex))
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  QORA5TCLPLMIDProcessor_TS* proc =
    new QORA5TCLPLMIDProcessor_TS(_PLMIDProc, iSubInfo, iPhysicalIdIndex, iSecondIdIndex, iThirdIdIndex, iTypeIndex,
                                  iTypeIndexShifts ? 1 : 0, iClassification);
  QORA5PLMIDRecordBuilder* builder = new QORA5PLMIDRecordBuilder(_PLMIDProc, iSubInfo, iBuilderClassification);
  return _AddProcessorAndBuilder(proc, builder);
}

HRESULT QORA5TCLCsvRowDefinition_TS::AddSRAndPathDataProcessor(
  QORA5Processor iprocName, int iTypeIndex, int iPhysicalIdIndex, int iPathTypeNamesIndex, int iIdentifierIndex,
  unsigned char isKindOfSR, const QOROmxArray<QORA5::FieldDescription>& iFieldDescriptions, int firstAttrIndex,
  int nbAttr, unsigned char isSlimSR, unsigned char /*iUnused*/,
  QORPLMPathDataEnum::ePathStateOfLoading iPathStateOfLoading, QORPLMTypeId_Classification iClassification)
{
  // Every row builder needs the type and path-type-names columns, and every row is checked for
  // its owner. The identifier column does not move in a merge; -1 says the rows have none.
  if (NamesNoColumn(iTypeIndex) || NamesNoColumn(iPhysicalIdIndex) || NamesNoColumn(iPathTypeNamesIndex) ||
      (NamesNoColumn(iIdentifierIndex) && iIdentifierIndex != -1))
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  QORA5ProcessorSubInfo subInfo = _SubInfoNone;
  if (iprocName == _SRProc)
  {
    if (isKindOfSR == 1)
      subInfo = isSlimSR ? _SRSlim : _SRNotSlim;
    else
    {
      QORSysLogAbend("***ERROR*** Oh my god, you are lost man, you have requested SR and we are in front of a pure path type.");
      // The caller described a pure path type: such a relation processor refuses its rows.
      subInfo = _PurePathType;
    }
  }
  else if (iprocName == _PathTypeProc)
  {
    if (isKindOfSR == 1)
      subInfo = isSlimSR ? _SRSlim : _SRNotSlim;
    else
      subInfo = _PurePathType;
  }
  else
    QORSysLogAbend("***ERROR*** Oh my god, you are lost man, iProc should be a _SRProc or a _PathTypeProc.");

  QORA5TCLSRAndPTProcessor_TS* processor =
    new QORA5TCLSRAndPTProcessor_TS(iprocName, subInfo, iTypeIndex, iPhysicalIdIndex, iPathTypeNamesIndex,
                                    iIdentifierIndex, iFieldDescriptions, firstAttrIndex, nbAttr,
                                    iPathStateOfLoading, iClassification);
  QORA5SRAndPTRecordBuilder* builder = new QORA5SRAndPTRecordBuilder(iprocName, subInfo);
  return _AddProcessorAndBuilder(processor, builder);
}

HRESULT QORA5TCLCsvRowDefinition_TS::GetProcessor(int iKind, int iSubInfo, QORPLMTypeId_Classification iClassification,
                                                  QORA5AbstractProcessor*& oProcessor)
{
  if (oProcessor)
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    return E_INVALIDARG;
  }
  QORA5AbstractProcessor* proc = nullptr;
  QOROmxBaseOrderedOSet<QORA5AbstractProcessor>::ConstIterator it(_processors);
  while (it.Next(proc))
    if (proc && proc->GetKind() == iKind && proc->GetSubInfo() == iSubInfo &&
        proc->GetClassification() == iClassification)
    {
      proc->AddRef();
      oProcessor = proc;
      return S_OK;
    }
  return E_FAIL;
}

QOROmxMapIter<QORA5AbstractProcessor*, QORA5AbstractRecordBuilder*> QORA5TCLCsvRowDefinition_TS::GetBuildersIterator() const
{
  return _builders.Iter();
}

unsigned char QORA5TCLCsvRowDefinition_TS::GetForceSynchro()
{
  return QORTCLThreadSafeInternal::IsForceSynchro() ? 1 : 0;
}

HRESULT QORA5TCLCsvRowDefinition_TS::_AddProcessorAndBuilder(QORA5AbstractProcessor* iProc,
                                                             QORA5AbstractRecordBuilder* iBuilder)
{
  // Out of memory is no refusal: the caller hears of it, and nothing was kept.
  HRESULT hr = iProc ? _processors.InsertItem(iProc) : E_INVALIDARG;
  if (hr != S_OK && hr != E_OUTOFMEMORY)
  {
    __OmyAssertionFailed(__FILE__, __LINE__);
    hr = E_INVALIDARG;
  }
  else if (hr == S_OK && !_builders.Insert(iProc, iBuilder))
  {
    // The processor stays in the set without a builder.
    __OmyAssertionFailed(__FILE__, __LINE__);
    hr = E_INVALIDARG;
  }
  // The set and the map hold their own references.
  if (iBuilder)
    iBuilder->Release();
  if (iProc)
    iProc->Release();
  return hr;
}
