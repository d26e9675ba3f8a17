// PLM identifiers: equality, text form and complex identifiers.
#include "QORPLMID_TS.h"

#include "value_types_test_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Builds an ordinary identifier from seeds. Only iPhys matters for equality, so MakeID(1) equals
// MakeID(1, 9, 9, "Other"). The other defaults matter to tests that read the fields or the text.
QORPLMID_TS MakeID(unsigned char iPhys, unsigned char iSecond = 0x40, unsigned char iThird = 0x80,
                   const char* iType = "Part", QORPLMTypeId_Classification iClass = QORPLMTypeId_BusinessObject)
{
  return QORPLMID_TS(QOROmxKeyString::put("PLM1"), 1, TestUuid(iPhys), TestUuid(iSecond), TestUuid(iThird), iClass,
                     iType);
}

// "(phys,second,third,type)" with each identifier as 32 upper-case hexadecimal digits.
std::string Hex(unsigned char iSeed)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 16; ++i)
  {
    // Byte i is the seed plus i, and the cast keeps the sum within one byte. Seed 0x10 gives 10 to
    // 1F, which has to be the same sequence that TestUuid puts into its identifier.
    unsigned char b = static_cast<unsigned char>(iSeed + i);
    // High half first: 0x1F gives '1' and then 'F'.
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}
std::string Text(unsigned char iPhys, unsigned char iSecond, unsigned char iThird, const char* iType)
{
  // The expected text is put together here by hand, so that it does not depend on the rendering
  // code being tested.
  return "(" + Hex(iPhys) + "," + Hex(iSecond) + "," + Hex(iThird) + "," + iType + ")";
}

QOROmxArray<QORPLMID_TS> Components(std::initializer_list<QORPLMID_TS> iIDs)
{
  // Appended one by one, so the array has the order of the list; the tests on order and on early
  // failure rely on that.
  QOROmxArray<QORPLMID_TS> a;
  for (const QORPLMID_TS& id : iIDs)
    a.Append(id);
  return a;
}
} // namespace

TEST(PLMIDSimple, FullConstructorTakesStoreNameFirstAndTypeNameLast)
{
  const QORUuid p = TestUuid(1), s = TestUuid(2), t = TestUuid(3);
  // The classification is given as the plain number 2 and read back below as
  // QORPLMTypeId_Connection.
  QORPLMIDSimple_TS id(QOROmxKeyString::put("Store"), 7, p, s, t, 2, "Type");
  EXPECT_TRUE(id.GetStoreName() == QOROmxKeyString::put("Store"));
  EXPECT_EQ(id.GetFlag(), 7);
  EXPECT_TRUE(id.GetPhysicalId() == p);
  EXPECT_TRUE(id.GetSecondId() == s);
  EXPECT_TRUE(id.GetThirdId() == t);
  EXPECT_EQ(id.GetClassification(), QORPLMTypeId_Connection);
  // Interned: the same pointer as any other key string of that text.
  EXPECT_TRUE(id.GetTypeName() == QOROmxKeyString::put("Type"));

  QORPLMIDSimple_TS copy(id);
  QORPLMIDSimple_TS assigned;
  assigned = id;
  // Copy construction and assignment go through the same checks, since a field could be forgotten
  // in one of them alone.
  for (const QORPLMIDSimple_TS* c : {&copy, &assigned})
  {
    EXPECT_TRUE(c->GetStoreName() == id.GetStoreName());
    EXPECT_EQ(c->GetFlag(), 7);
    EXPECT_TRUE(c->GetSecondId() == s);
    EXPECT_TRUE(c->GetThirdId() == t);
    EXPECT_EQ(c->GetClassification(), QORPLMTypeId_Connection);
    EXPECT_TRUE(c->GetTypeName() == id.GetTypeName());
  }
}

