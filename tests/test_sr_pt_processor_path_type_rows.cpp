// Path-type rows with all attributes, through Finish: pure path types (sub-info 20) and the
// path types of non-slim (18) and slim (19) relations, every field of the path data checked.
#include "sr_pt_processor_fixture.h"

#include <functional>

using namespace srpt;

namespace
{
// PathOrders and PathElements give the structure of the paths, while Color and Weight are ordinary
// values. Mixing the two kinds lets the tests see that the former are left out of the attribute
// values and the latter kept.
const std::vector<std::string> kPureAttributes = {"PathOrders", "Color", "PathElements", "Weight"};

// The status expected of an element that no out-of-scope mark touches: 2 when synchronization is
// forced, otherwise 0. Expectations must go through this function, or they hold in only one of the
// two settings.
int Base() { return ForceSynchro() ? 2 : 0; }

// Two pure path types over five elements (3 and 2).
RowData PurePathTypes()
{
  RowData d;
  d.pathTypes = Texts({"PT_A", "PT_B"});
  d.ids = Texts({"pid1", "pid2"});
  // A 0 starts a new path, so 0 1 2 | 0 1 reads as a path of three elements followed by one of
  // two. There must be as many orders as elements.
  d["PathOrders"] = Ints({0, 1, 2, 0, 1});
  // Seeds 1 to 5 are dealt out in order: 1, 2, 3 to the first path and 4, 5 to the second.
  d["PathElements"] = Elems(1, 5);
  d["Color"] = QOROmxAny("red");
  // Two entries for two paths, yet the list is not shared out: each path is expected to carry the
  // whole of {3, 4}, just as it carries the single text in Color.
  d["Weight"] = Ints({3, 4});
  return d;
}

// Checks the four defining keys together with the identifier and the loading state. The type is
// fixed to "Part", so this serves only rows that keep the type the fixture gives them.
void ExpectKeys(const QORPLMPathDataH_TS& iPd, const char* iPathType, int iRole, int iCategory,
                const char* iIdentifier, int iState)
{
  QORUnicodeString type, pathType;
  int role = 0, category = 0;
  iPd.GetSetOfKeyDefiningPathType(type, pathType, role, category);
  EXPECT_EQ(type.Std(), "Part");
  EXPECT_EQ(pathType.Std(), iPathType);
  EXPECT_EQ(role, iRole);
  EXPECT_EQ(category, iCategory);
  EXPECT_EQ(iPd.GetIdentifier().Std(), iIdentifier);
  EXPECT_EQ(iPd.GetStateOfLoading(), iState);
}

// Identifier seeds, synchronization information and statuses of the elements.
void ExpectElements(const QORPLMPathDataH_TS& iPd, const std::vector<int>& iSeeds, const std::vector<int>& iStatuses)
{
  const QOROmxArray<QORPLMElementH_TS>& elements = iPd.GetElementsR();
  // Stops this helper on a wrong count, since the loop below indexes iSeeds by element. iStatuses
  // is not checked, so the caller must pass at least as many statuses as seeds.
  ASSERT_EQ(elements.Size(), static_cast<int>(iSeeds.size()));
  // The element array counts from 1 and the expected vectors from 0, hence the k - 1 in the
  // lookups.
  for (int k = 1; k <= elements.Size(); ++k)
  {
    const QORPLMElementH_TS& e = elements.GetR(k);
    EXPECT_EQ(PhysicalIds(e._id), SeedIds({iSeeds[k - 1]}));
    // One seed serves as both identity and synchronization information, so an element paired with
    // its neighbour's information shows up here.
    EXPECT_EQ(e._synchInfo, QOROmxAny(iSeeds[k - 1]));
    EXPECT_EQ(e._synchInfoType, 0);
    EXPECT_EQ(e._synchroStatus, iStatuses[k - 1]);
  }
}
} // namespace

