// Relation builder: one semantic relation per path, slim or not.
#pragma once

#include "QORA5TCLSROrPTBuilder.h"
#include "QORPLMID_TS.h"

#include <string_view>


// One element of a path as the relation builder reads it, in place: its identifier (null for
// an element without one), its synchronization information and its two numbers. The
// pointers are into the row (or the elements) the relation is built from. Left unset by
// default: a room of them is filled before it is read.
struct QORA5TCLPathElementRef
{
  const QORPLMID_TS* id;
  const QOROmxAny* synchInfo;
  int synchInfoType;
  int synchroStatus;
};

// Room for the element references of the paths of a row: on the stack for the usual few
// elements, in one block for a longer path.
class QORA5TCLPathElementRefs
{
public:
  QORA5TCLPathElementRef* Room(int iCount)
  {
    if (iCount <= kInPlace)
      return _inPlace;
    if (_more.Size() < iCount)
      _more.Resize(iCount);
    return &_more.GetW(1);
  }

private:
  static constexpr int kInPlace = 16;
  QORA5TCLPathElementRef _inPlace[kInPlace];
  QOROmxArray<QORA5TCLPathElementRef> _more;
};

class QORA5TCLSRBuilder : public QORA5TCLSROrPTBuilder
{
public:
  QORA5TCLSRBuilder() = default;
  ~QORA5TCLSRBuilder() override;

  HRESULT BuildSRSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                          int RoleToUse, const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
                          const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, QOROmxAny& ioOutVal) override;
  HRESULT BuildSRNoSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                            int RoleToUse, const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
                            const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, const QOROmxAny& PrivateDataToUse,
                            const QOROmxAny& AppIndexToUse,
                            const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains,
                            const QOROmxAny& interfaces, QOROmxAny& ioOutVal) override;
  // BuildSRNoSlimMode from an identifier read in place (the type and path type play no part
  // in non-slim relations), the path being the first nbElem elements of arrayOfElem (at most
  // its size): a row's paths share one array sized for the longest.
  HRESULT BuildRelationNoSlim(std::string_view identifier, int CategoryToUse, int RoleToUse,
                              const QOROmxAny& IDRelToUse, const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                              int nbElem,
                              const QOROmxAny& PrivateDataToUse, const QOROmxAny& AppIndexToUse,
                              const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains,
                              const QOROmxAny& interfaces, QOROmxAny& ioOutVal);
  // The same on the first nbElem references of ioPath (the room may be reused by the caller
  // afterwards: nothing of it is kept).
  HRESULT BuildRelation(std::string_view identifier, int CategoryToUse, int RoleToUse, const QOROmxAny& IDRelToUse,
                        const QORA5TCLPathElementRef* path, int nbElem, const QOROmxAny& PrivateDataToUse,
                        const QOROmxAny& AppIndexToUse,
                        const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains, const QOROmxAny& interfaces,
                        QOROmxAny& ioOutVal);
  // Relations are never pure path types: E_UNEXPECTED.
  HRESULT BuildPurePTMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                          int RoleToUse, const QORUnicodeString& identifier,
                          const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                          const QOROmxMap<QOROmxKeyString, QOROmxAny>& attributeValues,
                          QOROmxAny& ioOutVal) override;

private:
  friend struct QORA5TCLSRBuilderTestAccess;
  // Defines the null ioPLMID as the complex identifier of the identifiers of the first nbElem
  // elements (at most the array's size).
  HRESULT _ComplexPLMIDBuilder(const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, int nbElem,
                               QORPLMID_TS& ioPLMID) const;

  // Text form of private data that are not texts, reused from path to path.
  QORUnicodeString _privateText;
  // References to the elements of an array path.
  QORA5TCLPathElementRefs _arrayRefs;
};
