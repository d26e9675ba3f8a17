// The decoder's boxed values written in place (fixed names and punctuation as literals, fields
// straight after them) against the same fields written as generic events by RapidJSON's Writer:
// the same line for every field kind, for texts that need escapes or break UTF-8, for empty
// parts, and for lines that outgrow the sink's buffer in the middle of a box.
#include <gtest/gtest.h>

#if !__has_include("QORTCLJsonSink.h")
// Each test builds boxed values, lets the JSON sink write them into one line, and replays the same
// getters as generic events through Reference into a second sink; the two lines must match as
// strings. MakeRelation and Path derive the inputs from seeds and a shared table of awkward texts,
// so a failing case can be rebuilt from its trace. The order of the calls in Reference is the
// expected order of the members, so a change to the rendered layout needs the same change there.
// Where the sink's header is not found, a single skipped test stands in for the rest.
TEST(BoxRenderer, NotBuilt) { GTEST_SKIP() << "qortcl is not built"; }
#else
#include "json_sink_reference.h"
#include "value_types_test_access.h"

#include "QORTCLJsonSink.h"

#include "QORPLMBase64Converter.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPathDataH_TS.h"
#include "QORPLMSemanticRelation_TS.h"
#include "QORPLMSemanticRelationData_TS.h"
#include "QORPLMSynchronizationDomainDatas_TS.h"
#include "QORPLMSynchronizationDomains_TS.h"
#include "QORPlatformConversions.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// The schema of docs/output.md, event by event.
class Reference
{
public:
  explicit Reference(QORA5RecordSink& ioSink) : _s(ioSink) {}

