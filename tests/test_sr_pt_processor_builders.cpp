// The relation and path-type builder objects, called directly (their sources are compiled
// into this test, see sr_pt_processor.cmake).
#include "sr_pt_processor_fixture.h"

#include "QORA5TCLPTBuilder.h"
#include "QORA5TCLSRBuilder.h"

#include <memory>
#include <set>

using namespace srpt;

struct QORA5TCLSRBuilderTestAccess
{
  static HRESULT ComplexPLMIDBuilder(const QORA5TCLSRBuilder& iBuilder, const QOROmxArray<QORPLMElementH_TS>& iElems,
                                     QORPLMID_TS& ioId)
  {
    return iBuilder._ComplexPLMIDBuilder(iElems, iElems.Size(), ioId);
  }
};

namespace
{
const QORUnicodeString kType("Part");
const QORUnicodeString kPathType("PT");
const QORUnicodeString kNoText;
const QORUnicodeString kIdentifier("pid");

QOROmxArray<QORPLMElementH_TS> Path(std::initializer_list<int> iSeeds)
{
  QOROmxArray<QORPLMElementH_TS> path;
  for (int s : iSeeds)
    path.Append(QORPLMElementH_TS(s ? Id(s) : QORPLMID_TS(), QOROmxAny(s), 1, 4));
  return path;
}

HRESULT NoSlim(QORA5TCLSROrPTBuilder& ioBuilder, const QORUnicodeString& iIdentifier,
               const QOROmxArray<QORPLMElementH_TS>& iPath, QOROmxAny& ioOut, const QOROmxAny& iPrivateData = QOROmxAny(""),
               const QOROmxAny& iInterfaces = List({}),
               const QOROmxArray<QORPLMSynchronizationDomains_TS>& iDomains = {})
{
  return ioBuilder.BuildSRNoSlimMode(kType, kPathType, 3, 2, iIdentifier, QOROmxAny(7), iPath, iPrivateData,
                                     QOROmxAny(9), iDomains, iInterfaces, ioOut);
}

// An earlier entry of the output (an object, like every entry the builders append).
const QOROmxAny& Appended()
{
  static const QOROmxAny earlier = Boxed(Id(77));
  return earlier;
}
} // namespace

TEST(PathTypeBuilder, SlimModeNeedsAnEmptyIdentifier)
{
  std::unique_ptr<QORA5TCLSROrPTBuilder> b(new QORA5TCLPTBuilder(QORPLMPathDataEnum::ePathPartiallyLoaded));
  QOROmxAny out = Appended();
  EXPECT_EQ(b->BuildSRSlimMode(kType, kPathType, 3, 2, kIdentifier, QOROmxAny(7), Path({1}), out), E_FAIL);
  EXPECT_EQ(out, Appended());
  EXPECT_EQ(b->BuildSRSlimMode(kType, kPathType, 3, 2, kNoText, QOROmxAny(7), Path({1, 2}), out), S_OK);
  ASSERT_EQ(out.Size(), 2);
  EXPECT_EQ(out[1], Appended()); // appended after what was there
  QORPLMPathDataH_TS pd = PathDataAt(out, 2);
  QORUnicodeString type, pathType;
  int role = 0, category = 0;
  pd.GetSetOfKeyDefiningPathType(type, pathType, role, category);
  EXPECT_EQ(type, kType);
  EXPECT_EQ(pathType, kPathType);
  EXPECT_EQ(role, 2);
  EXPECT_EQ(category, 3);
  EXPECT_TRUE(pd.GetIdentifier().IsEmpty());
  EXPECT_EQ(pd.GetStateOfLoading(), QORPLMPathDataEnum::ePathPartiallyLoaded);
  auto values = AttrValues(pd);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].first, "IDRel");
  EXPECT_EQ(values[0].second, QOROmxAny(7));
  ASSERT_EQ(pd.GetElementsR().Size(), 2);
  EXPECT_EQ(PhysicalIds(pd.GetElementsR().GetR(2)._id), SeedIds({2}));
}