TEST(PurePathTypeRows, EveryFieldOfEveryPath)
{
  // The loading state should only travel from the processor to each path data. Running the same
  // row under three states shows that nothing else in the result depends on it.
  for (int state : {0, 1, 3})
  {
    SCOPED_TRACE(state);
    Definition d(_PathTypeProc, 0, 0, QORPLMPathDataEnum::ePathStateOfLoading(state), kPureAttributes);
    QORA5::CsvRow row = d.Row(PurePathTypes());
    const QOROmxAny* out = d.Finish(row);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(ErrorTexts(row).empty());
    ASSERT_EQ(out->Size(), 2);
    const char* pathTypes[] = {"PT_A", "PT_B"};
    const char* ids[] = {"pid1", "pid2"};
    // The five elements cut where PathOrders returns to 0.
    const std::vector<int> seeds[] = {{1, 2, 3}, {4, 5}};
    for (int p = 1; p <= 2; ++p)
    {
      SCOPED_TRACE(p);
      QORPLMPathDataH_TS pd = PathDataAt(*out, p);
      // A pure path type has neither role nor category, and both read back as -1.
      ExpectKeys(pd, pathTypes[p - 1], -1, -1, ids[p - 1], state);
      // The structural lists are not attribute values; the others are, with the row's values.
      auto values = AttrValues(pd);
      // An assertion rather than an expectation, because the lines below index the vector.
      ASSERT_EQ(values.size(), 2u);
      EXPECT_EQ(values[0].first, "Color");
      EXPECT_EQ(values[0].second, QOROmxAny("red"));
      EXPECT_EQ(values[1].first, "Weight");
      EXPECT_EQ(values[1].second, Ints({3, 4}));
      // Without out-of-scope marks every element of a pure path type gets the unmarked status.
      ExpectElements(pd, seeds[p - 1], std::vector<int>(seeds[p - 1].size(), Base()));
    }
  }
}

TEST(PurePathTypeRows, FailuresAndEmptyRows)
{
  struct Case
  {
    const char* name;
    std::vector<std::string> attributes;
    // Applied to a fresh copy of the good row, so each case differs from a working row only by
    // what it changes here.
    std::function<void(RowData&)> change;
    bool succeeds;
    // Read only when the case succeeds; failing cases put 0 as a filler.
    int paths;
  };
  // Roles belongs to relation rows. Mapping it on a pure path type makes the row fail even though
  // its two entries match the number of paths.
  std::vector<std::string> withRoles = kPureAttributes;
  withRoles.push_back("Roles");
  // The case without paths still has five elements in PathElements, so a row with no orders must
  // succeed before the element count is compared. With orders present, four elements for five
  // orders is a failure.
  const Case cases[] = {
    {"no paths", kPureAttributes,
     [](RowData& r) { r["PathOrders"] = List({}); r.pathTypes = List({}); r.ids = List({}); }, true, 0},
    {"path types short", kPureAttributes, [](RowData& r) { r.pathTypes = Texts({"PT_A"}); }, false, 0},
    {"identifiers long", kPureAttributes, [](RowData& r) { r.ids = Texts({"a", "b", "c"}); }, false, 0},
    {"second identifier empty", kPureAttributes, [](RowData& r) { r.ids = Texts({"pid1", ""}); }, false, 0},
    {"second path type empty", kPureAttributes, [](RowData& r) { r.pathTypes = Texts({"PT_A", ""}); }, false, 0},
    {"elements short", kPureAttributes, [](RowData& r) { r["PathElements"] = Elems(1, 4); }, false, 0},
    {"Roles refused as attribute value", withRoles, [](RowData& r) { r["Roles"] = Ints({1, 2}); }, false, 0},
    {"PathElements not mapped", {"PathOrders", "Color"}, [](RowData&) {}, false, 0},
    // Elements with no boxed identifier are kept as they are read.
    {"element not a list", kPureAttributes,
     [](RowData& r) { r["PathElements"] = List({QOROmxAny(1), QOROmxAny(2), QOROmxAny(3), QOROmxAny(4), QOROmxAny(5)}); },
     true, 2},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Definition d(_PathTypeProc, 0, 0, QORPLMPathDataEnum::ePathFullyLoaded, c.attributes);
    RowData data = PurePathTypes();
    c.change(data);
    QORA5::CsvRow row = d.Row(data);
    const QOROmxAny* out = d.Finish(row);
    if (c.succeeds)
    {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->Size(), c.paths);
    }
    else
    {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(ErrorTexts(row), std::vector<std::string>{"Finish : SRAndPathTypeGeneration has failed"});
    }
  }
}

