// Path elements: cutting PathOrders into paths, building the elements of one path and the
// synchronization status of each element, with and without forced synchronization (this
// binary also runs with "XDRNForceSynchro" set, see sr_pt_processor.cmake).
#include "sr_pt_processor_fixture.h"

using namespace srpt;

namespace
{
std::vector<std::pair<int, int>> Ranges(const QORA5TCLSRAndPTProcessor_TS& iProc, const QOROmxAny& iOrders)
{
  QOROmxArray<QOROmxPair<int, int>> ranges;
  Access::IndexForPathElementBuilder(iProc, iOrders, ranges);
  std::vector<std::pair<int, int>> out;
  for (const auto& r : ranges)
    out.emplace_back(r.first, r.second);
  return out;
}

int Forced(int iStatus) { return ForceSynchro() ? 2 : iStatus; }
} // namespace

TEST(ForceSynchroFlag, MatchesTheEnvironmentAtLoad)
{
  // The CTest run with the variable set also sets the expectation, so that it cannot pass
  // silently without the flag.
  const char* expected = std::getenv("QORTCL_EXPECT_FORCE_SYNCHRO");
  if (expected)
    EXPECT_EQ(ForceSynchro(), std::string(expected) == "1");
  else
    EXPECT_EQ(ForceSynchro(), std::getenv("XDRNForceSynchro") != nullptr);
}

