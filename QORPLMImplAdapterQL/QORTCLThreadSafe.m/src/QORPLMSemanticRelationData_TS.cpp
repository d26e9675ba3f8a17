#include "QORPLMSemanticRelationData_TS.h"

#include "QORPLMBase64Converter.h"
#include "QORPLMSR_TSBoxing.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

const int QORPLMSemanticRelationData_TS::_emptyPositionForSlimSR = -1;
const QORBinary QORPLMSemanticRelationData_TS::_emptyPrivateDataForSlimSR;
const QOROmxKeyValueBlock QORPLMSemanticRelationData_TS::QOROmxKeyValueBlock_Null;

namespace
{
// Source name and lines under which the precondition violations are reported.
const char* const kSourceName = "QORPLMImplAdapterQL/QORTCLThreadSafe.m/src/QORPLMSemanticRelationData_TS";
constexpr int kLinePathLength = 64;
constexpr int kLineSynchInfoKind = 74;

// The body and its synchronization entries, one per path position, in one block of the
// memory pool: the entries follow the body. For a relation made by the relation builder the
// block begins with the relation's box, which holds one reference on the body until it is
// destroyed: the body, which goes last, gives the whole block back. A body is made only by
// New or NewAfterBox and freed by its own destroying delete, which knows its block.
class QORPLMSemanticRelationDataBody final : public QOROmxSharable
{
public:
  using Extensions = QOROmxMap<QORUnicodeString, QOROmxKeyValueBlock>;

  // Where the body begins in the block of a relation box.
  static constexpr size_t kAfterBox =
    (sizeof(QORPLMSR_TSBoxing) + alignof(QOROmxSharable) - 1) / alignof(QOROmxSharable) * alignof(QOROmxSharable);

  // A body with default fields and the room of iPathLength entries, not made yet.
  static QORPLMSemanticRelationDataBody* New(unsigned int iPathLength, std::string_view iPathId)
  {
    void* block = QOROmxMemoryPool::Allocate(_Bytes(iPathLength));
    return ::new (block) QORPLMSemanticRelationDataBody(iPathLength, iPathId, false);
  }
  // The room of a relation box with its body, the body not made yet.
  static char* AllocateWithBox(unsigned int iPathLength)
  {
    return static_cast<char*>(QOROmxMemoryPool::Allocate(kAfterBox + _Bytes(iPathLength)));
  }
  // The body in that room, after the box, with the fields of a relation built from a row:
  // each made once, not made and then assigned.
  static QORPLMSemanticRelationDataBody* NewAfterBox(char* ioBlock, unsigned int iPathLength,
                                                     std::string_view iPathId, unsigned int iIDRel,
                                                     int iCategoryID, int iRoleID, unsigned int iPosition,
                                                     const QOROmxAny& iInterfaceNames,
                                                     const QOROmxKeyString& iExcludedName)
  {
    return ::new (ioBlock + kAfterBox) QORPLMSemanticRelationDataBody(
      iPathLength, iPathId, iIDRel, iCategoryID, iRoleID, iPosition, iInterfaceNames, iExcludedName);
  }
  // Each entry default.
  void MakeDefaultEntries()
  {
    STS_TS* entries = Entries();
    for (unsigned int k = 0; k < _pathLength; ++k)
      ::new (entries + k) STS_TS();
  }
  static void operator delete(QORPLMSemanticRelationDataBody* iBody, std::destroying_delete_t)
  {
    char* block = reinterpret_cast<char*>(iBody);
    size_t bytes = _Bytes(iBody->_pathLength);
    if (iBody->_afterBox) // destroyed already, see QORPLMSR_TSBoxing's delete
    {
      block -= kAfterBox;
      bytes += kAfterBox;
    }
    iBody->~QORPLMSemanticRelationDataBody();
    QOROmxMemoryPool::Free(block, bytes);
  }
  ~QORPLMSemanticRelationDataBody() override
  {
    STS_TS* entries = Entries();
    for (unsigned int k = 0; k < _pathLength; ++k)
      entries[k].~STS_TS();
    delete _extensions;
  }

  STS_TS* Entries() { return reinterpret_cast<STS_TS*>(this + 1); }
  const STS_TS* Entries() const { return reinterpret_cast<const STS_TS*>(this + 1); }
  // The extensions added one by one, made with the first.
  Extensions& RequireExtensions()
  {
    if (!_extensions)
    {
      _extensions = new (std::nothrow) Extensions();
      if (!_extensions)
        QOROmxMemoryManager::OutOfMemory();
    }
    return *_extensions;
  }

