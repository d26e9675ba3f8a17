/*
 * Writes boxed library objects as JSON straight into a record sink. Render first matches the
 * object's exact dynamic type, then tries to convert it, and passes what it finds to the writer
 * for identifiers, path data or relations. Path data goes out through the sink's own calls;
 * identifiers and relations go through a cursor, whose helpers take the current write position and
 * return the advanced one. The position returned must replace the old one at each step. Relation
 * data also share a memo of the last list of extension names written.
 */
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
char* IdsAt(QORTCLJsonSink::Cursor& ioOut, char* o, const QORPLMID_TS& iID, bool iTagged = false)
{
  // The longer opening takes 22 characters, so 32 covers either form. Without simple identifiers
  // the loop adds nothing and the result ends in an empty array.
  o = ioOut.Room(o, 32);
  o = iTagged ? ioOut.Raw(o, "{\"box\":\"PLMID\",\"ids\":[") : ioOut.Raw(o, "{\"ids\":[");
  bool first = true;
  for (const QORPLMIDSimple_TS& s : iID.GetSimpleIds())
  {
    // One request covers everything up to the type's text: the comma and four keys take 46
    // characters, which leaves 114, or 38 for each of three quoted 36-character identifiers. A
    // longer key here needs a larger figure.
    o = ioOut.Room(o, 160);
    if (!first)
      *o++ = ',';
    first = false;
    o = ioOut.Uuid(ioOut.Raw(o, "{\"physicalId\":"), s.GetPhysicalId());
    o = ioOut.Uuid(ioOut.Raw(o, ",\"secondId\":"), s.GetSecondId());
    o = ioOut.Uuid(ioOut.Raw(o, ",\"thirdId\":"), s.GetThirdId());
    o = ioOut.String(ioOut.Raw(o, ",\"type\":"), s.GetTypeName().View());
    // Room is asked for again after a text of unknown length. The three keys take 39 of the 80,
    // leaving 41 for two integers of at most 20 characters each.
    o = ioOut.Room(o, 80);
    o = ioOut.Int(ioOut.Raw(o, ",\"classification\":"), s.GetClassification());
    o = ioOut.Int(ioOut.Raw(o, ",\"flag\":"), s.GetFlag());
    o = ioOut.String(ioOut.Raw(o, ",\"storeName\":"), s.GetStoreName().View());
    o = ioOut.Raw(ioOut.Room(o, 1), "}");
  }
  return ioOut.Raw(ioOut.Room(o, 2), "]}");
}

void PLMID(QORTCLJsonSink& ioSink, const QORPLMID_TS& iID, bool iTagged = false)
{
  QORTCLJsonSink::Cursor out(ioSink);
  // The cursor begins and finishes within this call, so a caller using the sink's own calls, as
  // PathData does, can go on right after it.
  out.Finish(IdsAt(out, out.Begin(32), iID, iTagged));
}

char* KeyValuesAt(QORTCLJsonSink::Cursor& ioOut, char* o, const QOROmxKeyValueBlock& iBlock)
{
  o = ioOut.Raw(ioOut.Room(o, 1), "{");
  // The block is indexed from 1 to Size() inclusive, so the comma test is against 1, not 0. An
  // empty block gives {}.
  for (int i = 1, n = iBlock.Size(); i <= n; ++i)
  {
    if (i > 1)
      o = ioOut.Raw(ioOut.Room(o, 1), ",");
    o = ioOut.String(o, iBlock.KeyAt(i).View());
    o = ioOut.Raw(ioOut.Room(o, 1), ":");
    o = ioOut.Value(o, iBlock.ValueAt(i));
  }
  return ioOut.Raw(ioOut.Room(o, 1), "}");
}