  void Value(const QOROmxAny& iValue)
  {
    if (iValue.Kind() == omx_uuid && !iValue.IsList())
    {
      QORUuid u;
      iValue.GetUuid(u);
      Uuid(u);
    }
    else
      _s.Value(iValue);
  }
  void Uuid(const QORUuid& iUuid)
  {
    char hex[32];
    QOROmx::UuidToHex(iUuid, hex, 32, 0);
    _s.String(std::string_view(hex, 32));
  }
  // iTagged adds the box name, wanted only where the identifier is a value in its own right;
  // inside a relation or a path element it is left out. An identifier without simple identifiers
  // gives an empty ids array.
  void PLMID(const QORPLMID_TS& iID, bool iTagged)
  {
    _s.StartObject();
    if (iTagged)
      Member("box", "PLMID");
    _s.Key("ids");
    _s.StartArray();
    for (const QORPLMIDSimple_TS& s : iID.GetSimpleIds())
    {
      _s.StartObject();
      _s.Key("physicalId");
      Uuid(s.GetPhysicalId());
      _s.Key("secondId");
      Uuid(s.GetSecondId());
      _s.Key("thirdId");
      Uuid(s.GetThirdId());
      Member("type", s.GetTypeName().View());
      Member("classification", s.GetClassification());
      Member("flag", s.GetFlag());
      Member("storeName", s.GetStoreName().View());
      _s.EndObject();
    }
    _s.EndArray();
    _s.EndObject();
  }
  void Data(const QORPLMSemanticRelationData_TS& iData)
  {
    int status = 0;
    // Asking for the status of element 1 serves as the test for data without content: E_FAIL there
    // makes the whole object null, which the emptyData case is meant to reach.
    if (iData.GetIndexedSynchroStatus(1, status) == E_FAIL)
    {
      _s.Null();
      return;
    }
    _s.StartObject();
    Member("pathId", iData.GetPathId().View());
    Member("pathLength", iData.GetPathLength());
    Member("IDRel", iData.GetIDRel());
    Member("typeID", iData.GetTypeID().View());
    Member("category", iData.GetCategoryID());
    Member("role", iData.GetRoleID());
    Member("privateData", QORPLMBase64Converter::QORBinaryToBase64String(iData.GetPrivateData()).View());
    Member("position", iData.GetPosition());
    _s.Key("isSlim");
    _s.Bool(iData.IsSlimSR() != 0);
    _s.Key("synchronization");
    _s.StartArray();
    for (unsigned int i = 1; i <= iData.GetPathLength(); ++i)
    {
      // Declared inside the loop so that an element without sync info starts from a void value
      // instead of the previous element's.
      int type = 0;
      QOROmxAny info;
      iData.GetIndexedSynchInfo(i, type, info);
      iData.GetIndexedSynchroStatus(i, status);
      _s.StartObject();
      _s.Key("synchInfo");
      Value(info);
      Member("synchInfoType", type);
      Member("synchroStatus", status);
      _s.EndObject();
    }
    _s.EndArray();
    QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
    iData.GetSynchronizationDomains(domains);
    _s.Key("domains");
    _s.StartArray();
    for (const QORPLMSynchronizationDomains_TS& d : domains)
    {
      _s.StartObject();
      Member("domain", d.GetDomain().View());
      Member("status", d.GetStatus());
      _s.Key("datas");
      _s.StartArray();
      for (const QORPLMSynchronizationDomainDatas_TS& dd : d.GetSynchronizationDomainsDatas())
      {
        _s.StartObject();
        Member("extensionTypeName", dd.GetExtensionTypeName().View());
        _s.Key("attributes");
        _s.StartObject();
        const QOROmxKeyValueBlock& block = dd.GetAttrBlock();
        for (int i = 1; i <= block.Size(); ++i)
        {
          _s.Key(block.KeyAt(i).View());
          Value(block.ValueAt(i));
        }
        _s.EndObject();
        _s.EndObject();
      }
      _s.EndArray();
      _s.EndObject();
    }
    _s.EndArray();
    _s.Key("extensions");
    _s.StartArray();
    for (const QORUnicodeString& name : iData.ListExtension())
      _s.String(name.View());
    _s.EndArray();
    _s.EndObject();
  }
  // The context members are written even when hasContextRelation is false, so a relation without a
  // context still shows both keys.
  void Relation(const QORPLMSemanticRelation_TS& iSR)
  {
    _s.StartObject();
    Member("box", "SemanticRelation");
    _s.Key("mainId");
    PLMID(iSR.GetMainID(), false);
    _s.Key("mainData");
    Data(iSR.GetMainData());
    _s.Key("hasContextRelation");
    _s.Bool(iSR.HasContextRelation() != 0);
    _s.Key("contextId");
    PLMID(iSR.GetContextID(), false);
    _s.Key("contextData");
    Data(iSR.GetContextData());
    _s.EndObject();
  }
  void Path(const QORPLMPathDataH_TS& iPath)
  {
    QORUnicodeString type, pathType;
    int role = 0, category = 0;
    iPath.GetSetOfKeyDefiningPathType(type, pathType, role, category);
    _s.StartObject();
    Member("box", "PathData");
    Member("type", type.View());
    Member("pathType", pathType.View());
    Member("identifier", iPath.GetIdentifier().View());
    Member("role", role);
    Member("category", category);
    Member("stateOfLoading", iPath.GetStateOfLoading());
    QOROmxArray<QOROmxPair<QOROmxKeyString, QOROmxAny>> attrs;
    iPath.GetAttrValue(attrs);
    _s.Key("attrValues");
    _s.StartArray();
    for (const auto& a : attrs)
    {
      _s.StartObject();
      Member("key", a.first.View());
      _s.Key("value");
      Value(a.second);
      _s.EndObject();
    }
    _s.EndArray();
    _s.Key("elements");
    _s.StartArray();
    for (const QORPLMElementH_TS& e : iPath.GetElementsR())
    {
      _s.StartObject();
      _s.Key("id");
      PLMID(e._id, false);
      _s.Key("synchInfo");
      Value(e._synchInfo);
      Member("synchInfoType", e._synchInfoType);
      Member("synchroStatus", e._synchroStatus);
      _s.EndObject();
    }
    _s.EndArray();
    _s.EndObject();
  }

private:
  void Member(const char* iKey, std::string_view iText)
  {
    _s.Key(iKey);
    _s.String(iText);
  }
  // One overload for all the integer fields: long long keeps a 32-bit unsigned value such as
  // 4000000000 positive.
  void Member(const char* iKey, long long iValue)
  {
    _s.Key(iKey);
    _s.Int(iValue);
  }

