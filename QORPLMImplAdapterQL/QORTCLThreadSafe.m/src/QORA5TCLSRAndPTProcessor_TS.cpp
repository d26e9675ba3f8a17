#include "QORA5TCLSRAndPTProcessor_TS.h"

#include "QORA5TCLCsvRowDefinition_TS.h"
#include "QORA5TCLPTBuilder.h"
#include "QORA5TCLSRBuilder.h"
#include "QORA5TCLSROrPTBuilder.h"
#include "QORPLMElementH_TS.h"
#include "QORPLMID_TS.h"
#include "QORPLMID_TSBoxing.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMSynchronizationDomainDatas_TS.h"
#include "QORPLMSynchronizationDomains_TS.h"
#include "QORTCLThreadSafeInit.h"

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace
{
const char* const kSourceFile = "QORPLMImplAdapterQL/QORTCLThreadSafe.m/src/QORA5TCLSRAndPTProcessor_TS";
const char* const kSRTypeBuilderName = "QORA5TCLSRAndPTProcessor_TS::_SRTypeBuilder";

using QORA5TCLSRAndPTValues::AssignText;
using QORA5TCLSRAndPTValues::HasCharacters;
using QORA5TCLSRAndPTValues::IntegerOf;
using QORA5TCLSRAndPTValues::TextOf;

// The first character of a mark that is no text: of its text form.
__attribute__((noinline)) char FirstCharOfTextForm(const QOROmxAny& iValue)
{
  if (iValue.Kind() == omx_string || iValue.IsVoid() || iValue.IsList())
    return 0;
  QORUnicodeString text(iValue);
  return text.IsEmpty() ? 0 : text.View()[0];
}

// The first character of an out-of-scope mark; 0 when there is none. Read once per element:
// a text's without a call.
inline char FirstCharOf(const QOROmxAny& iValue)
{
  std::string_view t = iValue.TextView();
  if (!t.empty())
    return t[0];
  return FirstCharOfTextForm(iValue);
}

// Process-wide empty attribute block that every synchronization data block starts from;
// built on first use (thread-safe static) and never changed.
const QOROmxKeyValueBlock& EmptyKeyValueBlock()
{
  static const QOROmxKeyValueBlock empty;
  return empty;
}

// Room in the output for the paths of a row, reserved before the first is built. Reserving
// turns an output without value into an empty list: when the row fails before a path is
// appended, the output is given back without value, as it came.
class ReservedOutput
{
public:
  ReservedOutput(QOROmxAny& ioOutVal, int iCount) : _out(ioOutVal), _cameVoid(ioOutVal.IsVoid())
  {
    // The usual output without value becomes the empty list with its room in one step.
    if (_cameVoid && iCount > 0)
      _out.MakeEmptyList(omx_void, iCount);
    else
      _out.Reserve(_out.Size() + iCount);
  }
  ~ReservedOutput()
  {
    if (_cameVoid && _out.IsList() && _out.Size() == 0)
      _out.Unset();
  }
  ReservedOutput(const ReservedOutput&) = delete;
  ReservedOutput& operator=(const ReservedOutput&) = delete;

private:
  QOROmxAny& _out;
  const bool _cameVoid;
};

QORAsync::Trace& AdpTrace()
{
  static QORAsync::Trace trace("ADP", 0, nullptr);
  return trace;
}
// The per-relation attribute lists of relation rows and of path types of relations, read in
// place (the row's fields do not move while it is processed). Non-slim rows also need the
// lists that slim rows leave out.
struct RelationLists
{
  const QOROmxAny* IDRel = nullptr;
  const QOROmxAny* Roles = nullptr;
  const QOROmxAny* Categories = nullptr;
  const QOROmxAny* AppIndexes = nullptr;
  const QOROmxAny* PrivateDatas = nullptr;
  const QOROmxAny* SyncDomain = nullptr;
  const QOROmxAny* SyncSpec = nullptr;
  const QOROmxAny* SyncValue = nullptr;
  const QOROmxAny* OutOfScopes = nullptr;
  const QOROmxAny* interfaces = nullptr;
};

using ListColumns = QORA5TCLSRAndPTProcessor_TS::ListColumns;

// A name the map does not hold; no shift moves it (the map's columns start at 1, so a
// mapped column is never told apart from this by GetColumn's 0).
constexpr int kNotMapped = INT_MIN;

int ColumnOf(const QORTCLMapAttrNameWithPos& iMap, const QOROmxKeyString& iName)
{
  const int column = iMap.GetColumn(iName);
  return column == 0 ? kNotMapped : column;
}

ListColumns ColumnsOfLists(const QORTCLMapAttrNameWithPos& iMap)
{
  const QORPLMDicPathTypeCstDef& dic = QORPLMDicPathTypeCstDef::s();
  ListColumns c;
  c.PathOrders = ColumnOf(iMap, dic.PathOrders);
  c.PathElements = ColumnOf(iMap, dic.PathElements);
  c.IDRel = ColumnOf(iMap, dic.IDRel);
  c.Roles = ColumnOf(iMap, dic.Roles);
  c.Categories = ColumnOf(iMap, dic.Categories);
  c.AppIndexes = ColumnOf(iMap, dic.AppIndexes);
  c.PrivateDatas = ColumnOf(iMap, dic.PrivateDatas);
  c.SyncDomain = ColumnOf(iMap, dic.SyncDomain);
  c.SyncSpec = ColumnOf(iMap, dic.SyncSpec);
  c.SyncValue = ColumnOf(iMap, dic.SyncValue);
  c.OutOfScopes = ColumnOf(iMap, dic.OutOfScopes);
  c.interfaces = ColumnOf(iMap, dic.interfaces);
  return c;
}

// The fields of a row in one array (they are kept in one), found once: a relation row reads a
// dozen of them.
class RowFields
{
public:
  explicit RowFields(const QORA5::CsvRow& iRow)
    : _count(iRow.GetNbData()), _fields(_count > 0 ? &iRow.GetData(1) : nullptr)
  {
  }
  // The row's field of a list column, as the attribute map finds it: null for a column that is
  // not mapped or lies beyond the row. One unsigned comparison tells columns 1 to the count
  // from the others (0, the negative ones and kNotMapped wrap to above any count).
  const QOROmxAny* At(int iColumn) const
  {
    const unsigned int offset = static_cast<unsigned int>(iColumn) - 1u;
    return offset < static_cast<unsigned int>(_count) ? _fields + offset : nullptr;
  }

private:
  const int _count;
  const QOROmxAny* const _fields;
};

// One field of a row (RowFields::At).
inline const QOROmxAny* FieldAt(const QORA5::CsvRow& iRow, int iColumn)
{
  return RowFields(iRow).At(iColumn);
}

inline bool FindRelationLists(const ListColumns& iColumns, const RowFields& iRow, unsigned char isSlimSR,
                              RelationLists& oLists)
{
  if (!(oLists.IDRel = iRow.At(iColumns.IDRel)) || !(oLists.Roles = iRow.At(iColumns.Roles)) ||
      !(oLists.Categories = iRow.At(iColumns.Categories)))
    return false;
  if (isSlimSR)
    return true;
  return (oLists.AppIndexes = iRow.At(iColumns.AppIndexes)) &&
         (oLists.PrivateDatas = iRow.At(iColumns.PrivateDatas)) &&
         (oLists.SyncDomain = iRow.At(iColumns.SyncDomain)) &&
         (oLists.SyncSpec = iRow.At(iColumns.SyncSpec)) &&
         (oLists.SyncValue = iRow.At(iColumns.SyncValue)) &&
         (oLists.OutOfScopes = iRow.At(iColumns.OutOfScopes)) &&
         (oLists.interfaces = iRow.At(iColumns.interfaces));
}

// The items of a value as an array of its Size() variants (a single value is its own first
// item), read without a call per item.
inline __attribute__((always_inline, flatten)) const QOROmxAny* ItemsOf(const QOROmxAny& iValue)
{
  // Item 1 is the shared empty variant exactly when there is none: one test of the form for
  // a list, small enough to be inlined.
  const QOROmxAny& first = iValue[1];
  return &first == &QOROmxAny::Empty() ? nullptr : &first;
}

// The items of a value known to hold at least one (its size checked): item 1 is then never the
// shared empty variant.
inline const QOROmxAny* ItemsOfNonEmpty(const QOROmxAny& iValue)
{
  return &iValue[1];
}

// A value made only on demand, in room of its own: std::optional would clear that room on
// every call.
template <class T>
class MadeOnDemand
{
public:
  MadeOnDemand() {}
  MadeOnDemand(const MadeOnDemand&) = delete;
  MadeOnDemand& operator=(const MadeOnDemand&) = delete;
  ~MadeOnDemand()
  {
    if (_made)
      _value.~T();
  }
  void Make()
  {
    ::new (static_cast<void*>(&_value)) T();
    _made = true;
  }
  explicit operator bool() const { return _made; }
  T* operator->() { return &_value; }

private:
  union
  {
    T _value;
  };
  bool _made = false;
};

// The identifier boxed in an element's first item, as QORPLMOmxHelpers_TS::PeekPLMID_TS
// reads it: the usual single box of exactly the identifier box's class without a call.
inline const QORPLMID_TS* PeekBoxedId(const QOROmxAny& iBoxed)
{
  if (iBoxed.Kind() == omx_object && !iBoxed.IsList())
  {
    IUnknown* object = iBoxed;
    if (object && typeid(*object) == typeid(QORPLMID_TSBoxing))
      return &static_cast<QORPLMID_TSBoxing*>(object)->GetPLMID_TS();
  }
  return QORPLMOmxHelpers_TS::PeekPLMID_TS(iBoxed, 1);
}

// The references of the elements of one non-slim relation path, as _PathElementsBuilder
// builds its elements: the same checks, the same results, read in place. iStatus is the
// status of an element without an out-of-scope mark.
HRESULT RefsOfPathElements(const QOROmxAny& iPathElements, const QOROmxAny& iOutOfScopes, int iBegin, int iCount,
                           int iStatus, QORA5TCLPathElementRef* oPath)
{
  if (iCount <= 0)
    return S_OK;
  if (iBegin < 1 || iPathElements.Size() < iBegin + iCount - 1)
    return E_FAIL;
  if (iOutOfScopes.Size() < iCount)
    return E_FAIL;
  const QOROmxAny* elements = &iPathElements[iBegin];
  const QOROmxAny* marks = ItemsOfNonEmpty(iOutOfScopes);
  for (int k = 0; k < iCount; ++k)
  {
    // Items missing from a short or scalar element value read as no value.
    const QOROmxAny& value = elements[k];
    const int nbItems = value.Size();
    const QOROmxAny* items = ItemsOf(value);
    const QOROmxAny& boxedId = nbItems >= 1 ? items[0] : QOROmxAny::Empty();
    const QOROmxAny& synchInfo = nbItems >= 2 ? items[1] : QOROmxAny::Empty();
    unsigned char flag = 0;
    if (nbItems >= 3)
      items[2].GetBoolean(flag);
    int status = iStatus;
    const char mark = FirstCharOf(marks[k]);
    if (mark == '1')
      status = 4;
    else if (mark == '2')
      status = 5;
    QORA5TCLPathElementRef& ref = oPath[k];
    ref.id = PeekBoxedId(boxedId);
    ref.synchInfo = &synchInfo;
    ref.synchInfoType = flag == 1 ? 0 : 1;
    ref.synchroStatus = status;
  }
  return S_OK;
}

// The failed step reported when a path's elements cannot be read.
const char* const kPathElementsStep =
  "if (FAILED(_PathElementsBuilder(PathElements, oosVal, beginningOfIndex, nbIdPerSR, isKindOfSR, isSlimSR, "
  "arrayOfElem)))";

// The paths of a relation row as ranges of PathElements, found as _IndexForPathElementBuilder
// finds them (a path begins at entry 1 and at every later 0), kept on the stack for the usual
// few paths.
class PathRanges
{
public:
  explicit PathRanges(const QOROmxAny& iPathOrders)
  {
    const int n = iPathOrders.Size();
    if (n == 0)
      return;
    const QOROmxAny* orders = ItemsOfNonEmpty(iPathOrders);
    int begin = 1;
    for (int k = 2; k <= n; ++k)
      if (IntegerOf(orders[k - 1]) == 0)
      {
        _Add(begin, k - begin);
        begin = k;
      }
    _Add(begin, n + 1 - begin);
  }
  PathRanges(const PathRanges&) = delete;
  PathRanges& operator=(const PathRanges&) = delete;

  int Size() const { return _size; }
  // Path iPath, from 1 to Size().
  int Beginning(int iPath) const { return _At(iPath).first; }
  int Count(int iPath) const { return _At(iPath).second; }
  int Longest() const { return _longest; }

private:
  static constexpr int kInPlace = 16;
  // Left unset until filled: the room costs nothing for the paths a row does not have.
  struct Range
  {
    int first;
    int second;
  };
  // Once per path: the usual few without a call.
  inline __attribute__((always_inline)) void _Add(int iBegin, int iCount)
  {
    if (_size < kInPlace)
      _inPlace[_size] = Range{iBegin, iCount};
    else
      _AddMore(iBegin, iCount);
    ++_size;
    _longest = iCount > _longest ? iCount : _longest;
  }
  __attribute__((noinline)) void _AddMore(int iBegin, int iCount)
  {
    if (_size == kInPlace)
      for (const Range& range : _inPlace)
        _more.Append(range);
    _more.Append(Range{iBegin, iCount});
  }
  const Range& _At(int iPath) const
  {
    return _size <= kInPlace ? _inPlace[iPath - 1] : _more.GetR(iPath);
  }

  int _size = 0;
  int _longest = 0;
  Range _inPlace[kInPlace];
  QOROmxArray<Range> _more;
};

// A mapped column moves with the attribute map.
void ShiftMapped(int& ioColumn, int iShift)
{
  if (ioColumn != kNotMapped)
    ioColumn += iShift;
}
} // namespace

