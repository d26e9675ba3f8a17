// Semantic relation data and synchronization domains: constructors, entries, sharing,
// extensions, the fatal preconditions and the lifetime of the shared bodies.
#include "QORPLMSemanticRelationData_TS.h"

#include "value_types_test_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
typedef QORPLMValueTypesTestAccess Access;

QORPLMSemanticRelationData_TS Full(unsigned int iPathLength = 3)
{
  const unsigned char bytes[] = {1, 2, 3};
  return QORPLMSemanticRelationData_TS("path", 77, "Type", 5, 6, iPathLength, QORBinary(3, bytes), 9);
}

QOROmxKeyValueBlock Block(const char* iKey, int iValue)
{
  QOROmxKeyValueBlock b;
  b.SetValue(QOROmxKeyString::put(iKey), QOROmxAny(iValue));
  return b;
}

std::vector<std::string> Names(const QOROmxOSet<QORUnicodeString>& iSet)
{
  std::vector<std::string> out;
  for (const QORUnicodeString& s : iSet)
    out.push_back(s.Std());
  std::sort(out.begin(), out.end());
  return out;
}
} // namespace

TEST(RelationData, FullConstructor)
{
  QORPLMSemanticRelationData_TS d = Full();
  EXPECT_EQ(d.GetPathId().Std(), "path");
  EXPECT_EQ(d.GetIDRel(), 77u);
  EXPECT_EQ(d.GetTypeID().Std(), "Type");
  EXPECT_EQ(d.GetCategoryID(), 5);
  EXPECT_EQ(d.GetRoleID(), 6);
  EXPECT_EQ(d.GetPathLength(), 3u);
  const unsigned char bytes[] = {1, 2, 3};
  EXPECT_TRUE(d.GetPrivateData() == QORBinary(3, bytes));
  EXPECT_EQ(d.GetPosition(), 9u);
  EXPECT_EQ(d.IsSlimSR(), 0);
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
  EXPECT_EQ(d.GetSynchronizationDomains(domains), S_OK);
  EXPECT_EQ(domains.Size(), 0);
  EXPECT_EQ(d.ListExtension().Size(), 0);
}

TEST(RelationData, SlimConstructorTakesPathLengthBeforeIDRel)
{
  QORPLMSemanticRelationData_TS d("path", 3, 77, "Type", 5, 6);
  EXPECT_EQ(d.GetPathLength(), 3u);
  EXPECT_EQ(d.GetIDRel(), 77u);
  EXPECT_EQ(d.GetTypeID().Std(), "Type");
  EXPECT_EQ(d.GetCategoryID(), 5);
  EXPECT_EQ(d.GetRoleID(), 6);
  EXPECT_EQ(d.GetPosition(), 4294967295u);
  EXPECT_TRUE(d.GetPrivateData().IsEmpty());
  EXPECT_EQ(d.IsSlimSR(), 1);
  int status = -1;
  EXPECT_EQ(d.GetIndexedSynchroStatus(3, status), S_OK);
  EXPECT_EQ(d.GetIndexedSynchroStatus(4, status), E_INVALIDARG);
}

TEST(RelationData, EntriesCountFromOneToThePathLength)
{
  QORPLMSemanticRelationData_TS d = Full(3);
  struct Case
  {
    unsigned int index;
    HRESULT hr;
  } cases[] = {{0, E_INVALIDARG}, {1, S_OK}, {2, S_OK}, {3, S_OK}, {4, E_INVALIDARG}, {0xFFFFFFFFu, E_INVALIDARG}};
  for (const Case& c : cases)
  {
    int status = 42, type = 42;
    QOROmxAny info(5);
    EXPECT_EQ(d.GetIndexedSynchroStatus(c.index, status), c.hr) << c.index;
    EXPECT_EQ(d.GetIndexedSynchInfo(c.index, type, info), c.hr) << c.index;
    EXPECT_EQ(d.GetIndexedSynchEntry(c.index) != nullptr, c.hr == S_OK) << c.index;
    if (c.hr == S_OK)
    {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(type, 0);
      EXPECT_TRUE(info.IsVoid());
    }
    else
    {
      EXPECT_EQ(status, 42);
      EXPECT_EQ(type, 42);
      EXPECT_TRUE(info == QOROmxAny(5));
    }
    EXPECT_EQ(d.SetIndexedSynchroStatus(c.index, 7), c.hr) << c.index;
    EXPECT_EQ(d.SetIndexedSynchInfo(c.index, 7, QOROmxAny(1)), c.hr) << c.index;
  }
}

