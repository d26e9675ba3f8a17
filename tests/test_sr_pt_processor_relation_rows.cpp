// Relation rows, slim and non-slim, through the row definition's Finish: every field of the
// relations built, the count checks with their reports, the rows without relations and the
// failures that leave the row without output.
#include "sr_pt_processor_fixture.h"

#include "QORPLMSR_TSBoxing.h"

#include <functional>
#include <set>
#include <thread>

using namespace srpt;

namespace
{
const char* const kFailed = "Finish : SRAndPathTypeGeneration has failed";

// The caller gives the status expected when synchronization is not forced; forcing it replaces
// that by 2. Marked elements keep 4 or 5 in both settings, so their expectations do not go through
// here.
int Base(int iStatusWithoutMark) { return ForceSynchro() ? 2 : iStatusWithoutMark; }

std::vector<int> Statuses(const QORPLMSemanticRelationData_TS& iData)
{
  std::vector<int> out;
  // Indexes of the relation data run from 1 up to and including the path length.
  for (unsigned int i = 1; i <= iData.GetPathLength(); ++i)
  {
    // Starts at a value no test expects, so a read that leaves it untouched also shows up in the
    // comparison of the whole vector.
    int s = -1;
    EXPECT_EQ(iData.GetIndexedSynchroStatus(i, s), S_OK);
    out.push_back(s);
  }
  return out;
}

// Collected into a set, so neither the order of the extensions nor a repeated name affects the
// comparison.
std::set<std::string> Extensions(const QORPLMSemanticRelationData_TS& iData)
{
  std::set<std::string> out;
  for (const QORUnicodeString& name : iData.ListExtension())
    out.insert(name.Std());
  return out;
}

QORBinary Bytes(std::initializer_list<unsigned char> iBytes)
{
  std::vector<unsigned char> v(iBytes);
  return QORBinary(v.size(), v.data());
}

// The record of the failed check in a _PostError report ("iErrorStep: ..."), or "".
std::string ReportedStep(const QORAsync::TraceCapture& iCapture)
{
  // Takes the first matching record and cuts off the 12 characters of the prefix, which leaves the
  // text of the check alone. An empty result means that no check was reported.
  for (const std::string& r : iCapture.Records())
    if (r.rfind("iErrorStep: ", 0) == 0)
      return r.substr(12);
  return "";
}
} // namespace

TEST(RelationRows, NonSlimRowYieldsEveryField)
{
  Definition d(_SRProc, 1, 0);
  EXPECT_EQ(d.proc().GetSubInfo(), _SRNotSlim);
  QORA5::CsvRow row = d.Row(ThreeRelations());
  const QOROmxAny* out = d.Finish(row);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(ErrorTexts(row).empty());
  EXPECT_EQ(row.GetStatus(), S_OK);
  // The identifier of the row's owner is expected as well, not just the relations in the output.
  EXPECT_EQ(row.GetPhysicalId(), QOROmxAny(Uuid(42)));
  ASSERT_EQ(out->Size(), 3);

  // One line of the table per relation. Seeds stand for both the element identifiers and their
  // synchronization information, and statuses must be as long as seeds.
  struct Expected
  {
    std::vector<int> seeds;
    const char* pathId;
    unsigned int idRel;
    int category, role;
    unsigned int position;
    QORBinary privateData;
    std::vector<int> statuses;
  };
  // Roles, categories, identifiers and positions start from different tens (21, 31, 11, 41), so a
  // value read from the wrong list cannot pass for the right one.
  const Expected expected[] = {
    {{1, 2}, "id1", 11, 31, 21, 41, Bytes({1, 2, 3}), {Base(0), 4}},
    {{3, 4, 5}, "id2", 12, 32, 22, 42, QORBinary(), {5, Base(0), Base(0)}},
    {{6}, "id3", 13, 33, 23, 43, Bytes({4, 5}), {4}},
  };
  for (int r = 1; r <= 3; ++r)
  {
    SCOPED_TRACE(r);
    const Expected& e = expected[r - 1];
    QORPLMSemanticRelation_TS sr = RelationAt(*out, r);
    std::vector<int> seeds = e.seeds;
    std::vector<std::string> ids;
    for (int s : seeds)
      ids.push_back(QORPLMToolbox::Convert(Uuid(s)).Std());
    // The main identifier of a relation is the chain of its elements' physical ids in path order.
    EXPECT_EQ(PhysicalIds(sr.GetMainID()), ids);
    // Relations built from a row stand alone, with no context relation and therefore the null
    // context identifier.
    EXPECT_EQ(sr.HasContextRelation(), 0);
    EXPECT_EQ(sr.GetContextID(), QORPLMID_TS_Null);
    const QORPLMSemanticRelationData_TS& data = sr.GetMainData();
    EXPECT_EQ(data.GetPathId().Std(), e.pathId);
    EXPECT_EQ(data.GetIDRel(), e.idRel);
    EXPECT_EQ(data.GetTypeID().Std(), ""); // not the path type in non-slim mode
    EXPECT_EQ(data.GetCategoryID(), e.category);
    EXPECT_EQ(data.GetRoleID(), e.role);
    EXPECT_EQ(data.GetPathLength(), seeds.size());
    EXPECT_EQ(data.GetPosition(), e.position);
    EXPECT_EQ(data.GetPrivateData(), e.privateData);
    EXPECT_EQ(data.IsSlimSR(), 0);
    for (unsigned int k = 1; k <= seeds.size(); ++k)
    {
      int type = -1;
      QOROmxAny info;
      EXPECT_EQ(data.GetIndexedSynchInfo(k, type, info), S_OK);
      EXPECT_EQ(type, 0); // element flag true
      EXPECT_EQ(info, QOROmxAny(seeds[k - 1]));
    }
    EXPECT_EQ(Statuses(data), e.statuses);
    QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
    EXPECT_EQ(data.GetSynchronizationDomains(domains), S_OK);
    // The row has no synchronization domains unless a test sets them, and reading them still
    // succeeds with an empty array.
    EXPECT_EQ(domains.Size(), 0);
    // Empty names and the excluded name never become extensions; the whole list goes to each.
    EXPECT_EQ(Extensions(data), (std::set<std::string>{"ExtA", "ExtB"}));
  }
}