  QORA5RecordSink& _s;
};

// Byte i is iSeed * 37 + i * 91 modulo 256. Both factors are odd, so seeds 0 to 255 give different
// UUIDs and the 16 bytes of one UUID differ: seed 0 starts with 0, 91, 182, 17.
QORUuid Uuid(int iSeed)
{
  unsigned char b[16];
  for (int i = 0; i < 16; ++i)
    b[i] = static_cast<unsigned char>(iSeed * 37 + i * 91);
  return QORUuid(b);
}

// No element gives a default identifier, one a simple one, more a complex one. The type passes
// through c_str() and so ends at its first zero byte, while the store name is handed over as a
// string.
QORPLMID_TS Path(int iElements, const std::string& iType, const std::string& iStore)
{
  QOROmxArray<QORPLMID_TS> ids;
  // Element i gets flag i % 3 and classification i * 3, so element 4 has 1 and 12, and mixed-up
  // fields or elements change the line.
  for (int i = 0; i < iElements; ++i)
    ids.Append(QORPLMID_TS(QOROmxKeyString::put(iStore), static_cast<unsigned char>(i % 3), Uuid(i), Uuid(i + 50),
                           Uuid(i + 99), static_cast<QORPLMTypeId_Classification>(i * 3), iType.c_str()));
  QORPLMID_TS id;
  if (iElements == 1)
    id = ids.GetR(1);
  else if (iElements > 1)
    id.DefineComplex(ids);
  return id;
}

// Texts of every kind a reply may carry into a box's fields; short ones with the byte to
// escape at either end of the words they are tested in.
const std::string Texts[] = {"", "Ports", "quote \" backslash \\ tab \t", std::string("nul \0 byte", 10),
                             "caf\xC3\xA9 \xE2\x82\xAC", "broken \xC3 \xFF", std::string(40, 'x') + "\n",
                             std::string(5000, '"'), "tabs\t", "\xC3\xA9t\xC3\xA9", std::string(15, 's') + "\\",
                             "\"" + std::string(7, 'q')};

struct RelationCase
{
  // Also the path length of the data, which is raised to 1 when there is no identifier.
  int elements;
  size_t privateBytes;
  // Domain d, counted from 0, holds d + 1 data blocks: three domains make six.
  int domains;
  int extensions;
  bool emptyData;
};

