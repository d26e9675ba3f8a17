// QORPLMSemanticRelationData_TS: what the server says about one semantic relation: its type,
// relation number (IDRel), category and role, the identifier and length of its path, its
// position and private data, the synchronization entry of every path position, its
// synchronization domains and its extensions.
//
// A handle on a shared, counted body. The relation builder fills one per relation; readers
// meet it as QORPLMSemanticRelation_TS::GetMainData():
//
//   const QORPLMSemanticRelationData_TS& data = sr.GetMainData();
//   for (unsigned int i = 1; i <= data.GetPathLength(); ++i)
//   {
//     int status = 0;
//     data.GetIndexedSynchroStatus(i, status); // S_OK for 1 .. path length
//   }
//   for (const QORUnicodeString& name : data.ListExtension())
//     ...
//
// Copying or assigning a handle shares the body: what a setter changes through one handle is
// seen through every copy of it (and through every relation that holds one). A
// default-constructed handle is empty; the operations marked "require a body" stop the process
// on it (QOROmx::Internals::NullPointerAssertion).
// Threads: no lock. Fill a body on one thread before its handles are passed on; afterwards
// only read it, from any number of threads. Copying and destroying handles on several threads
// is safe (atomic counts).
#pragma once

#include "QORPLMSynchronizationDomains_TS.h"
#include "STS_TS.h"

#include <string_view>
#include <utility>

class QORA5TCLSRBuilder;
class QORPLMSR_TSBoxing;
class QORPLMSemanticRelation_TS;

class QORTCLTHREADSAFE_API QORPLMSemanticRelationData_TS
{
public:
  // Empty handle: no body.
  QORPLMSemanticRelationData_TS() = default;
  // Full relation data, not slim: a new body (one reference, this handle's) with iPath_length
  // default synchronization entries, no domain, no extension. iPath_length must be at least 1:
  // 0 stops the process ("AssertionFailed:iPath_length"). A failed allocation leaves the
  // handle empty.
  QORPLMSemanticRelationData_TS(const QORUnicodeString& iPathId, unsigned int iIDRel, const QORUnicodeString& iTypeID,
                                int iCategoryID, int iRoleID, unsigned int iPath_length,
                                const QORBinary& iPrivateData, unsigned int iPosition);
  // Slim relation data: empty private data, position 4294967295, IsSlimSR 1; otherwise as the
  // full constructor. Path length and IDRel come in the other order than there.
  QORPLMSemanticRelationData_TS(const QORUnicodeString& iPathId, unsigned int iPath_length, unsigned int iIDRel,
                                const QORUnicodeString& iTypeID, int iCategoryID, int iRoleID);
  // Copies share the body; assignment releases the old one.
  QORPLMSemanticRelationData_TS(const QORPLMSemanticRelationData_TS& iOther);
  QORPLMSemanticRelationData_TS(QORPLMSemanticRelationData_TS&& iOther) noexcept : _body(iOther._body)
  {
    iOther._body = nullptr;
  }
  QORPLMSemanticRelationData_TS& operator=(const QORPLMSemanticRelationData_TS& iOther);
  QORPLMSemanticRelationData_TS& operator=(QORPLMSemanticRelationData_TS&& iOther) noexcept;
  // Inline: the handle of a relation box made with its data is empty when the box goes.
  ~QORPLMSemanticRelationData_TS()
  {
    if (_body)
      _body->Release();
  }

  // The fields. These require a body.
  const QORUnicodeString& GetPathId() const;
  unsigned int GetPathLength() const;
  unsigned int GetIDRel() const;
  const QORUnicodeString& GetTypeID() const;
  int GetCategoryID() const;
  int GetRoleID() const;
  const QORBinary& GetPrivateData() const;
  unsigned int GetPosition() const;
  unsigned char IsSlimSR() const;

  // Entry iIndex, 1 to the path length: S_OK. E_INVALIDARG outside that range, E_FAIL on an
  // empty handle; the outputs are then unchanged.
  HRESULT GetIndexedSynchInfo(unsigned int iIndex, int& oType, QOROmxAny& oInfo) const;
  HRESULT GetIndexedSynchroStatus(unsigned int iIndex, int& oStatus) const;
  // Entry iIndex read in place, without copying its information: null outside 1 to the path
  // length or on an empty handle.
  const STS_TS* GetIndexedSynchEntry(unsigned int iIndex) const;
  // Set entry iIndex: S_OK; E_INVALIDARG, nothing changed, outside 1 to the path length. They
  // require a body and keep the low 16 bits of the number (read back as 0 to 65535). The
  // information must be one of omx_void, omx_int and omx_uuid: any other kind stops the
  // process ("AssertionFailed:Kind == omx_void || Kind == omx_int || Kind == omx_uuid").
  HRESULT SetIndexedSynchInfo(unsigned int iIndex, int iType, const QOROmxAny& iInfo);
  HRESULT SetIndexedSynchroStatus(unsigned int iIndex, int iStatus);

