#include "QORA5TCLSRBuilder.h"

#include "QORPLMElementH_TS.h"
#include "QORPLMID_TS.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMSR_TSBoxing.h"
#include "QORPLMSemanticRelationData_TS.h"
#include "QORPLMSemanticRelation_TS.h"
#include "QORPLMSynchronizationDomains_TS.h"

#include <new>
#include <string_view>
#include <utility>

namespace
{
// The relation is made in its box from the identifier and data handle, which it takes over.
HRESULT AppendRelation(QORPLMID_TS&& ioID, QORPLMSemanticRelationData_TS&& ioData, QOROmxAny& ioOutVal)
{
  QORPLMSR_TSBoxing* box = new (std::nothrow) QORPLMSR_TSBoxing(std::move(ioID), std::move(ioData));
  QOROmxAny boxed;
  if (box)
    boxed.AdoptObject(static_cast<IUnknown*>(box)); // the creator's reference
  else
    QOROmx::Internals::OutOfMemoryIsFatal(E_OUTOFMEMORY);
  ioOutVal.Append(std::move(boxed));
  return S_OK;
}

// The kinds the relation data accepts as synchronization information: one value, so a list
// that merely carries an int or UUID kind is refused too.
bool IsUsableSynchInfo(const QOROmxAny& iInfo)
{
  const int kind = iInfo.Kind();
  return !iInfo.IsList() && (kind == omx_void || kind == omx_int || kind == omx_uuid);
}

// The text after the first character: its lead byte and the continuation bytes of a UTF-8
// sequence (10xxxxxx), as the platform counts characters.
std::string_view AfterFirstCharacter(std::string_view iText)
{
  size_t n = iText.empty() ? 0 : 1;
  while (n < iText.size() && (static_cast<unsigned char>(iText[n]) & 0xC0) == 0x80)
    ++n;
  return iText.substr(n);
}
using QORA5TCLSRAndPTValues::TextOf;

// The interface name that names no extension, interned for good: relation data keep it
// beyond the dictionary's lifetime.
const QOROmxKeyString& ExcludedInterfaceKey()
{
  static const QOROmxKeyString key =
    QOROmxKeyString::putPermanent(QORPLMDicCstDefPrivate::s().ExcludedInterfaceName.View());
  return key;
}
} // namespace

QORA5TCLSRBuilder::~QORA5TCLSRBuilder() = default;

HRESULT QORA5TCLSRBuilder::_ComplexPLMIDBuilder(const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, int nbElem,
                                                QORPLMID_TS& ioPLMID) const
{
  if (ioPLMID != QORPLMID_TS_Null)
    return E_INVALIDARG;
  if (nbElem < 0 || nbElem > arrayOfElem.Size())
    return E_FAIL;
  // The components are read in place from the elements; a failure leaves ioPLMID null.
  return ioPLMID._DefineComplexOf(nbElem,
                                  [&](int iIndex) -> const QORPLMID_TS& { return arrayOfElem.GetR(iIndex)._id; });
}

HRESULT QORA5TCLSRBuilder::BuildSRSlimMode(const QORUnicodeString& /*type*/, const QORUnicodeString& pathType,
                                           int CategoryToUse, int RoleToUse, const QORUnicodeString& identifier,
                                           const QOROmxAny& IDRelToUse,
                                           const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, QOROmxAny& ioOutVal)
{
  // A relation has at least one path position; the relation data stops the process otherwise.
  if (identifier.IsEmpty() || arrayOfElem.Size() == 0)
    return E_FAIL;
  QORPLMSemanticRelationData_TS data(identifier, static_cast<unsigned int>(arrayOfElem.Size()),
                                     static_cast<unsigned int>(QORA5TCLSRAndPTValues::IntegerOf(IDRelToUse)),
                                     pathType, CategoryToUse, RoleToUse);
  QORPLMID_TS id;
  if (FAILED(_ComplexPLMIDBuilder(arrayOfElem, arrayOfElem.Size(), id)))
    return E_FAIL;
  return AppendRelation(std::move(id), std::move(data), ioOutVal);
}

HRESULT QORA5TCLSRBuilder::BuildSRNoSlimMode(const QORUnicodeString& /*type*/, const QORUnicodeString& /*pathType*/,
                                             int CategoryToUse, int RoleToUse, const QORUnicodeString& identifier,
                                             const QOROmxAny& IDRelToUse,
                                             const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                                             const QOROmxAny& PrivateDataToUse, const QOROmxAny& AppIndexToUse,
                                             const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains,
                                             const QOROmxAny& interfaces, QOROmxAny& ioOutVal)
{
  return BuildRelationNoSlim(identifier.View(), CategoryToUse, RoleToUse, IDRelToUse, arrayOfElem,
                             arrayOfElem.Size(), PrivateDataToUse,
                             AppIndexToUse, syncDomains, interfaces, ioOutVal);
}