TEST(RelationRows, SlimRowYieldsEveryField)
{
  // The non-slim lists are not among the attributes of a slim row.
  Definition d(_SRProc, 1, 1, QORPLMPathDataEnum::ePathFullyLoaded, SlimAttributes());
  EXPECT_EQ(d.proc().GetSubInfo(), _SRSlim);
  QORA5::CsvRow row = d.Row(ThreeRelations());
  const QOROmxAny* out = d.Finish(row);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(ErrorTexts(row).empty());
  ASSERT_EQ(out->Size(), 3);
  const char* pathTypes[] = {"PT_A", "PT_B", "PT_C"};
  const std::vector<std::string> ids[] = {SeedIds({1, 2}), SeedIds({3, 4, 5}), SeedIds({6})};
  for (int r = 1; r <= 3; ++r)
  {
    SCOPED_TRACE(r);
    QORPLMSemanticRelation_TS sr = RelationAt(*out, r);
    EXPECT_EQ(PhysicalIds(sr.GetMainID()), ids[r - 1]);
    const QORPLMSemanticRelationData_TS& data = sr.GetMainData();
    // A slim relation does carry its path identifier. This differs from slim path types, where any
    // identifier makes the row fail.
    EXPECT_EQ(data.GetPathId().Std(), "id" + std::to_string(r));
    EXPECT_EQ(data.GetIDRel(), 10u + r);
    // Slim mode records the path type as the type of the relation, while a non-slim relation
    // leaves that text empty.
    EXPECT_EQ(data.GetTypeID().Std(), pathTypes[r - 1]);
    EXPECT_EQ(data.GetCategoryID(), 30 + r);
    EXPECT_EQ(data.GetRoleID(), 20 + r);
    EXPECT_EQ(data.GetPathLength(), ids[r - 1].size());
    // AppIndexes is not read in slim mode, so the position is the all-ones value rather than an
    // index from the row.
    EXPECT_EQ(data.GetPosition(), 0xFFFFFFFFu);
    EXPECT_TRUE(data.GetPrivateData().IsEmpty());
    EXPECT_EQ(data.IsSlimSR(), 1);
    EXPECT_TRUE(Extensions(data).empty());
    // Slim relations carry no synchronization of their elements.
    for (unsigned int k = 1; k <= data.GetPathLength(); ++k)
    {
      int type = -1;
      QOROmxAny info;
      // The call succeeds for each valid index and sets the type to 0, but the information has no
      // value although the row's elements contain some.
      EXPECT_EQ(data.GetIndexedSynchInfo(k, type, info), S_OK);
      EXPECT_EQ(type, 0);
      EXPECT_TRUE(info.IsVoid());
    }
  }
}

TEST(RelationRows, SlimRowIgnoresTheNonSlimLists)
{
  // Here the slim processor has the non-slim lists mapped, unlike in the test above, so it is the
  // processing that must pass over them.
  Definition d(_SRProc, 1, 1);
  RowData data = ThreeRelations();
  // Lists of length 1, 0 and 1 for three relations would each fail the count checks of a non-slim
  // row.
  data["AppIndexes"] = Ints({1});
  data["OutOfScopes"] = List({});
  data["SyncDomain"] = Texts({"D"});
  QORA5::CsvRow row = d.Row(data);
  const QOROmxAny* out = d.Finish(row);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Size(), 3);
}

