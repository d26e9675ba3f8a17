// Synchronization links: one relation's domain, attribute-names and value texts become one
// domain with a data block per extension (names "Attr;Ext.Attr", values "v1;v2" with
// "\;" and "\\" escapes, as the platform parsers read them).
#include "sr_pt_processor_fixture.h"

#include <algorithm>
#include <string>

using namespace srpt;

namespace
{
// Drives Access::LinkOnAttrBuilder with literal attribute-name and value texts and compares the
// domain it appends with hand-written or generated groups. Each test makes a definition, passes
// its processor and an output array, then reads back through 1-based arrays: domain, data blocks,
// key/value pairs. BlockValues flattens one block into ordered pairs, so a comparison covers order
// as well as content. Tests share no state, and the output array starts empty except where an
// earlier entry is planted to show that a failure leaves it alone.
typedef std::vector<std::pair<std::string, std::string>> Values;

Values BlockValues(const QORPLMSynchronizationDomainDatas_TS& iData)
{
  Values out;
  const QOROmxKeyValueBlock& block = iData.GetAttrBlock();
  for (int k = 1; k <= block.Size(); ++k)
    out.emplace_back(std::string(block.KeyAt(k).View()), std::string(block.ValueAt(k).TextView()));
  return out;
}
} // namespace

TEST(SyncLinks, EmptyDomainGivesNoDomain)
{
  Definition d(_SRProc, 1, 0);
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  // S_OK with nothing appended shows that an empty domain name settles the result, whatever the
  // two other texts hold.
  EXPECT_EQ(Access::LinkOnAttrBuilder(d.proc(), "Part", "", "bad..names", "\\x", domains), S_OK);
  EXPECT_EQ(domains.Size(), 0);
}