TEST(PurePathTypeRows, FailureKeepsEarlierPathsInTheOutput)
{
  // The builder leaves the first path in the output; Finish then drops the whole value.
  Definition d(_PathTypeProc, 0, 0, QORPLMPathDataEnum::ePathFullyLoaded, kPureAttributes);
  RowData data = PurePathTypes();
  // Only the second identifier is empty, so the first path is already complete when the builder
  // fails.
  data.ids = Texts({"pid1", ""});
  QORA5::CsvRow row = d.Row(data);
  QOROmxAny out;
  // Calls the builder directly, because Finish returns null on failure and would hide what had
  // been built by then.
  EXPECT_EQ(Access::PathTypeAllAttributesBuilder(d.proc(), row, out), E_FAIL);
  ASSERT_EQ(out.Size(), 1);
  EXPECT_EQ(PathDataAt(out, 1).GetIdentifier().Std(), "pid1");
}

TEST(PurePathTypeRows, RefusedConfigurations)
{
  // An identifier column that is not set, and a sub-info with no meaning here.
  Definition noIds(_PathTypeProc, 0, 0, QORPLMPathDataEnum::ePathFullyLoaded, kPureAttributes, -1);
  QORA5::CsvRow row = noIds.Row(PurePathTypes());
  EXPECT_EQ(noIds.Finish(row), nullptr);

  QOROmxArray<QORA5::FieldDescription> descs;
  // Built by hand because the sub-info is given outright here, whereas Definition is handed two
  // flags. 17 is none of the kinds this suite covers (18, 19 and 20), and both builders must
  // answer E_FAIL.
  QORA5TCLSRAndPTProcessor_TS* p = new QORA5TCLSRAndPTProcessor_TS(
    _PathTypeProc, QORA5ProcessorSubInfo(17), ColType, ColOwner, ColPathTypes, ColIds, descs, ColFirstAttr, 0,
    QORPLMPathDataEnum::ePathFullyLoaded, QORPLMTypeId_Other);
  QOROmxAny out;
  EXPECT_EQ(Access::PathTypeAllAttributesBuilder(*p, row, out), E_FAIL);
  EXPECT_EQ(Access::PathTypeIdAttributeBuilder(*p, row, out), E_FAIL);
  // The processor was created with new and no Definition holds it, so the test gives up its own
  // reference.
  p->Release();
}