TEST(RelationData, SetIndexedSynchInfoChangesOnlyItsEntry)
{
  QORPLMSemanticRelationData_TS d = Full(3);
  const QOROmxAny v(TestUuid(3));
  ASSERT_EQ(d.SetIndexedSynchInfo(2, 1, v), S_OK);
  int type = -1;
  QOROmxAny w;
  ASSERT_EQ(d.GetIndexedSynchInfo(2, type, w), S_OK);
  EXPECT_EQ(type, 1);
  EXPECT_TRUE(w == v);
  // The entry read in place is the one the copies come from.
  ASSERT_NE(d.GetIndexedSynchEntry(2), nullptr);
  EXPECT_EQ(d.GetIndexedSynchEntry(2)->_synchInfoType, 1);
  EXPECT_TRUE(d.GetIndexedSynchEntry(2)->_synchInfo == v);
  for (unsigned int i : {1u, 3u})
  {
    ASSERT_EQ(d.GetIndexedSynchInfo(i, type, w), S_OK);
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(w.IsVoid());
  }
  // Integers and no value are accepted too.
  EXPECT_EQ(d.SetIndexedSynchInfo(1, 0, QOROmxAny(12)), S_OK);
  EXPECT_EQ(d.SetIndexedSynchInfo(2, 0, QOROmxAny()), S_OK);
  ASSERT_EQ(d.GetIndexedSynchInfo(1, type, w), S_OK);
  EXPECT_TRUE(w == QOROmxAny(12));
  ASSERT_EQ(d.GetIndexedSynchInfo(2, type, w), S_OK);
  EXPECT_TRUE(w.IsVoid());
}

TEST(RelationData, EntriesKeepTheLow16Bits)
{
  struct Case
  {
    int in;
    int out;
  } cases[] = {{0, 0}, {5, 5}, {65535, 65535}, {65536, 0}, {65537, 1}, {-1, 65535}, {0x12345, 0x2345},
               {-65536, 0}, {static_cast<int>(0x80000001u), 1}};
  QORPLMSemanticRelationData_TS d = Full(1);
  for (const Case& c : cases)
  {
    ASSERT_EQ(d.SetIndexedSynchroStatus(1, c.in), S_OK);
    ASSERT_EQ(d.SetIndexedSynchInfo(1, c.in, QOROmxAny()), S_OK);
    int status = -7, type = -7;
    QOROmxAny info;
    ASSERT_EQ(d.GetIndexedSynchroStatus(1, status), S_OK);
    ASSERT_EQ(d.GetIndexedSynchInfo(1, type, info), S_OK);
    EXPECT_EQ(status, c.out) << c.in;
    EXPECT_EQ(type, c.out) << c.in;
  }
}