// The seed picks two texts three places apart in the table, wrapping at its end: with twelve
// entries, seed 10 takes entries 10 and 1. The same case and seed give the same relation again.
QORPLMSemanticRelation_TS MakeRelation(const RelationCase& iCase, int iSeed)
{
  const std::string& text = Texts[static_cast<size_t>(iSeed) % std::size(Texts)];
  const std::string& other = Texts[static_cast<size_t>(iSeed + 3) % std::size(Texts)];
  QORPLMID_TS id = Path(iCase.elements, text, other);
  if (iCase.emptyData)
    return QORPLMSemanticRelation_TS(id, QORPLMSemanticRelationData_TS());
  std::vector<unsigned char> bytes(iCase.privateBytes);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(i * 73 + static_cast<size_t>(iSeed));
  const unsigned int length = static_cast<unsigned int>(iCase.elements > 0 ? iCase.elements : 1);
  QORPLMSemanticRelationData_TS data(QORUnicodeString(std::string_view(other)), 4000000000u + static_cast<unsigned>(iSeed),
                                     QORUnicodeString(std::string_view(text)), -iSeed, iSeed * 1000, length,
                                     QORBinary(bytes.size(), bytes.data()), static_cast<unsigned>(iSeed) * 7);
  for (unsigned int i = 1; i <= length; ++i)
  {
    // No value, a number, a UUID.
    QOROmxAny info;
    // Goes by i modulo 3: element 1 gets 1007, element 2 a UUID, element 3 stays void and element
    // 4 gets 4007.
    if (i % 3 == 1)
      info = static_cast<int>(i * 1000 + 7);
    else if (i % 3 == 2)
      info = QOROmxAny(Uuid(static_cast<int>(i)));
    data.SetIndexedSynchInfo(i, static_cast<int>(i % 2), info);
    data.SetIndexedSynchroStatus(i, static_cast<int>(i * 2));
  }
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  for (int d = 0; d < iCase.domains; ++d)
  {
    QOROmxArray<QORPLMSynchronizationDomainDatas_TS> datas;
    for (int k = 0; k <= d; ++k)
    {
      QOROmxKeyValueBlock block;
      // The appended letter keeps this key non-empty and distinct from the fixed keys below, even
      // for the empty text.
      block.SetValue(QOROmxKeyString::put(text + "k"), QOROmxAny(std::string_view(other)));
      block.SetValue(QOROmxKeyString::put("n"), QOROmxAny(-k));
      block.SetValue(QOROmxKeyString::put("u"), QOROmxAny(Uuid(k)));
      QOROmxAny list;
      list.Append(QOROmxAny(k));
      list.Append(QOROmxAny("two"));
      block.SetValue(QOROmxKeyString::put("list"), list);
      datas.Append(QORPLMSynchronizationDomainDatas_TS(QOROmxKeyString::put(k ? other : std::string()), block));
    }
    domains.Append(QORPLMSynchronizationDomains_TS(QOROmxKeyString::put(text + std::to_string(d)), datas, d * 4));
  }
  data.SetSynchronizationDomains(domains);
  for (int e = 0; e < iCase.extensions; ++e)
    data.AddExtension(QORUnicodeString(std::string_view(e ? other + std::to_string(e) : text + "I")), QOROmxKeyValueBlock());
  return QORPLMSemanticRelation_TS(id, data);
}

// Writes the values into an array of one line with both sinks (the boxes through the
// decoder's renderer, the reference through its events); the lines must be equal.
void ExpectSameLine(const std::vector<QOROmxAny>& iValues, const std::vector<std::function<void(Reference&)>>& iExpected)
{
  QORTCLJsonSink sink;
  sink.StartArray();
  for (const QOROmxAny& v : iValues)
    sink.Value(v);
  sink.EndArray();
  json_sink_reference::Sink reference;
  Reference events(reference);
  reference.StartArray();
  for (const auto& write : iExpected)
    write(events);
  reference.EndArray();
  // A failed assertion leaves only this function; the calling test goes on with its next case.
  ASSERT_EQ(sink.View(), reference.View());
}

TEST(BoxRenderer, RelationsAsTheirFieldsEventByEvent)
{
  const RelationCase cases[] = {
    {1, 0, 0, 0, false},  // the least a relation holds
    {2, 1, 0, 2, false},  // Base64 with two pad bytes
    {3, 2, 1, 1, false},  // one pad byte, one domain
    {6, 3, 2, 3, false},  // no padding, data blocks of every value kind
    {4, 40, 3, 0, false}, // long private data
    {0, 5, 0, 1, false},  // no identifier
    {2, 0, 0, 0, true},   // no data: null
  };
  // The seed advances by twelve per case, the size of the text table, so seed % 12 equals t: the
  // text number in the trace is the table entry used first by the first relation.
  int seed = 0;
  for (const RelationCase& c : cases)
    for (size_t t = 0; t < std::size(Texts); ++t, ++seed)
    {
      SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ", texts " << t);
      // Two relations in one array: the separator between boxes, and a second box that starts
      // in a buffer grown by the first.
      const QORPLMSemanticRelation_TS first = MakeRelation(c, seed);
      const QORPLMSemanticRelation_TS second = MakeRelation(c, seed + 1);
      QOROmxAny a, b;
      ASSERT_EQ(QORPLMOmxHelpers_TS::SetSemanticRelation_TS(a, first), S_OK);
      ASSERT_EQ(QORPLMOmxHelpers_TS::SetSemanticRelation_TS(b, second), S_OK);
      // The plain number between the boxes checks the commas on both sides of a box. The lambdas
      // hold references to first and second, so they must run before this loop pass ends, as they
      // do inside the call.
      ExpectSameLine({a, QOROmxAny(7), b},
                     {[&](Reference& r) { r.Relation(first); }, [](Reference& r) { r.Value(QOROmxAny(7)); },
                      [&](Reference& r) { r.Relation(second); }});
    }
}