//------------------------------------------------------------------------------------------
// Construction.

int QORA5TCLSRAndPTProcessor_TS::_CheckedNbAttr(int nbAttr)
{
  // Checked before the attribute map is built from the descriptions. A negative count maps no
  // attribute, like 0.
  if (nbAttr >= nbMaxAttr)
    QORFatalError("AssertionFailed:nbAttr<nbMaxAttr", nullptr, nullptr, nullptr, kSourceFile, __LINE__);
  return nbAttr;
}

QORA5TCLSRAndPTProcessor_TS::QORA5TCLSRAndPTProcessor_TS(
  QORA5Processor iprocName, QORA5ProcessorSubInfo iSubInfo, int iTypeIndex, int iPhysicalIdIndex,
  int iPathTypeNamesIndex, int iIdentifierIndex, const QOROmxArray<QORA5::FieldDescription>& iFieldDescriptions,
  int firstAttrIndex, int nbAttr, QORPLMPathDataEnum::ePathStateOfLoading iPathStateOfLoading,
  QORPLMTypeId_Classification iClassification)
  : QORA5AbstractProcessor(iprocName), _typeIndex(iTypeIndex), _physicalIdIndex(iPhysicalIdIndex),
    _pathTypeNamesIndex(iPathTypeNamesIndex), _identifierIndex(iIdentifierIndex),
    _pathStateOfLoading(iPathStateOfLoading),
    _mapAttrNameWithPos(iFieldDescriptions, firstAttrIndex, _CheckedNbAttr(nbAttr)),
    _listColumns(ColumnsOfLists(_mapAttrNameWithPos))
{
  if (iprocName != _SRProc && iprocName != _PathTypeProc)
    QORFatalError("AssertionFailed:iprocName==_SRProc || iprocName==_PathTypeProc", nullptr, nullptr, nullptr,
                  kSourceFile, __LINE__);
  _classification = iClassification;
  _subInfo = iSubInfo;
}