TEST(RelationData, CopiesShareTheBody)
{
  QORPLMSemanticRelationData_TS a = Full();
  EXPECT_EQ(Access::Refs(a), 1u);
  QORPLMSemanticRelationData_TS b;
  b = a;
  QORPLMSemanticRelationData_TS c(a);
  EXPECT_EQ(Access::Body(b), Access::Body(a));
  EXPECT_EQ(Access::Refs(a), 3u);
  ASSERT_EQ(b.SetIndexedSynchroStatus(2, 4), S_OK);
  ASSERT_EQ(c.AddExtension("ext", Block("k", 1)), S_OK);
  int status = 0;
  ASSERT_EQ(a.GetIndexedSynchroStatus(2, status), S_OK);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(Names(a.ListExtension()), std::vector<std::string>{"ext"});

  const QOROmxSharable* body = Access::Body(a);
  QORPLMSemanticRelationData_TS& self = a;
  a = self;
  EXPECT_EQ(Access::Body(a), body);
  EXPECT_EQ(Access::Refs(a), 3u);

  // Assigning another handle releases the old body.
  QORPLMSemanticRelationData_TS other = Full();
  b = other;
  EXPECT_EQ(Access::Refs(a), 2u);
  EXPECT_EQ(Access::Refs(other), 2u);
  b = QORPLMSemanticRelationData_TS();
  EXPECT_EQ(Access::Body(b), nullptr);
  EXPECT_EQ(Access::Refs(other), 1u);
}

TEST(RelationData, Extensions)
{
  QORPLMSemanticRelationData_TS d = Full();
  EXPECT_EQ(d.AddExtension("", Block("k", 1)), E_FAIL);
  EXPECT_EQ(d.ListExtension().Size(), 0);
  ASSERT_EQ(d.AddExtension("A", Block("k", 1)), S_OK);
  ASSERT_EQ(d.AddExtension("B", QOROmxKeyValueBlock()), S_OK);
  ASSERT_EQ(d.AddExtension("A", Block("k", 2)), S_OK);
  EXPECT_EQ(Names(d.ListExtension()), (std::vector<std::string>{"A", "B"}));
  // Into a set of the caller's, emptied first.
  QOROmxOSet<QORUnicodeString> kept;
  kept.Insert("old");
  d.ListExtension(kept);
  EXPECT_EQ(Names(kept), (std::vector<std::string>{"A", "B"}));
  QOROmxKeyValueBlock block;
  ASSERT_EQ(d.GetExtension("A", block), S_OK);
  EXPECT_TRUE(block == Block("k", 2));
  EXPECT_EQ(d.GetExtension("C", block), E_FAIL);
  EXPECT_TRUE(block == Block("k", 2));
}

TEST(RelationData, FieldsInOneCallAreTheGettersOnes)
{
  const QORPLMSemanticRelationData_TS datas[] = {Full(2), QORPLMSemanticRelationData_TS("slim", 3, 77, "", 5, 6)};
  for (const QORPLMSemanticRelationData_TS& d : datas)
  {
    QORPLMSemanticRelationData_TS::Fields f;
    ASSERT_EQ(d.GetFields(f), S_OK);
    EXPECT_EQ(f.pathId, &d.GetPathId());
    EXPECT_EQ(f.pathLength, d.GetPathLength());
    EXPECT_EQ(f.IDRel, d.GetIDRel());
    EXPECT_EQ(f.typeID, &d.GetTypeID());
    EXPECT_EQ(f.categoryID, d.GetCategoryID());
    EXPECT_EQ(f.roleID, d.GetRoleID());
    EXPECT_EQ(f.privateData, &d.GetPrivateData());
    EXPECT_EQ(f.position, d.GetPosition());
    EXPECT_EQ(f.isSlimSR, d.IsSlimSR());
    for (unsigned int i = 1; i <= d.GetPathLength(); ++i)
      EXPECT_EQ(f.entries + (i - 1), d.GetIndexedSynchEntry(i)) << i;
    QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
    d.GetSynchronizationDomains(domains);
    EXPECT_EQ(f.domains->Size(), domains.Size());
  }
  QORPLMSemanticRelationData_TS::Fields kept{};
  kept.pathLength = 12;
  EXPECT_EQ(QORPLMSemanticRelationData_TS().GetFields(kept), E_FAIL);
  EXPECT_EQ(kept.pathLength, 12u);
}

