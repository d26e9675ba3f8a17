#include "QORTCLBoxRenderer.h"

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
void Uuid(QORA5RecordSink& ioSink, const char* iKey, const QORUuid& iUuid)
{
  char hex[32];
  QOROmx::UuidToHex(iUuid, hex, 32, 0);
  ioSink.Key(iKey);
  ioSink.String(std::string_view(hex, 32));
}

void Text(QORA5RecordSink& ioSink, const char* iKey, std::string_view iText)
{
  ioSink.Key(iKey);
  ioSink.String(iText);
}

void Number(QORA5RecordSink& ioSink, const char* iKey, long long iValue)
{
  ioSink.Key(iKey);
  ioSink.Int(iValue);
}

void KeyValues(QORA5RecordSink& ioSink, const QOROmxKeyValueBlock& iBlock)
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
void PLMID(QORA5RecordSink& ioSink, const QORPLMID_TS& iID, bool iTagged = false)
{
  ioSink.StartObject();
  if (iTagged)
    Text(ioSink, "box", "PLMID");
  ioSink.Key("ids");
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

void PathData(QORA5RecordSink& ioSink, const QORPLMPathDataH_TS& iPath)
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
  ioSink.Key("attrValues");
  ioSink.StartArray();
  for (const auto& a : attrs)
  {
    ioSink.StartObject();
    Text(ioSink, "key", a.first.View());
    ioSink.Key("value");
    ioSink.Value(a.second);
    ioSink.EndObject();
  }
  ioSink.EndArray();
  ioSink.Key("elements");
  ioSink.StartArray();
  for (const QORPLMElementH_TS& e : iPath.GetElementsR())
  {
    ioSink.StartObject();
    ioSink.Key("id");
    PLMID(ioSink, e._id);
    ioSink.Key("synchInfo");
    ioSink.Value(e._synchInfo);
    Number(ioSink, "synchInfoType", e._synchInfoType);
    Number(ioSink, "synchroStatus", e._synchroStatus);
    ioSink.EndObject();
  }
  ioSink.EndArray();
  ioSink.EndObject();
}

void RelationData(QORA5RecordSink& ioSink, const QORPLMSemanticRelationData_TS& iData)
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
  Text(ioSink, "privateData", QORPLMBase64Converter::QORBinaryToBase64String(iData.GetPrivateData()).View());
  Number(ioSink, "position", iData.GetPosition());
  ioSink.Key("isSlim");
  ioSink.Bool(iData.IsSlimSR() != 0);
  ioSink.Key("synchronization");
  ioSink.StartArray();
  for (unsigned int i = 1; i <= iData.GetPathLength(); ++i)
  {
    int type = 0, synchroStatus = 0;
    QOROmxAny info;
    iData.GetIndexedSynchInfo(i, type, info);
    iData.GetIndexedSynchroStatus(i, synchroStatus);
    ioSink.StartObject();
    ioSink.Key("synchInfo");
    ioSink.Value(info);
    Number(ioSink, "synchInfoType", type);
    Number(ioSink, "synchroStatus", synchroStatus);
    ioSink.EndObject();
  }
  ioSink.EndArray();
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  iData.GetSynchronizationDomains(domains);
  ioSink.Key("domains");
  ioSink.StartArray();
  for (const QORPLMSynchronizationDomains_TS& d : domains)
  {
    ioSink.StartObject();
    Text(ioSink, "domain", d.GetDomain().View());
    Number(ioSink, "status", d.GetStatus());
    ioSink.Key("datas");
    ioSink.StartArray();
    for (const QORPLMSynchronizationDomainDatas_TS& dd : d.GetSynchronizationDomainsDatas())
    {
      ioSink.StartObject();
      Text(ioSink, "extensionTypeName", dd.GetExtensionTypeName().View());
      ioSink.Key("attributes");
      KeyValues(ioSink, dd.GetAttrBlock());
      ioSink.EndObject();
    }
    ioSink.EndArray();
    ioSink.EndObject();
  }
  ioSink.EndArray();
  ioSink.Key("extensions");
  ioSink.StartArray();
  for (const QORUnicodeString& name : iData.ListExtension())
    ioSink.String(name.View());
  ioSink.EndArray();
  ioSink.EndObject();
}

void Relation(QORA5RecordSink& ioSink, const QORPLMSemanticRelation_TS& iSR)
{
  ioSink.StartObject();
  Text(ioSink, "box", "SemanticRelation");
  ioSink.Key("mainId");
  PLMID(ioSink, iSR.GetMainID());
  ioSink.Key("mainData");
  RelationData(ioSink, iSR.GetMainData());
  ioSink.Key("hasContextRelation");
  ioSink.Bool(iSR.HasContextRelation() != 0);
  ioSink.Key("contextId");
  PLMID(ioSink, iSR.GetContextID());
  ioSink.Key("contextData");
  RelationData(ioSink, iSR.GetContextData());
  ioSink.EndObject();
}
} // namespace

void QORTCLBoxRenderer::Render(IUnknown* iObject, QORA5RecordSink& ioSink)
{
  if (!iObject)
  {
    ioSink.Null();
    return;
  }
  QOROmxAny item(iObject);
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
  QORPLMSemanticRelation_TS sr;
  if (QORPLMOmxHelpers_TS::GetSemanticRelation_TS(item, sr, 1) == S_OK)
  {
    Relation(ioSink, sr);
    return;
  }
  ioSink.Null();
}