// An object of another module that answers the relation box's interface with a box it holds:
// the renderer reads a copy of the relation, not the box in place.
class ForeignRelation final : public QOROmxSharable
{
public:
  explicit ForeignRelation(const QOROmxAny& iBox) : _box(iBox) {}
  // Only the relation interface is answered by the held box. A caller must therefore use the
  // pointer it gets back from the query; casting this object's own IUnknown to a relation box
  // would be invalid.
  HRESULT QueryInterface(const GUID& iIID, void** oPtr) override
  {
    if (iIID == IID_QORPLMSR_TSBoxing)
      return static_cast<IUnknown*>(_box)->QueryInterface(iIID, oPtr);
    return QOROmxSharable::QueryInterface(iIID, oPtr);
  }

private:
  QOROmxAny _box;
};

// Relations made as a row's are, sharing its list of interface names, in one line with
// relations of other names: each with its own names, those copied from a relation before it
// as those written anew.
TEST(BoxRenderer, RelationsOfARowSharingTheirExtensionNames)
{
  QOROmxAny shared, other;
  for (const char* name : {"IfaceA", "X", "quote \"", "IfaceA", ""})
    shared.Append(QOROmxAny(name));
  other.Append(QOROmxAny("IfaceB"));
  const QOROmxKeyString excluded = QOROmxKeyString::put("X");
  // Boxes a, b and e are built from the same list and the same excluded name. c has another list
  // and d another excluded name, so the names written for a cannot simply be taken over for those
  // two.
  const QOROmxAny a = QORPLMValueTypesTestAccess::RelationBox(shared, excluded);
  const QOROmxAny b = QORPLMValueTypesTestAccess::RelationBox(shared, excluded);
  const QOROmxAny c = QORPLMValueTypesTestAccess::RelationBox(other, excluded);
  const QOROmxAny d = QORPLMValueTypesTestAccess::RelationBox(shared, QOROmxKeyString::put("IfaceA"));
  const QOROmxAny e = QORPLMValueTypesTestAccess::RelationBox(shared, excluded);
  QORPLMSemanticRelationData_TS added = QORPLMValueTypesTestAccess::DataOf(e);
  ASSERT_EQ(added.AddExtension("Added", QOROmxKeyValueBlock()), S_OK);
  // Read from a copy between boxes read in place: the copy's names are not copied later.
  ForeignRelation* foreign = new ForeignRelation(b);
  QOROmxAny viaCopy(static_cast<IUnknown*>(foreign));
  foreign->Release();
  // Relations built alike stand next to each other, apart by one with other names, after a plain
  // number and around the foreign one, which also follows itself.
  const QOROmxAny values[] = {a, b, c, b, d, e, a, QOROmxAny(3), viaCopy, b, viaCopy, viaCopy, a};
  std::vector<std::function<void(Reference&)>> expected;
  // Must bind by reference: the lambdas keep &v and run later, in ExpectSameLine, so v has to name
  // an element of values and not a loop copy.
  for (const QOROmxAny& v : values)
    expected.push_back([&v](Reference& r) {
      QORPLMSemanticRelation_TS sr;
      // Fails for the plain number, which then goes out as an ordinary value.
      if (QORPLMOmxHelpers_TS::GetSemanticRelation_TS(v, sr, 1) == S_OK)
        r.Relation(sr);
      else
        r.Value(v);
    });
  ExpectSameLine(std::vector<QOROmxAny>(std::begin(values), std::end(values)), expected);
  // The relations of the one list on the next lines, after a text that moves them: nothing is
  // copied from a line before, whether it ends in a string or in place.
  QORTCLJsonSink sink;
  std::string lines, reference;
  QORTCLJsonLines inPlace;
  for (int line = 0; line < 4; ++line)
  {
    // 0, 7, 14 and 21 characters, so the box starts at a different offset on each line.
    const std::string before(static_cast<size_t>(line * 7), 'm');
    const QOROmxAny& box = line % 2 ? b : a;
    const auto write = [&] {
      sink.StartArray();
      sink.String(before);
      sink.Value(box);
      sink.EndArray();
    };
    if (line < 2)
    {
      sink.Clear();
      write();
      sink.AppendLineTo(lines);
    }
    else
    {
      QORTCLJsonSink::LineIn in(sink, inPlace);
      write();
      in.End();
    }
    json_sink_reference::Sink events;
    Reference r(events);
    events.StartArray();
    events.String(before);
    // The direct cast holds because a and b are relation boxes themselves; it would not for a
    // ForeignRelation.
    r.Relation(static_cast<QORPLMSR_TSBoxing*>(static_cast<IUnknown*>(box))->GetSR_TS());
    events.EndArray();
    reference += std::string(events.View()) + "\n";
  }
  EXPECT_EQ(lines + std::string(inPlace.View()), reference);
}