TEST(RelationRows, CountChecksReportTheFailedCheck)
{
  // The expected reports repeat the wording of the processor's checks character by character, so
  // rewording a condition there means changing the text here as well.
  const std::string m1 = "if (PathTypes.Size() != idsOfPathType.Size() || nbOfSROrPT != NbIDrel || PathTypes.Size() "
                         "!= NbIDrel || NbIDrel != Categories.Size() || NbIDrel != Roles.Size())";
  const std::string m2 = "if (nbPathOrders != PathElements.Size())";
  const std::string m3 = "if (NbIDrel != AppIndexes.Size() || NbIDrel != PrivateDatas.Size() || NbIDrel != "
                         "OutOfScopes.Size() || NbIDrel != interfaces.Size())";
  const std::string m4 = "if (SyncDomain.Size() != 0 && (NbIDrel != SyncDomain.Size() || NbIDrel != "
                         "SyncSpec.Size() || NbIDrel != SyncValue.Size()))";
  const std::string mEmptyPathType = "if (pathType.GetLengthInChar() == 0)";
  const std::string mElements = "if (FAILED(_PathElementsBuilder(PathElements, oosVal, beginningOfIndex, nbIdPerSR, "
                                "isKindOfSR, isSlimSR, arrayOfElem)))";
  // The gap between the two commas is part of the expected text.
  const std::string mSlim = "if (FAILED(spSROrPT->BuildSRSlimMode(type, pathType, CategoryToUse, RoleToUse, , "
                            "IDRelToUse, arrayOfElem, ioOutVal)))";
  struct Case
  {
    const char* name;
    unsigned char slim;
    std::function<void(RowData&)> change;
    std::string message;
  };
  // Each change is meant to trip one check and pass the ones before it. For example, orders 0 1 2
  // 3 0 1 make two paths of four and two elements: six elements still match six orders, but two
  // paths do not match three IDRel entries, so m1 is reported and not m2.
  const Case cases[] = {
    {"path types short", 0, [](RowData& r) { r.pathTypes = Texts({"PT_A", "PT_B"}); }, m1},
    {"ids short", 1, [](RowData& r) { r.ids = Texts({"id1", "id2"}); }, m1},
    {"two paths for three IDRel", 0, [](RowData& r) { r["PathOrders"] = Ints({0, 1, 2, 3, 0, 1}); }, m1},
    {"categories short", 0, [](RowData& r) { r["Categories"] = Ints({1, 2}); }, m1},
    {"roles long", 1, [](RowData& r) { r["Roles"] = Ints({1, 2, 3, 4}); }, m1},
    {"five elements for six orders", 0, [](RowData& r) { r["PathElements"] = Elems(1, 5); }, m2},
    {"app indexes short", 0, [](RowData& r) { r["AppIndexes"] = Ints({1, 2}); }, m3},
    {"private data short", 0, [](RowData& r) { r["PrivateDatas"] = Texts({"", ""}); }, m3},
    {"out of scopes short", 0, [](RowData& r) { r["OutOfScopes"] = List({Texts({"0", "0"})}); }, m3},
    {"sync domain short", 0, [](RowData& r) { r["SyncDomain"] = Texts({"D", ""}); }, m4},
    {"SyncSpec short", 0, [](RowData& r) { r["SyncSpec"] = Texts({"a"}); r["SyncDomain"] = Texts({"D", "", ""}); }, m4},
    {"sync value short", 0, [](RowData& r) { r["SyncDomain"] = Texts({"D", "", ""}); r["SyncValue"] = List({}); }, m4},
    {"empty path type", 0, [](RowData& r) { r.pathTypes = Texts({"PT_A", "", "PT_C"}); }, mEmptyPathType},
    {"empty path type slim", 1, [](RowData& r) { r.pathTypes = Texts({"PT_A", "", "PT_C"}); }, mEmptyPathType},
    {"out of scopes shorter than the path", 0,
     [](RowData& r) { r["OutOfScopes"] = List({Texts({"0", "1"}), Texts({"0", "0"}), Texts({"1"})}); }, mElements},
    {"slim relation without identifier", 1, [](RowData& r) { r.ids = Texts({"id1", "", "id3"}); }, mSlim},
    {"slim element without identifier", 1,
     [](RowData& r) {
       QOROmxAny e = Elems(1, 6);
       // Typed as a list of objects, because it has to hold an integer next to the element lists.
       QOROmxAny elems = List({}, omx_object);
       for (int i = 1; i <= 6; ++i)
         elems.Append(i == 4 ? QOROmxAny(5) : e[i]); // not a list: no boxed identifier
       r["PathElements"] = elems;
     },
     mSlim},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Definition d(_SRProc, 1, c.slim);
    RowData data = ThreeRelations();
    c.change(data);
    QORA5::CsvRow row = d.Row(data);
    // Created just before Finish so that it holds only the records of this row.
    QORAsync::TraceCapture capture;
    EXPECT_EQ(d.Finish(row), nullptr); // a failed row keeps no relation, even the first ones
    // Tells the cases apart. The error text below is the same for each of them, so without this
    // line a case could fail for the wrong reason unnoticed.
    EXPECT_EQ(ReportedStep(capture), c.message);
    EXPECT_EQ(ErrorTexts(row), std::vector<std::string>{kFailed});
    EXPECT_EQ(row.GetStatus(), E_FAIL);
  }
}

TEST(RelationRows, InterfacesListOfAnyLengthPassesTheCounts)
{
  Definition d(_SRProc, 1, 0);
  // Lengths 0, 1 and 5 all differ from the three relations, so no comparison with the relation
  // count can be at work.
  for (const QOROmxAny& interfaces : {List({}), Texts({"X"}), Texts({"A", "B", "C", "D", "E"})})
  {
    RowData data = ThreeRelations();
    data["interfaces"] = interfaces;
    QORA5::CsvRow row = d.Row(data);
    const QOROmxAny* out = d.Finish(row);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Size(), 3);
  }
}