  // Replaces oDomains with the domains (the handles share their bodies): S_OK; E_FAIL on an
  // empty handle.
  HRESULT GetSynchronizationDomains(QOROmxArray<QORPLMSynchronizationDomains_TS>& oDomains) const;
  // Replaces the domains with a copy of the list: S_OK. Requires a body.
  HRESULT SetSynchronizationDomains(const QOROmxArray<QORPLMSynchronizationDomains_TS>& iDomains);

  // Stores a copy of iBlock under iName, replacing a block of the same name: S_OK. E_FAIL,
  // nothing changed, for an empty name or an empty handle.
  HRESULT AddExtension(const QORUnicodeString& iName, const QOROmxKeyValueBlock& iBlock);
  // A new set of the extension names, each once, in no fixed order; empty on an empty handle.
  QOROmxOSet<QORUnicodeString> ListExtension() const;
  // The same names into ioNames, emptied first: a set kept by the caller keeps its room.
  void ListExtension(QOROmxOSet<QORUnicodeString>& ioNames) const;
  // oBlock becomes a copy of the block of extension iName; E_FAIL when there is none (oBlock
  // unchanged) or on an empty handle.
  HRESULT GetExtension(const QORUnicodeString& iName, QOROmxKeyValueBlock& oBlock) const;

  // For writers that read every field of a body once, without a call per field or a copy:
  // the fields in place, valid while the body lives and is not written; entries points to the
  // pathLength synchronization entries, in path order.
  struct Fields
  {
    const QORUnicodeString* pathId;
    unsigned int pathLength;
    unsigned int IDRel;
    const QORUnicodeString* typeID;
    int categoryID;
    int roleID;
    const QORBinary* privateData;
    unsigned int position;
    unsigned char isSlimSR;
    const STS_TS* entries;
    const QOROmxArray<QORPLMSynchronizationDomains_TS>* domains;
  };
  // S_OK; E_FAIL on an empty handle (oFields unchanged).
  HRESULT GetFields(Fields& oFields) const;
  // Calls iVisit(ioContext, name) for each extension name, each once and in the order of
  // ListExtension, without making a set; nothing on an empty handle. The name is valid during
  // the call.
  void VisitExtensions(void (*iVisit)(void* ioContext, std::string_view iName), void* ioContext) const;
  // True when this body and iOther's have the same extension names for certain, without
  // reading them: the same body, or bodies without extensions added, with the same excluded
  // name and the one shared list of interface names (the relations of a row). False says
  // nothing: the names may still be equal.
  bool HasSameExtensionsAs(const QORPLMSemanticRelationData_TS& iOther) const;

private:
  // The relation builder gives every extension it adds the empty block.
  friend class QORA5TCLSRBuilder;
  // Relation equality tells empty data apart without a fatal report.
  friend class QORPLMSemanticRelation_TS;
  // A relation box made in one block with the body drops its reference on it last.
  friend class QORPLMSR_TSBoxing;
  friend struct QORPLMValueTypesTestAccess;

  static const int _emptyPositionForSlimSR;
  static const QORBinary _emptyPrivateDataForSlimSR;
  static const QOROmxKeyValueBlock QOROmxKeyValueBlock_Null;

  // For the relation builder: a new relation box (one reference, the caller's) made in one
  // block with the body of its non-slim data, the relation's identifier null. The private
  // data are decoded from iPrivateData64 (Base64; malformed text gives none). The extensions
  // are named by a list of interface names, each with the empty block: the list is shared, not
  // copied (its names are read when asked for); empty names and iExcludedName are no
  // extensions; extensions added afterwards come after these and replace their blocks. The
  // iPath_length synchronization entries (at least one) are made in place, in order:
  // iMakeEntry(k, where) constructs the entry of position k + 1 at where, and must not fail.
  template <class TMakeEntry>
  static QORPLMSR_TSBoxing* _NewRelationBox(std::string_view iPathId, unsigned int iIDRel, int iCategoryID,
                                            int iRoleID, unsigned int iPath_length, std::string_view iPrivateData64,
                                            unsigned int iPosition, const QOROmxAny& iInterfaceNames,
                                            const QOROmxKeyString& iExcludedName, TMakeEntry&& iMakeEntry)
  {
    STS_TS* entries = nullptr;
    QORPLMSR_TSBoxing* box = _NewRelationBlock(iPathId, iIDRel, iCategoryID, iRoleID, iPath_length, iPrivateData64,
                                               iPosition, iInterfaceNames, iExcludedName, entries);
    for (unsigned int k = 0; k < iPath_length; ++k)
      iMakeEntry(k, entries + k);
    return box;
  }
  // That box with the room of its entries, not yet made, in oEntries.
  static QORPLMSR_TSBoxing* _NewRelationBlock(std::string_view iPathId, unsigned int iIDRel, int iCategoryID,
                                              int iRoleID, unsigned int iPath_length,
                                              std::string_view iPrivateData64, unsigned int iPosition,
                                              const QOROmxAny& iInterfaceNames, const QOROmxKeyString& iExcludedName,
                                              STS_TS*& oEntries);

  // For the box of that block, on its own reference: drops it, the body destroyed at once
  // when the box held the last one.
  static void _ReleaseBodyOfBox(QOROmxSharable* iBody);

  QOROmxSharable* _body = nullptr;
};