TEST(SyncLinks, BlocksGroupedByExtension)
{
  Definition d(_SRProc, 1, 0);
  struct Block
  {
    const char* extension;
    Values values;
  };
  struct Case
  {
    const char* syncSpec;
    const char* values;
    std::vector<Block> blocks;
  };
  const Case cases[] = {
    {"a;b", "1;2", {{"", {{"a", "1"}, {"b", "2"}}}}},
    {"a;E.b;c;F.d;E.e", "1;2;3;4;5", {{"", {{"a", "1"}, {"c", "3"}}}, {"E", {{"b", "2"}, {"e", "5"}}}, {"F", {{"d", "4"}}}}},
    {"E.x;y", "v\\;w;\\\\", {{"E", {{"x", "v;w"}}}, {"", {{"y", "\\"}}}}},
    {"a;a", "1;2", {{"", {{"a", "2"}}}}}, // a repeated attribute keeps the last value
    {"x", "", {{"", {{"x", ""}}}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.syncSpec);
    QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
    ASSERT_EQ(Access::LinkOnAttrBuilder(d.proc(), "Part", "Dom", c.syncSpec, c.values, domains), S_OK);
    ASSERT_EQ(domains.Size(), 1);
    const QORPLMSynchronizationDomains_TS& dom = domains.GetR(1);
    EXPECT_EQ(dom.GetDomain().View(), "Dom");
    EXPECT_EQ(dom.GetStatus(), ForceSynchro() ? 2 : 4);
    const auto& datas = dom.GetSynchronizationDomainsDatas();
    // Must stop the test on a mismatch, because the loop below indexes c.blocks by the number of
    // blocks received.
    ASSERT_EQ(datas.Size(), static_cast<int>(c.blocks.size()));
    for (int b = 1; b <= datas.Size(); ++b)
    {
      EXPECT_EQ(datas.GetR(b).GetExtensionTypeName().View(), c.blocks[b - 1].extension);
      EXPECT_EQ(BlockValues(datas.GetR(b)), c.blocks[b - 1].values);
    }
  }
}

TEST(SyncLinks, ExtensionNamedLikeTheTypeJoinsItsGroup)
{
  // The type's own attributes are grouped under the type name.
  Definition d(_SRProc, 1, 0);
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  // Part is also the type name passed in, so b lands beside the unprefixed a and the block's
  // extension reads back empty.
  ASSERT_EQ(Access::LinkOnAttrBuilder(d.proc(), "Part", "Dom", "a;Part.b", "1;2", domains), S_OK);
  const auto& datas = domains.GetR(1).GetSynchronizationDomainsDatas();
  ASSERT_EQ(datas.Size(), 1);
  EXPECT_EQ(datas.GetR(1).GetExtensionTypeName().View(), "");
  EXPECT_EQ(BlockValues(datas.GetR(1)), (Values{{"a", "1"}, {"b", "2"}}));
}

TEST(SyncLinks, FailuresAppendNothing)
{
  Definition d(_SRProc, 1, 0);
  struct Case
  {
    const char* name;
    const char* syncSpec;
    const char* values;
  };
  const Case cases[] = {
    {"fewer values", "a;b;c", "1;2"},
    {"more values", "a", "1;2"},
    {"malformed attribute names", "a;.b", "1;2"},
    {"two extension marks", "E.F.a", "1"},
    {"malformed value", "a", "1\\"},
    {"no attribute for one value", "", ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
    // A successful call first plants one domain, so the checks below can tell an untouched array
    // from one that was cleared or partly extended.
    ASSERT_EQ(Access::LinkOnAttrBuilder(d.proc(), "Part", "Earlier", "a", "1", domains), S_OK);
    EXPECT_EQ(Access::LinkOnAttrBuilder(d.proc(), "Part", "Dom", c.syncSpec, c.values, domains), E_FAIL);
    ASSERT_EQ(domains.Size(), 1);
    EXPECT_EQ(domains.GetR(1).GetDomain().View(), "Earlier");
  }
}

TEST(SyncLinks, ManyAttributesAndExtensionsKeepTheirOrder)
{
  // More attributes and groups than are split and grouped on the stack.
  Definition d(_SRProc, 1, 0);
  std::string syncSpec, text;
  std::vector<std::pair<std::string, Values>> expected; // group extension, its values
  for (int i = 0; i < 60; ++i)
  {
    // Multiples of 3 go to the unprefixed group; the others reuse 25 names, so i = 1 and i = 26
    // both fall in E1. The 60 attributes give 26 groups.
    const std::string ext = i % 3 == 0 ? "" : "E" + std::to_string(i % 25);
    const std::string attr = "a" + std::to_string(i);
    const std::string value = i % 7 == 0 ? "v;" + std::to_string(i) : "v" + std::to_string(i);
    syncSpec += (i ? ";" : "") + (ext.empty() ? attr : ext + "." + attr);
    // The text carries the escaped form while the expected value keeps the plain one: for i = 7,
    // v\;7 against v;7.
    text += (i ? ";" : "") + (i % 7 == 0 ? "v\\;" + std::to_string(i) : value);
    // A linear search over a vector keeps groups in order of first use, which the index-by-index
    // comparison below relies on; a sorted map would lose it.
    auto group = std::find_if(expected.begin(), expected.end(), [&](const auto& g) { return g.first == ext; });
    if (group == expected.end())
      group = expected.insert(expected.end(), {ext, {}});
    group->second.emplace_back(attr, value);
  }
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  ASSERT_EQ(Access::LinkOnAttrBuilder(d.proc(), "Bolt", "Dom", syncSpec.c_str(), text.c_str(), domains), S_OK);
  ASSERT_EQ(domains.Size(), 1);
  const auto& datas = domains.GetR(1).GetSynchronizationDomainsDatas();
  ASSERT_EQ(datas.Size(), static_cast<int>(expected.size()));
  for (int b = 1; b <= datas.Size(); ++b)
  {
    EXPECT_EQ(datas.GetR(b).GetExtensionTypeName().View(), expected[b - 1].first) << b;
    EXPECT_EQ(BlockValues(datas.GetR(b)), expected[b - 1].second) << b;
  }
}