TEST(BoxRenderer, IdentifiersAndPathDataAsTheirFieldsEventByEvent)
{
  for (size_t t = 0; t < std::size(Texts); ++t)
    for (int elements : {0, 1, 3})
    {
      SCOPED_TRACE(testing::Message() << "texts " << t << ", elements " << elements);
      const std::string& text = Texts[t];
      const QORPLMID_TS id = Path(elements, text, Texts[(t + 1) % std::size(Texts)]);
      QORPLMPathDataH_TS path(QORUnicodeString(std::string_view("T" + text)), QORUnicodeString("PT"), -1, elements,
                              QORUnicodeString(std::string_view(text)), QORPLMPathDataEnum::ePathStateOfLoading(3));
      path.SetAttrValue(QOROmxKeyString::put(text + "a"), QOROmxAny(std::string_view(text)));
      path.SetAttrValue(QOROmxKeyString::put("b"), QOROmxAny(Uuid(elements)));
      QOROmxArray<QORPLMElementH_TS> pathElements;
      // The elements share one identifier, as Path with a count of 1 uses number 0 alone, and
      // differ in their sync fields: element 2 has info 2, type 0 and status 4, while element 0
      // has no info.
      for (int e = 0; e < elements; ++e)
        pathElements.Append(QORPLMElementH_TS(Path(1, text, "PLM1"), e ? QOROmxAny(e) : QOROmxAny(), e % 2, e * 2));
      // Without elements the setter is not called, so the element list is rendered as the
      // constructor left it.
      if (elements)
        path.SetElements(pathElements);
      QOROmxAny boxedId, boxedPath;
      ASSERT_EQ(QORPLMOmxHelpers_TS::SetPLMID_TS(boxedId, id), S_OK);
      ASSERT_EQ(QORPLMOmxHelpers_TS::SetPathDataH_TS(boxedPath, path), S_OK);
      ExpectSameLine({boxedPath, boxedId},
                     {[&](Reference& r) { r.Path(path); }, [&](Reference& r) { r.PLMID(id, true); }});
    }
}
} // namespace
#endif