TEST(RelationRows, RowsWithoutRelationsSucceedEmpty)
{
  struct Case
  {
    const char* name;
    std::function<void(RowData&)> change;
  };
  // Two cases also break another count, with one role or one path type for three relations. They
  // succeed all the same, because an empty row is recognised before the counts are checked. In the
  // last case the list has three entries, and the missing value of the first is enough.
  const Case cases[] = {
    {"empty IDRel, other lists disagreeing", [](RowData& r) { r["IDRel"] = List({}); r["Roles"] = Ints({1}); }},
    {"empty PathOrders", [](RowData& r) { r["PathOrders"] = List({}); r.pathTypes = Texts({"x"}); }},
    {"empty PathElements", [](RowData& r) { r["PathElements"] = List({}); }},
    {"first IDRel of no value", [](RowData& r) { r["IDRel"] = List({QOROmxAny(), QOROmxAny(1), QOROmxAny(2)}); }},
  };
  // The rule is the same in both modes, so each case runs as non-slim and as slim.
  for (unsigned char slim : {0, 1})
    for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      Definition d(_SRProc, 1, slim);
      RowData data = ThreeRelations();
      c.change(data);
      QORA5::CsvRow row = d.Row(data);
      QORAsync::TraceCapture capture;
      const QOROmxAny* out = d.Finish(row);
      // Success without relations is an empty list, not null; null is what Finish returns for a
      // failed row.
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->Size(), 0);
      EXPECT_TRUE(ErrorTexts(row).empty());
      // Nothing is traced either, so such rows do not appear as failures in the log.
      EXPECT_TRUE(capture.Records().empty());
    }
}