TEST(PathElements, PathRanges)
{
  Definition d(_SRProc, 1, 0);
  typedef std::vector<std::pair<int, int>> R;
  struct Case
  {
    QOROmxAny orders;
    R ranges;
  };
  const Case cases[] = {
    {Ints({0, 1, 2, 0, 1, 0}), R{{1, 3}, {4, 2}, {6, 1}}},
    {Ints({7, 0, 0}), R{{1, 1}, {2, 1}, {3, 1}}}, // the first entry always begins a path
    {Ints({0, 0, 0, 0}), R{{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
    {Ints({0, 1, 0, 1, 2, 0}), R{{1, 2}, {3, 3}, {6, 1}}},
    {Ints({3, 4, 5}), R{{1, 3}}},
    {List({}), R{}},
    {QOROmxAny(), R{}},
    {QOROmxAny(5), R{{1, 1}}},
    // An entry of another kind reads as 0 and begins a path.
    {List({QOROmxAny(0), QOROmxAny("x"), QOROmxAny(1)}), R{{1, 1}, {2, 2}}},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(Ranges(d.proc(), cases[i].orders), cases[i].ranges);
  }
  // Many paths (more than are kept while counting): paths of 1, 2, 3, 1, 2, 3, ...
  QOROmxAny many;
  R manyRanges;
  for (int p = 0, begin = 1; p < 40; ++p)
  {
    const int length = 1 + p % 3;
    for (int k = 0; k < length; ++k)
      many.Append(QOROmxAny(k));
    manyRanges.emplace_back(begin, length);
    begin += length;
  }
  for (int nbPaths : {16, 17, 40})
  {
    SCOPED_TRACE(nbPaths);
    QOROmxAny orders;
    int nbEntries = 0;
    for (int p = 0; p < nbPaths; ++p)
      nbEntries += 1 + p % 3;
    for (int k = 1; k <= nbEntries; ++k)
      orders.Append(many[k]);
    EXPECT_EQ(Ranges(d.proc(), orders), R(manyRanges.begin(), manyRanges.begin() + nbPaths));
  }

  // Ranges are appended to what the array holds.
  QOROmxArray<QOROmxPair<int, int>> ranges;
  ranges.Append(QOROmxPair<int, int>(9, 9));
  Access::IndexForPathElementBuilder(d.proc(), Ints({0, 0}), ranges);
  ASSERT_EQ(ranges.Size(), 3);
  EXPECT_EQ(ranges.GetR(1).first, 9);
  EXPECT_EQ(ranges.GetR(3).first, 2);
}

TEST(PathElements, RangeMustLieInsideTheElements)
{
  Definition d(_SRProc, 1, 0);
  const QOROmxAny elements = Elems(1, 5);
  const QOROmxAny oos = Texts({"0", "0", "0"});
  struct Case
  {
    int begin, count;
    unsigned char isKindOfSR, isSlimSR;
    QOROmxAny oos;
    HRESULT hr;
  };
  const Case cases[] = {
    {3, 3, 1, 0, oos, S_OK},          // ends exactly on the last element
    {4, 3, 1, 0, oos, E_FAIL},        // one past
    {1, 4, 1, 0, oos, E_FAIL},        // marks shorter than the path
    {1, 4, 1, 1, oos, S_OK},          // slim rows read no marks
    {1, 4, 0, 0, QOROmxAny(), S_OK},  // nor do pure path types
    {1, 0, 1, 0, QOROmxAny(), S_OK},  // nothing to build
    {0, 2, 0, 0, QOROmxAny(), E_FAIL}, // no element 0
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.begin << "+" << c.count << " " << int(c.isKindOfSR) << int(c.isSlimSR));
    QOROmxArray<QORPLMElementH_TS> path(c.count > 0 ? c.count : 1);
    path.GetW(1)._synchroStatus = 77;
    EXPECT_EQ(Access::PathElementsBuilder(d.proc(), elements, c.oos, c.begin, c.count, c.isKindOfSR, c.isSlimSR,
                                          path),
              c.hr);
    if (FAILED(c.hr) || c.count == 0)
      EXPECT_EQ(path.GetR(1)._synchroStatus, 77); // nothing written
    else
      for (int k = 1; k <= c.count; ++k)
        EXPECT_EQ(PhysicalIds(path.GetR(k)._id), SeedIds({c.begin + k - 1}));
  }
}

TEST(PathElements, StatusFromOutOfScopeMarks)
{
  Definition d(_SRProc, 1, 0);
  struct Case
  {
    QOROmxAny mark;
    unsigned char isKindOfSR, isSlimSR;
    int status;
  };
  const Case cases[] = {
    {QOROmxAny("1"), 1, 0, 4},       {QOROmxAny("2abc"), 1, 0, 5},    {QOROmxAny("0"), 1, 0, Forced(0)},
    {QOROmxAny(""), 1, 0, Forced(0)}, {QOROmxAny("x1"), 1, 0, Forced(0)}, {QOROmxAny(), 1, 0, Forced(0)},
    {QOROmxAny(1), 1, 0, 4},         {Texts({"1"}), 1, 0, Forced(0)}, // a list holds no text
    {QOROmxAny("1"), 1, 1, Forced(0)}, {QOROmxAny("2"), 0, 0, Forced(0)}, {QOROmxAny("1"), 2, 0, Forced(0)},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
  {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    QORPLMElementH_TS element;
    Access::ElementBuilder(d.proc(), Elem(3, QOROmxAny(8)), c.mark, c.isKindOfSR, c.isSlimSR, element);
    EXPECT_EQ(element._synchroStatus, c.status);
  }
}

TEST(PathElements, ElementFields)
{
  Definition d(_SRProc, 1, 0);
  QOROmxAny srField;
  srField.BuildDefaultValue(omx_srfield, 0, omx_void);
  struct Case
  {
    const char* name;
    QOROmxAny value;
    bool hasId;
    QOROmxAny sync;
    int synchInfoType;
  };
  const Case cases[] = {
    {"flag true", Elem(3, QOROmxAny(Uuid(5)), true), true, QOROmxAny(Uuid(5)), 0},
    {"flag false", Elem(3, QOROmxAny(8), false), true, QOROmxAny(8), 1},
    {"flag as integer 1", List({Boxed(Id(3)), QOROmxAny(), QOROmxAny(1)}, omx_object), true, QOROmxAny(), 0},
    {"flag as text", List({Boxed(Id(3)), QOROmxAny(2), QOROmxAny("TRUE")}, omx_object), true, QOROmxAny(2), 1},
    // Synchronization information of any kind is stored unchanged here.
    {"text synchronization", Elem(3, QOROmxAny("s")), true, QOROmxAny("s"), 0},
    {"only the identifier", List({Boxed(Id(3))}, omx_object), true, QOROmxAny(), 1},
    {"a bare boxed identifier", Boxed(Id(3)), true, QOROmxAny(), 1},
    {"not a list", QOROmxAny(12), false, QOROmxAny(), 1},
    {"empty semantic-relation field", srField, false, QOROmxAny(), 1},
    {"empty list", List({}), false, QOROmxAny(), 1},
    {"identifier item not a box", List({QOROmxAny("id"), QOROmxAny(1), QOROmxAny::FromBool(true)}), false,
     QOROmxAny(1), 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    QORPLMElementH_TS element(Id(99), QOROmxAny("old"), 7, 7);
    Access::ElementBuilder(d.proc(), c.value, QOROmxAny(), 0, 0, element);
    if (c.hasId)
      EXPECT_EQ(PhysicalIds(element._id), SeedIds({3}));
    else
      EXPECT_EQ(element._id, QORPLMID_TS_Null);
    EXPECT_EQ(element._synchInfo, c.sync);
    EXPECT_EQ(element._synchInfoType, c.synchInfoType);
    EXPECT_EQ(element._synchroStatus, Forced(0));
  }
}

TEST(PathElements, RelationRowStatusesUnderTheFlag)
{
  // Marks 1, 2..., 0 and empty over one path: 4, 5 and the base status (2 when forced).
  Definition d(_SRProc, 1, 0);
  RowData data = ThreeRelations();
  data["PathOrders"] = Ints({0, 1, 2, 3, 0, 0});
  data["OutOfScopes"] = List({Texts({"1", "2more", "0", ""}), Texts({""}), Texts({"2"})});
  QORA5::CsvRow row = d.Row(data);
  const QOROmxAny* out = d.Finish(row);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Size(), 3);
  const QORPLMSemanticRelation_TS sr1 = RelationAt(*out, 1);
  const QORPLMSemanticRelationData_TS& first = sr1.GetMainData();
  std::vector<int> statuses;
  for (unsigned int k = 1; k <= first.GetPathLength(); ++k)
  {
    int s = -1;
    first.GetIndexedSynchroStatus(k, s);
    statuses.push_back(s);
  }
  EXPECT_EQ(statuses, (std::vector<int>{4, 5, Forced(0), Forced(0)}));

  // Pure path types take no marks: every element has the base status.
  Definition pt(_PathTypeProc, 0, 0, QORPLMPathDataEnum::ePathFullyLoaded, {"PathOrders", "PathElements"});
  RowData ptData;
  ptData.pathTypes = Texts({"PT"});
  ptData.ids = Texts({"id"});
  ptData["PathOrders"] = Ints({0, 1});
  ptData["PathElements"] = Elems(1, 2);
  QORA5::CsvRow ptRow = pt.Row(ptData);
  const QOROmxAny* ptOut = pt.Finish(ptRow);
  ASSERT_NE(ptOut, nullptr);
  const QORPLMPathDataH_TS pd = PathDataAt(*ptOut, 1);
  ASSERT_EQ(pd.GetElementsR().Size(), 2);
  for (const QORPLMElementH_TS& e : pd.GetElementsR())
    EXPECT_EQ(e._synchroStatus, Forced(0));
}