TEST(PathTypeBuilder, NonSlimAndPureModesNeedAnIdentifier)
{
  QORA5TCLPTBuilder b(QORPLMPathDataEnum::ePathFullyLoaded);
  QOROmxAny out;
  EXPECT_EQ(NoSlim(b, kNoText, Path({1}), out), E_FAIL);
  EXPECT_EQ(b.BuildPurePTMode(kType, kPathType, -1, -1, kNoText, Path({1}), {}, out), E_FAIL);
  EXPECT_EQ(out.Size(), 0);

  // Non-slim: IDRel, PrivateDatas and AppIndexes, in that order; domains and interfaces unused.
  EXPECT_EQ(NoSlim(b, kIdentifier, Path({1}), out, QOROmxAny("#pd"), Texts({"X"})), S_OK);
  ASSERT_EQ(out.Size(), 1);
  QORPLMPathDataH_TS pd = PathDataAt(out, 1);
  EXPECT_EQ(pd.GetIdentifier(), kIdentifier);
  auto values = AttrValues(pd);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].first, "IDRel");
  EXPECT_EQ(values[1].first, "PrivateDatas");
  EXPECT_EQ(values[1].second, QOROmxAny("#pd"));
  EXPECT_EQ(values[2].first, "AppIndexes");
  EXPECT_EQ(values[2].second, QOROmxAny(9));
  EXPECT_EQ(pd.GetElementsR().Size(), 1);
}

TEST(PathTypeBuilder, PureModeAttributes)
{
  QORA5TCLPTBuilder b(QORPLMPathDataEnum::ePathIdLoaded);
  QOROmxAny out;
  // No element and no attribute: the path data simply has none.
  EXPECT_EQ(b.BuildPurePTMode(kType, kPathType, -1, -1, kIdentifier, QOROmxArray<QORPLMElementH_TS>(), {}, out), S_OK);
  ASSERT_EQ(out.Size(), 1);
  EXPECT_EQ(PathDataAt(out, 1).GetElementsR().Size(), 0);
  EXPECT_TRUE(AttrValues(PathDataAt(out, 1)).empty());

  QOROmxMap<QOROmxKeyString, QOROmxAny> attrs;
  attrs.Insert(QOROmxKeyString::put("Color"), QOROmxAny("red"));
  attrs.Insert(QOROmxKeyString::put("Size"), QOROmxAny(3));
  EXPECT_EQ(b.BuildPurePTMode(kType, kPathType, -1, -1, kIdentifier, Path({1}), attrs, out), S_OK);
  ASSERT_EQ(out.Size(), 2);
  auto values = AttrValues(PathDataAt(out, 2));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].first, "Color");
  EXPECT_EQ(values[1].second, QOROmxAny(3));

  // A path-type key is refused as an attribute value: nothing appended.
  for (const char* key : {"Roles", "Categories"})
  {
    QOROmxMap<QOROmxKeyString, QOROmxAny> bad = attrs;
    bad.Insert(QOROmxKeyString::put(key), QOROmxAny(1));
    EXPECT_EQ(b.BuildPurePTMode(kType, kPathType, -1, -1, kIdentifier, Path({1}), bad, out), E_FAIL);
    EXPECT_EQ(out.Size(), 2);
  }
}

TEST(RelationBuilder, IdentifierAndElementsRules)
{
  QORA5TCLSRBuilder b;
  QOROmxAny out;
  EXPECT_EQ(b.BuildSRSlimMode(kType, kPathType, 3, 2, kNoText, QOROmxAny(7), Path({1}), out), E_FAIL);
  EXPECT_EQ(NoSlim(b, kNoText, Path({1}), out), E_FAIL);
  // A null element identifier fails the relation.
  EXPECT_EQ(b.BuildSRSlimMode(kType, kPathType, 3, 2, kIdentifier, QOROmxAny(7), Path({1, 0}), out), E_FAIL);
  EXPECT_EQ(NoSlim(b, kIdentifier, Path({1, 0, 3}), out), E_FAIL);
  // An empty path would break the relation data's precondition: refused.
  EXPECT_EQ(b.BuildSRSlimMode(kType, kPathType, 3, 2, kIdentifier, QOROmxAny(7), Path({}), out), E_FAIL);
  EXPECT_EQ(NoSlim(b, kIdentifier, Path({}), out), E_FAIL);
  EXPECT_EQ(b.BuildPurePTMode(kType, kPathType, -1, -1, kIdentifier, Path({1}), {}, out), E_UNEXPECTED);
  EXPECT_EQ(out.Size(), 0);
}