// The names visited are those of ListExtension, in its order, each once: names of the
// interface list (empty and excluded ones left out, repeated ones once, ones that are not
// texts by their text form), then the extensions added, beyond the few kept without a set too.
TEST(RelationData, ExtensionsVisitedAsListed)
{
  auto texts = [](std::initializer_list<const char*> iNames) {
    QOROmxAny list;
    list.MakeEmptyList(omx_string, static_cast<int>(iNames.size()));
    for (const char* name : iNames)
      list.Append(QOROmxAny(name));
    return list;
  };
  QOROmxAny mixed = texts({"7", "B"});
  mixed.Append(QOROmxAny(7)); // "7" again, as a number
  mixed.Append(QOROmxAny());
  QOROmxAny many = texts({"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n3", "n10"});
  struct Case
  {
    const char* what;
    QOROmxAny names;
    std::vector<const char*> added;
  } cases[] = {
    {"no list", QOROmxAny(), {}},
    {"an empty list", texts({}), {}},
    {"one name, not a list", QOROmxAny("Single"), {}},
    {"two names", texts({"IfaceA", "IfaceB"}), {}},
    {"empty, excluded and repeated names", texts({"A", "", "Excluded", "A", "B", "ExcludedNot", "B"}), {}},
    {"names of every length", texts({"a", "abcd", "abcdefgh", "abcdefghi", "abcdefgi", "abce"}), {}},
    {"names that are not texts", mixed, {}},
    {"more names than kept without a set", many, {}},
    {"extensions added after the names", texts({"A", "B"}), {"C", "A", "D"}},
    {"extensions added alone", QOROmxAny(), {"E", "F"}},
    {"eight names and one added", texts({"1", "2", "3", "4", "5", "6", "7", "8"}), {"9"}},
  };
  const QOROmxKeyString excluded = QOROmxKeyString::put("Excluded");
  for (Case& c : cases)
  {
    QOROmxAny boxed = Access::RelationBox(c.names, excluded);
    QORPLMSemanticRelationData_TS data = Access::DataOf(boxed);
    for (const char* name : c.added)
      ASSERT_EQ(data.AddExtension(name, QOROmxKeyValueBlock()), S_OK);
    std::vector<std::string> listed, visited;
    for (const QORUnicodeString& name : data.ListExtension())
      listed.push_back(name.Std());
    data.VisitExtensions(
      [](void* ioNames, std::string_view iName) {
        static_cast<std::vector<std::string>*>(ioNames)->push_back(std::string(iName));
      },
      &visited);
    EXPECT_EQ(visited, listed) << c.what;
  }
  std::vector<std::string> none;
  QORPLMSemanticRelationData_TS().VisitExtensions(
    [](void* ioNames, std::string_view iName) { static_cast<std::vector<std::string>*>(ioNames)->push_back(std::string(iName)); },
    &none);
  EXPECT_TRUE(none.empty());
}