TEST(RelationRows, UnreadableInputsFailWithoutReport)
{
  struct Case
  {
    const char* name;
    std::vector<std::string> attributes;
    int identifierColumn;
    std::function<void(RowData&)> change;
  };
  // Roles is missing, and so are the lists that follow Categories, from an otherwise unchanged
  // non-slim row.
  std::vector<std::string> noRoles = {"PathOrders", "PathElements", "IDRel", "Categories"};
  // Drops the last name, so interfaces must remain the last attribute of the fixture's list. Both
  // iterators have to come from the same container, which needs AllAttributes() to return a
  // reference.
  std::vector<std::string> noInterfaces(AllAttributes().begin(), AllAttributes().end() - 1);
  // These inputs fail while the row is being read, before there are lists whose sizes could be
  // compared.
  const Case cases[] = {
    {"type is a list", AllAttributes(), ColIds, [](RowData& r) { r.type = Texts({"A", "B"}); }},
    {"type is empty", AllAttributes(), ColIds, [](RowData& r) { r.type = QOROmxAny(""); }},
    {"type is an integer", AllAttributes(), ColIds, [](RowData& r) { r.type = QOROmxAny(3); }},
    {"identifier column not set", AllAttributes(), -1, [](RowData&) {}},
    {"identifiers not texts", AllAttributes(), ColIds, [](RowData& r) { r.ids = Ints({1, 2, 3}); }},
    {"Roles not mapped", noRoles, ColIds, [](RowData&) {}},
    {"interfaces not mapped", noInterfaces, ColIds, [](RowData&) {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Definition d(_SRProc, 1, 0, QORPLMPathDataEnum::ePathFullyLoaded, c.attributes, c.identifierColumn);
    RowData data = ThreeRelations();
    c.change(data);
    QORA5::CsvRow row = d.Row(data);
    QORAsync::TraceCapture capture;
    EXPECT_EQ(d.Finish(row), nullptr);
    // Exactly one record, the general one for a failed row. A report of a count check would add
    // more.
    EXPECT_TRUE(capture.Records().size() == 1 && capture.Records()[0].rfind("Process CSV row failed:", 0) == 0);
    EXPECT_EQ(ErrorTexts(row), std::vector<std::string>{kFailed});
  }
}

TEST(RelationRows, SyncDomainsGroupedByExtension)
{
  Definition d(_SRProc, 1, 0);
  RowData data = ThreeRelations();
  data["SyncDomain"] = Texts({"Dom", "", "Other"});
  // Names are split at semicolons, and the part before a dot is the extension. The names a and c
  // have none, so they share one block although ExtX.b stands between them.
  data["SyncSpec"] = Texts({"a;ExtX.b;c;ExtY.d", "ignored", "e"});
  // The C++ literal holds a backslash before the second semicolon, which makes that semicolon part
  // of the value. The text therefore gives four values, 1 and 2;x and 3 and 4, for the four names.
  data["SyncValue"] = Texts({"1;2\\;x;3;4", "ignored", "5"});
  QORA5::CsvRow row = d.Row(data);
  const QOROmxAny* out = d.Finish(row);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Size(), 3);

  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  ASSERT_EQ(RelationAt(*out, 1).GetMainData().GetSynchronizationDomains(domains), S_OK);
  ASSERT_EQ(domains.Size(), 1);
  const QORPLMSynchronizationDomains_TS& dom = domains.GetR(1);
  EXPECT_EQ(dom.GetDomain().View(), "Dom");
  // A domain follows the same forcing as the elements, but its normal status is 4 where an
  // unmarked element has 0.
  EXPECT_EQ(dom.GetStatus(), ForceSynchro() ? 2 : 4);
  const auto& blocks = dom.GetSynchronizationDomainsDatas();
  // Asserted because the loop reads three blocks by index.
  ASSERT_EQ(blocks.Size(), 3);
  // Blocks in the order their groups opened: the type's own, ExtX, ExtY.
  const char* names[] = {"", "ExtX", "ExtY"};
  // Values stay with their names when the names are regrouped: c is third in the text and second
  // in its block, and still has 3.
  const std::vector<std::pair<std::string, std::string>> values[] = {
    {{"a", "1"}, {"c", "3"}}, {{"b", "2;x"}}, {{"d", "4"}}};
  for (int b = 1; b <= 3; ++b)
  {
    SCOPED_TRACE(b);
    EXPECT_EQ(blocks.GetR(b).GetExtensionTypeName().View(), names[b - 1]);
    const QOROmxKeyValueBlock& block = blocks.GetR(b).GetAttrBlock();
    ASSERT_EQ(block.Size(), static_cast<int>(values[b - 1].size()));
    for (int k = 1; k <= block.Size(); ++k)
    {
      EXPECT_EQ(block.KeyAt(k).View(), values[b - 1][k - 1].first);
      EXPECT_EQ(block.ValueAt(k), QOROmxAny(values[b - 1][k - 1].second.c_str()));
    }
  }
  // An empty domain entry gives the relation no domain.
  ASSERT_EQ(RelationAt(*out, 2).GetMainData().GetSynchronizationDomains(domains), S_OK);
  // The array still held the domain of the first relation, so this also requires the getter to
  // empty it before filling it.
  EXPECT_EQ(domains.Size(), 0);
  ASSERT_EQ(RelationAt(*out, 3).GetMainData().GetSynchronizationDomains(domains), S_OK);
  ASSERT_EQ(domains.Size(), 1);
  EXPECT_EQ(domains.GetR(1).GetDomain().View(), "Other");
}

// The paths of a row reuse the synchronization names of the path before them when the text
// is the same: each path must still get its own domain, blocks and values.
TEST(RelationRows, SyncNamesOfThePathBeforeAreReusedOnlyForTheSameText)
{
  // Flattens the domains of a relation into one text, so a whole result can be compared at once.
  // Each block starts with a space and each pair ends with one, which explains the double space in
  // "D1: []a=1  [X]b=2 ".
  auto render = [](const QORPLMSemanticRelation_TS& iSR) {
    QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
    iSR.GetMainData().GetSynchronizationDomains(domains);
    std::string text;
    for (const QORPLMSynchronizationDomains_TS& dom : domains)
    {
      text += std::string(dom.GetDomain().View()) + ":";
      for (const auto& datas : dom.GetSynchronizationDomainsDatas())
      {
        text += " [" + std::string(datas.GetExtensionTypeName().View()) + "]";
        const QOROmxKeyValueBlock& block = datas.GetAttrBlock();
        for (int k = 1; k <= block.Size(); ++k)
          text += std::string(block.KeyAt(k).View()) + "=" + std::string(block.ValueAt(k).TextView()) + " ";
      }
    }
    return text;
  };
  struct Case
  {
    const char* name;
    std::initializer_list<const char*> domains, specs, values;
    std::vector<std::string> expected; // one per relation; empty when the row fails
  };
  // The first case repeats the names with new values and a new domain, so only names may be
  // reused. The second returns to X after Y, and the third puts a path without domain in between.
  // In the last, the second path has the names a;b but only the value 3, so the number of values
  // must be checked even when the names are reused.
  const Case cases[] = {
    {"same names, new values and domain",
     {"D1", "D1", "D2"},
     {"a;X.b", "a;X.b", "a;X.b"},
     {"1;2", "3;4", "5;6"},
     {"D1: []a=1  [X]b=2 ", "D1: []a=3  [X]b=4 ", "D2: []a=5  [X]b=6 "}},
    {"other names between equal ones",
     {"D", "D", "D"},
     {"a;X.b", "a;Y.b", "a;X.b"},
     {"1;2", "3;4", "5;6"},
     {"D: []a=1  [X]b=2 ", "D: []a=3  [Y]b=4 ", "D: []a=5  [X]b=6 "}},
    {"a path without domain between", {"D", "", "D"}, {"a", "ignored", "a"}, {"1", "x", "2"},
     {"D: []a=1 ", "", "D: []a=2 "}},
    {"the same names with too few values", {"D", "D", "D"}, {"a;b", "a;b", "a;b"}, {"1;2", "3", "5;6"}, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Definition d(_SRProc, 1, 0);
    RowData data = ThreeRelations();
    data["SyncDomain"] = Texts(c.domains);
    data["SyncSpec"] = Texts(c.specs);
    data["SyncValue"] = Texts(c.values);
    QORA5::CsvRow row = d.Row(data);
    const QOROmxAny* out = d.Finish(row);
    // An empty list of expected texts marks a row that must fail as a whole, including its first
    // path, which is well formed.
    if (c.expected.empty())
    {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Size(), 3);
    for (int r = 1; r <= 3; ++r)
      EXPECT_EQ(render(RelationAt(*out, r)), c.expected[r - 1]) << r;
  }
}

TEST(RelationRows, SyncLinkFailureTracesAndFailsTheRow)
{
  Definition d(_SRProc, 1, 0);
  RowData data = ThreeRelations();
  data["SyncDomain"] = Texts({"", "Dom", ""});
  // Two names for one value, and in the second relation, so the failure comes after a relation
  // without any domain has been handled.
  data["SyncSpec"] = Texts({"", "a;b", ""});
  data["SyncValue"] = Texts({"", "only one", ""});
  QORA5::CsvRow row = d.Row(data);
  QORAsync::TraceCapture capture;
  EXPECT_EQ(d.Finish(row), nullptr);
  std::vector<std::string> records = capture.Records();
  // The count is exact: the trace of the failed link comes first, then the general record of the
  // failed row.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], "_LinkOnAttrBuilder:Part Dom a;b only one");
  // The channel belongs to the link failure record, the first one captured.
  EXPECT_EQ(capture.Channels()[0], "ADP/1");
  EXPECT_EQ(records[1].rfind("Process CSV row failed:", 0), 0u);
  EXPECT_EQ(ErrorTexts(row), std::vector<std::string>{kFailed});
}

TEST(RelationRows, NonSlimBuildFailureTracesAndDropsEarlierRelations)
{
  struct Case
  {
    const char* name;
    QOROmxAny element4;
  };
  // The second relation's first element: no boxed identifier, or synchronization information
  // the relation data cannot hold (refused instead of stopping the process).
  QOROmxAny srField;
  // Builds a semantic-relation field that has its type but no content.
  srField.BuildDefaultValue(omx_srfield, 0, omx_void);
  // Each value replaces position 4 of PathElements, which lies in the second path (elements 3, 4
  // and 5). The first relation is sound, so each case fails after one relation could already be
  // built.
  const Case cases[] = {
    {"integer instead of an element", QOROmxAny(5)},
    {"empty semantic-relation field", srField},
    {"text synchronization information", List({Boxed(Id(4)), QOROmxAny("sync"), QOROmxAny::FromBool(true)}, omx_object)},
    {"semantic-relation field as synchronization information", List({Boxed(Id(4)), srField}, omx_object)},
    {"element list holding a text first", List({QOROmxAny("x"), QOROmxAny(1), QOROmxAny::FromBool(true)})},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Definition d(_SRProc, 1, 0);
    RowData data = ThreeRelations();
    QOROmxAny elems = List({}, omx_object);
    // Positions count from 1. The elements are copied into a new list of objects because the
    // replacement may be an integer or a field instead of a list.
    for (int i = 1; i <= 6; ++i)
      elems.Append(i == 4 ? c.element4 : data["PathElements"][i]);
    data["PathElements"] = elems;
    QORA5::CsvRow row = d.Row(data);
    QORAsync::TraceCapture capture;
    EXPECT_EQ(d.Finish(row), nullptr);
    std::vector<std::string> records = capture.Records();
    ASSERT_FALSE(records.empty());
    // PT_B names the relation that failed, which shows that the processing got past the first one.
    EXPECT_EQ(records[0], "BuildSRNoSlimMode:Part PT_B");
    EXPECT_EQ(ErrorTexts(row), std::vector<std::string>{kFailed});
  }
}

TEST(RelationRows, ShortElementReadsMissingItemsAsNoValue)
{
  // [boxed id] alone: no synchronization information (no value) and a false flag.
  Definition d(_SRProc, 1, 0);
  RowData data = ThreeRelations();
  // Again a list of objects, with only the last element shortened; it is the whole third path, so
  // the first two relations keep complete elements.
  QOROmxAny elems = List({}, omx_object);
  for (int i = 1; i <= 6; ++i)
    elems.Append(i == 6 ? List({Boxed(Id(6))}, omx_object) : data["PathElements"][i]);
  data["PathElements"] = elems;
  // An out-of-scope entry that is a single text serves a path of one element.
  data["OutOfScopes"] = List({Texts({"0", "1"}), Texts({"2x", "", "0"}), QOROmxAny("2")});
  QORA5::CsvRow row = d.Row(data);
  const QOROmxAny* out = d.Finish(row);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Size(), 3);
  // Keeps a copy of the relation, so that the reference to its data on the next line does not
  // outlive the object it comes from.
  const QORPLMSemanticRelation_TS sr3 = RelationAt(*out, 3);
  const QORPLMSemanticRelationData_TS& data3 = sr3.GetMainData();
  int type = -1;
  // Starts with a value so that IsVoid below proves the getter replaced it. An empty start would
  // pass even if nothing had been written.
  QOROmxAny info(3);
  EXPECT_EQ(data3.GetIndexedSynchInfo(1, type, info), S_OK);
  // A false flag reads as type 1, the counterpart of the 0 seen for elements whose flag is true.
  EXPECT_EQ(type, 1);
  EXPECT_TRUE(info.IsVoid());
  // The single text "2" acts as the mark of the one element and gives status 5.
  EXPECT_EQ(Statuses(data3), std::vector<int>{5});
}

TEST(RelationRows, ProcessorOfPurePathTypeKindRefusesRelationRows)
{
  QORPlatformDiagnostics::SetReportToStderr(false);
  // Must precede the Definition, because the termination is requested while the processor is being
  // constructed and the count below expects that one alone.
  QORPlatformDiagnostics::ResetCounts();
  Definition d(_SRProc, 0, 0);
  EXPECT_EQ(QORPlatformDiagnostics::AbendCount(), 1);
  EXPECT_STREQ(QORPlatformDiagnostics::LastAbendText(),
               "***ERROR*** Oh my god, you are lost man, you have requested SR and we are in front of a pure path type.");
  // The processor exists after the message and has the pure path type kind, so the refusal of the
  // row has to come from processing.
  EXPECT_EQ(d.proc().GetSubInfo(), _PurePathType);
  QORA5::CsvRow row = d.Row(ThreeRelations());
  QORAsync::TraceCapture capture;
  EXPECT_EQ(d.Finish(row), nullptr);
  // No count check is reported, which shows that the row is turned down before its lists are
  // compared.
  EXPECT_EQ(ReportedStep(capture), "");
  EXPECT_EQ(ErrorTexts(row), std::vector<std::string>{kFailed});
}

TEST(RelationRows, OneDefinitionOnSeveralThreads)
{
  // Processing only reads the processor: rows of one definition may be finished at once.
  Definition d(_SRProc, 1, 0);
  const RowData data = ThreeRelations();
  std::vector<std::thread> threads;
  // One counter per thread. Each thread writes only its own slot, so the counters need no lock.
  std::vector<int> good(4, 0);
  // The thread number is captured by value because the loop changes it while threads are running.
  // The rest is captured by reference and stays alive until the joins below.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
      {
        // The definition and the data are shared and only read, but the row is written by Finish,
        // so each pass makes its own.
        QORA5::CsvRow row = d.Row(data);
        const QOROmxAny* out = d.Finish(row);
        if (out && out->Size() == 3 && RelationAt(*out, 2).GetMainData().GetIDRel() == 12)
          ++good[t];
      }
    });
  // The counters may be read only after every thread has been joined.
  for (std::thread& th : threads)
    th.join();
  EXPECT_EQ(good, std::vector<int>(4, 200));
}

