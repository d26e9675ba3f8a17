#include "QORTCLBoxRenderer.h"

#include "QORTCLJsonSink.h"

#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMID_TS.h"
#include "QORPLMPathDataH_TS.h"
#include "QORPLMSemanticRelation_TS.h"
#include "QORPLMSemanticRelationData_TS.h"
#include "QORPLMSynchronizationDomainDatas_TS.h"
#include "QORPLMSynchronizationDomains_TS.h"

#include "QORPlatform.h"

namespace
{
// The member names are literals: they are copied, not scanned.
template <size_t N>
inline void Uuid(QORTCLJsonSink& ioSink, const char (&iKey)[N], const QORUuid& iUuid)
{
  ioSink.MemberUuid(iKey, iUuid);
}

template <size_t N>
inline void Text(QORTCLJsonSink& ioSink, const char (&iKey)[N], std::string_view iText)
{
  ioSink.KeyLiteral(iKey);
  ioSink.String(iText);
}

template <size_t N>
inline void Number(QORTCLJsonSink& ioSink, const char (&iKey)[N], long long iValue)
{
  ioSink.MemberInt(iKey, iValue);
}

void KeyValues(QORTCLJsonSink& ioSink, const QOROmxKeyValueBlock& iBlock)
{
  ioSink.StartObject();
  for (int i = 1; i <= iBlock.Size(); ++i)
  {
    ioSink.Key(iBlock.KeyAt(i).View());
    ioSink.Value(iBlock.ValueAt(i));
  }
  ioSink.EndObject();
}

// {"ids": [every simple identifier with all seven fields]}
void PLMID(QORTCLJsonSink& ioSink, const QORPLMID_TS& iID, bool iTagged = false)
{
  ioSink.StartObject();
  if (iTagged)
    Text(ioSink, "box", "PLMID");
  ioSink.KeyLiteral("ids");
  ioSink.StartArray();
  for (const QORPLMIDSimple_TS& s : iID.GetSimpleIds())
  {
    ioSink.StartObject();
    Uuid(ioSink, "physicalId", s.GetPhysicalId());
    Uuid(ioSink, "secondId", s.GetSecondId());
    Uuid(ioSink, "thirdId", s.GetThirdId());
    Text(ioSink, "type", s.GetTypeName().View());
    Number(ioSink, "classification", s.GetClassification());
    Number(ioSink, "flag", s.GetFlag());
    Text(ioSink, "storeName", s.GetStoreName().View());
    ioSink.EndObject();
  }
  ioSink.EndArray();
  ioSink.EndObject();
}

void PathData(QORTCLJsonSink& ioSink, const QORPLMPathDataH_TS& iPath)
{
  QORUnicodeString type, pathType;
  int role = 0, category = 0;
  iPath.GetSetOfKeyDefiningPathType(type, pathType, role, category);
  ioSink.StartObject();
  Text(ioSink, "box", "PathData");
  Text(ioSink, "type", type.View());
  Text(ioSink, "pathType", pathType.View());
  Text(ioSink, "identifier", iPath.GetIdentifier().View());
  Number(ioSink, "role", role);
  Number(ioSink, "category", category);
  Number(ioSink, "stateOfLoading", iPath.GetStateOfLoading());
  QOROmxArray<QOROmxPair<QOROmxKeyString, QOROmxAny>> attrs;
  iPath.GetAttrValue(attrs);
  ioSink.KeyLiteral("attrValues");
  ioSink.StartArray();
  for (const auto& a : attrs)
  {
    ioSink.StartObject();
    Text(ioSink, "key", a.first.View());
    ioSink.KeyLiteral("value");
    ioSink.Value(a.second);
    ioSink.EndObject();
  }
  ioSink.EndArray();
  ioSink.KeyLiteral("elements");
  ioSink.StartArray();
  for (const QORPLMElementH_TS& e : iPath.GetElementsR())
  {
    ioSink.StartObject();
    ioSink.KeyLiteral("id");
    PLMID(ioSink, e._id);
    ioSink.KeyLiteral("synchInfo");
    ioSink.Value(e._synchInfo);
    Number(ioSink, "synchInfoType", e._synchInfoType);
    Number(ioSink, "synchroStatus", e._synchroStatus);
    ioSink.EndObject();
  }
  ioSink.EndArray();
  ioSink.EndObject();
}

void RelationData(QORTCLJsonSink& ioSink, const QORPLMSemanticRelationData_TS& iData)
{
  // An empty handle has no body to read (its getters are fatal): it answers E_FAIL here.
  int status = 0;
  if (iData.GetIndexedSynchroStatus(1, status) == E_FAIL)
  {
    ioSink.Null();
    return;
  }
  ioSink.StartObject();
  Text(ioSink, "pathId", iData.GetPathId().View());
  Number(ioSink, "pathLength", iData.GetPathLength());
  Number(ioSink, "IDRel", iData.GetIDRel());
  Text(ioSink, "typeID", iData.GetTypeID().View());
  Number(ioSink, "category", iData.GetCategoryID());
  Number(ioSink, "role", iData.GetRoleID());
  const QORBinary& privateData = iData.GetPrivateData();
  ioSink.KeyLiteral("privateData");
  ioSink.Base64(privateData.GetData(), privateData.GetSize());
  Number(ioSink, "position", iData.GetPosition());
  ioSink.MemberBool("isSlim", iData.IsSlimSR() != 0);
  ioSink.KeyLiteral("synchronization");
  ioSink.StartArray();
  for (unsigned int i = 1, n = iData.GetPathLength(); i <= n; ++i)
  {
    int type = 0, synchroStatus = 0;
    QOROmxAny info;
    iData.GetIndexedSynchInfo(i, type, info);
    iData.GetIndexedSynchroStatus(i, synchroStatus);
    ioSink.StartObject();
    ioSink.KeyLiteral("synchInfo");
    ioSink.Value(info);
    Number(ioSink, "synchInfoType", type);
    Number(ioSink, "synchroStatus", synchroStatus);
    ioSink.EndObject();
  }
  ioSink.EndArray();
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  iData.GetSynchronizationDomains(domains);
  ioSink.KeyLiteral("domains");
  ioSink.StartArray();
  for (const QORPLMSynchronizationDomains_TS& d : domains)
  {
    ioSink.StartObject();
    Text(ioSink, "domain", d.GetDomain().View());
    Number(ioSink, "status", d.GetStatus());
    ioSink.KeyLiteral("datas");
    ioSink.StartArray();
    for (const QORPLMSynchronizationDomainDatas_TS& dd : d.GetSynchronizationDomainsDatas())
    {
      ioSink.StartObject();
      Text(ioSink, "extensionTypeName", dd.GetExtensionTypeName().View());
      ioSink.KeyLiteral("attributes");
      KeyValues(ioSink, dd.GetAttrBlock());
      ioSink.EndObject();
    }
    ioSink.EndArray();
    ioSink.EndObject();
  }
  ioSink.EndArray();
  ioSink.KeyLiteral("extensions");
  ioSink.StartArray();
  for (int i = 1, n = iData.GetExtensionCount(); i <= n; ++i)
    ioSink.String(iData.GetIndexedExtensionName(i).View());
  ioSink.EndArray();
  ioSink.EndObject();
}

void Relation(QORTCLJsonSink& ioSink, const QORPLMSemanticRelation_TS& iSR)
{
  ioSink.StartObject();
  Text(ioSink, "box", "SemanticRelation");
  ioSink.KeyLiteral("mainId");
  PLMID(ioSink, iSR.GetMainID());
  ioSink.KeyLiteral("mainData");
  RelationData(ioSink, iSR.GetMainData());
  ioSink.MemberBool("hasContextRelation", iSR.HasContextRelation() != 0);
  ioSink.KeyLiteral("contextId");
  PLMID(ioSink, iSR.GetContextID());
  ioSink.KeyLiteral("contextData");
  RelationData(ioSink, iSR.GetContextData());
  ioSink.EndObject();
}
} // namespace

void QORTCLBoxRenderer::Render(IUnknown* iObject, QORTCLJsonSink& ioSink)
{
  if (!iObject)
  {
    ioSink.Null();
    return;
  }
  QOROmxAny item(iObject);
  // Each box answers only its own kind, so the order of the tries changes no output: the
  // relations, the bulk of a reply's boxes, come first.
  {
    QORPLMSemanticRelation_TS sr;
    if (QORPLMOmxHelpers_TS::GetSemanticRelation_TS(item, sr, 1) == S_OK)
    {
      Relation(ioSink, sr);
      return;
    }
  }
  QORPLMID_TS id;
  if (QORPLMOmxHelpers_TS::GetPLMID_TS(item, id, 1) == S_OK)
  {
    PLMID(ioSink, id, true);
    return;
  }
  QORPLMPathDataH_TS path;
  if (QORPLMOmxHelpers_TS::GetPathDataH_TS(item, path, 1) == S_OK)
  {
    PathData(ioSink, path);
    return;
  }
  ioSink.Null();
}