// A cheap test of certainty: true only for the same body or for bodies of one shared list of
// names without extensions added, false whenever the names may differ.
TEST(RelationData, SameExtensionsForCertainOnly)
{
  QOROmxAny shared;
  shared.Append(QOROmxAny("IfaceA"));
  shared.Append(QOROmxAny("IfaceB"));
  QOROmxAny equal; // the same texts in a list of its own
  equal.Append(QOROmxAny("IfaceA"));
  equal.Append(QOROmxAny("IfaceB"));
  const QOROmxKeyString excluded = QOROmxKeyString::put("X");
  const QOROmxAny a = Access::RelationBox(shared, excluded), b = Access::RelationBox(shared, excluded);
  const QOROmxAny c = Access::RelationBox(equal, excluded), d = Access::RelationBox(shared, QOROmxKeyString::put("Y"));
  const QOROmxAny none1 = Access::RelationBox(QOROmxAny(), excluded), none2 = Access::RelationBox(QOROmxAny(), excluded);
  const QOROmxAny single1 = Access::RelationBox(QOROmxAny("IfaceA"), excluded);
  const QOROmxAny single2 = Access::RelationBox(QOROmxAny("IfaceA"), excluded);
  QORPLMSemanticRelationData_TS added = Access::DataOf(Access::RelationBox(shared, excluded));
  ASSERT_EQ(added.AddExtension("Z", QOROmxKeyValueBlock()), S_OK);
  const QORPLMSemanticRelationData_TS full = Full();
  struct Case
  {
    const char* what;
    const QORPLMSemanticRelationData_TS& x;
    const QORPLMSemanticRelationData_TS& y;
    bool same;
  } cases[] = {
    {"one body", Access::DataOf(a), Access::DataOf(a), true},
    {"one shared list", Access::DataOf(a), Access::DataOf(b), true},
    {"no names either", Access::DataOf(none1), Access::DataOf(none2), true},
    {"equal texts in other lists", Access::DataOf(a), Access::DataOf(c), false},
    {"another excluded name", Access::DataOf(a), Access::DataOf(d), false},
    {"an extension added", Access::DataOf(a), added, false},
    {"single names, not lists", Access::DataOf(single1), Access::DataOf(single2), false},
    {"names and none", Access::DataOf(a), Access::DataOf(none1), false},
    {"an empty handle", Access::DataOf(a), QORPLMSemanticRelationData_TS(), false},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.x.HasSameExtensionsAs(c.y), c.same) << c.what;
    EXPECT_EQ(c.y.HasSameExtensionsAs(c.x), c.same) << c.what << ", the other way";
    if (c.same)
    {
      EXPECT_EQ(Names(c.x.ListExtension()), Names(c.y.ListExtension())) << c.what;
    }
  }
  EXPECT_TRUE(full.HasSameExtensionsAs(full));
}

TEST(RelationData, EmptyHandle)
{
  QORPLMSemanticRelationData_TS empty;
  int n = 3;
  QOROmxAny info(4);
  EXPECT_EQ(empty.GetIndexedSynchInfo(1, n, info), E_FAIL);
  EXPECT_EQ(empty.GetIndexedSynchroStatus(1, n), E_FAIL);
  EXPECT_EQ(empty.GetIndexedSynchEntry(1), nullptr);
  QOROmxArray<QORPLMSynchronizationDomains_TS> domains(2);
  EXPECT_EQ(empty.GetSynchronizationDomains(domains), E_FAIL);
  EXPECT_EQ(domains.Size(), 2);
  EXPECT_EQ(empty.AddExtension("name", QOROmxKeyValueBlock()), E_FAIL);
  EXPECT_EQ(empty.AddExtension("", QOROmxKeyValueBlock()), E_FAIL);
  EXPECT_EQ(empty.ListExtension().Size(), 0);
  QOROmxKeyValueBlock block;
  EXPECT_EQ(empty.GetExtension("name", block), E_FAIL);
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(info == QOROmxAny(4));
}

TEST(SynchronizationDomains, FieldsAndSharing)
{
  const QOROmxKeyString ext = QOROmxKeyString::put("ExtType");
  QORPLMSynchronizationDomainDatas_TS data(ext, Block("a", 1));
  EXPECT_TRUE(data.GetExtensionTypeName() == ext);
  EXPECT_TRUE(data.GetAttrBlock() == Block("a", 1));

  QOROmxArray<QORPLMSynchronizationDomainDatas_TS> datas;
  datas.Append(data);
  QORPLMSynchronizationDomains_TS domain(QOROmxKeyString::put("Dom"), datas, 4);
  EXPECT_TRUE(domain.GetDomain() == QOROmxKeyString::put("Dom"));
  EXPECT_EQ(domain.GetStatus(), 4);
  ASSERT_EQ(domain.GetSynchronizationDomainsDatas().Size(), 1);
  // The domain's list holds handles on the same data body.
  EXPECT_EQ(Access::Body(domain.GetSynchronizationDomainsDatas().GetR(1)), Access::Body(data));

  // Values written through the writable block, on a const handle, are seen by every copy.
  const QORPLMSynchronizationDomainDatas_TS& constData = data;
  ASSERT_EQ(constData.GetAttrBlockForWrite().SetValue(QOROmxKeyString::put("b"), QOROmxAny(2)), S_OK);
  QOROmxAny v;
  ASSERT_EQ(domain.GetSynchronizationDomainsDatas().GetR(1).GetAttrBlock().GetValue(QOROmxKeyString::put("b"), v),
            S_OK);
  EXPECT_TRUE(v == QOROmxAny(2));

  // A later change of the caller's list does not reach the domain.
  datas.Append(QORPLMSynchronizationDomainDatas_TS(ext, QOROmxKeyValueBlock()));
  EXPECT_EQ(domain.GetSynchronizationDomainsDatas().Size(), 1);

  QORPLMSynchronizationDomains_TS copy(domain);
  EXPECT_EQ(Access::Body(copy), Access::Body(domain));
  EXPECT_EQ(Access::Refs(domain), 2u);
}