void PathData(QORTCLJsonSink& ioSink, const QORPLMPathDataH_TS& iPath)
{
  QORUnicodeString type, pathType;
  // Zeros give both numbers a defined value to print even where the call below sets nothing.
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
  // An array of key and value objects, not one object keyed by attribute, keeps the order of the
  // attributes and any repeated key.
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
    // Left untagged: inside an element the identifier has only its ids member, without the box
    // member that a boxed identifier gets.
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

// Writes the extension names of a relation's data as they are visited, a comma before each
// but the first.
struct ExtensionNames
{
  QORTCLJsonSink::Cursor& out;
  // The write position is kept here between visits, because the callback receives nothing but this
  // context and a name. The caller takes it back when the visit ends.
  char* o;
  bool first;

  static void Visit(void* ioContext, std::string_view iName)
  {
    ExtensionNames& names = *static_cast<ExtensionNames*>(ioContext);
    char* o = names.out.Room(names.o, 1);
    *o = ',';
    // The comma is stored every time but stepped over only from the second name on. For the first,
    // the position advances by 0 and the name overwrites the comma; afterwards it advances by 1.
    o += !names.first;
    names.first = false;
    names.o = names.out.String(o, iName);
  }
};

char* RelationDataAt(QORTCLJsonSink::Cursor& ioOut, char* o, const QORPLMSemanticRelationData_TS& iData)
{
  // The fields in place, in one call; an empty handle has no body to read.
  QORPLMSemanticRelationData_TS::Fields f;
  if (iData.GetFields(f) != S_OK)
    return ioOut.Raw(ioOut.Room(o, 4), "null");
  o = ioOut.String(ioOut.Raw(ioOut.Room(o, 16), "{\"pathId\":"), f.pathId->View());
  o = ioOut.Room(o, 80);
  o = ioOut.Int(ioOut.Raw(o, ",\"pathLength\":"), f.pathLength);
  o = ioOut.Int(ioOut.Raw(o, ",\"IDRel\":"), f.IDRel);
  o = ioOut.String(ioOut.Raw(o, ",\"typeID\":"), f.typeID->View());
  o = ioOut.Room(o, 96);
  o = ioOut.Int(ioOut.Raw(o, ",\"category\":"), f.categoryID);
  o = ioOut.Int(ioOut.Raw(o, ",\"role\":"), f.roleID);
  // The private data are raw bytes, which a JSON string cannot hold as they are, hence Base64.
  o = ioOut.Base64(ioOut.Raw(o, ",\"privateData\":"), f.privateData->GetData(), f.privateData->GetSize());
  o = ioOut.Room(o, 96);
  o = ioOut.Int(ioOut.Raw(o, ",\"position\":"), f.position);
  o = ioOut.Bool(ioOut.Raw(o, ",\"isSlim\":"), f.isSlimSR != 0);
  o = ioOut.Raw(o, ",\"synchronization\":[");
  // The entries are counted by pathLength, so a length of 0 gives an empty array and reads no
  // entry.
  for (unsigned int i = 0; i < f.pathLength; ++i)
  {
    const STS_TS& entry = f.entries[i];
    o = ioOut.Room(o, 16);
    *o = ',';
    // Same comma step as in ExtensionNames: for entry 0 the brace overwrites the comma.
    o += i != 0;
    o = ioOut.Value(ioOut.Raw(o, "{\"synchInfo\":"), entry._synchInfo);
    o = ioOut.Room(o, 80);
    o = ioOut.Int(ioOut.Raw(o, ",\"synchInfoType\":"), entry._synchInfoType);
    o = ioOut.Raw(ioOut.Int(ioOut.Raw(o, ",\"synchroStatus\":"), entry._synchroStatus), "}");
  }
  o = ioOut.Raw(ioOut.Room(o, 16), "],\"domains\":[");
  bool firstDomain = true;
  for (const QORPLMSynchronizationDomains_TS& d : *f.domains)
  {
    o = ioOut.Room(o, 16);
    if (!firstDomain)
      *o++ = ',';
    firstDomain = false;
    o = ioOut.String(ioOut.Raw(o, "{\"domain\":"), d.GetDomain().View());
    o = ioOut.Room(o, 48);
    o = ioOut.Raw(ioOut.Int(ioOut.Raw(o, ",\"status\":"), d.GetStatus()), ",\"datas\":[");
    bool firstData = true;
    for (const QORPLMSynchronizationDomainDatas_TS& dd : d.GetSynchronizationDomainsDatas())
    {
      o = ioOut.Room(o, 32);
      if (!firstData)
        *o++ = ',';
      firstData = false;
      o = ioOut.String(ioOut.Raw(o, "{\"extensionTypeName\":"), dd.GetExtensionTypeName().View());
      o = KeyValuesAt(ioOut, ioOut.Raw(ioOut.Room(o, 16), ",\"attributes\":"), dd.GetAttrBlock());
      o = ioOut.Raw(ioOut.Room(o, 1), "}");
    }
    o = ioOut.Raw(ioOut.Room(o, 2), "]}");
  }
  // This text is exactly 16 characters long, so the room asked for must grow with it.
  o = ioOut.Raw(ioOut.Room(o, 16), "],\"extensions\":[");
  // The relations of a row share their names: those written for the one before are copied.
  QORTCLJsonSink::LineMemo& memo = ioOut.Memo();
  // The key is the address of an earlier relation data, not a copy, so that object must still
  // exist when it is compared here. Within one relation, the context data can already reuse the
  // names of the main data.
  if (memo.key && iData.HasSameExtensionsAs(*static_cast<const QORPLMSemanticRelationData_TS*>(memo.key)))
    o = ioOut.Repeat(o, memo.offset, memo.length);
  else
  {
    // The names as they are visited: no set of them is made.
    const size_t start = ioOut.OffsetOf(o);
    // The memo keeps an offset and a length rather than a pointer, as the text may move when more
    // room is made. Names written from offset 900 to 940 are stored as 900 and 40, commas included
    // but not the brackets.
    ExtensionNames names{ioOut, o, true};
    iData.VisitExtensions(&ExtensionNames::Visit, &names);
    o = names.o;
    memo.key = &iData;
    memo.offset = start;
    memo.length = ioOut.OffsetOf(o) - start;
  }
  return ioOut.Raw(ioOut.Room(o, 2), "]}");
}

void Relation(QORTCLJsonSink& ioSink, const QORPLMSemanticRelation_TS& iSR)
{
  QORTCLJsonSink::Cursor out(ioSink);
  char* o = out.Raw(out.Begin(48), "{\"box\":\"SemanticRelation\",\"mainId\":");
  o = IdsAt(out, o, iSR.GetMainID());
  o = RelationDataAt(out, out.Raw(out.Room(o, 16), ",\"mainData\":"), iSR.GetMainData());
  o = out.Room(o, 48);
  o = out.Bool(out.Raw(o, ",\"hasContextRelation\":"), iSR.HasContextRelation() != 0);
  // The context identifier and data are written whatever hasContextRelation says, so the members
  // of the object are the same for every relation.
  o = IdsAt(out, out.Raw(o, ",\"contextId\":"), iSR.GetContextID());
  o = RelationDataAt(out, out.Raw(out.Room(o, 16), ",\"contextData\":"), iSR.GetContextData());
  out.Finish(out.Raw(out.Room(o, 1), "}"));
}
} // namespace

void QORTCLBoxRenderer::Render(IUnknown* iObject, QORTCLJsonSink& ioSink)
{
  // Must come before typeid, which throws std::bad_typeid when given a dereferenced null pointer.
  if (!iObject)
  {
    ioSink.Null();
    return;
  }
  // The library's own boxes are read in place: the row holds them while its line is written,
  // so neither a reference nor a copy of their content is needed. Any other object answers
  // through its interfaces.
  const std::type_info& type = typeid(*iObject);
  // The comparison is for the exact class, which is what makes the static_cast valid. An object of
  // a derived class does not match and takes the conversions further down.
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
      // A copy, gone once written: no later part of the line may be copied for it.
      ioSink.Memo() = QORTCLJsonSink::LineMemo();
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
  // An unknown object still produces a value, so the JSON around it stays well formed.
  ioSink.Null();
}