// A row's paths share one array sized for the longest: a relation is made of the leading
// elements only, whatever the ones after them hold.
TEST(RelationBuilder, NonSlimPathIsTheLeadingElements)
{
  QORA5TCLSRBuilder b;
  QOROmxArray<QORPLMElementH_TS> shared = Path({1, 2, 0});
  shared.GetW(3)._synchInfo = QOROmxAny("not a synchronization kind");
  struct Case
  {
    int nbElem;
    HRESULT hr;
  } cases[] = {{2, S_OK}, {1, S_OK}, {0, E_FAIL}, {-1, E_FAIL}, {3, E_FAIL}, {4, E_FAIL}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.nbElem);
    QOROmxAny out;
    EXPECT_EQ(b.BuildRelationNoSlim(kIdentifier.View(), 3, 2, QOROmxAny(7), shared, c.nbElem, QOROmxAny(""),
                                    QOROmxAny(9), {}, List({}), out),
              c.hr);
    ASSERT_EQ(out.Size(), c.hr == S_OK ? 1 : 0);
    if (c.hr != S_OK)
      continue;
    QORPLMSemanticRelation_TS sr = RelationAt(out, 1);
    EXPECT_EQ(PhysicalIds(sr.GetMainID()), c.nbElem == 2 ? SeedIds({1, 2}) : SeedIds({1}));
    EXPECT_EQ(sr.GetMainData().GetPathLength(), static_cast<unsigned int>(c.nbElem));
  }
}

TEST(RelationBuilder, SlimRelation)
{
  QORA5TCLSRBuilder b;
  QOROmxAny out;
  ASSERT_EQ(b.BuildSRSlimMode(kType, kPathType, 3, 2, kIdentifier, QOROmxAny(7), Path({1, 2}), out), S_OK);
  ASSERT_EQ(out.Size(), 1);
  QORPLMSemanticRelation_TS sr = RelationAt(out, 1);
  EXPECT_EQ(PhysicalIds(sr.GetMainID()), SeedIds({1, 2}));
  const QORPLMSemanticRelationData_TS& data = sr.GetMainData();
  EXPECT_EQ(data.GetTypeID(), kPathType);
  EXPECT_EQ(data.GetPathId(), kIdentifier);
  EXPECT_EQ(data.GetPathLength(), 2u);
  EXPECT_EQ(data.GetIDRel(), 7u);
  EXPECT_EQ(data.GetCategoryID(), 3);
  EXPECT_EQ(data.GetRoleID(), 2);
  EXPECT_EQ(data.IsSlimSR(), 1);
}

TEST(RelationBuilder, NonSlimRelation)
{
  QORA5TCLSRBuilder b;
  QOROmxAny out;
  const QORUnicodeString encoded = QORPLMBase64Converter::QORBinaryToBase64String(QORBinary(4, "\x01\x02\xFE\x00"));
  ASSERT_EQ(NoSlim(b, kIdentifier, Path({1, 2}), out, QOROmxAny(("X" + encoded.Std()).c_str()),
                   Texts({"", "A", "PLMReservedInterface", "B", "A"})),
            S_OK);
  ASSERT_EQ(out.Size(), 1);
  QORPLMSemanticRelation_TS sr = RelationAt(out, 1);
  EXPECT_EQ(PhysicalIds(sr.GetMainID()), SeedIds({1, 2}));
  const QORPLMSemanticRelationData_TS& data = sr.GetMainData();
  EXPECT_EQ(data.GetTypeID().Std(), "");
  EXPECT_EQ(data.GetPathId(), kIdentifier);
  EXPECT_EQ(data.GetIDRel(), 7u);
  EXPECT_EQ(data.GetPosition(), 9u);
  EXPECT_EQ(data.IsSlimSR(), 0);
  EXPECT_EQ(data.GetPrivateData(), QORBinary(4, "\x01\x02\xFE\x00"));
  for (unsigned int i = 1; i <= 2; ++i)
  {
    int type = 0, status = 0;
    QOROmxAny info;
    EXPECT_EQ(data.GetIndexedSynchInfo(i, type, info), S_OK);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(info, QOROmxAny(int(i)));
    EXPECT_EQ(data.GetIndexedSynchroStatus(i, status), S_OK);
    EXPECT_EQ(status, 4);
  }
  std::set<std::string> names;
  for (const QORUnicodeString& n : data.ListExtension())
    names.insert(n.Std());
  EXPECT_EQ(names, (std::set<std::string>{"A", "B"}));
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  EXPECT_EQ(data.GetSynchronizationDomains(domains), S_OK);
  EXPECT_EQ(domains.Size(), 0);
}