TEST(RelationData, SynchronizationDomains)
{
  QOROmxArray<QORPLMSynchronizationDomainDatas_TS> datas;
  QORPLMSynchronizationDomains_TS d1(QOROmxKeyString::put("D1"), datas, 2);
  QORPLMSynchronizationDomains_TS d2(QOROmxKeyString::put("D2"), datas, 4);
  QOROmxArray<QORPLMSynchronizationDomains_TS> in;
  in.Append(d1);
  in.Append(d2);

  QORPLMSemanticRelationData_TS r = Full();
  ASSERT_EQ(r.SetSynchronizationDomains(in), S_OK);
  in.Set(1, d2); // the relation keeps its own list
  QOROmxArray<QORPLMSynchronizationDomains_TS> out;
  out.Append(d2);
  out.Append(d2);
  out.Append(d2);
  ASSERT_EQ(r.GetSynchronizationDomains(out), S_OK);
  ASSERT_EQ(out.Size(), 2);
  EXPECT_EQ(Access::Body(out.GetR(1)), Access::Body(d1));
  EXPECT_EQ(Access::Body(out.GetR(2)), Access::Body(d2));
  EXPECT_EQ(out.GetR(2).GetStatus(), 4);

  // Replacing the list releases the domains of the old one.
  const unsigned long before = Access::Refs(d1);
  out = QOROmxArray<QORPLMSynchronizationDomains_TS>();
  in = QOROmxArray<QORPLMSynchronizationDomains_TS>();
  ASSERT_EQ(r.SetSynchronizationDomains(QOROmxArray<QORPLMSynchronizationDomains_TS>()), S_OK);
  EXPECT_LT(Access::Refs(d1), before);
  EXPECT_EQ(Access::Refs(d1), 1u);
  ASSERT_EQ(r.GetSynchronizationDomains(out), S_OK);
  EXPECT_EQ(out.Size(), 0);
}

TEST(RelationData, BodiesAreFreedWithTheirLastHandle)
{
  ASSERT_EQ(QORTestProbe::Live().load(), 0);
  {
    QOROmxKeyValueBlock probeBlock;
    probeBlock.SetValue(QOROmxKeyString::put("probe"), ProbeValue());
    QORPLMSynchronizationDomainDatas_TS data(QOROmxKeyString::put("E"), probeBlock);
    probeBlock.RemoveAll();
    QOROmxArray<QORPLMSynchronizationDomainDatas_TS> datas;
    datas.Append(data);
    QORPLMSynchronizationDomains_TS domain(QOROmxKeyString::put("D"), datas, 2);
    datas = QOROmxArray<QORPLMSynchronizationDomainDatas_TS>();
    data = QORPLMSynchronizationDomainDatas_TS();
    QOROmxArray<QORPLMSynchronizationDomains_TS> domains;
    domains.Append(domain);
    domain = QORPLMSynchronizationDomains_TS();

    QORPLMSemanticRelationData_TS r = Full();
    ASSERT_EQ(r.SetSynchronizationDomains(domains), S_OK);
    domains = QOROmxArray<QORPLMSynchronizationDomains_TS>();
    QOROmxKeyValueBlock extBlock;
    extBlock.SetValue(QOROmxKeyString::put("probe"), ProbeValue());
    ASSERT_EQ(r.AddExtension("ext", extBlock), S_OK);
    extBlock.RemoveAll();
    ASSERT_EQ(r.SetIndexedSynchInfo(1, 0, QOROmxAny()), S_OK);
    EXPECT_EQ(QORTestProbe::Live().load(), 2);

    QORPLMSemanticRelationData_TS copy(r);
    r = QORPLMSemanticRelationData_TS();
    // Still referenced by the copy: nothing freed yet.
    EXPECT_EQ(QORTestProbe::Live().load(), 2);
    copy = QORPLMSemanticRelationData_TS();
    // The relation body went, and with it the domain and domain data bodies it alone held.
    EXPECT_EQ(QORTestProbe::Live().load(), 0);
  }
  EXPECT_EQ(QORTestProbe::Live().load(), 0);
}