TEST(RelationPathTypeRows, NonSlimEveryField)
{
  Definition d(_PathTypeProc, 1, 0, QORPLMPathDataEnum::ePathPartiallyLoaded);
  EXPECT_EQ(d.proc().GetSubInfo(), _SRNotSlim);
  RowData data = ThreeRelations();
  // Domains are built (and must be buildable) but do not reach the path data.
  data["SyncDomain"] = Texts({"Dom", "", ""});
  // Two names and two values, so the domain can be built. A mismatch would fail the row even
  // though path data never shows the domain.
  data["SyncSpec"] = Texts({"a;E.b", "", ""});
  data["SyncValue"] = Texts({"1;2", "", ""});
  // One entry for three relations: the length of this list is not compared with the number of
  // relations.
  data["interfaces"] = Texts({"OnlyOne"});
  QORA5::CsvRow row = d.Row(data);
  const QOROmxAny* out = d.Finish(row);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(ErrorTexts(row).empty());
  ASSERT_EQ(out->Size(), 3);
  const std::vector<int> seeds[] = {{1, 2}, {3, 4, 5}, {6}};
  // Mark "1" gives status 4 and mark "2" gives 5; the other elements take the unmarked status.
  const std::vector<int> statuses[] = {{Base(), 4}, {5, Base(), Base()}, {4}};
  // Path data keeps these as the texts of the row. Relation rows turn the same column into binary
  // data instead.
  const char* privateDatas[] = {"#AQID", "", "xBAU="};
  for (int p = 1; p <= 3; ++p)
  {
    SCOPED_TRACE(p);
    QORPLMPathDataH_TS pd = PathDataAt(*out, p);
    // For p = 2 this expects PT_B, role 22, category 32 and id2. The temporary strings live until
    // the call returns, so handing over their c_str() is sound.
    ExpectKeys(pd, ("PT_" + std::string(1, char('A' + p - 1))).c_str(), 20 + p, 30 + p,
               ("id" + std::to_string(p)).c_str(), QORPLMPathDataEnum::ePathPartiallyLoaded);
    auto values = AttrValues(pd);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].first, "IDRel");
    // Unlike pure path types, a relation's path receives only its own entry of each list: 11 for
    // the first, 13 for the third.
    EXPECT_EQ(values[0].second, QOROmxAny(10 + p));
    EXPECT_EQ(values[1].first, "PrivateDatas");
    EXPECT_EQ(values[1].second, QOROmxAny(privateDatas[p - 1]));
    EXPECT_EQ(values[2].first, "AppIndexes");
    EXPECT_EQ(values[2].second, QOROmxAny(40 + p));
    ExpectElements(pd, seeds[p - 1], statuses[p - 1]);
  }
}

TEST(RelationPathTypeRows, SlimEveryField)
{
  Definition d(_PathTypeProc, 1, 1, QORPLMPathDataEnum::ePathFullyLoaded, SlimAttributes());
  RowData data = ThreeRelations();
  data.ids = Texts({"", "", ""}); // slim path types carry no identifier
  QORA5::CsvRow row = d.Row(data);
  const QOROmxAny* out = d.Finish(row);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Size(), 3);
  const std::vector<int> seeds[] = {{1, 2}, {3, 4, 5}, {6}};
  for (int p = 1; p <= 3; ++p)
  {
    SCOPED_TRACE(p);
    QORPLMPathDataH_TS pd = PathDataAt(*out, p);
    ExpectKeys(pd, ("PT_" + std::string(1, char('A' + p - 1))).c_str(), 20 + p, 30 + p, "",
               QORPLMPathDataEnum::ePathFullyLoaded);
    auto values = AttrValues(pd);
    // Roles and Categories become keys and the path lists become elements, which leaves IDRel as
    // the only attribute value.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, "IDRel");
    EXPECT_EQ(values[0].second, QOROmxAny(10 + p));
    // Out-of-scope marks play no part in slim mode, so even the elements that get 4 or 5 in a
    // non-slim row have the unmarked status.
    ExpectElements(pd, seeds[p - 1], std::vector<int>(seeds[p - 1].size(), Base()));
  }
}