// The extensions of the interface list are read from the row's shared list: lookups and
// later additions must see them as if each had been added with the empty block.
TEST(RelationBuilder, ExtensionsFromTheInterfaceList)
{
  QORA5TCLSRBuilder b;
  QOROmxAny out;
  QOROmxAny interfaces = Texts({"B", "", "PLMReservedInterface", "A", "B"});
  interfaces.Append(QOROmxAny(12)); // not a text: named by its text form
  ASSERT_EQ(NoSlim(b, kIdentifier, Path({1}), out, QOROmxAny(""), interfaces), S_OK);
  QORPLMSemanticRelationData_TS data = RelationAt(out, 1).GetMainData();
  interfaces.Append(QOROmxAny("Late")); // the row's list changing later changes no relation

  auto names = [&] {
    std::vector<std::string> listed;
    for (const QORUnicodeString& n : data.ListExtension())
      listed.push_back(n.Std());
    return listed;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "A", "12"}));

  QOROmxKeyValueBlock block;
  ASSERT_EQ(block.SetValue(QOROmxKeyString::put("k"), QOROmxAny(1)), S_OK);
  struct Lookup
  {
    const char* name;
    HRESULT hr;
  };
  for (const Lookup& l : {Lookup{"A", S_OK}, Lookup{"12", S_OK}, Lookup{"PLMReservedInterface", E_FAIL},
                          Lookup{"Late", E_FAIL}, Lookup{"C", E_FAIL}})
  {
    SCOPED_TRACE(l.name);
    QOROmxKeyValueBlock found = block;
    EXPECT_EQ(data.GetExtension(l.name, found), l.hr);
    EXPECT_EQ(found.Size(), l.hr == S_OK ? 0 : 1); // the empty block, or unchanged
  }

  // Added extensions replace a listed one's block in place and come after the listed ones.
  ASSERT_EQ(data.AddExtension("A", block), S_OK);
  ASSERT_EQ(data.AddExtension("C", block), S_OK);
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "A", "12", "C"}));
  QOROmxKeyValueBlock found;
  ASSERT_EQ(data.GetExtension("A", found), S_OK);
  EXPECT_EQ(found.Size(), 1);
  ASSERT_EQ(data.GetExtension("B", found), S_OK);
  EXPECT_EQ(found.Size(), 0);
}

TEST(RelationBuilder, PrivateDataDecoding)
{
  struct Case
  {
    const char* text;
    QORBinary bytes;
  };
  const Case cases[] = {
    {"", QORBinary()},
    {"#", QORBinary()},
    {"#AQID", QORBinary(3, "\x01\x02\x03")},
    {"AAQID", QORBinary(3, "\x01\x02\x03")}, // the first character is skipped whatever it is
    {"#AQI", QORBinary(2, "\x01\x02")},      // no padding needed
    {"#A*ID", QORBinary()},                  // malformed: empty, the build still succeeds
    // The first character, not the first byte: two, three and four bytes of UTF-8.
    {"\xC3\xA9" "AQID", QORBinary(3, "\x01\x02\x03")},
    {"\xE2\x82\xAC" "AQID", QORBinary(3, "\x01\x02\x03")},
    {"\xF0\x9F\x98\x80" "AQID", QORBinary(3, "\x01\x02\x03")},
    {"\xC3\xA9", QORBinary()}, // one character and nothing after it
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    QORA5TCLSRBuilder b;
    QOROmxAny out;
    ASSERT_EQ(NoSlim(b, kIdentifier, Path({1}), out, QOROmxAny(c.text)), S_OK);
    EXPECT_EQ(RelationAt(out, 1).GetMainData().GetPrivateData(), c.bytes);
  }
}

