// Path-type rows by identifier (states of loading 2 and 4), through Finish: path data
// without elements, with role and category for relation kinds and the IDRel in state 4.
#include "sr_pt_processor_fixture.h"

#include <functional>

using namespace srpt;

namespace
{
// The tables below pass this list when every column is mapped; a case that gives a shorter list
// shows which columns its mode can do without.
const std::vector<std::string> kAttributes = {"IDRel", "Roles", "Categories"};

// Baseline row of two paths, valid for each mode tested here except state 4 with pure path types.
// Every list holds one entry per path, so a case that changes one length breaks that rule alone.
// Roles and categories follow from the path's position p: role p, category 2 + p, so path 2 has
// role 2 and category 4.
RowData TwoPathTypes()
{
  RowData d;
  d.pathTypes = Texts({"PT_A", "PT_B"});
  d.ids = Texts({"pid1", "pid2"});
  // The second entry has no value on purpose: it must still count towards the list's length and
  // reach the path data.
  d["IDRel"] = List({QOROmxAny(5), QOROmxAny()});
  d["Roles"] = Ints({1, 2});
  d["Categories"] = Ints({3, 4});
  return d;
}
} // namespace

TEST(ByIdentifierRows, EveryFieldOfEveryPath)
{
  struct Case
  {
    int state;
    unsigned char isKindOfSR, isSlimSR;
  };
  // State 4 appears only with relation kinds, because the pure combination is refused (see
  // ChecksAndEmptyRows).
  const Case cases[] = {{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {4, 1, 0}, {4, 1, 1}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.state << " " << int(c.isKindOfSR) << int(c.isSlimSR));
    Definition d(_PathTypeProc, c.isKindOfSR, c.isSlimSR, QORPLMPathDataEnum::ePathStateOfLoading(c.state),
                 kAttributes);
    RowData data = TwoPathTypes();
    QORA5::CsvRow row = d.Row(data);
    const QOROmxAny* out = d.Finish(row);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(ErrorTexts(row).empty());
    ASSERT_EQ(out->Size(), 2);
    for (int p = 1; p <= 2; ++p)
    {
      SCOPED_TRACE(p);
      QORPLMPathDataH_TS pd = PathDataAt(*out, p);
      QORUnicodeString type, pathType;
      int role = 0, category = 0;
      pd.GetSetOfKeyDefiningPathType(type, pathType, role, category);
      EXPECT_EQ(type.Std(), "Part");
      EXPECT_EQ(pathType.Std(), p == 1 ? "PT_A" : "PT_B");
      // Both lists are mapped for pure path types too, yet -1 is expected there: for p = 2 a
      // relation kind gives role 2 and category 4, a pure one gives -1 and -1.
      EXPECT_EQ(role, c.isKindOfSR ? p : -1);
      EXPECT_EQ(category, c.isKindOfSR ? 2 + p : -1);
      EXPECT_EQ(pd.GetIdentifier().Std(), "pid" + std::to_string(p));
      EXPECT_EQ(pd.GetStateOfLoading(), c.state);
      EXPECT_EQ(pd.GetElementsR().Size(), 0);
      auto values = AttrValues(pd);
      // IDRel is mapped in state 2 as well, so the empty attribute list shows that the state
      // decides, not the mapping.
      if (c.state == 4)
      {
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].first, "IDRel");
        EXPECT_EQ(values[0].second, data["IDRel"][p]); // the entry itself, no value included
      }
      else
        EXPECT_TRUE(values.empty());
    }
  }
}

// Each case alters the baseline row, the mapped attributes or the mode. A refused row gives a null
// output and exactly one error text, even when its first path was valid.
TEST(ByIdentifierRows, ChecksAndEmptyRows)
{
  struct Case
  {
    const char* name;
    int state;
    unsigned char isKindOfSR, isSlimSR;
    std::vector<std::string> attributes;
    std::function<void(RowData&)> change;
    bool succeeds;
    int paths;
  };
  const Case cases[] = {
    {"state 4 refuses pure path types", 4, 0, 0, kAttributes, [](RowData&) {}, false, 0},
    {"slim with an empty identifier", 2, 1, 1, kAttributes, [](RowData& r) { r.ids = Texts({"pid1", ""}); }, false, 0},
    {"pure with an empty identifier", 2, 0, 0, kAttributes, [](RowData& r) { r.ids = Texts({"", "x"}); }, false, 0},
    {"roles short", 2, 1, 0, kAttributes, [](RowData& r) { r["Roles"] = Ints({1}); }, false, 0},
    {"categories long", 4, 1, 1, kAttributes, [](RowData& r) { r["Categories"] = Ints({1, 2, 3}); }, false, 0},
    {"IDRel short", 4, 1, 0, kAttributes, [](RowData& r) { r["IDRel"] = Ints({1}); }, false, 0},
    {"identifiers short", 2, 0, 0, kAttributes, [](RowData& r) { r.ids = Texts({"x"}); }, false, 0},
    {"IDRel not read in state 2", 2, 1, 0, {"Roles", "Categories"}, [](RowData&) {}, true, 2},
    {"IDRel not mapped in state 4", 4, 1, 0, {"Roles", "Categories"}, [](RowData&) {}, false, 0},
    {"pure rows read no list", 2, 0, 0, {}, [](RowData&) {}, true, 2},
    {"empty path type name accepted", 2, 1, 0, kAttributes, [](RowData& r) { r.pathTypes = Texts({"", "PT_B"}); },
     true, 2},
    {"no path types", 4, 1, 0, kAttributes,
     [](RowData& r) {
       // All five lists are emptied together, since their lengths must agree. The result is an
       // output of size 0, not the null that marks a failure.
       r.pathTypes = List({});
       r.ids = List({});
       r["IDRel"] = List({});
       r["Roles"] = List({});
       r["Categories"] = List({});
     },
     true, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Definition d(_PathTypeProc, c.isKindOfSR, c.isSlimSR, QORPLMPathDataEnum::ePathStateOfLoading(c.state),
                 c.attributes);
    RowData data = TwoPathTypes();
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

TEST(ByIdentifierRows, FailureKeepsEarlierPathsInTheOutput)
{
  Definition d(_PathTypeProc, 1, 1, QORPLMPathDataEnum::ePathIdLoaded, kAttributes);
  RowData data = TwoPathTypes();
  data.ids = Texts({"pid1", ""});
  QORA5::CsvRow row = d.Row(data);
  QOROmxAny out;
  // Calls the builder directly, because Finish returns null for such a row and would hide the
  // partial output. Path 1 is appended before the empty identifier of path 2 fails, leaving one
  // entry.
  EXPECT_EQ(Access::PathTypeIdAttributeBuilder(d.proc(), row, out), E_FAIL);
  ASSERT_EQ(out.Size(), 1);
  EXPECT_EQ(PathDataAt(out, 1).GetIdentifier().Std(), "pid1");
  // The IDRel variant is refused outright for pure path types.
  Definition pure(_PathTypeProc, 0, 0, QORPLMPathDataEnum::ePathIdLoaded, kAttributes);
  // The reused row has a valid first path, so a size of 0 shows the refusal comes before any path
  // is appended; E_FAIL alone could also come from the empty second identifier.
  QOROmxAny none;
  EXPECT_EQ(Access::PathTypeIdIDRelAttributeBuilder(pure.proc(), row, none), E_FAIL);
  EXPECT_EQ(none.Size(), 0);
}