TEST(PLMIDSimple, NullConstants)
{
  EXPECT_TRUE(QORPLMIDSimple_TS_Null.GetPhysicalId().IsNull());
  EXPECT_TRUE(QORPLMIDSimple_TS_Null.GetSecondId().IsNull());
  EXPECT_TRUE(QORPLMIDSimple_TS_Null.GetThirdId().IsNull());
  EXPECT_TRUE(QORPLMIDSimple_TS_Null.GetTypeName() == QOROmxKeyString::null());
  EXPECT_TRUE(QORPLMIDSimple_TS_Null.GetStoreName() == QOROmxKeyString::null());
  // The null identifier has an empty list, not a list with one null simple identifier in it.
  EXPECT_EQ(QORPLMID_TS_Null.GetNbSimpleIds(), 0);
  EXPECT_TRUE(QORPLMID_TS() == QORPLMID_TS_Null);
}

TEST(PLMIDSimple, OnlyThePhysicalIdentifierTakesPartInEquality)
{
  const QORUuid p = TestUuid(1);
  QORPLMIDSimple_TS a(QOROmxKeyString::put("PLM1"), 1, p, TestUuid(2), TestUuid(3), 1, "A");
  // Each case states equality as 1 or 0, so that the expected result of != can be written as 1
  // minus that value.
  struct Case
  {
    const char* what;
    QORPLMIDSimple_TS other;
    int equal;
  } cases[] = {
    {"other ids, type, class, flag, store", {QOROmxKeyString::put("X"), 0, p, TestUuid(9), TestUuid(10), 7, "B"}, 1},
    {"same all", a, 1},
    {"only physical differs", {QOROmxKeyString::put("PLM1"), 1, TestUuid(5), TestUuid(2), TestUuid(3), 1, "A"}, 0},
    {"null", QORPLMIDSimple_TS_Null, 0},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(a == c.other, c.equal) << c.what;
    EXPECT_EQ(a != c.other, 1 - c.equal) << c.what;
    // Operands swapped, to show that equality does not depend on which side a value stands.
    EXPECT_EQ(c.other == a, c.equal) << c.what;
  }
}

TEST(PLMID, Equality)
{
  QORPLMID_TS a = MakeID(1), b = MakeID(2);
  QORPLMID_TS ab, abCopy, ba, aa, fromOne;
  // Together these cover a complex identifier, its reversed order, a repeated component and a list
  // of one. A repeated component is accepted with S_OK.
  ASSERT_EQ(ab.DefineComplex(Components({a, b})), S_OK);
  ASSERT_EQ(fromOne.DefineComplex(Components({a})), S_OK);
  // The first component differs from a in its second and third identifiers and its type, yet
  // abCopy must equal ab because the physical identifiers match in order.
  ASSERT_EQ(abCopy.DefineComplex(Components({MakeID(1, 9, 9, "Other"), b})), S_OK);
  ASSERT_EQ(ba.DefineComplex(Components({b, a})), S_OK);
  ASSERT_EQ(aa.DefineComplex(Components({a, a})), S_OK);
  // Two identifiers are equal when their lists have the same length and the physical identifiers
  // agree position by position. That is why a differs from ab although it matches its first entry,
  // and why fromOne equals the ordinary a.
  struct Case
  {
    const char* what;
    QORPLMID_TS x, y;
    int equal;
  } cases[] = {
    {"two null", QORPLMID_TS(), QORPLMID_TS_Null, 1},
    {"null and non-null", QORPLMID_TS(), a, 0},
    {"same physical, other fields differ", a, MakeID(1, 3, 4, "Doc", QORPLMTypeId_Other), 1},
    {"different physical", a, b, 0},
    {"prefix of a longer list", a, ab, 0},
    {"complex, same physical ids", ab, abCopy, 1},
    {"complex, other order", ab, ba, 0},
    {"complex, one differs", ab, aa, 0},
    {"defined from one component", fromOne, a, 1},
    {"defined from one component, longer list", fromOne, ab, 0},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.x == c.y, c.equal) << c.what;
    EXPECT_EQ(c.y == c.x, c.equal) << c.what;
    EXPECT_EQ(c.x != c.y, 1 - c.equal) << c.what;
  }
}

