// Handle on the shared body of what the server says about one semantic relation: type, IDRel,
// category, role, path, position, private data, synchronization entries of every path position,
// synchronization domains and extensions.
#pragma once

#include "QORPLMSynchronizationDomains_TS.h"
#include "STS_TS.h"

class QORA5TCLSRBuilder;
class QORPLMSemanticRelation_TS;

class QORTCLTHREADSAFE_API QORPLMSemanticRelationData_TS
{
public:
  // Empty handle: no body.
  QORPLMSemanticRelationData_TS() = default;
  // Full relation data; iPath_length must be at least 1 (fatal otherwise).
  QORPLMSemanticRelationData_TS(const QORUnicodeString& iPathId, unsigned int iIDRel, const QORUnicodeString& iTypeID,
                                int iCategoryID, int iRoleID, unsigned int iPath_length,
                                const QORBinary& iPrivateData, unsigned int iPosition);
  // Slim relation data: no private data, no position. Path length and IDRel come in the other
  // order than in the full constructor.
  QORPLMSemanticRelationData_TS(const QORUnicodeString& iPathId, unsigned int iPath_length, unsigned int iIDRel,
                                const QORUnicodeString& iTypeID, int iCategoryID, int iRoleID);
  // Copies share the body.
  QORPLMSemanticRelationData_TS(const QORPLMSemanticRelationData_TS& iOther);
  QORPLMSemanticRelationData_TS(QORPLMSemanticRelationData_TS&& iOther) noexcept : _body(iOther._body)
  {
    iOther._body = nullptr;
  }
  QORPLMSemanticRelationData_TS& operator=(const QORPLMSemanticRelationData_TS& iOther);
  QORPLMSemanticRelationData_TS& operator=(QORPLMSemanticRelationData_TS&& iOther) noexcept;
  ~QORPLMSemanticRelationData_TS();

  // These require a body (fatal otherwise).
  const QORUnicodeString& GetPathId() const;
  unsigned int GetPathLength() const;
  unsigned int GetIDRel() const;
  const QORUnicodeString& GetTypeID() const;
  int GetCategoryID() const;
  int GetRoleID() const;
  const QORBinary& GetPrivateData() const;
  unsigned int GetPosition() const;
  unsigned char IsSlimSR() const;

  // Entries are 1-based up to the path length: E_INVALIDARG outside, E_FAIL on an empty handle.
  HRESULT GetIndexedSynchInfo(unsigned int iIndex, int& oType, QOROmxAny& oInfo) const;
  HRESULT GetIndexedSynchroStatus(unsigned int iIndex, int& oStatus) const;
  // The setters require a body and keep the low 16 bits of the number; the information must
  // be of kind omx_void, omx_int or omx_uuid (fatal otherwise).
  HRESULT SetIndexedSynchInfo(unsigned int iIndex, int iType, const QOROmxAny& iInfo);
  HRESULT SetIndexedSynchroStatus(unsigned int iIndex, int iStatus);

  // Replaces oDomains with the domains (the handles share their bodies); E_FAIL on an empty handle.
  HRESULT GetSynchronizationDomains(QOROmxArray<QORPLMSynchronizationDomains_TS>& oDomains) const;
  HRESULT SetSynchronizationDomains(const QOROmxArray<QORPLMSynchronizationDomains_TS>& iDomains);

  // Stores a copy of iBlock under iName, replacing a block of the same name. E_FAIL for an
  // empty name or an empty handle.
  HRESULT AddExtension(const QORUnicodeString& iName, const QOROmxKeyValueBlock& iBlock);
  // Each extension name once; empty on an empty handle.
  QOROmxOSet<QORUnicodeString> ListExtension() const;
  // oBlock becomes a copy of the block of extension iName; E_FAIL when there is none (oBlock
  // unchanged) or on an empty handle.
  HRESULT GetExtension(const QORUnicodeString& iName, QOROmxKeyValueBlock& oBlock) const;

private:
  // The relation builder gives every extension it adds the empty block.
  friend class QORA5TCLSRBuilder;
  // Relation equality tells empty data apart without a fatal report.
  friend class QORPLMSemanticRelation_TS;
  friend struct QORPLMValueTypesTestAccess;

  static const int _emptyPositionForSlimSR;
  static const QORBinary _emptyPrivateDataForSlimSR;
  static const QOROmxKeyValueBlock QOROmxKeyValueBlock_Null;

  QOROmxSharable* _body = nullptr;
};