// A relation and its data are one block with their box: what is taken out of the row stays
// whole after the row and its boxes are gone, whichever thread lets go last.
TEST(RelationRows, RelationsTakenOutOutliveTheRowOnAnyThread)
{
  Definition d(_SRProc, 1, 0);
  // Declared outside the inner block so that these handles remain after the row and its boxes are
  // gone.
  std::vector<QORPLMSemanticRelation_TS> kept;
  QORPLMSemanticRelationData_TS dataOnly;
  QOROmxAny boxCopy;
  {
    QORA5::CsvRow row = d.Row(ThreeRelations());
    const QOROmxAny* out = d.Finish(row);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Size(), 3);
    for (int r = 1; r <= 3; ++r)
      kept.push_back(RelationAt(*out, r));
    // Copies the data handle out of a temporary relation, leaving a handle to the second
    // relation's data that does not depend on the relation itself.
    dataOnly = RelationAt(*out, 2).GetMainData();
    // A copy of a box is a box of its own that shares the data of the row's box.
    auto* box = static_cast<QORPLMSR_TSBoxing*>(static_cast<IUnknown*>((*out)[1]));
    // The test does not release the new box itself; boxCopy takes it over and lets it go at Unset.
    boxCopy.AdoptObject(static_cast<IUnknown*>(new QORPLMSR_TSBoxing(*box)));
    // Empties the row explicitly before it goes out of scope, so the later reads cannot depend on
    // anything it owned.
    row.Reset();
  }
  // The relation box of the copy holds the data of the first relation.
  EXPECT_EQ(RelationAt(boxCopy, 1).GetMainData().GetIDRel(), 11u);
  // With the copied box gone too, only the kept relations and the separate data handle still hold
  // the results.
  boxCopy.Unset();
  const unsigned int expectedIDRel[] = {11, 12, 13};
  const char* const expectedPathId[] = {"id1", "id2", "id3"};
  for (int r = 0; r < 3; ++r)
  {
    SCOPED_TRACE(r + 1);
    const QORPLMSemanticRelationData_TS& data = kept[r].GetMainData();
    EXPECT_EQ(data.GetIDRel(), expectedIDRel[r]);
    EXPECT_EQ(data.GetPathId().Std(), expectedPathId[r]);
    // Path length and identifier chain must still agree, which they would not if only one of them
    // had survived the row.
    EXPECT_EQ(static_cast<int>(data.GetPathLength()), kept[r].GetMainID().GetNbSimpleIds());
    EXPECT_EQ(Extensions(data), (std::set<std::string>{"ExtA", "ExtB"}));
  }
  EXPECT_EQ(kept[0].GetMainData().GetPrivateData(), Bytes({1, 2, 3}));
  // The second relation is the one whose data is also held by dataOnly, so this reads data with
  // two holders.
  EXPECT_EQ(Statuses(kept[1].GetMainData()), (std::vector<int>{5, Base(0), Base(0)}));
  // The last handles go on other threads, one of them the data alone.
  std::thread relations([moved = std::move(kept)]() mutable { moved.clear(); });
  // Runs alongside the thread that clears the relations, so either of them may be the last to let
  // go of the second relation's data. Moving the handles into the lambdas leaves none behind on
  // the main thread.
  std::thread data([moved = std::move(dataOnly)]() mutable {
    EXPECT_EQ(moved.GetIDRel(), 12u);
    // Assigning an empty object drops the handle inside this thread instead of when the lambda is
    // destroyed.
    moved = QORPLMSemanticRelationData_TS();
  });
  relations.join();
  data.join();
}