QORA5TCLSRAndPTProcessor_TS::QORA5TCLSRAndPTProcessor_TS(const QORA5TCLSRAndPTProcessor_TS& iOther)
  : QORA5AbstractProcessor(iOther), _typeIndex(iOther._typeIndex), _physicalIdIndex(iOther._physicalIdIndex),
    _pathTypeNamesIndex(iOther._pathTypeNamesIndex), _identifierIndex(iOther._identifierIndex),
    _pathStateOfLoading(iOther._pathStateOfLoading), _mapAttrNameWithPos(iOther._mapAttrNameWithPos),
    _listColumns(iOther._listColumns)
{
}

QORA5TCLSRAndPTProcessor_TS::~QORA5TCLSRAndPTProcessor_TS() = default;

//------------------------------------------------------------------------------------------
// Processing and configuration.

HRESULT QORA5TCLSRAndPTProcessor_TS::ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue)
try
{
  QOROmxAny owner;
  const QOROmxAny& ownerField = ioRow.GetData(_physicalIdIndex); // empty when out of range
  if (ownerField.Kind() == omx_uuid)
    owner = ownerField;
  else
    HandleError(ioRow, QORUnicodeString("Finish : Owner of SR and PT not available"));
  ioRow.SetPhysicalId(owner);

  HRESULT hr = _SRAndPathTypeBuilder(ioRow, oValue);
  if (FAILED(hr))
    HandleError(ioRow, QORUnicodeString("Finish : SRAndPathTypeGeneration has failed"));
  return hr;
}
catch (const std::bad_alloc&)
{
  return E_OUTOFMEMORY;
}

void QORA5TCLSRAndPTProcessor_TS::ShiftColumns(int iShift)
{
  _typeIndex += iShift;
  _physicalIdIndex += iShift;
  _pathTypeNamesIndex += iShift;
  _mapAttrNameWithPos.ShiftColumns(iShift);
  for (int* column : {&_listColumns.PathOrders, &_listColumns.PathElements, &_listColumns.IDRel, &_listColumns.Roles,
                      &_listColumns.Categories, &_listColumns.AppIndexes, &_listColumns.PrivateDatas,
                      &_listColumns.SyncDomain, &_listColumns.SyncSpec, &_listColumns.SyncValue,
                      &_listColumns.OutOfScopes, &_listColumns.interfaces})
    ShiftMapped(*column, iShift);
}

HRESULT QORA5TCLSRAndPTProcessor_TS::Convert(unsigned char& isKindOfSR, unsigned char& isSlimSR) const
{
  switch (_subInfo)
  {
  case _PurePathType:
    isKindOfSR = 0;
    isSlimSR = 0;
    return S_OK;
  case _SRNotSlim:
    isKindOfSR = 1;
    isSlimSR = 0;
    return S_OK;
  case _SRSlim:
    isKindOfSR = 1;
    isSlimSR = 1;
    return S_OK;
  default:
    return E_FAIL;
  }
}

std::string_view QORA5TCLSRAndPTProcessor_TS::_TypeNameView(const QORA5::CsvRow& iRow) const
{
  if (_typeIndex < 1 || _typeIndex > iRow.GetNbData())
    return {};
  const QOROmxAny& field = iRow.GetData(_typeIndex);
  if (field.Size() != 1 || field.Kind() != omx_string)
    return {};
  return field[1].TextView();
}

HRESULT QORA5TCLSRAndPTProcessor_TS::GetTypeName(const QORA5::CsvRow& iRow, QORUnicodeString& oTypeName) const
{
  if (_typeIndex < 1 || _typeIndex > iRow.GetNbData())
    return E_FAIL;
  const QOROmxAny& field = iRow.GetData(_typeIndex);
  if (field.Size() != 1 || field.Kind() != omx_string)
    return E_FAIL;
  std::string_view t = field[1].TextView();
  oTypeName.BuildFromUTF8(t.data(), static_cast<int>(t.size()));
  return oTypeName.IsEmpty() ? E_FAIL : S_OK;
}

const QOROmxAny* QORA5TCLSRAndPTProcessor_TS::_FindPathTypeNames(const QORA5::CsvRow& iRow) const
{
  if (_pathTypeNamesIndex < 1 || _pathTypeNamesIndex > iRow.GetNbData())
    return nullptr;
  return &iRow.GetData(_pathTypeNamesIndex);
}

HRESULT QORA5TCLSRAndPTProcessor_TS::GetPathTypeNames(const QORA5::CsvRow& iRow, QOROmxAny& oPathTypeNames) const
{
  const QOROmxAny* field = _FindPathTypeNames(iRow);
  if (!field)
    return E_FAIL;
  oPathTypeNames = *field;
  return S_OK;
}

HRESULT QORA5TCLSRAndPTProcessor_TS::GetAttributeValue(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName,
                                                       QOROmxAny& oValue) const
{
  return _mapAttrNameWithPos.GetValue(iRow, iName, oValue);
}

void QORA5TCLSRAndPTProcessor_TS::ListAttribute(QOROmxArray<QOROmxKeyString>& oNames) const
{
  _mapAttrNameWithPos.ListAttribute(oNames);
}

const QOROmxAny* QORA5TCLSRAndPTProcessor_TS::_FindIdentifier(const QORA5::CsvRow& iRow) const
{
  if (_identifierIndex < 1 || _identifierIndex > iRow.GetNbData())
    return nullptr;
  const QOROmxAny& field = iRow.GetData(_identifierIndex);
  return field.Kind() == omx_string ? &field : nullptr;
}

HRESULT QORA5TCLSRAndPTProcessor_TS::_GetIdentifier(const QORA5::CsvRow& iRow, QOROmxAny& oValue) const
{
  const QOROmxAny* field = _FindIdentifier(iRow);
  if (!field)
    return E_FAIL;
  oValue = *field;
  return S_OK;
}

HRESULT QORA5TCLSRAndPTProcessor_TS::_GetPhysicalId(const QORA5::CsvRow& iRow, QOROmxAny& oValue) const
{
  if (_physicalIdIndex < 1 || _physicalIdIndex > iRow.GetNbData())
    return E_FAIL;
  const QOROmxAny& field = iRow.GetData(_physicalIdIndex);
  if (field.Kind() != omx_uuid)
    return E_FAIL;
  oValue = field;
  return S_OK;
}

HRESULT QORA5TCLSRAndPTProcessor_TS::_SRAndPathTypeBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const
{
  switch (_kind)
  {
  case _SRProc:
    return _SRTypeBuilder(ioRow, ioOutVal);
  case _PathTypeProc:
    return _PathTypeBuilder(ioRow, ioOutVal);
  default:
    return E_FAIL;
  }
}

HRESULT QORA5TCLSRAndPTProcessor_TS::_PathTypeBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const
{
  if (_kind != _PathTypeProc)
    return E_FAIL;
  switch (_pathStateOfLoading)
  {
  case QORPLMPathDataEnum::ePathIdLoaded:
    return _PathTypeIdAttributeBuilder(ioRow, ioOutVal);
  case QORPLMPathDataEnum::ePathIdIDRelLoaded:
    return _PathTypeIdIDRelAttributeBuilder(ioRow, ioOutVal);
  default:
    return _PathTypeAllAttributesBuilder(ioRow, ioOutVal);
  }
}

//------------------------------------------------------------------------------------------
// Path elements.