TEST(PLMID, FullConstructorHoldsOneSimpleIdentifier)
{
  QORPLMID_TS id = MakeID(1, 2, 3, "Part", QORPLMTypeId_Connection);
  ASSERT_EQ(id.GetNbSimpleIds(), 1);
  // Positions in the list start at 1, not 0.
  const QORPLMIDSimple_TS& s = id.GetSimpleId(1);
  EXPECT_TRUE(s.GetPhysicalId() == TestUuid(1));
  EXPECT_TRUE(s.GetSecondId() == TestUuid(2));
  EXPECT_TRUE(s.GetThirdId() == TestUuid(3));
  EXPECT_EQ(s.GetClassification(), QORPLMTypeId_Connection);
  EXPECT_TRUE(s.GetTypeName() == QOROmxKeyString::put("Part"));
  EXPECT_TRUE(s.GetStoreName() == QOROmxKeyString::put("PLM1"));
  EXPECT_EQ(s.GetFlag(), 1);
}

TEST(PLMID, CopiesShareTheListAndStayIndependentValues)
{
  // The list of a complex identifier is shared by copies until one is written.
  QORPLMID_TS complex;
  ASSERT_EQ(complex.DefineComplex(Components({MakeID(3), MakeID(4)})), S_OK);
  QORPLMID_TS shared(complex);
  // Equal begin pointers show that both objects look at the same storage, which comparing values
  // could not tell.
  EXPECT_EQ(complex.GetSimpleIds().begin(), shared.GetSimpleIds().begin());
  // DefineComplex adds to what is already there, so the two shared entries become three. Writing
  // has to separate the list first, or complex would grow as well.
  ASSERT_EQ(shared.DefineComplex(Components({MakeID(5)})), S_OK);
  EXPECT_EQ(complex.GetNbSimpleIds(), 2);
  EXPECT_EQ(shared.GetNbSimpleIds(), 3);
  EXPECT_TRUE(complex.GetSimpleId(2) == MakeID(4).GetSimpleId(1));

  // An ordinary identifier is held in the object itself: its copy is a value of its own.
  QORPLMID_TS a = MakeID(1);
  QORPLMID_TS b(a);
  // Different storage right after copying, unlike the complex form above.
  EXPECT_NE(a.GetSimpleIds().begin(), b.GetSimpleIds().begin());
  // Writing one copy leaves the other as it was.
  ASSERT_EQ(b.DefineComplex(Components({MakeID(2)})), S_OK);
  EXPECT_EQ(a.GetNbSimpleIds(), 1);
  EXPECT_EQ(b.GetNbSimpleIds(), 2);
  EXPECT_TRUE(a == MakeID(1));
  // Assigning null to the source must not touch b, which keeps its two entries.
  a = QORPLMID_TS_Null;
  EXPECT_TRUE(a == QORPLMID_TS_Null);
  EXPECT_EQ(b.GetNbSimpleIds(), 2);

  // Moving leaves the null identifier behind, for either form.
  QORPLMID_TS one = MakeID(6);
  // The two moves cover construction from an identifier held in the object and assignment from a
  // complex one: b has had two entries since the DefineComplex above.
  QORPLMID_TS movedOne(std::move(one));
  QORPLMID_TS movedComplex;
  movedComplex = std::move(b);
  // Reading the sources after the move is intended here, since a source left null is the rule
  // being tested.
  EXPECT_EQ(one.GetNbSimpleIds(), 0);
  EXPECT_EQ(b.GetNbSimpleIds(), 0);
  EXPECT_TRUE(movedOne == MakeID(6));
  EXPECT_EQ(movedComplex.GetNbSimpleIds(), 2);
}

TEST(PLMID, TextFormAppends)
{
  QORUnicodeString text("prefix:");
  QORPLMIDSimple_TS simple(QOROmxKeyString::put("PLM1"), 1, TestUuid(0x10), TestUuid(0xA0), TestUuid(0xF0), 1,
                           "Part");
  simple.GetPLMIDAsString(text);
  // The second call shows that text is appended and not replaced: the prefix stays and the group
  // appears twice with nothing between.
  simple.GetPLMIDAsString(text);
  const std::string one = Text(0x10, 0xA0, 0xF0, "Part");
  EXPECT_EQ(text.Std(), "prefix:" + one + one);

  // Renders through the platform's hexadecimal text of the 16 bytes.
  unsigned char bytes[16];
  TestUuid(0x10).get(bytes);
  EXPECT_EQ(QORPLMxDataSetStreamUnstreamToolbox::GetHexaName(QORBinary(16, bytes)).Std(), Hex(0x10));
}