HRESULT QORA5TCLSRBuilder::BuildRelationNoSlim(std::string_view identifier, int CategoryToUse, int RoleToUse,
                                               const QOROmxAny& IDRelToUse,
                                               const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, int nbElem,
                                               const QOROmxAny& PrivateDataToUse, const QOROmxAny& AppIndexToUse,
                                               const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains,
                                               const QOROmxAny& interfaces, QOROmxAny& ioOutVal)
{
  if (nbElem <= 0 || nbElem > arrayOfElem.Size())
    return E_FAIL;
  QORA5TCLPathElementRef* path = _arrayRefs.Room(nbElem);
  const QORPLMElementH_TS* elements = arrayOfElem.begin();
  for (int k = 0; k < nbElem; ++k)
  {
    const QORPLMElementH_TS& element = elements[k];
    path[k].id = &element._id;
    path[k].synchInfo = &element._synchInfo;
    path[k].synchInfoType = element._synchInfoType;
    path[k].synchroStatus = element._synchroStatus;
  }
  return BuildRelation(identifier, CategoryToUse, RoleToUse, IDRelToUse, path, nbElem, PrivateDataToUse,
                       AppIndexToUse, syncDomains, interfaces, ioOutVal);
}

HRESULT QORA5TCLSRBuilder::BuildRelation(std::string_view identifier, int CategoryToUse, int RoleToUse,
                                         const QOROmxAny& IDRelToUse, const QORA5TCLPathElementRef* path,
                                         int nbElem, const QOROmxAny& PrivateDataToUse,
                                         const QOROmxAny& AppIndexToUse,
                                         const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains,
                                         const QOROmxAny& interfaces, QOROmxAny& ioOutVal)
{
  if (identifier.empty() || nbElem <= 0)
    return E_FAIL;
  // Elements come from reply data: refuse what the relation data cannot store, before it
  // would stop the process.
  for (int k = 0; k < nbElem; ++k)
    if (!IsUsableSynchInfo(*path[k].synchInfo))
      return E_FAIL;

  // The relation is made in its box, in one block with its data: one entry per element, each
  // of a kind checked above; every relation of the row shares the row's list of interface
  // names; the first character of the private data is not part of the Base64 text.
  const std::string_view privateText = TextOf(PrivateDataToUse, _privateText);
  QORPLMSR_TSBoxing* const box = QORPLMSemanticRelationData_TS::_NewRelationBox(
    identifier, static_cast<unsigned int>(QORA5TCLSRAndPTValues::IntegerOf(IDRelToUse)), CategoryToUse, RoleToUse,
    static_cast<unsigned int>(nbElem), AfterFirstCharacter(privateText),
    static_cast<unsigned int>(QORA5TCLSRAndPTValues::IntegerOf(AppIndexToUse)), interfaces, ExcludedInterfaceKey(),
    [path](unsigned int iK, STS_TS* oEntry) {
      const QORA5TCLPathElementRef& element = path[iK];
      ::new (oEntry) STS_TS(*element.synchInfo, element.synchInfoType, element.synchroStatus);
    });
  // The box holds the only reference until it is appended.
  QOROmxAny boxed;
  boxed.AdoptObject(static_cast<IUnknown*>(box));
  QORPLMSemanticRelation_TS& relation = box->_sr;
  if (syncDomains.Size() != 0 && FAILED(relation._mainData.SetSynchronizationDomains(syncDomains)))
    return E_FAIL;
  // The components are read in place from the elements.
  if (FAILED(relation._mainID._DefineComplexOf(nbElem, [path](int iIndex) -> const QORPLMID_TS& {
        const QORPLMID_TS* component = path[iIndex - 1].id;
        return component ? *component : QORPLMID_TS_Null;
      })))
    return E_FAIL;
  ioOutVal.Append(std::move(boxed));
  return S_OK;
}

HRESULT QORA5TCLSRBuilder::BuildPurePTMode(const QORUnicodeString&, const QORUnicodeString&, int, int,
                                           const QORUnicodeString&, const QOROmxArray<QORPLMElementH_TS>&,
                                           const QOROmxMap<QOROmxKeyString, QOROmxAny>&, QOROmxAny&)
{
  return E_UNEXPECTED;
}