TEST(RelationDataDeathTest, PathLengthZero)
{
  const char* where = "AssertionFailed:iPath_length.*QORPLMImplAdapterQL/QORTCLThreadSafe\\.m/src/"
                      "QORPLMSemanticRelationData_TS:64";
  EXPECT_DEATH(QORPLMSemanticRelationData_TS("p", 1, "T", 0, 0, 0, QORBinary(), 0), where);
  EXPECT_DEATH(QORPLMSemanticRelationData_TS("p", 0, 1, "T", 0, 0), where);
}

TEST(RelationDataDeathTest, SynchInfoOfAnotherKind)
{
  const char* where = "AssertionFailed:Kind == omx_void \\|\\| Kind == omx_int \\|\\| Kind == omx_uuid.*"
                      "QORPLMImplAdapterQL/QORTCLThreadSafe\\.m/src/QORPLMSemanticRelationData_TS:74";
  QORPLMSemanticRelationData_TS d = Full(2);
  EXPECT_DEATH(d.SetIndexedSynchInfo(1, 0, QOROmxAny("text")), where);
  EXPECT_DEATH(d.SetIndexedSynchInfo(2, 0, QOROmxAny::FromBool(true)), where);
}

TEST(RelationDataDeathTest, EmptyHandleWhereABodyIsRequired)
{
  QORPLMSemanticRelationData_TS e;
  EXPECT_DEATH(e.GetPathId(), "empty handle");
  EXPECT_DEATH(e.GetPathLength(), "empty handle");
  EXPECT_DEATH(e.GetIDRel(), "empty handle");
  EXPECT_DEATH(e.GetTypeID(), "empty handle");
  EXPECT_DEATH(e.GetCategoryID(), "empty handle");
  EXPECT_DEATH(e.GetRoleID(), "empty handle");
  EXPECT_DEATH(e.GetPrivateData(), "empty handle");
  EXPECT_DEATH(e.GetPosition(), "empty handle");
  EXPECT_DEATH(e.IsSlimSR(), "empty handle");
  EXPECT_DEATH(e.SetIndexedSynchInfo(1, 0, QOROmxAny()), "empty handle");
  EXPECT_DEATH(e.SetIndexedSynchroStatus(1, 0), "empty handle");
  EXPECT_DEATH(e.SetSynchronizationDomains(QOROmxArray<QORPLMSynchronizationDomains_TS>()), "empty handle");
  QORPLMSynchronizationDomains_TS domain;
  EXPECT_DEATH(domain.GetDomain(), "empty handle");
  EXPECT_DEATH(domain.GetStatus(), "empty handle");
  EXPECT_DEATH(domain.GetSynchronizationDomainsDatas(), "empty handle");
  QORPLMSynchronizationDomainDatas_TS data;
  EXPECT_DEATH(data.GetAttrBlock(), "empty handle");
  EXPECT_DEATH(data.GetAttrBlockForWrite(), "empty handle");
  EXPECT_DEATH(data.GetExtensionTypeName(), "empty handle");
}
