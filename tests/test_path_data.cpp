// Path elements and path data: validity, keys, attribute values and elements.
#include "QORPLMElementH_TS.h"
#include "QORPLMPathDataH_TS.h"

#include "value_types_test_access.h"

#include <gtest/gtest.h>

namespace
{
typedef QOROmxPair<QOROmxKeyString, QOROmxAny> AttrPair;

// Only the first uuid varies, so two calls with the same byte give equal ids. That lets the tests
// rebuild an expected id instead of keeping it.
QORPLMID_TS MakeID(unsigned char iPhys)
{
  return QORPLMID_TS(QOROmxKeyString::put("PLM1"), 1, TestUuid(iPhys), TestUuid(0), TestUuid(0),
                     QORPLMTypeId_BusinessObject, "Part");
}

// Counts from 1 so that each item's number matches its 1-based position in the array. Elements(3)
// holds synch infos 10, 20, 30, synch info types 1, 0, 1 and statuses 1, 2, 3, so a lost or
// reordered element shows up in its values.
QOROmxArray<QORPLMElementH_TS> Elements(int iCount)
{
  QOROmxArray<QORPLMElementH_TS> a;
  for (int i = 1; i <= iCount; ++i)
    a.Append(QORPLMElementH_TS(MakeID(static_cast<unsigned char>(i)), QOROmxAny(i * 10), i % 2, i));
  return a;
}

// Role 3 and category 4 differ so that a mix-up of the two is visible. No elements are set,
// although the loading state says fully loaded.
QORPLMPathDataH_TS Valid()
{
  return QORPLMPathDataH_TS("Type", "PathType", 3, 4, "id", QORPLMPathDataEnum::ePathFullyLoaded);
}
} // namespace

TEST(PathElement, ConstructorsAndCopies)
{
  QORUuid u = TestUuid(7);
  QORPLMElementH_TS e(MakeID(1), QOROmxAny(u), 1, 5);
  QORPLMElementH_TS copy(e);
  QORPLMElementH_TS assigned;
  EXPECT_TRUE(assigned._id == QORPLMID_TS_Null);
  EXPECT_TRUE(assigned._synchInfo.IsVoid());
  assigned = e;
  // The source is checked along with both copies, so a copy that altered its source would fail
  // too.
  for (const QORPLMElementH_TS* x : {&e, &copy, &assigned})
  {
    EXPECT_TRUE(x->_id == MakeID(1));
    EXPECT_TRUE(x->_synchInfo == QOROmxAny(u));
    EXPECT_EQ(x->_synchInfoType, 1);
    EXPECT_EQ(x->_synchroStatus, 5);
  }
}

TEST(PathData, Validity)
{
  struct Case
  {
    const char* type;
    const char* pathType;
    const char* identifier;
    unsigned char valid;
  } cases[] = {
    {"T", "P", "id", 1},
    {"T", "P", "", 1},
    {"", "P", "id", 0},
    {"T", "", "id", 0},
    {"", "", "", 0},
  };
  // Type and path type must both be non-empty, while the identifier may be empty. Role and
  // category are -1 in every case, so negative values do not make a path invalid.
  for (const Case& c : cases)
    EXPECT_EQ(QORPLMPathDataH_TS(c.type, c.pathType, -1, -1, c.identifier, QORPLMPathDataEnum::ePathIdLoaded)
                .IsValid(),
              c.valid)
      << "'" << c.type << "' '" << c.pathType << "' '" << c.identifier << "'";
  EXPECT_EQ(QORPLMPathDataH_TS().IsValid(), 0);
}

TEST(PathData, ConstructorTakesRoleBeforeCategory)
{
  QORPLMPathDataH_TS p("Type", "PathType", 3, 4, "id", QORPLMPathDataEnum::ePathIdIDRelLoaded);
  // The outputs start with other values, so the checks below pass only if the getter overwrites
  // all four.
  QORUnicodeString type("old"), pathType("old");
  int role = 0, category = 0;
  p.GetSetOfKeyDefiningPathType(type, pathType, role, category);
  EXPECT_EQ(type.Std(), "Type");
  EXPECT_EQ(pathType.Std(), "PathType");
  EXPECT_EQ(role, 3);
  EXPECT_EQ(category, 4);
  EXPECT_EQ(p.GetIdentifier().Std(), "id");
  EXPECT_EQ(p.GetStateOfLoading(), QORPLMPathDataEnum::ePathIdIDRelLoaded);
  EXPECT_EQ(p.GetElementsR().Size(), 0);
  QOROmxArray<AttrPair> attrs;
  p.GetAttrValue(attrs);
  EXPECT_EQ(attrs.Size(), 0);
}