TEST(RelationPathTypeRows, ChecksAndEarlySuccesses)
{
  struct Case
  {
    const char* name;
    unsigned char slim;
    std::function<void(RowData&)> change;
    bool succeeds;
    int paths;
  };
  // The empty IDRel case also has a Roles list of the wrong length and still succeeds, which fixes
  // the order: rows without relations end before the counts are compared. In the last case the
  // first path has two elements but a single mark.
  const Case cases[] = {
    {"empty IDRel", 0, [](RowData& r) { r["IDRel"] = List({}); r["Roles"] = Ints({1}); }, true, 0},
    {"first IDRel of no value", 1, [](RowData& r) { r["IDRel"] = List({QOROmxAny(), QOROmxAny(1), QOROmxAny(1)}); },
     true, 0},
    {"empty PathElements", 0, [](RowData& r) { r["PathElements"] = List({}); }, true, 0},
    {"empty sync domain needs no SyncSpec", 0, [](RowData& r) { r["SyncDomain"] = List({}); r["SyncSpec"] = List({}); },
     true, 3},
    {"slim with identifiers", 1, [](RowData& r) { r.ids = Texts({"", "id2", ""}); }, false, 0},
    {"non-slim without identifier", 0, [](RowData& r) { r.ids = Texts({"id1", "", "id3"}); }, false, 0},
    {"six orders, five elements", 0,
     [](RowData& r) { r["PathOrders"] = Ints({0, 1, 0, 1, 2, 0}); r["PathElements"] = Elems(1, 5); }, false, 0},
    {"roles short", 1, [](RowData& r) { r["Roles"] = Ints({1, 2}); }, false, 0},
    {"categories short", 0, [](RowData& r) { r["Categories"] = Ints({1, 2}); }, false, 0},
    {"private data short", 0, [](RowData& r) { r["PrivateDatas"] = Texts({"", ""}); }, false, 0},
    {"sync value short", 0, [](RowData& r) { r["SyncDomain"] = Texts({"D", "", ""}); r["SyncValue"] = Texts({""}); },
     false, 0},
    {"empty path type", 0, [](RowData& r) { r.pathTypes = Texts({"A", "", "C"}); }, false, 0},
    {"out of scopes shorter than the path", 0,
     [](RowData& r) { r["OutOfScopes"] = List({Texts({"0"}), Texts({"0", "0", "0"}), Texts({"1"})}); }, false, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Definition d(_PathTypeProc, 1, c.slim);
    RowData data = ThreeRelations();
    // Must come before the change. A slim path type with an identifier fails, so otherwise the
    // slim cases would fail for that reason instead of their own, and the case that sets "id2"
    // would be overwritten.
    if (c.slim)
      data.ids = Texts({"", "", ""});
    c.change(data);
    QORA5::CsvRow row = d.Row(data);
    QORAsync::TraceCapture capture;
    const QOROmxAny* out = d.Finish(row);
    if (c.succeeds)
    {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->Size(), c.paths);
    }
    else
    {
      EXPECT_EQ(out, nullptr);
      // Path-type rows post no report of their own.
      for (const std::string& r : capture.Records())
        EXPECT_NE(r.rfind("->QORA5TCLSRAndPTProcessor_TS::_PostError", 0), 0u);
    }
  }
}

TEST(RelationPathTypeRows, SyncLinkFailureIsTraced)
{
  Definition d(_PathTypeProc, 1, 0);
  RowData data = ThreeRelations();
  data["SyncDomain"] = Texts({"Dom", "", ""});
  // Two names against the single value "1" cannot be paired, so building the domain fails.
  data["SyncSpec"] = Texts({"a;b", "", ""});
  data["SyncValue"] = Texts({"1", "", ""});
  QORA5::CsvRow row = d.Row(data);
  QORAsync::TraceCapture capture;
  EXPECT_EQ(d.Finish(row), nullptr);
  // Guards the access to the first record. Further records may follow, and only the first is
  // compared.
  ASSERT_GE(capture.Records().size(), 1u);
  EXPECT_EQ(capture.Records()[0], "_LinkOnAttrBuilder:Part Dom a;b 1");
}

TEST(RelationPathTypeRows, NonSlimBuildFailureIsTraced)
{
  Definition d(_PathTypeProc, 1, 0);
  RowData data = ThreeRelations();
  // A non-slim path type needs an identifier. The third is missing, so the trace must name PT_C
  // rather than an earlier path.
  data.ids = Texts({"id1", "id2", ""});
  QORA5::CsvRow row = d.Row(data);
  QORAsync::TraceCapture capture;
  EXPECT_EQ(d.Finish(row), nullptr);
  ASSERT_GE(capture.Records().size(), 1u);
  EXPECT_EQ(capture.Records()[0], "BuildSRNoSlimMode:Part PT_C");
}
