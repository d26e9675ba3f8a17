/*
 * Turns one path of a reply row into a path data and appends it, boxed, to the output list. The
 * processor calls one of three build methods per path, chosen by slim relation, full relation or
 * attribute map. Each checks the identifier first and appends last, so a path that returns E_FAIL
 * adds nothing, while paths appended earlier stay in the output.
 */
#include "QORA5TCLPTBuilder.h"

#include "QORPLMElementH_TS.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPathDataH_TS.h"
#include "QORPLMSynchronizationDomains_TS.h"

#include <utility>

namespace
{
// Adds exactly one item per call, so a row of 3 paths that all succeed grows the output by 3.
void AppendBoxed(const QORPLMPathDataH_TS& iPathData, QOROmxAny& ioOutVal)
{
  QOROmxAny boxed;
  QOROmx::Internals::OutOfMemoryIsFatal(QORPLMOmxHelpers_TS::SetPathDataH_TS(boxed, iPathData));
  ioOutVal.Append(std::move(boxed));
}
} // namespace

QORA5TCLPTBuilder::~QORA5TCLPTBuilder() = default;

HRESULT QORA5TCLPTBuilder::BuildSRSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType,
                                           int CategoryToUse, int RoleToUse, const QORUnicodeString& identifier,
                                           const QOROmxAny& IDRelToUse,
                                           const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, QOROmxAny& ioOutVal)
{
  // Slim path types carry no identifier.
  if (!identifier.IsEmpty())
    return E_FAIL;
  // The constructor takes the role before the category, the reverse of this method's own
  // parameters. Both are int, so a swap would compile unnoticed.
  QORPLMPathDataH_TS pathData(type, pathType, RoleToUse, CategoryToUse, identifier, _stateOfLoading);
  pathData.SetAttrValue(QORPLMDicPathTypeCstDef::s().IDRel, IDRelToUse);
  pathData.SetElements(arrayOfElem); // an empty path leaves the path data without elements
  AppendBoxed(pathData, ioOutVal);
  return S_OK;
}

HRESULT QORA5TCLPTBuilder::BuildSRNoSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType,
                                             int CategoryToUse, int RoleToUse, const QORUnicodeString& identifier,
                                             const QOROmxAny& IDRelToUse,
                                             const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                                             const QOROmxAny& PrivateDataToUse, const QOROmxAny& AppIndexToUse,
                                             const QOROmxArray<QORPLMSynchronizationDomains_TS>& /*syncDomains*/,
                                             const QOROmxAny& /*interfaces*/, QOROmxAny& ioOutVal)
{
  // The opposite of the slim rule: here a path without an identifier is refused.
  if (identifier.IsEmpty())
    return E_FAIL;
  const QORPLMDicPathTypeCstDef& dic = QORPLMDicPathTypeCstDef::s();
  QORPLMPathDataH_TS pathData(type, pathType, RoleToUse, CategoryToUse, identifier, _stateOfLoading);
  pathData.SetAttrValue(dic.IDRel, IDRelToUse);
  pathData.SetElements(arrayOfElem);
  pathData.SetAttrValue(dic.PrivateDatas, PrivateDataToUse);
  pathData.SetAttrValue(dic.AppIndexes, AppIndexToUse);
  // Synchronization domains and interfaces are not stored in the path data. The processor still
  // parses the synchronization texts before this call, so a malformed one fails the row.
  AppendBoxed(pathData, ioOutVal);
  return S_OK;
}

HRESULT QORA5TCLPTBuilder::BuildPurePTMode(const QORUnicodeString& type, const QORUnicodeString& pathType,
                                           int CategoryToUse, int RoleToUse, const QORUnicodeString& identifier,
                                           const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                                           const QOROmxMap<QOROmxKeyString, QOROmxAny>& attributeValues,
                                           QOROmxAny& ioOutVal)
{
  if (identifier.IsEmpty())
    return E_FAIL;
  QORPLMPathDataH_TS pathData(type, pathType, RoleToUse, CategoryToUse, identifier, _stateOfLoading);
  // Attributes are set before the elements, and the first one refused drops the whole path, since
  // nothing has been appended yet.
  for (const auto& entry : attributeValues.Entries())
    if (FAILED(pathData.SetAttrValue(entry.first, entry.second)))
      return E_FAIL;
  // Rows read by identifier pass an empty array here; their IDRel, when loaded, arrives through
  // attributeValues.
  pathData.SetElements(arrayOfElem);
  AppendBoxed(pathData, ioOutVal);
  return S_OK;
}