  QORUnicodeString _pathId;
  unsigned int _pathLength;
  unsigned int _IDRel = 0;
  QORUnicodeString _typeID;
  int _categoryID = 0;
  int _roleID = 0;
  QORBinary _privateData;
  unsigned int _position = 0;
  unsigned char _isSlimSR = 0;
  const bool _afterBox;
  QOROmxArray<QORPLMSynchronizationDomains_TS> _synchronizationDomains;
  // Extensions added one by one (none for most relations); they replace the blocks of
  // interface names.
  Extensions* _extensions = nullptr;
  // Extensions named by a shared list of interface names, all with the empty block.
  QOROmxAny _interfaceNames;
  QOROmxKeyString _excludedInterfaceName;

private:
  QORPLMSemanticRelationDataBody(unsigned int iPathLength, std::string_view iPathId, bool iAfterBox)
    : _pathId(iPathId), _pathLength(iPathLength), _afterBox(iAfterBox)
  {
  }
  QORPLMSemanticRelationDataBody(unsigned int iPathLength, std::string_view iPathId, unsigned int iIDRel,
                                 int iCategoryID, int iRoleID, unsigned int iPosition,
                                 const QOROmxAny& iInterfaceNames, const QOROmxKeyString& iExcludedName)
    : _pathId(iPathId), _pathLength(iPathLength), _IDRel(iIDRel), _categoryID(iCategoryID), _roleID(iRoleID),
      _position(iPosition), _afterBox(true), _interfaceNames(iInterfaceNames), // shares the list's payload
      _excludedInterfaceName(iExcludedName)
  {
  }
  static size_t _Bytes(unsigned int iPathLength)
  {
    return sizeof(QORPLMSemanticRelationDataBody) + sizeof(STS_TS) * static_cast<size_t>(iPathLength);
  }
};
static_assert(sizeof(QORPLMSemanticRelationDataBody) % alignof(STS_TS) == 0, "the entries follow the body aligned");
static_assert(alignof(QORPLMSemanticRelationDataBody) <= alignof(QOROmxSharable), "the body follows the box aligned");

// Calls iVisit(name) for each usable name of the interface list, in list order, until it
// returns false. Names that are not texts are read through their text form.
template <class TVisit>
void ForEachInterfaceName(const QORPLMSemanticRelationDataBody* iBody, TVisit&& iVisit)
{
  const QOROmxAny& names = iBody->_interfaceNames;
  const int nbNames = names.Size();
  QORUnicodeString textForm;
  for (int k = 1; k <= nbNames; ++k)
  {
    const QOROmxAny& value = names[k];
    std::string_view name;
    if (value.Kind() == omx_string || value.IsVoid())
      name = value.TextView();
    else
    {
      textForm = static_cast<QORUnicodeString>(value);
      name = textForm.View();
    }
    if (name.empty() || name == iBody->_excludedInterfaceName.View())
      continue;
    if (!iVisit(name))
      return;
  }
}

// Whether the iSize bytes at iA and iB are equal; names of up to eight bytes without a call.
inline bool SameBytes(const char* iA, const char* iB, size_t iSize)
{
  if (iSize < 4 || iSize > 8)
    return std::memcmp(iA, iB, iSize) == 0;
  // Two overlapping words cover every byte.
  uint32_t a0, a1, b0, b1;
  std::memcpy(&a0, iA, 4);
  std::memcpy(&a1, iA + iSize - 4, 4);
  std::memcpy(&b0, iB, 4);
  std::memcpy(&b1, iB + iSize - 4, 4);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

inline QORPLMSemanticRelationDataBody* Body(QOROmxSharable* iBody)
{
  if (!iBody)
    QOROmx::Internals::NullPointerAssertion();
  return static_cast<QORPLMSemanticRelationDataBody*>(iBody);
}

void CheckPathLength(unsigned int iPathLength)
{
  // A path has at least one position.
  if (iPathLength == 0)
    QORFatalError("AssertionFailed:iPath_length", nullptr, nullptr, nullptr, kSourceName, kLinePathLength);
}

inline bool IsIndexInPath(const QORPLMSemanticRelationDataBody* iBody, unsigned int iIndex)
{
  return iIndex >= 1 && iIndex <= iBody->_pathLength;
}
} // namespace

namespace
{
QORPLMSemanticRelationDataBody* NewBody(const QORUnicodeString& iPathId, unsigned int iPathLength, unsigned int iIDRel,
                                        const QORUnicodeString& iTypeID, int iCategoryID, int iRoleID,
                                        const QORBinary& iPrivateData, unsigned int iPosition,
                                        unsigned char iIsSlimSR)
{
  CheckPathLength(iPathLength);
  QORPLMSemanticRelationDataBody* body = QORPLMSemanticRelationDataBody::New(iPathLength, iPathId.View());
  body->MakeDefaultEntries();
  body->_IDRel = iIDRel;
  body->_typeID = iTypeID;
  body->_categoryID = iCategoryID;
  body->_roleID = iRoleID;
  body->_privateData = iPrivateData;
  body->_position = iPosition;
  body->_isSlimSR = iIsSlimSR;
  return body;
}
} // namespace

QORPLMSemanticRelationData_TS::QORPLMSemanticRelationData_TS(const QORUnicodeString& iPathId, unsigned int iIDRel,
                                                             const QORUnicodeString& iTypeID, int iCategoryID,
                                                             int iRoleID, unsigned int iPath_length,
                                                             const QORBinary& iPrivateData, unsigned int iPosition)
  : _body(NewBody(iPathId, iPath_length, iIDRel, iTypeID, iCategoryID, iRoleID, iPrivateData, iPosition, 0))
{
}

QORPLMSR_TSBoxing* QORPLMSemanticRelationData_TS::_NewRelationBlock(
  std::string_view iPathId, unsigned int iIDRel, int iCategoryID, int iRoleID, unsigned int iPath_length,
  std::string_view iPrivateData64, unsigned int iPosition, const QOROmxAny& iInterfaceNames,
  const QOROmxKeyString& iExcludedName, STS_TS*& oEntries)
{
  CheckPathLength(iPath_length);
  char* block = QORPLMSemanticRelationDataBody::AllocateWithBox(iPath_length);
  QORPLMSR_TSBoxing* box = ::new (block) QORPLMSR_TSBoxing(QORPLMSR_TSBoxing::_InBlockOfData{});
  QORPLMSemanticRelationDataBody* body = QORPLMSemanticRelationDataBody::NewAfterBox(
    block, iPath_length, iPathId, iIDRel, iCategoryID, iRoleID, iPosition, iInterfaceNames, iExcludedName);
  box->_sr._mainData._body = body; // the body's one reference
  if (!iPrivateData64.empty())
    QOROmx::Internals::OutOfMemoryIsFatal(
      QORPLMBase64Converter::Base64TextToQORBinary(iPrivateData64, body->_privateData));
  oEntries = body->Entries();
  return box;
}

void QORPLMSemanticRelationData_TS::_ReleaseBodyOfBox(QOROmxSharable* iBody)
{
  // A count of one is the box's own: no other holder is left to take a reference meanwhile,
  // so the body goes without the atomic step and the virtual calls.
  if (iBody->GetRefCount() == 1)
    delete static_cast<QORPLMSemanticRelationDataBody*>(iBody);
  else
    iBody->Release();
}

QORPLMSemanticRelationData_TS::QORPLMSemanticRelationData_TS(const QORUnicodeString& iPathId,
                                                             unsigned int iPath_length, unsigned int iIDRel,
                                                             const QORUnicodeString& iTypeID, int iCategoryID,
                                                             int iRoleID)
  : _body(NewBody(iPathId, iPath_length, iIDRel, iTypeID, iCategoryID, iRoleID, _emptyPrivateDataForSlimSR,
                  static_cast<unsigned int>(_emptyPositionForSlimSR), 1))
{
}

QORPLMSemanticRelationData_TS::QORPLMSemanticRelationData_TS(const QORPLMSemanticRelationData_TS& iOther)
{
  QOROmx::Internals::SetComPtr(_body, iOther._body);
}

QORPLMSemanticRelationData_TS& QORPLMSemanticRelationData_TS::operator=(const QORPLMSemanticRelationData_TS& iOther)
{
  QOROmx::Internals::SetComPtr(_body, iOther._body);
  return *this;
}

QORPLMSemanticRelationData_TS& QORPLMSemanticRelationData_TS::operator=(
  QORPLMSemanticRelationData_TS&& iOther) noexcept
{
  QOROmx::Internals::MoveComPtr(_body, iOther._body);
  return *this;
}

const QORUnicodeString& QORPLMSemanticRelationData_TS::GetPathId() const
{
  return Body(_body)->_pathId;
}

unsigned int QORPLMSemanticRelationData_TS::GetPathLength() const
{
  return Body(_body)->_pathLength;
}

unsigned int QORPLMSemanticRelationData_TS::GetIDRel() const
{
  return Body(_body)->_IDRel;
}

const QORUnicodeString& QORPLMSemanticRelationData_TS::GetTypeID() const
{
  return Body(_body)->_typeID;
}

int QORPLMSemanticRelationData_TS::GetCategoryID() const
{
  return Body(_body)->_categoryID;
}

int QORPLMSemanticRelationData_TS::GetRoleID() const
{
  return Body(_body)->_roleID;
}

const QORBinary& QORPLMSemanticRelationData_TS::GetPrivateData() const
{
  return Body(_body)->_privateData;
}

unsigned int QORPLMSemanticRelationData_TS::GetPosition() const
{
  return Body(_body)->_position;
}

unsigned char QORPLMSemanticRelationData_TS::IsSlimSR() const
{
  return Body(_body)->_isSlimSR;
}

HRESULT QORPLMSemanticRelationData_TS::GetIndexedSynchInfo(unsigned int iIndex, int& oType, QOROmxAny& oInfo) const
{
  if (!_body)
    return E_FAIL;
  const QORPLMSemanticRelationDataBody* body = Body(_body);
  if (!IsIndexInPath(body, iIndex))
    return E_INVALIDARG;
  const STS_TS& entry = body->Entries()[iIndex - 1];
  oType = entry._synchInfoType;
  oInfo = entry._synchInfo;
  return S_OK;
}

HRESULT QORPLMSemanticRelationData_TS::GetIndexedSynchroStatus(unsigned int iIndex, int& oStatus) const
{
  if (!_body)
    return E_FAIL;
  const QORPLMSemanticRelationDataBody* body = Body(_body);
  if (!IsIndexInPath(body, iIndex))
    return E_INVALIDARG;
  oStatus = body->Entries()[iIndex - 1]._synchroStatus;
  return S_OK;
}

const STS_TS* QORPLMSemanticRelationData_TS::GetIndexedSynchEntry(unsigned int iIndex) const
{
  if (!_body)
    return nullptr;
  const QORPLMSemanticRelationDataBody* body = Body(_body);
  if (!IsIndexInPath(body, iIndex))
    return nullptr;
  return &body->Entries()[iIndex - 1];
}

HRESULT QORPLMSemanticRelationData_TS::SetIndexedSynchInfo(unsigned int iIndex, int iType, const QOROmxAny& iInfo)
{
  QORPLMSemanticRelationDataBody* body = Body(_body);
  if (!IsIndexInPath(body, iIndex))
    return E_INVALIDARG;
  const int Kind = iInfo.Kind();
  if (!(Kind == omx_void || Kind == omx_int || Kind == omx_uuid))
    QORFatalError("AssertionFailed:Kind == omx_void || Kind == omx_int || Kind == omx_uuid", nullptr, nullptr,
                  nullptr, kSourceName, kLineSynchInfoKind);
  STS_TS& entry = body->Entries()[iIndex - 1];
  entry._synchInfo = iInfo;
  entry._synchInfoType = static_cast<uint16_t>(iType);
  return S_OK;
}

HRESULT QORPLMSemanticRelationData_TS::SetIndexedSynchroStatus(unsigned int iIndex, int iStatus)
{
  QORPLMSemanticRelationDataBody* body = Body(_body);
  if (!IsIndexInPath(body, iIndex))
    return E_INVALIDARG;
  body->Entries()[iIndex - 1]._synchroStatus = static_cast<uint16_t>(iStatus);
  return S_OK;
}

HRESULT QORPLMSemanticRelationData_TS::GetSynchronizationDomains(
  QOROmxArray<QORPLMSynchronizationDomains_TS>& oDomains) const
{
  if (!_body)
    return E_FAIL;
  oDomains = Body(_body)->_synchronizationDomains; // shares the list until either side is written
  return S_OK;
}

HRESULT QORPLMSemanticRelationData_TS::SetSynchronizationDomains(
  const QOROmxArray<QORPLMSynchronizationDomains_TS>& iDomains)
{
  Body(_body)->_synchronizationDomains = iDomains;
  return S_OK;
}

HRESULT QORPLMSemanticRelationData_TS::AddExtension(const QORUnicodeString& iName, const QOROmxKeyValueBlock& iBlock)
{
  if (iName.IsEmpty())
    return E_FAIL;
  if (!_body)
    return E_FAIL;
  Body(_body)->RequireExtensions().Replace(iName, iBlock);
  return S_OK;
}

QOROmxOSet<QORUnicodeString> QORPLMSemanticRelationData_TS::ListExtension() const
{
  QOROmxOSet<QORUnicodeString> names;
  ListExtension(names);
  return names;
}

void QORPLMSemanticRelationData_TS::ListExtension(QOROmxOSet<QORUnicodeString>& ioNames) const
{
  ioNames.RemoveAll();
  if (!_body)
    return;
  const QORPLMSemanticRelationDataBody* body = Body(_body);
  ForEachInterfaceName(body, [&](std::string_view iName) {
    ioNames.Insert(QORUnicodeString(iName));
    return true;
  });
  if (body->_extensions)
    for (const auto& entry : body->_extensions->Entries())
      ioNames.Insert(entry.first);
}

HRESULT QORPLMSemanticRelationData_TS::GetFields(Fields& oFields) const
{
  if (!_body)
    return E_FAIL;
  const QORPLMSemanticRelationDataBody* body = Body(_body);
  oFields.pathId = &body->_pathId;
  oFields.pathLength = body->_pathLength;
  oFields.IDRel = body->_IDRel;
  oFields.typeID = &body->_typeID;
  oFields.categoryID = body->_categoryID;
  oFields.roleID = body->_roleID;
  oFields.privateData = &body->_privateData;
  oFields.position = body->_position;
  oFields.isSlimSR = body->_isSlimSR;
  oFields.entries = body->Entries();
  oFields.domains = &body->_synchronizationDomains;
  return S_OK;
}

void QORPLMSemanticRelationData_TS::VisitExtensions(void (*iVisit)(void* ioContext, std::string_view iName),
                                                    void* ioContext) const
{
  if (!_body)
    return;
  const QORPLMSemanticRelationDataBody* body = Body(_body);
  // A relation has a few names, the texts of its list: each is looked for among those kept
  // before it, and they are visited once all are kept. More names, or a name that is not a
  // text (whose text form would not outlive the next one), go through the set.
  constexpr int kFew = 8;
  const QOROmxAny& list = body->_interfaceNames;
  const int nbNames = list.Size();
  const char* keptText[kFew];
  size_t keptSize[kFew];
  int nbKept = 0;
  auto keep = [&](std::string_view iName) {
    for (int i = 0; i < nbKept; ++i)
      if (keptSize[i] == iName.size() && SameBytes(keptText[i], iName.data(), iName.size()))
        return true;
    if (nbKept == kFew)
      return false;
    keptText[nbKept] = iName.data();
    keptSize[nbKept++] = iName.size();
    return true;
  };
  bool few = true;
  const std::string_view excluded = body->_excludedInterfaceName.View();
  for (int k = 1; few && k <= nbNames; ++k)
  {
    const QOROmxAny& value = list[k];
    if (value.Kind() != omx_string && !value.IsVoid())
      few = false;
    else
    {
      const std::string_view name = value.TextView();
      few = name.empty() || name == excluded || keep(name);
    }
  }
  if (few && body->_extensions)
    for (const auto& entry : body->_extensions->Entries())
      if (!(few = keep(entry.first.View())))
        break;
  if (!few)
  {
    QOROmxOSet<QORUnicodeString> names;
    ListExtension(names);
    for (const QORUnicodeString& name : names)
      iVisit(ioContext, name.View());
    return;
  }
  for (int i = 0; i < nbKept; ++i)
    iVisit(ioContext, std::string_view(keptText[i], keptSize[i]));
}

bool QORPLMSemanticRelationData_TS::HasSameExtensionsAs(const QORPLMSemanticRelationData_TS& iOther) const
{
  if (!_body || !iOther._body)
    return false;
  if (_body == iOther._body)
    return true;
  const QORPLMSemanticRelationDataBody* a = Body(_body);
  const QORPLMSemanticRelationDataBody* b = Body(iOther._body);
  if (a->_extensions || b->_extensions || !(a->_excludedInterfaceName == b->_excludedInterfaceName))
    return false;
  const QOROmxAny& names = a->_interfaceNames;
  const QOROmxAny& other = b->_interfaceNames;
  const int nbNames = names.Size();
  if (nbNames != other.Size())
    return false;
  // The items of one list live in its one payload: the same first item is the same list.
  return nbNames == 0 || (names.IsList() && other.IsList() && &names[1] == &other[1]);
}

HRESULT QORPLMSemanticRelationData_TS::GetExtension(const QORUnicodeString& iName, QOROmxKeyValueBlock& oBlock) const
{
  if (!_body)
    return E_FAIL;
  const QORPLMSemanticRelationDataBody* body = Body(_body);
  if (const QOROmxKeyValueBlock* block = body->_extensions ? body->_extensions->Find(iName) : nullptr)
  {
    oBlock = *block;
    return S_OK;
  }
  bool named = false;
  ForEachInterfaceName(body, [&](std::string_view iListed) {
    named = iListed == iName.View();
    return !named;
  });
  if (!named)
    return E_FAIL;
  oBlock = QOROmxKeyValueBlock_Null;
  return S_OK;
}
