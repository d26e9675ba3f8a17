// A relation or path-type row that fails gives its output back as it came: an output without
// value stays without value (room for the paths is reserved before the first is built), and
// what came in, or was appended for the paths before the failing one, stays.
#include "sr_pt_processor_fixture.h"

#include <functional>

using namespace srpt;

namespace
{
typedef std::function<HRESULT(const QORA5TCLSRAndPTProcessor_TS&, QORA5::CsvRow&, QOROmxAny&)> RowBuilder;

struct Case
{
  const char* name;
  QORA5Processor kind;
  unsigned char isKindOfSR, isSlimSR;
  QORPLMPathDataEnum::ePathStateOfLoading state;
  std::vector<std::string> attributes;
  RowBuilder build;
};

const std::vector<std::string> kPureAttributes = {"PathOrders", "PathElements"};

std::vector<Case> Cases()
{
  const auto full = QORPLMPathDataEnum::ePathFullyLoaded;
  return {
    {"relations, not slim", _SRProc, 1, 0, full, AllAttributes(), &Access::SRTypeBuilder},
    {"relations, slim", _SRProc, 1, 1, full, SlimAttributes(), &Access::SRTypeBuilder},
    {"pure path types", _PathTypeProc, 0, 0, full, kPureAttributes, &Access::PathTypeAllAttributesBuilder},
    {"path types of relations", _PathTypeProc, 1, 0, full, AllAttributes(), &Access::PathTypeAllAttributesBuilder},
    {"path types by identifier", _PathTypeProc, 0, 0, QORPLMPathDataEnum::ePathIdLoaded, kPureAttributes,
     &Access::PathTypeIdAttributeBuilder},
    {"path types by identifier and IDRel", _PathTypeProc, 1, 0, QORPLMPathDataEnum::ePathIdIDRelLoaded,
     AllAttributes(), &Access::PathTypeIdIDRelAttributeBuilder},
  };
}

// Three paths whose identifier iEmpty (1-based) is empty: every builder refuses that path.
RowData WithEmptyIdentifier(int iEmpty)
{
  RowData d = ThreeRelations();
  const char* ids[] = {"id1", "id2", "id3"};
  ids[iEmpty - 1] = "";
  d.ids = Texts({ids[0], ids[1], ids[2]});
  return d;
}
} // namespace

TEST(SRAndPTFailedRow, OutputWithoutValueStaysWithoutValue)
{
  for (const Case& c : Cases())
  {
    SCOPED_TRACE(c.name);
    Definition d(c.kind, c.isKindOfSR, c.isSlimSR, c.state, c.attributes);
    QORA5::CsvRow row = d.Row(WithEmptyIdentifier(1));
    QOROmxAny out;
    EXPECT_EQ(c.build(d.proc(), row, out), E_FAIL);
    EXPECT_TRUE(out.IsVoid());
    EXPECT_FALSE(out.IsList());
  }
}

TEST(SRAndPTFailedRow, WhatCameInAndEarlierPathsStay)
{
  for (const Case& c : Cases())
  {
    SCOPED_TRACE(c.name);
    Definition d(c.kind, c.isKindOfSR, c.isSlimSR, c.state, c.attributes);

    // The second path fails: the first one's value stays appended.
    QORA5::CsvRow row = d.Row(WithEmptyIdentifier(2));
    QOROmxAny out;
    EXPECT_EQ(c.build(d.proc(), row, out), E_FAIL);
    ASSERT_TRUE(out.IsList());
    EXPECT_EQ(out.Size(), 1);

    // An output that already held a list keeps its entry when the first path fails.
    QORA5::CsvRow first = d.Row(WithEmptyIdentifier(1));
    QOROmxAny earlier = List({Boxed(Id(77))}, omx_object);
    EXPECT_EQ(c.build(d.proc(), first, earlier), E_FAIL);
    ASSERT_TRUE(earlier.IsList());
    EXPECT_EQ(earlier.Size(), 1);
  }
}

// Slim path types of relations need empty identifiers: there the first path fails on one.
TEST(SRAndPTFailedRow, SlimPathTypesOfRelations)
{
  Definition d(_PathTypeProc, 1, 1, QORPLMPathDataEnum::ePathFullyLoaded, SlimAttributes());
  QORA5::CsvRow row = d.Row(ThreeRelations());
  QOROmxAny out;
  EXPECT_EQ(Access::PathTypeAllAttributesBuilder(d.proc(), row, out), E_FAIL);
  EXPECT_TRUE(out.IsVoid());
  EXPECT_FALSE(out.IsList());
}