void QORA5TCLSRAndPTProcessor_TS::_IndexForPathElementBuilder(const QOROmxAny& iPathOrders,
                                                              QOROmxArray<QOROmxPair<int, int>>& ioRanges) const
{
  const int n = iPathOrders.Size();
  if (n == 0)
    return;
  // One allocation for all ranges: a path begins at entry 1 and at every later 0. The
  // beginnings of the usual few paths are kept from the count, so the entries are read once.
  constexpr int kInPlace = 16;
  int beginnings[kInPlace];
  beginnings[0] = 1;
  int nbPaths = 1;
  for (int k = 2; k <= n; ++k)
    if (IntegerOf(iPathOrders[k]) == 0)
    {
      if (nbPaths < kInPlace)
        beginnings[nbPaths] = k;
      ++nbPaths;
    }
  ioRanges.Reserve(ioRanges.Size() + nbPaths);
  if (nbPaths <= kInPlace)
  {
    for (int p = 0; p < nbPaths; ++p)
    {
      const int end = p + 1 < nbPaths ? beginnings[p + 1] : n + 1;
      ioRanges.Append(QOROmxPair<int, int>(beginnings[p], end - beginnings[p]));
    }
    return;
  }
  int i = 1;
  while (i <= n)
  {
    const int begin = i;
    int count = 1;
    ++i;
    while (i <= n && IntegerOf(iPathOrders[i]) != 0)
    {
      ++count;
      ++i;
    }
    ioRanges.Append(QOROmxPair<int, int>(begin, count));
  }
}

HRESULT QORA5TCLSRAndPTProcessor_TS::_PathElementsBuilder(const QOROmxAny& PathElements, const QOROmxAny& oosVal,
                                                          int beginningOfIndex, int nbIdPerSR,
                                                          unsigned char isKindOfSR, unsigned char isSlimSR,
                                                          QOROmxArray<QORPLMElementH_TS>& arrayOfElem) const
{
  if (nbIdPerSR <= 0)
    return S_OK;
  if (beginningOfIndex < 1 || PathElements.Size() < beginningOfIndex + nbIdPerSR - 1)
    return E_FAIL;
  const bool readOutOfScopes = isKindOfSR == 1 && isSlimSR == 0;
  if (readOutOfScopes && oosVal.Size() < nbIdPerSR)
    return E_FAIL;
  if (arrayOfElem.Size() < nbIdPerSR)
    return E_FAIL;
  // Made writable once for the whole path; the elements are then written in place.
  QORPLMElementH_TS* const elements = &arrayOfElem.GetW(1);
  for (int k = 1; k <= nbIdPerSR; ++k)
    _ElementBuilder(PathElements[beginningOfIndex + k - 1], readOutOfScopes ? oosVal[k] : QOROmxAny::Empty(),
                    isKindOfSR, isSlimSR, elements[k - 1]);
  return S_OK;
}

void QORA5TCLSRAndPTProcessor_TS::_ElementBuilder(const QOROmxAny& iElementValue, const QOROmxAny& iOutOfScope,
                                                  unsigned char isKindOfSR, unsigned char isSlimSR,
                                                  QORPLMElementH_TS& oElement) const
{
  // Items missing from a short or scalar element value read as no value. The identifier is
  // copied once, from its box into the element (no box: the null identifier).
  const QORPLMID_TS* boxedId = QORPLMOmxHelpers_TS::PeekPLMID_TS(iElementValue[1], 1);

  unsigned char flag = 0;
  iElementValue[3].GetBoolean(flag);
  const int synchInfoType = flag == 1 ? 0 : 1;

  int synchroStatus = QORTCLThreadSafeInternal::IsForceSynchro() ? 2 : 0;
  if (isKindOfSR == 1 && isSlimSR == 0)
  {
    const char mark = FirstCharOf(iOutOfScope);
    if (mark == '1')
      synchroStatus = 4;
    else if (mark == '2')
      synchroStatus = 5;
  }
  // Assigned over the previous content, field by field (no temporary element).
  oElement._id = boxedId ? *boxedId : QORPLMID_TS_Null;
  oElement._synchInfo = iElementValue[2];
  oElement._synchInfoType = synchInfoType;
  oElement._synchroStatus = synchroStatus;
}

//------------------------------------------------------------------------------------------
// Synchronization links.

// The synchronization names of the last path of a row, split and interned: the paths of a
// row mostly share them. The texts are views into the row's fields.
struct QORA5TCLSRAndPTProcessor_TS::SyncNames
{
  static constexpr int kCapacity = 8;
  bool valid = false;
  std::string_view type;
  std::string_view syncSpec;
  int nbNames = 0;
  int groupOf[kCapacity] = {};            // block of each attribute, numbered in order met
  QOROmxKeyString groupKeys[kCapacity];   // extension key of each block
  QOROmxKeyString attrKeys[kCapacity];
  std::string_view domain;
  QOROmxKeyString domainKey;
};

