#include "QORTCLBoxRenderer.h"

#include "QORTCLJsonSink.h"

#include "QORPLMID_TSBoxing.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPathDataH_TSBoxing.h"
#include "QORPLMSR_TSBoxing.h"
#include "QORPLMID_TS.h"
#include "QORPLMPathDataH_TS.h"
#include "QORPLMSemanticRelation_TS.h"
#include "QORPLMSemanticRelationData_TS.h"
#include "QORPLMSynchronizationDomainDatas_TS.h"
#include "QORPLMSynchronizationDomains_TS.h"

#include "QORPlatform.h"

#include <typeinfo>

namespace
{
// The member names are literals: they are copied, not scanned.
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

// {"ids":[every simple identifier with all seven fields]}, "box" first when tagged.
void IdsAt(QORTCLJsonSink::Cursor& ioOut, const QORPLMID_TS& iID, bool iTagged = false)
{
  ioOut.Room(32);
  if (iTagged)
    ioOut.Raw("{\"box\":\"PLMID\",\"ids\":[");
  else
    ioOut.Raw("{\"ids\":[");
  bool first = true;
  for (const QORPLMIDSimple_TS& s : iID.GetSimpleIds())
  {
    ioOut.Room(160);
    if (!first)
      ioOut.Raw(",");
    first = false;
    ioOut.Raw("{\"physicalId\":").Uuid(s.GetPhysicalId());
    ioOut.Raw(",\"secondId\":").Uuid(s.GetSecondId());
    ioOut.Raw(",\"thirdId\":").Uuid(s.GetThirdId());
    ioOut.Raw(",\"type\":").String(s.GetTypeName().View());
    ioOut.Room(80).Raw(",\"classification\":").Int(s.GetClassification());
    ioOut.Raw(",\"flag\":").Int(s.GetFlag());
    ioOut.Raw(",\"storeName\":").String(s.GetStoreName().View());
    ioOut.Room(1).Raw("}");
  }
  ioOut.Room(2).Raw("]}");
}

void PLMID(QORTCLJsonSink& ioSink, const QORPLMID_TS& iID, bool iTagged = false)
{
  QORTCLJsonSink::Cursor out(ioSink, 32);
  IdsAt(out, iID, iTagged);
  out.Finish();
}

void KeyValuesAt(QORTCLJsonSink::Cursor& ioOut, const QOROmxKeyValueBlock& iBlock)
{
  ioOut.Room(1).Raw("{");
  for (int i = 1, n = iBlock.Size(); i <= n; ++i)
  {
    if (i > 1)
      ioOut.Room(1).Raw(",");
    ioOut.String(iBlock.KeyAt(i).View());
    ioOut.Room(1).Raw(":");
    ioOut.Value(iBlock.ValueAt(i));
  }
  ioOut.Room(1).Raw("}");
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

void RelationDataAt(QORTCLJsonSink::Cursor& ioOut, const QORPLMSemanticRelationData_TS& iData)
{
  // An empty handle has no body to read (its getters are fatal): it answers E_FAIL here.
  int status = 0;
  if (iData.GetIndexedSynchroStatus(1, status) == E_FAIL)
  {
    ioOut.Room(4).Raw("null");
    return;
  }
  ioOut.Room(16).Raw("{\"pathId\":").String(iData.GetPathId().View());
  const unsigned int pathLength = iData.GetPathLength();
  ioOut.Room(80).Raw(",\"pathLength\":").Int(pathLength);
  ioOut.Raw(",\"IDRel\":").Int(iData.GetIDRel());
  ioOut.Raw(",\"typeID\":").String(iData.GetTypeID().View());
  ioOut.Room(96).Raw(",\"category\":").Int(iData.GetCategoryID());
  ioOut.Raw(",\"role\":").Int(iData.GetRoleID());
  ioOut.Raw(",\"privateData\":");
  const QORBinary& privateData = iData.GetPrivateData();
  ioOut.Base64(privateData.GetData(), privateData.GetSize());
  ioOut.Room(96).Raw(",\"position\":").Int(iData.GetPosition());
  ioOut.Raw(",\"isSlim\":").Bool(iData.IsSlimSR() != 0);
  ioOut.Raw(",\"synchronization\":[");
  for (unsigned int i = 1; i <= pathLength; ++i)
  {
    int type = 0, synchroStatus = 0;
    QOROmxAny info;
    iData.GetIndexedSynchInfo(i, type, info);
    iData.GetIndexedSynchroStatus(i, synchroStatus);
    ioOut.Room(16);
    if (i > 1)
      ioOut.Raw(",");
    ioOut.Raw("{\"synchInfo\":").Value(info);
    ioOut.Room(80).Raw(",\"synchInfoType\":").Int(type);
    ioOut.Raw(",\"synchroStatus\":").Int(synchroStatus).Raw("}");
  }
  ioOut.Room(16).Raw("],\"domains\":[");
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  iData.GetSynchronizationDomains(domains);
  bool firstDomain = true;
  for (const QORPLMSynchronizationDomains_TS& d : domains)
  {
    ioOut.Room(16);
    if (!firstDomain)
      ioOut.Raw(",");
    firstDomain = false;
    ioOut.Raw("{\"domain\":").String(d.GetDomain().View());
    ioOut.Room(48).Raw(",\"status\":").Int(d.GetStatus()).Raw(",\"datas\":[");
    bool firstData = true;
    for (const QORPLMSynchronizationDomainDatas_TS& dd : d.GetSynchronizationDomainsDatas())
    {
      ioOut.Room(32);
      if (!firstData)
        ioOut.Raw(",");
      firstData = false;
      ioOut.Raw("{\"extensionTypeName\":").String(dd.GetExtensionTypeName().View());
      ioOut.Room(16).Raw(",\"attributes\":");
      KeyValuesAt(ioOut, dd.GetAttrBlock());
      ioOut.Room(1).Raw("}");
    }
    ioOut.Room(2).Raw("]}");
  }
  ioOut.Room(16).Raw("],\"extensions\":[");
  for (int i = 1, n = iData.GetExtensionCount(); i <= n; ++i)
  {
    if (i > 1)
      ioOut.Room(1).Raw(",");
    ioOut.String(iData.GetIndexedExtensionName(i).View());
  }
  ioOut.Room(2).Raw("]}");
}

void Relation(QORTCLJsonSink& ioSink, const QORPLMSemanticRelation_TS& iSR)
{
  QORTCLJsonSink::Cursor out(ioSink, 48);
  out.Raw("{\"box\":\"SemanticRelation\",\"mainId\":");
  IdsAt(out, iSR.GetMainID());
  out.Room(16).Raw(",\"mainData\":");
  RelationDataAt(out, iSR.GetMainData());
  out.Room(48).Raw(",\"hasContextRelation\":").Bool(iSR.HasContextRelation() != 0).Raw(",\"contextId\":");
  IdsAt(out, iSR.GetContextID());
  out.Room(16).Raw(",\"contextData\":");
  RelationDataAt(out, iSR.GetContextData());
  out.Room(1).Raw("}");
  out.Finish();
}
} // namespace

void QORTCLBoxRenderer::Render(IUnknown* iObject, QORTCLJsonSink& ioSink)
{
  if (!iObject)
  {
    ioSink.Null();
    return;
  }
  // The library's own boxes are read in place: the row holds them while its line is written,
  // so neither a reference nor a copy of their content is needed. Any other object answers
  // through its interfaces.
  const std::type_info& type = typeid(*iObject);
  if (type == typeid(QORPLMSR_TSBoxing))
  {
    Relation(ioSink, static_cast<QORPLMSR_TSBoxing*>(iObject)->GetSR_TS());
    return;
  }
  if (type == typeid(QORPLMID_TSBoxing))
  {
    PLMID(ioSink, static_cast<QORPLMID_TSBoxing*>(iObject)->GetPLMID_TS(), true);
    return;
  }
  if (type == typeid(QORPLMPathDataH_TSBoxing))
  {
    PathData(ioSink, static_cast<QORPLMPathDataH_TSBoxing*>(iObject)->GetPathDataH_TS());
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