TEST(RelationBuilder, DomainsAndUnusableSynchronization)
{
  QORA5TCLSRBuilder b;
  QOROmxAny out;
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  domains.Append(QORPLMSynchronizationDomains_TS(QOROmxKeyString::put("Dom"), {}, 4));
  ASSERT_EQ(NoSlim(b, kIdentifier, Path({1}), out, QOROmxAny(""), List({}), domains), S_OK);
  QOROmxArray<QORPLMSynchronizationDomains_TS> read;
  EXPECT_EQ(RelationAt(out, 1).GetMainData().GetSynchronizationDomains(read), S_OK);
  ASSERT_EQ(read.Size(), 1);
  EXPECT_EQ(read.GetR(1).GetDomain().View(), "Dom");

  // Synchronization information of another kind is refused, not stored (it would abort).
  QOROmxAny srField;
  srField.BuildDefaultValue(omx_srfield, 0, omx_void);
  QOROmxAny intList;
  intList.Append(QOROmxAny(1));
  intList.Append(QOROmxAny(2));
  for (const QOROmxAny& info : {QOROmxAny("text"), srField, QOROmxAny::FromBool(true), intList})
  {
    QOROmxArray<QORPLMElementH_TS> path = Path({1, 2});
    path.GetW(2)._synchInfo = info;
    QOROmxAny none;
    EXPECT_EQ(NoSlim(b, kIdentifier, path, none), E_FAIL);
    EXPECT_EQ(none.Size(), 0);
    // Slim relations do not store it.
    EXPECT_EQ(b.BuildSRSlimMode(kType, kPathType, 3, 2, kIdentifier, QOROmxAny(7), path, none), S_OK);
  }
}

TEST(RelationBuilder, ComplexIdentifier)
{
  QORA5TCLSRBuilder b;
  QORPLMID_TS id;
  EXPECT_EQ(QORA5TCLSRBuilderTestAccess::ComplexPLMIDBuilder(b, Path({1, 2, 3}), id), S_OK);
  EXPECT_EQ(PhysicalIds(id), SeedIds({1, 2, 3}));
  // Only a null identifier is defined.
  EXPECT_EQ(QORA5TCLSRBuilderTestAccess::ComplexPLMIDBuilder(b, Path({4}), id), E_INVALIDARG);
  EXPECT_EQ(PhysicalIds(id), SeedIds({1, 2, 3}));

  // An element identifier that is itself complex: the definition fails and leaves nothing
  // half-built behind; the relation is refused.
  QOROmxArray<QORPLMElementH_TS> path = Path({1, 2});
  QOROmxArray<QORPLMID_TS> parts;
  parts.Append(Id(5));
  parts.Append(Id(6));
  QORPLMID_TS complexElement;
  ASSERT_EQ(complexElement.DefineComplex(parts), S_OK);
  path.GetW(2)._id = complexElement;
  QORPLMID_TS fresh;
  EXPECT_EQ(QORA5TCLSRBuilderTestAccess::ComplexPLMIDBuilder(b, path, fresh), E_FAIL);
  EXPECT_EQ(fresh, QORPLMID_TS_Null);
  QOROmxAny out;
  EXPECT_EQ(b.BuildSRSlimMode(kType, kPathType, 3, 2, kIdentifier, QOROmxAny(7), path, out), E_FAIL);
  EXPECT_EQ(NoSlim(b, kIdentifier, path, out), E_FAIL);
  EXPECT_EQ(out.Size(), 0);

  // A path of one element (built without the components' array): only a simple identifier
  // makes a relation identifier.
  struct OneElement
  {
    const char* what;
    QORPLMID_TS id;
    HRESULT hr;
  };
  const OneElement cases[] = {
    {"simple", Id(8), S_OK}, {"complex", complexElement, E_FAIL}, {"null", QORPLMID_TS(), E_FAIL}};
  for (const OneElement& c : cases)
  {
    SCOPED_TRACE(c.what);
    QOROmxArray<QORPLMElementH_TS> single = Path({1});
    single.GetW(1)._id = c.id;
    QORPLMID_TS relationId;
    EXPECT_EQ(QORA5TCLSRBuilderTestAccess::ComplexPLMIDBuilder(b, single, relationId), c.hr);
    EXPECT_EQ(PhysicalIds(relationId), c.hr == S_OK ? SeedIds({8}) : SeedIds({}));
  }
}