HRESULT QORA5TCLSRAndPTProcessor_TS::_LinkOnAttrBuilder(std::string_view type, std::string_view SyncDomain,
                                                        std::string_view SyncSpec, std::string_view SyncValue,
                                                        QOROmxArray<QORPLMSynchronizationDomains_TS>& ioSyncDomains,
                                                        SyncNames* ioLast) const
{
  if (SyncDomain.empty())
    return S_OK;

  // The texts are split in place: the parts are views into the row's texts (or into
  // `unescaped`), on the stack for the usual few attributes.
  constexpr int kInPlace = 16;
  static_assert(SyncNames::kCapacity <= kInPlace, "remembered names are split in place");
  std::string_view valueInPlace[kInPlace];
  std::string unescaped;
  int nbValues = 0;
  QOROmxArray<QORPLMSynchronizationDomainDatas_TS> datas;
  auto domainKey = [&] {
    if (!ioLast)
      return QOROmxKeyString::put(SyncDomain);
    if (ioLast->domainKey.IsNull() || ioLast->domain != SyncDomain)
    {
      ioLast->domain = SyncDomain;
      ioLast->domainKey = QOROmxKeyString::put(SyncDomain);
    }
    return ioLast->domainKey;
  };

  if (ioLast && ioLast->valid && ioLast->syncSpec == SyncSpec && ioLast->type == type)
  {
    // The names of the previous path: only the values are new.
    const int nbNames = ioLast->nbNames;
    const HRESULT hrValues = QOROmx::Internals::OutOfMemoryIsFatal(
      QORPLMQLMarshallingFactory::ParseAttributeValue(SyncValue, unescaped, valueInPlace, kInPlace, nbValues));
    if (FAILED(hrValues) || nbNames != nbValues)
      return E_FAIL;
    datas.Reserve(nbNames);
    for (int i = 0; i < nbNames; ++i)
    {
      const int group = ioLast->groupOf[i];
      if (group == datas.Size())
        datas.Append(QORPLMSynchronizationDomainDatas_TS(ioLast->groupKeys[group], EmptyKeyValueBlock()));
      if (FAILED(QOROmx::Internals::OutOfMemoryIsFatal(
            datas.GetR(group + 1).GetAttrBlockForWrite().SetValue(ioLast->attrKeys[i], QOROmxAny(valueInPlace[i])))))
        return E_FAIL;
    }
    ioSyncDomains.Append(QORPLMSynchronizationDomains_TS(domainKey(), datas,
                                                         QORTCLThreadSafeInternal::IsForceSynchro() ? 2 : 4));
    return S_OK;
  }

  std::string_view extInPlace[kInPlace];
  std::string_view attrInPlace[kInPlace];
  int nbNames = 0;
  const HRESULT hrNames =
    QORPLMQLMarshallingFactory::ParseAttributeName(SyncSpec, extInPlace, attrInPlace, kInPlace, nbNames);
  if (FAILED(hrNames))
    return E_FAIL;
  const HRESULT hrValues = QOROmx::Internals::OutOfMemoryIsFatal(
    QORPLMQLMarshallingFactory::ParseAttributeValue(SyncValue, unescaped, valueInPlace, kInPlace, nbValues));
  if (FAILED(hrValues) || nbNames != nbValues)
    return E_FAIL;
  const std::string_view* exts = extInPlace;
  const std::string_view* attrs = attrInPlace;
  const std::string_view* values = valueInPlace;
  std::vector<std::string_view> extLong;
  std::vector<std::string_view> attrLong;
  std::vector<std::string_view> valueLong;
  if (nbNames > kInPlace)
  {
    extLong.resize(static_cast<size_t>(nbNames));
    attrLong.resize(static_cast<size_t>(nbNames));
    valueLong.resize(static_cast<size_t>(nbNames));
    int count = 0;
    if (FAILED(QORPLMQLMarshallingFactory::ParseAttributeName(SyncSpec, extLong.data(), attrLong.data(),
                                                              nbNames, count)) ||
        FAILED(QOROmx::Internals::OutOfMemoryIsFatal(QORPLMQLMarshallingFactory::ParseAttributeValue(
          SyncValue, unescaped, valueLong.data(), nbNames, count))))
      return E_FAIL;
    exts = extLong.data();
    attrs = attrLong.data();
    values = valueLong.data();
  }
  // Few names are remembered for the next path of the row.
  SyncNames* const remember = ioLast && nbNames <= SyncNames::kCapacity ? ioLast : nullptr;
  if (remember)
    remember->valid = false;

  // One block per group (the type's own attributes, then each extension), in the order met.
  // A group is its name (the type's for its own attributes), compared in place: few groups
  // are searched in turn, many through a map of their keys.
  datas.Reserve(nbNames < kInPlace ? nbNames : kInPlace);
  std::string_view groupNamesInPlace[kInPlace];
  QOROmxMap<QOROmxKeyString, int> groupIndex;
  for (int i = 0; i < nbNames; ++i)
  {
    const std::string_view groupName = exts[i].empty() ? type : exts[i];
    int group = -1;
    const int nbGroups = datas.Size();
    if (nbGroups <= kInPlace && groupIndex.Size() == 0)
    {
      for (int g = 0; g < nbGroups && group < 0; ++g)
        if (groupNamesInPlace[g] == groupName)
          group = g;
      if (group < 0 && nbGroups == kInPlace)
        for (int g = 0; g < kInPlace; ++g)
          groupIndex.Insert(QOROmxKeyString::put(groupNamesInPlace[g]), g);
    }
    else if (const int* found = groupIndex.Find(QOROmxKeyString::put(groupName)))
      group = *found;
    if (group < 0)
    {
      group = nbGroups;
      if (group < kInPlace)
        groupNamesInPlace[group] = groupName;
      else
        groupIndex.Insert(QOROmxKeyString::put(groupName), group);
      const QOROmxKeyString extensionKey = QOROmxKeyString::put(exts[i]); // null key when empty
      datas.Append(QORPLMSynchronizationDomainDatas_TS(extensionKey, EmptyKeyValueBlock()));
      if (remember)
        remember->groupKeys[group] = extensionKey;
    }
    const QOROmxKeyString attrKey = QOROmxKeyString::put(attrs[i]);
    if (remember)
    {
      remember->groupOf[i] = group;
      remember->attrKeys[i] = attrKey;
    }
    if (FAILED(QOROmx::Internals::OutOfMemoryIsFatal(
          datas.GetR(group + 1).GetAttrBlockForWrite().SetValue(attrKey, QOROmxAny(values[i])))))
      return E_FAIL;
  }
  if (remember)
  {
    remember->type = type;
    remember->syncSpec = SyncSpec;
    remember->nbNames = nbNames;
    remember->valid = true;
  }
  ioSyncDomains.Append(QORPLMSynchronizationDomains_TS(domainKey(), datas,
                                                       QORTCLThreadSafeInternal::IsForceSynchro() ? 2 : 4));
  return S_OK;
}

//------------------------------------------------------------------------------------------
// Relation rows.