// Rows of more paths, and paths of more elements, than a row keeps on the stack.
TEST(RelationRows, ManyPathsAndLongPaths)
{
  // The lengths of a row's paths: 16 and 17 paths of one element, 20 paths, one path of 16
  // and of 17 elements, long paths among short ones.
  const std::vector<std::vector<int>> shapes = {
    std::vector<int>(16, 1),
    std::vector<int>(17, 1),
    {2, 1, 3, 2, 1, 1, 2, 1, 1, 1, 2, 1, 1, 3, 1, 1, 2, 1, 1, 4},
    {16},
    {17},
    {3, 20, 1, 18},
  };
  // One definition serves all shapes, so a short row after a long one must not see anything left
  // from it.
  Definition d(_SRProc, 1, 0);
  for (const std::vector<int>& lengths : shapes)
  {
    const int nbPaths = static_cast<int>(lengths.size());
    SCOPED_TRACE(::testing::Message() << nbPaths << " paths, the first of " << lengths[0]);
    RowData data;
    data.pathTypes = List({});
    data.ids = List({});
    QOROmxAny orders = Ints({});
    QOROmxAny idRel = Ints({});
    // Shared by Roles, Categories and AppIndexes, which here need only the right length; their
    // values are not checked.
    QOROmxAny ints = Ints({});
    QOROmxAny texts = Texts({});
    QOROmxAny outOfScopes = List({});
    int nbElements = 0;
    for (int p = 0; p < nbPaths; ++p)
    {
      data.pathTypes.Append(QOROmxAny("PT"));
      data.ids.Append(QOROmxAny(("id" + std::to_string(p)).c_str()));
      idRel.Append(QOROmxAny(100 + p));
      ints.Append(QOROmxAny(p));
      texts.Append(QOROmxAny(""));
      QOROmxAny marks = Texts({});
      // Orders restart at 0 for each path, which is how the row expresses the lengths. Only the
      // last element is marked, so a mark read at the wrong offset changes some status.
      for (int k = 0; k < lengths[p]; ++k)
      {
        orders.Append(QOROmxAny(k));
        marks.Append(QOROmxAny(k == lengths[p] - 1 ? "1" : "0"));
      }
      outOfScopes.Append(marks);
      nbElements += lengths[p];
    }
    data["PathOrders"] = orders;
    // Seeds run through the whole row without restarting, so an element taken from another path
    // has a different seed.
    data["PathElements"] = Elems(1, nbElements);
    data["IDRel"] = idRel;
    for (const char* name : {"Roles", "Categories", "AppIndexes"})
      data[name] = ints;
    data["PrivateDatas"] = texts;
    data["OutOfScopes"] = outOfScopes;
    // One name whatever the number of paths, since the length of this list is not checked.
    data["interfaces"] = Texts({"ExtA"});
    QORA5::CsvRow row = d.Row(data);
    const QOROmxAny* out = d.Finish(row);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(ErrorTexts(row).empty());
    ASSERT_EQ(out->Size(), nbPaths);
    // Follows the first seed of each path. For lengths 3, 20, 1 and 18 the paths start at seeds 1,
    // 4, 24 and 25.
    int seed = 1;
    for (int p = 0; p < nbPaths; ++p)
    {
      const QORPLMSemanticRelation_TS sr = RelationAt(*out, p + 1);
      const QORPLMSemanticRelationData_TS& rd = sr.GetMainData();
      EXPECT_EQ(rd.GetIDRel(), static_cast<unsigned int>(100 + p));
      EXPECT_EQ(rd.GetPathId().Std(), "id" + std::to_string(p));
      std::vector<std::string> ids;
      std::vector<int> statuses;
      for (int k = 0; k < lengths[p]; ++k)
      {
        ids.push_back(QORPLMToolbox::Convert(Uuid(seed + k)).Std());
        // The marked last element has status 4, and in a path of one element that is the only one.
        statuses.push_back(k == lengths[p] - 1 ? 4 : Base(0));
        int type = -1;
        QOROmxAny info;
        EXPECT_EQ(rd.GetIndexedSynchInfo(static_cast<unsigned int>(k + 1), type, info), S_OK);
        EXPECT_EQ(info, QOROmxAny(seed + k));
      }
      // Names the path in the message because the trace above gives only the shape of the row.
      EXPECT_EQ(PhysicalIds(sr.GetMainID()), ids) << "path " << p + 1;
      EXPECT_EQ(Statuses(rd), statuses) << "path " << p + 1;
      seed += lengths[p];
    }
  }
}