TEST(PathData, AttributeValues)
{
  const QORPLMDicPathTypeCstDef& keys = QORPLMDicPathTypeCstDef::s();
  const QOROmxKeyString name = QOROmxKeyString::put("Name");
  QORPLMPathDataH_TS p = Valid();
  EXPECT_EQ(p.SetAttrValue(name, QOROmxAny("first")), S_OK);
  // Role and category are path-type keys, never attribute values.
  EXPECT_EQ(p.SetAttrValue(keys.Roles, QOROmxAny(1)), E_FAIL);
  EXPECT_EQ(p.SetAttrValue(keys.Categories, QOROmxAny(1)), E_FAIL);
  // Compared as key strings: the same text interned again is the same key.
  EXPECT_EQ(p.SetAttrValue(QOROmxKeyString::put(keys.Roles.View()), QOROmxAny(1)), E_FAIL);
  EXPECT_EQ(p.SetAttrValue(keys.IDRel, QOROmxAny(12)), S_OK);
  // Setting a name a second time adds another entry and keeps the first, so this is not a map-like
  // overwrite.
  EXPECT_EQ(p.SetAttrValue(name, QOROmxAny("second")), S_OK);

  QOROmxArray<AttrPair> attrs;
  // A leftover entry in the output array shows that GetAttrValue replaces the content: with
  // appending, the size below would be 4.
  attrs.Append(AttrPair(QOROmxKeyString::put("stale"), QOROmxAny(0)));
  p.GetAttrValue(attrs);
  // Three accepted calls give three entries in call order, and the three refused ones leave
  // nothing behind. ASSERT stops here on a wrong size, before the positions are read.
  ASSERT_EQ(attrs.Size(), 3);
  EXPECT_TRUE(attrs.GetR(1) == AttrPair(name, QOROmxAny("first")));
  EXPECT_TRUE(attrs.GetR(2) == AttrPair(keys.IDRel, QOROmxAny(12)));
  EXPECT_TRUE(attrs.GetR(3) == AttrPair(name, QOROmxAny("second")));

  // The copy handed out is the caller's own.
  attrs.Set(1, AttrPair(name, QOROmxAny("changed")));
  QOROmxArray<AttrPair> again;
  p.GetAttrValue(again);
  EXPECT_TRUE(again.GetR(1) == AttrPair(name, QOROmxAny("first")));
}

TEST(PathData, Elements)
{
  QORPLMPathDataH_TS p = Valid();
  // An empty array is refused, so SetElements cannot be used to clear a path.
  EXPECT_EQ(p.SetElements(QOROmxArray<QORPLMElementH_TS>()), E_FAIL);
  EXPECT_EQ(p.GetElementsR().Size(), 0);
  ASSERT_EQ(p.SetElements(Elements(3)), S_OK);
  // The refusal must also leave elements already set in place, which is why three are still
  // expected below.
  EXPECT_EQ(p.SetElements(QOROmxArray<QORPLMElementH_TS>()), E_FAIL);
  const QOROmxArray<QORPLMElementH_TS>& e = p.GetElementsR();
  ASSERT_EQ(e.Size(), 3);
  for (int i = 1; i <= 3; ++i)
  {
    EXPECT_TRUE(e.GetR(i)._id == MakeID(static_cast<unsigned char>(i)));
    EXPECT_TRUE(e.GetR(i)._synchInfo == QOROmxAny(i * 10));
    EXPECT_EQ(e.GetR(i)._synchroStatus, i);
  }
  // A successful call replaces the earlier elements: one remains, not 3 + 1.
  ASSERT_EQ(p.SetElements(Elements(1)), S_OK);
  EXPECT_EQ(p.GetElementsR().Size(), 1);
}

TEST(PathData, CopiesAreIndependentValues)
{
  QORPLMPathDataH_TS p = Valid();
  ASSERT_EQ(p.SetElements(Elements(2)), S_OK);
  ASSERT_EQ(p.SetAttrValue(QOROmxKeyString::put("A"), QOROmxAny(1)), S_OK);
  QORPLMPathDataH_TS copy(p);
  QORPLMPathDataH_TS assigned;
  assigned = p;
  // Both copies exist by now. The original goes on to two attributes and five elements, while the
  // copies must stay at one and two.
  ASSERT_EQ(p.SetAttrValue(QOROmxKeyString::put("B"), QOROmxAny(2)), S_OK);
  ASSERT_EQ(p.SetElements(Elements(5)), S_OK);
  for (const QORPLMPathDataH_TS* x : {&copy, &assigned})
  {
    QORUnicodeString type, pathType;
    int role = 0, category = 0;
    x->GetSetOfKeyDefiningPathType(type, pathType, role, category);
    EXPECT_EQ(type.Std(), "Type");
    EXPECT_EQ(pathType.Std(), "PathType");
    EXPECT_EQ(role, 3);
    EXPECT_EQ(category, 4);
    EXPECT_EQ(x->GetIdentifier().Std(), "id");
    EXPECT_EQ(x->GetStateOfLoading(), QORPLMPathDataEnum::ePathFullyLoaded);
    EXPECT_EQ(x->GetElementsR().Size(), 2);
    QOROmxArray<AttrPair> attrs;
    x->GetAttrValue(attrs);
    EXPECT_EQ(attrs.Size(), 1);
  }
}

TEST(PathData, ValuesHeldAreReleasedWithTheLastCopy)
{
  // The live count is shared by the whole program, so it has to be zero here for the absolute
  // numbers below to hold.
  ASSERT_EQ(QORTestProbe::Live().load(), 0);
  {
    QORPLMPathDataH_TS p = Valid();
    ASSERT_EQ(p.SetAttrValue(QOROmxKeyString::put("probe"), ProbeValue()), S_OK);
    QOROmxArray<QORPLMElementH_TS> elements;
    elements.Append(QORPLMElementH_TS(MakeID(1), ProbeValue(), 0, 0));
    ASSERT_EQ(p.SetElements(elements), S_OK);
    // Drops the local array's hold on its probe; otherwise that array, and not the path data,
    // could be what keeps it alive.
    elements = QOROmxArray<QORPLMElementH_TS>();
    QORPLMPathDataH_TS copy(p);
    // One probe sits in the attribute and one in the element. Two path data objects exist, yet the
    // count is 2 and not 4, so a copy shares the held objects.
    EXPECT_EQ(QORTestProbe::Live().load(), 2);
    p = QORPLMPathDataH_TS();
    // Overwriting the original releases only its own hold; the copy still keeps both probes alive
    // until the block ends.
    EXPECT_EQ(QORTestProbe::Live().load(), 2);
  }
  EXPECT_EQ(QORTestProbe::Live().load(), 0);
}