HRESULT QORA5TCLSRAndPTProcessor_TS::_SyncDomainsOfPath(
  std::string_view type, std::string_view SyncDomain, std::string_view SyncSpec, std::string_view SyncValue,
  QOROmxArray<QORPLMSynchronizationDomains_TS>& ioSyncDomains, SyncNames* ioLast) const
{
  if (FAILED(_LinkOnAttrBuilder(type, SyncDomain, SyncSpec, SyncValue, ioSyncDomains, ioLast)))
  {
    AdpTrace().StartNewTrace(1) << "_LinkOnAttrBuilder:" << type << " " << SyncDomain << " " << SyncSpec << " "
                                << SyncValue << QORAsync::EoT;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT QORA5TCLSRAndPTProcessor_TS::_BuildNoSlimPath(
  QORA5TCLSROrPTBuilder& ioBuilder, const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
  int RoleToUse, const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
  const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, const QOROmxAny& PrivateDataToUse, const QOROmxAny& AppIndexToUse,
  std::string_view SyncDomain, std::string_view SyncSpec, std::string_view SyncValue, const QOROmxAny& interfaces,
  QOROmxAny& ioOutVal) const
{
  QOROmxArray<QORPLMSynchronizationDomains_TS> syncDomains;
  if (FAILED(_SyncDomainsOfPath(type.View(), SyncDomain, SyncSpec, SyncValue, syncDomains)))
    return E_FAIL;
  if (FAILED(ioBuilder.BuildSRNoSlimMode(type, pathType, CategoryToUse, RoleToUse, identifier, IDRelToUse,
                                         arrayOfElem, PrivateDataToUse, AppIndexToUse, syncDomains, interfaces,
                                         ioOutVal)))
  {
    AdpTrace().StartNewTrace(1) << "BuildSRNoSlimMode:" << type << " " << pathType << QORAsync::EoT;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT QORA5TCLSRAndPTProcessor_TS::_SRTypeBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const
{
  if (_kind != _SRProc || (_subInfo != _SRNotSlim && _subInfo != _SRSlim))
    return E_FAIL;
  const unsigned char isSlimSR = _subInfo == _SRSlim ? 1 : 0;

  // A failed check leaves its report in the trace (nothing is built while tracing is off).
  auto postError = [&](const char* iErrorStep) {
    if (QORAsync::IsTraceActive())
      _PostError(ioRow, isSlimSR, QORUnicodeString(kSRTypeBuilderName), QORUnicodeString(iErrorStep));
    return E_FAIL;
  };

  // Read in place: only slim relations take the type as a string.
  const std::string_view type = _TypeNameView(ioRow);
  if (type.empty())
    return E_FAIL;
  const QOROmxAny* pPathTypes = _FindPathTypeNames(ioRow);
  if (!pPathTypes || _identifierIndex == -1)
    return E_FAIL;

  // Attributes are read in place: the row's fields do not move while it is processed.
  const RowFields fields(ioRow);
  const QOROmxAny* pPathOrders = fields.At(_listColumns.PathOrders);
  if (!pPathOrders)
    return E_FAIL;
  const QOROmxAny* pPathElements = fields.At(_listColumns.PathElements);
  if (!pPathElements)
    return E_FAIL;
  const QOROmxAny* pIdsOfPathType = _FindIdentifier(ioRow);
  if (!pIdsOfPathType)
    return E_FAIL;
  RelationLists lists;
  if (!FindRelationLists(_listColumns, fields, isSlimSR, lists))
    return E_FAIL;

  const QOROmxAny& PathTypes = *pPathTypes;
  const QOROmxAny& PathOrders = *pPathOrders;
  const QOROmxAny& PathElements = *pPathElements;
  const QOROmxAny& idsOfPathType = *pIdsOfPathType;
  const QOROmxAny& IDRel = *lists.IDRel;
  const QOROmxAny& Roles = *lists.Roles;
  const QOROmxAny& Categories = *lists.Categories;

  // Rows without relations.
  const int NbIDrel = IDRel.Size();
  const int nbPathOrders = PathOrders.Size();
  if (NbIDrel == 0 || nbPathOrders == 0 || PathElements.Size() == 0)
    return S_OK;
  if (IDRel[1].Kind() == omx_void)
    return S_OK;

  const PathRanges ranges(PathOrders);
  const int nbOfSROrPT = ranges.Size();

  if (PathTypes.Size() != idsOfPathType.Size() || nbOfSROrPT != NbIDrel || PathTypes.Size() != NbIDrel ||
      NbIDrel != Categories.Size() || NbIDrel != Roles.Size())
    return postError("if (PathTypes.Size() != idsOfPathType.Size() || nbOfSROrPT != NbIDrel || PathTypes.Size() "
                     "!= NbIDrel || NbIDrel != Categories.Size() || NbIDrel != Roles.Size())");
  if (nbPathOrders != PathElements.Size())
    return postError("if (nbPathOrders != PathElements.Size())");
  bool hasSyncDomain = false;
  if (!isSlimSR)
  {
    if (NbIDrel != lists.AppIndexes->Size() || NbIDrel != lists.PrivateDatas->Size() ||
        NbIDrel != lists.OutOfScopes->Size())
      return postError("if (NbIDrel != AppIndexes.Size() || NbIDrel != PrivateDatas.Size() || NbIDrel != "
                       "OutOfScopes.Size() || NbIDrel != interfaces.Size())");
    hasSyncDomain = lists.SyncDomain->Size() != 0;
    if (hasSyncDomain &&
        (NbIDrel != lists.SyncDomain->Size() || NbIDrel != lists.SyncSpec->Size() ||
         NbIDrel != lists.SyncValue->Size()))
      return postError("if (SyncDomain.Size() != 0 && (NbIDrel != SyncDomain.Size() || NbIDrel != "
                       "SyncSpec.Size() || NbIDrel != SyncValue.Size()))");
  }
  // Every list of one item per relation holds NbIDrel items, checked above: they are read
  // as arrays.
  const QOROmxAny* const idsItems = ItemsOfNonEmpty(idsOfPathType);
  const QOROmxAny* const pathTypeItems = ItemsOfNonEmpty(PathTypes);
  const QOROmxAny* const IDRelItems = ItemsOfNonEmpty(IDRel);
  const QOROmxAny* const categoryItems = ItemsOfNonEmpty(Categories);
  const QOROmxAny* const roleItems = ItemsOfNonEmpty(Roles);

  // One builder for the row, on the stack: it keeps its scratch texts from path to path.
  QORA5TCLSRBuilder builder;
  // The texts of a path are read in place; the scratch texts only hold the text forms of
  // entries that are not texts.
  QORUnicodeString identifierScratch;
  QORUnicodeString pathTypeScratch;
  const ReservedOutput reserved(ioOutVal, nbOfSROrPT);
  if (isSlimSR)
  {
    // The slim build takes its texts as strings and the path as a whole array, reused from
    // path to path.
    QORUnicodeString pathTypeText;
    QORUnicodeString identifierText;
    const QORUnicodeString typeText(type);
    QOROmxArray<QORPLMElementH_TS> arrayOfElem;
    arrayOfElem.Reserve(ranges.Longest());
    for (int i = 1; i <= nbOfSROrPT; ++i)
    {
      const std::string_view identifier = TextOf(idsItems[i - 1], identifierScratch);
      const std::string_view pathType = TextOf(pathTypeItems[i - 1], pathTypeScratch);
      if (!HasCharacters(pathType))
        return postError("if (pathType.GetLengthInChar() == 0)");
      const int nbIdPerSR = ranges.Count(i);
      arrayOfElem.Resize(nbIdPerSR);
      if (FAILED(_PathElementsBuilder(PathElements, QOROmxAny::Empty(), ranges.Beginning(i), nbIdPerSR, 1, isSlimSR,
                                      arrayOfElem)))
        return postError(kPathElementsStep);
      pathTypeText.BuildFromUTF8(pathType.data(), static_cast<int>(pathType.size()));
      identifierText.BuildFromUTF8(identifier.data(), static_cast<int>(identifier.size()));
      if (FAILED(builder.BuildSRSlimMode(typeText, pathTypeText, IntegerOf(categoryItems[i - 1]),
                                         IntegerOf(roleItems[i - 1]), identifierText, IDRelItems[i - 1], arrayOfElem,
                                         ioOutVal)))
        return postError("if (FAILED(spSROrPT->BuildSRSlimMode(type, pathType, CategoryToUse, RoleToUse, , "
                         "IDRelToUse, arrayOfElem, ioOutVal)))");
    }
    return S_OK;
  }

  // Non-slim relations read their elements in place, through references made in one room
  // for the row.
  const QOROmxAny* const outOfScopeItems = ItemsOfNonEmpty(*lists.OutOfScopes);
  const QOROmxAny* const privateDataItems = ItemsOfNonEmpty(*lists.PrivateDatas);
  const QOROmxAny* const appIndexItems = ItemsOfNonEmpty(*lists.AppIndexes);
  QORA5TCLPathElementRefs elementRefs;
  const int statusOfElements = QORTCLThreadSafeInternal::IsForceSynchro() ? 2 : 0;
  QOROmxArray<QORPLMSynchronizationDomains_TS> syncDomains;
  // Rows with synchronization domains read their texts path by path and remember the names
  // from one path to the next; the other rows make none of it.
  struct SyncState
  {
    SyncNames last;
    QORUnicodeString domainScratch;
    QORUnicodeString specScratch;
    QORUnicodeString valueScratch;
  };
  MadeOnDemand<SyncState> sync;
  if (hasSyncDomain)
    sync.Make();
  for (int i = 1; i <= nbOfSROrPT; ++i)
  {
    const std::string_view identifier = TextOf(idsItems[i - 1], identifierScratch);
    const std::string_view pathType = TextOf(pathTypeItems[i - 1], pathTypeScratch);
    if (!HasCharacters(pathType))
      return postError("if (pathType.GetLengthInChar() == 0)");

    const int nbIdPerSR = ranges.Count(i);
    QORA5TCLPathElementRef* const path = elementRefs.Room(nbIdPerSR);
    if (FAILED(RefsOfPathElements(PathElements, outOfScopeItems[i - 1], ranges.Beginning(i), nbIdPerSR,
                                  statusOfElements, path)))
      return postError(kPathElementsStep);

    if (sync)
    {
      const QOROmxAny& domainValue = (*lists.SyncDomain)[i];
      const QOROmxAny& specValue = (*lists.SyncSpec)[i];
      const std::string_view syncDomain = TextOf(domainValue, sync->domainScratch);
      const std::string_view syncSpec = TextOf(specValue, sync->specScratch);
      const std::string_view syncValue = TextOf((*lists.SyncValue)[i], sync->valueScratch);
      syncDomains.RemoveAll();
      // The names are remembered only while their texts are the row's own (not text forms in
      // the scratch strings, which the next path overwrites).
      const bool inPlace = domainValue.Kind() == omx_string && specValue.Kind() == omx_string;
      if (FAILED(_SyncDomainsOfPath(type, syncDomain, syncSpec, syncValue, syncDomains,
                                    inPlace ? &sync->last : nullptr)))
        return E_FAIL;
    }
    if (FAILED(builder.BuildRelation(identifier, IntegerOf(categoryItems[i - 1]), IntegerOf(roleItems[i - 1]),
                                     IDRelItems[i - 1], path, nbIdPerSR, privateDataItems[i - 1],
                                     appIndexItems[i - 1], syncDomains, *lists.interfaces, ioOutVal)))
    {
      AdpTrace().StartNewTrace(1) << "BuildSRNoSlimMode:" << type << " " << pathType << QORAsync::EoT;
      return E_FAIL;
    }
  }
  return S_OK;
}

//------------------------------------------------------------------------------------------
// Path-type rows, all attributes.

HRESULT QORA5TCLSRAndPTProcessor_TS::_PathTypeAllAttributesBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const
{
  unsigned char isKindOfSR = 0;
  unsigned char isSlimSR = 0;
  if (_kind != _PathTypeProc || FAILED(Convert(isKindOfSR, isSlimSR)))
    return E_FAIL;

  QORUnicodeString type;
  if (FAILED(GetTypeName(ioRow, type)))
    return E_FAIL;
  const QOROmxAny* pPathTypes = _FindPathTypeNames(ioRow);
  if (!pPathTypes || _identifierIndex == -1)
    return E_FAIL;
  const QOROmxAny* pIdsOfPathType = _FindIdentifier(ioRow);
  if (!pIdsOfPathType)
    return E_FAIL;
  const QORPLMDicPathTypeCstDef& dic = QORPLMDicPathTypeCstDef::s();
  const QOROmxAny* pPathOrders = FieldAt(ioRow, _listColumns.PathOrders);
  if (!pPathOrders)
    return E_FAIL;
  const QOROmxAny* pPathElements = FieldAt(ioRow, _listColumns.PathElements);
  if (!pPathElements)
    return E_FAIL;

  const QOROmxAny& PathTypes = *pPathTypes;
  const QOROmxAny& idsOfPathType = *pIdsOfPathType;
  const QOROmxAny& PathOrders = *pPathOrders;
  const QOROmxAny& PathElements = *pPathElements;

  const int nbPathOrders = PathOrders.Size();
  QOROmxArray<QOROmxPair<int, int>> ranges;
  _IndexForPathElementBuilder(PathOrders, ranges);
  const int nbOfSROrPT = ranges.Size();
  if (PathTypes.Size() != nbOfSROrPT || idsOfPathType.Size() != nbOfSROrPT)
    return E_FAIL;

  QORUnicodeString pathType;
  QORUnicodeString identifier;

  if (!isKindOfSR)
  {
    // Every attribute that is not a structural list is an attribute value of every path.
    QOROmxMap<QOROmxKeyString, QOROmxAny> attributeValues;
    QOROmxArray<QOROmxKeyString> names;
    ListAttribute(names);
    for (const QOROmxKeyString& name : names)
    {
      if (dic.IsMandAttr(name, 0, 0) == 1)
        continue;
      const QOROmxAny* value = _mapAttrNameWithPos.Find(ioRow, name);
      if (!value)
        return E_FAIL;
      attributeValues.Insert(name, *value);
    }

    const ReservedOutput reserved(ioOutVal, nbOfSROrPT);
    for (int i = 1; i <= nbOfSROrPT; ++i)
    {
      AssignText(pathType, PathTypes[i]);
      if (pathType.IsEmpty())
        return E_FAIL;
      const QOROmxPair<int, int>& range = ranges.GetR(i);
      QOROmxArray<QORPLMElementH_TS> arrayOfElem(range.second);
      if (FAILED(_PathElementsBuilder(PathElements, QOROmxAny::Empty(), range.first, range.second, 0, 0,
                                      arrayOfElem)))
        return E_FAIL;
      AssignText(identifier, idsOfPathType[i]);
      if (identifier.IsEmpty())
        return E_FAIL;
      std::unique_ptr<QORA5TCLSROrPTBuilder> spSROrPT(new QORA5TCLPTBuilder(_pathStateOfLoading));
      if (FAILED(spSROrPT->BuildPurePTMode(type, pathType, -1, -1, identifier, arrayOfElem, attributeValues,
                                           ioOutVal)))
        return E_FAIL;
    }
    return S_OK;
  }

  // Path types of relations.
  RelationLists lists;
  if (!FindRelationLists(_listColumns, RowFields(ioRow), isSlimSR, lists))
    return E_FAIL;
  const QOROmxAny& IDRel = *lists.IDRel;
  const QOROmxAny& Roles = *lists.Roles;
  const QOROmxAny& Categories = *lists.Categories;

  const int NbIDrel = IDRel.Size();
  if (NbIDrel == 0 || nbPathOrders == 0 || PathElements.Size() == 0)
    return S_OK;
  if (IDRel[1].Kind() == omx_void)
    return S_OK;

  if (nbOfSROrPT != NbIDrel || PathTypes.Size() != nbOfSROrPT || Categories.Size() != nbOfSROrPT ||
      Roles.Size() != nbOfSROrPT || idsOfPathType.Size() != nbOfSROrPT || nbPathOrders != PathElements.Size())
    return E_FAIL;
  bool hasSyncDomain = false;
  if (!isSlimSR)
  {
    if (lists.AppIndexes->Size() != NbIDrel || lists.PrivateDatas->Size() != NbIDrel ||
        lists.OutOfScopes->Size() != NbIDrel)
      return E_FAIL;
    hasSyncDomain = lists.SyncDomain->Size() != 0;
    if (hasSyncDomain &&
        (lists.SyncDomain->Size() != NbIDrel || lists.SyncSpec->Size() != NbIDrel ||
         lists.SyncValue->Size() != NbIDrel))
      return E_FAIL;
  }

  std::unique_ptr<QORA5TCLSROrPTBuilder> spSROrPT(new QORA5TCLPTBuilder(_pathStateOfLoading));
  const ReservedOutput reserved(ioOutVal, nbOfSROrPT);
  QORUnicodeString syncDomainScratch;
  QORUnicodeString syncSpecScratch;
  QORUnicodeString syncValueScratch;
  for (int i = 1; i <= nbOfSROrPT; ++i)
  {
    AssignText(pathType, PathTypes[i]);
    if (pathType.IsEmpty())
      return E_FAIL;
    const QOROmxAny& IDRelToUse = IDRel[i];
    const int CategoryToUse = IntegerOf(Categories[i]);
    const int RoleToUse = IntegerOf(Roles[i]);
    AssignText(identifier, idsOfPathType[i]);
    const QOROmxAny& oosVal = isSlimSR ? QOROmxAny::Empty() : (*lists.OutOfScopes)[i];

    // The path data keeps its elements: a fresh array per path.
    const QOROmxPair<int, int>& range = ranges.GetR(i);
    QOROmxArray<QORPLMElementH_TS> arrayOfElem(range.second);
    if (FAILED(_PathElementsBuilder(PathElements, oosVal, range.first, range.second, 1, isSlimSR, arrayOfElem)))
      return E_FAIL;

    if (isSlimSR)
    {
      if (FAILED(spSROrPT->BuildSRSlimMode(type, pathType, CategoryToUse, RoleToUse, identifier, IDRelToUse,
                                           arrayOfElem, ioOutVal)))
        return E_FAIL;
      continue;
    }

    std::string_view syncDomain;
    std::string_view syncSpec;
    std::string_view syncValue;
    if (hasSyncDomain)
    {
      syncDomain = TextOf((*lists.SyncDomain)[i], syncDomainScratch);
      syncSpec = TextOf((*lists.SyncSpec)[i], syncSpecScratch);
      syncValue = TextOf((*lists.SyncValue)[i], syncValueScratch);
    }
    if (FAILED(_BuildNoSlimPath(*spSROrPT, type, pathType, CategoryToUse, RoleToUse, identifier, IDRelToUse,
                                arrayOfElem, (*lists.PrivateDatas)[i], (*lists.AppIndexes)[i], syncDomain, syncSpec,
                                syncValue, *lists.interfaces, ioOutVal)))
      return E_FAIL;
  }
  return S_OK;
}

//------------------------------------------------------------------------------------------
// Path-type rows by identifier.

HRESULT QORA5TCLSRAndPTProcessor_TS::_PathTypeIdAttributeBuilder(QORA5::CsvRow& ioRow, QOROmxAny& ioOutVal) const
{
  return _PathTypeByIdBuilder(ioRow, 0, ioOutVal);
}

HRESULT QORA5TCLSRAndPTProcessor_TS::_PathTypeIdIDRelAttributeBuilder(QORA5::CsvRow& ioRow,
                                                                      QOROmxAny& ioOutVal) const
{
  return _PathTypeByIdBuilder(ioRow, 1, ioOutVal);
}

HRESULT QORA5TCLSRAndPTProcessor_TS::_PathTypeByIdBuilder(QORA5::CsvRow& ioRow, unsigned char iWithIDRel,
                                                          QOROmxAny& ioOutVal) const
{
  unsigned char isKindOfSR = 0;
  unsigned char isSlimSR = 0;
  if (_kind != _PathTypeProc || FAILED(Convert(isKindOfSR, isSlimSR)))
    return E_FAIL;
  if (iWithIDRel && !isKindOfSR)
    return E_FAIL;

  QORUnicodeString type;
  if (FAILED(GetTypeName(ioRow, type)))
    return E_FAIL;
  const QOROmxAny* pPathTypes = _FindPathTypeNames(ioRow);
  if (!pPathTypes || _identifierIndex == -1)
    return E_FAIL;
  const QOROmxAny* pIdsOfPathType = _FindIdentifier(ioRow);
  if (!pIdsOfPathType)
    return E_FAIL;
  const QOROmxAny& PathTypes = *pPathTypes;
  const QOROmxAny& idsOfPathType = *pIdsOfPathType;

  const QORPLMDicPathTypeCstDef& dic = QORPLMDicPathTypeCstDef::s();
  const QOROmxAny* pRoles = nullptr;
  const QOROmxAny* pCategories = nullptr;
  const QOROmxAny* pIDRel = nullptr;
  if (isKindOfSR)
  {
    if (!(pRoles = FieldAt(ioRow, _listColumns.Roles)) ||
        !(pCategories = FieldAt(ioRow, _listColumns.Categories)))
      return E_FAIL;
    if (iWithIDRel && !(pIDRel = FieldAt(ioRow, _listColumns.IDRel)))
      return E_FAIL;
  }

  const int nbPaths = PathTypes.Size();
  if (idsOfPathType.Size() != nbPaths)
    return E_FAIL;
  if (isKindOfSR && (pCategories->Size() != nbPaths || pRoles->Size() != nbPaths))
    return E_FAIL;
  if (pIDRel && pIDRel->Size() != nbPaths)
    return E_FAIL;

  QORUnicodeString pathType;
  QORUnicodeString identifier;
  const QOROmxArray<QORPLMElementH_TS> noElements;
  QOROmxMap<QOROmxKeyString, QOROmxAny> attributeValues;
  const ReservedOutput reserved(ioOutVal, nbPaths);
  for (int i = 1; i <= nbPaths; ++i)
  {
    std::unique_ptr<QORA5TCLSROrPTBuilder> spSROrPT(new QORA5TCLPTBuilder(_pathStateOfLoading));
    AssignText(pathType, PathTypes[i]);
    AssignText(identifier, idsOfPathType[i]);
    const int CategoryToUse = isKindOfSR ? IntegerOf((*pCategories)[i]) : -1;
    const int RoleToUse = isKindOfSR ? IntegerOf((*pRoles)[i]) : -1;
    if (pIDRel)
      attributeValues.Replace(dic.IDRel, (*pIDRel)[i]);
    if (FAILED(spSROrPT->BuildPurePTMode(type, pathType, CategoryToUse, RoleToUse, identifier, noElements,
                                         attributeValues, ioOutVal)))
      return E_FAIL;
  }
  return S_OK;
}

//------------------------------------------------------------------------------------------
// Error report.

void QORA5TCLSRAndPTProcessor_TS::_PostError(const QORA5::CsvRow& iRow, unsigned char isSlimSR,
                                             const QORUnicodeString& iMethodName,
                                             const QORUnicodeString& iErrorStep) const
{
  if (!QORAsync::IsTraceActive())
    return;
  const QORUnicodeString physicalId = _DumpPhysicalId(iRow);
  QORUnicodeString typeName;
  GetTypeName(iRow, typeName); // an unusable type column gives an empty name

  QORAsync::Trace& trace = AdpTrace();
  trace.StartNewTrace(1) << "->QORA5TCLSRAndPTProcessor_TS::_PostError(...)" << QORAsync::EoT;
  trace.StartNewTrace(1) << "method name: " << iMethodName << QORAsync::EoT;
  trace.StartNewTrace(1) << "iErrorStep: " << iErrorStep << QORAsync::EoT;
  trace.StartNewTrace(1) << "physicalid: " << physicalId << QORAsync::EoT;
  trace.StartNewTrace(1) << "type name: " << typeName << QORAsync::EoT;

  const QORPLMDicPathTypeCstDef& dic = QORPLMDicPathTypeCstDef::s();
  auto attribute = [&](const QOROmxKeyString& iName) -> const QOROmxAny& {
    const QOROmxAny* value = _mapAttrNameWithPos.Find(iRow, iName);
    return value ? *value : QOROmxAny::Empty();
  };
  _DumpListOfInt(dic.IDRel, attribute(dic.IDRel));
  _DumpListOfInt(dic.Categories, attribute(dic.Categories));
  _DumpListOfInt(dic.Roles, attribute(dic.Roles));
  if (isSlimSR == 0)
  {
    _DumpListOfInt(dic.AppIndexes, attribute(dic.AppIndexes));
    _DumpListOfString(dic.PrivateDatas, attribute(dic.PrivateDatas));
    _DumpListOfString(dic.SyncDomain, attribute(dic.SyncDomain));
    _DumpListOfString(dic.SyncSpec, attribute(dic.SyncSpec));
    _DumpListOfString(dic.SyncValue, attribute(dic.SyncValue));

    const QOROmxAny& outOfScopes = attribute(dic.OutOfScopes);
    QORUnicodeString flattened;
    QORUnicodeString text;
    for (int j = 1; j <= outOfScopes.Size(); ++j)
    {
      const QOROmxAny& relation = outOfScopes[j];
      for (int k = 1; k <= relation.Size(); ++k)
      {
        AssignText(text, relation[k]);
        if (!flattened.IsEmpty())
          flattened.Append(", ");
        flattened.Append(text);
      }
    }
    trace.StartNewTrace(1) << dic.OutOfScopes << ": " << flattened << QORAsync::EoT;
  }
  trace.StartNewTrace(1) << "<-QORA5TCLSRAndPTProcessor_TS::_PostError(...)" << QORAsync::EoT;
}

void QORA5TCLSRAndPTProcessor_TS::_DumpListOfInt(const QOROmxKeyString& iName, const QOROmxAny& iValue) const
{
  if (!QORAsync::IsTraceActive())
    return;
  QORAsync::Msg msg = AdpTrace().StartNewTrace(1);
  msg << iName << ": ";
  for (int i = 1; i <= iValue.Size(); ++i)
  {
    if (i > 1)
      msg << ", ";
    msg << IntegerOf(iValue[i]);
  }
  msg << QORAsync::EoT;
}

void QORA5TCLSRAndPTProcessor_TS::_DumpListOfString(const QOROmxKeyString& iName, const QOROmxAny& iValue) const
{
  if (!QORAsync::IsTraceActive())
    return;
  QORAsync::Msg msg = AdpTrace().StartNewTrace(1);
  msg << iName << ": ";
  QORUnicodeString text;
  for (int i = 1; i <= iValue.Size(); ++i)
  {
    if (i > 1)
      msg << ", ";
    AssignText(text, iValue[i]);
    msg << text;
  }
  msg << QORAsync::EoT;
}

QORUnicodeString QORA5TCLSRAndPTProcessor_TS::_DumpPhysicalId(const QORA5::CsvRow& iRow) const
{
  QORUnicodeString text;
  if (_physicalIdIndex < 1 || _physicalIdIndex > iRow.GetNbData())
    return text;
  const QOROmxAny& field = iRow.GetData(_physicalIdIndex);
  QORUuid uuid;
  if (field.Kind() == omx_uuid && SUCCEEDED(field.GetUuid(uuid)))
    text = QORPLMToolbox::Convert(uuid);
  return text;
}