TEST(PLMID, ComplexTextFormHasOneGroupPerSimpleIdentifier)
{
  QORPLMID_TS id;
  ASSERT_EQ(id.DefineComplex(Components({MakeID(1, 2, 3, "A"), MakeID(4, 5, 6, "B")})), S_OK);
  QORUnicodeString text;
  id.GetPLMIDAsString(text);
  // The groups follow the order of the list and have no separator between them.
  EXPECT_EQ(text.Std(), Text(1, 2, 3, "A") + Text(4, 5, 6, "B"));

  QORUnicodeString kept("x");
  // With no simple identifiers there is no group to write, so the text stays "x" and does not gain
  // empty parentheses.
  QORPLMID_TS_Null.GetPLMIDAsString(kept);
  EXPECT_EQ(kept.Std(), "x");
}

TEST(PLMID, DefineComplex)
{
  QORPLMID_TS a = MakeID(1), b = MakeID(2), c = MakeID(3);
  QORPLMID_TS twoIds;
  ASSERT_EQ(twoIds.DefineComplex(Components({a, b})), S_OK);

  // Components are taken in order until one does not hold exactly one simple identifier. The call
  // then returns E_FAIL and keeps what it had added: {c, twoIds, a} leaves only seed 3, and a is
  // never reached. Entries present before the call stay in front, so starting from a and adding b
  // gives seeds 1 and 2.
  struct Case
  {
    const char* what;
    QORPLMID_TS start;
    QOROmxArray<QORPLMID_TS> components;
    HRESULT hr;
    std::vector<unsigned char> physicalAfter; // seeds of the physical ids afterwards
  } cases[] = {
    {"empty array changes nothing", a, {}, S_OK, {1}},
    {"components in order", QORPLMID_TS(), Components({a, b, c}), S_OK, {1, 2, 3}},
    {"not cleared first", a, Components({b}), S_OK, {1, 2}},
    {"complex component: what came before stays", QORPLMID_TS(), Components({c, twoIds, a}), E_FAIL, {3}},
    {"null component: what came before stays", QORPLMID_TS(), Components({a, b, QORPLMID_TS(), c}), E_FAIL, {1, 2}},
    {"null first component", a, Components({QORPLMID_TS_Null}), E_FAIL, {1}},
  };
  for (Case& k : cases)
  {
    // Works on a copy so that the start value in the table, and a itself, can be shown to stay
    // unchanged after the loop.
    QORPLMID_TS id = k.start;
    EXPECT_EQ(id.DefineComplex(k.components), k.hr) << k.what;
    // Stops the test on a wrong size, because the loop below uses the same count to index
    // physicalAfter.
    ASSERT_EQ(id.GetNbSimpleIds(), static_cast<int>(k.physicalAfter.size())) << k.what;
    // The list counts from 1 and the vector from 0, hence i - 1 in the lookup.
    for (int i = 1; i <= id.GetNbSimpleIds(); ++i)
      EXPECT_TRUE(id.GetSimpleId(i).GetPhysicalId() == TestUuid(k.physicalAfter[static_cast<size_t>(i - 1)]))
        << k.what << " at " << i;
  }
  // The start value of each case is a separate identifier: defining a copy left it alone.
  EXPECT_EQ(a.GetNbSimpleIds(), 1);
}

TEST(PLMID, CollectionsOfIdentifiersCopyAndDestroyElements)
{
  // An array made with a size holds default identifiers, which equal the null constant.
  QOROmxArray<QORPLMID_TS> ids(3);
  EXPECT_TRUE(ids.GetR(2) == QORPLMID_TS_Null);
  ids.Set(2, MakeID(5));
  QOROmxArray<QORPLMID_TS> copy;
  copy.Copy(ids);
  // Overwrites the source after copying; the copy must still hold seed 5, so the elements were
  // copied as values.
  ids.Set(2, MakeID(6));
  EXPECT_TRUE(copy.GetR(2) == MakeID(5));
  // Shrinking drops the element set at index 2 as well, so an element with contents is destroyed
  // and not just null ones.
  copy.Resize(1);
  EXPECT_EQ(copy.Size(), 1);
}
