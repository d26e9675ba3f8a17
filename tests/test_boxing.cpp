// Boxing of identifiers, path data and semantic relations into variants: round trips, the
// unboxing checks in their order, the boxes' interface identifiers, lifetimes and concurrent
// readers.
#include "QORPLMID_TSBoxing.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPathDataH_TSBoxing.h"
#include "QORPLMSR_TSBoxing.h"

#include "value_types_test_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Packs identifiers, path data and semantic relations into QOROmxAny variants, takes them out
// again and checks result codes, contents and reference counts. The builders at the top give
// values with known numbers that the tests read back later. Values go in through the Set functions
// of QORPLMOmxHelpers_TS, which leave a box object in the variant, and come out through the Get
// functions, which take a 1-based index. Sharing is observed through Access and RefsOf, so one
// more local handle or variant copy in a test changes the counts it expects.
typedef QORPLMValueTypesTestAccess Access;

// One seed gives three different identifiers: MakeID(1) uses the seeds 1, 33 and 65. With iPhys
// below 32 the three ranges don't overlap, so a swap of two identifiers shows in a comparison.
QORPLMID_TS MakeID(unsigned char iPhys, const char* iType = "Part", unsigned char iFlag = 1,
                   const char* iStore = "PLM1", QORPLMTypeId_Classification iClass = QORPLMTypeId_BusinessObject)
{
  return QORPLMID_TS(QOROmxKeyString::put(iStore), iFlag, TestUuid(iPhys), TestUuid(iPhys + 32),
                     TestUuid(iPhys + 64), iClass, iType);
}

// The two parts differ in every field, so a field lost in a round trip or taken from the wrong
// part can't go unnoticed.
QORPLMID_TS Complex()
{
  QOROmxArray<QORPLMID_TS> parts;
  parts.Append(MakeID(1, "Part", 1, "PLM1", QORPLMTypeId_BusinessObject));
  parts.Append(MakeID(2, "Link", 0, "Other", QORPLMTypeId_Connection));
  QORPLMID_TS id;
  id.DefineComplex(parts);
  return id;
}

// Compares field by field instead of relying on the identifiers' own operator==. Simple
// identifiers are numbered from 1. The ASSERT on the counts leaves only this helper, not the
// calling test, and keeps the loop from reading past the shorter list.
void ExpectSameSimpleIds(const QORPLMID_TS& iA, const QORPLMID_TS& iB)
{
  ASSERT_EQ(iA.GetNbSimpleIds(), iB.GetNbSimpleIds());
  for (int i = 1; i <= iA.GetNbSimpleIds(); ++i)
  {
    const QORPLMIDSimple_TS& a = iA.GetSimpleId(i);
    const QORPLMIDSimple_TS& b = iB.GetSimpleId(i);
    EXPECT_TRUE(a.GetPhysicalId() == b.GetPhysicalId()) << i;
    EXPECT_TRUE(a.GetSecondId() == b.GetSecondId()) << i;
    EXPECT_TRUE(a.GetThirdId() == b.GetThirdId()) << i;
    EXPECT_TRUE(a.GetTypeName() == b.GetTypeName()) << i;
    EXPECT_EQ(a.GetClassification(), b.GetClassification()) << i;
    EXPECT_EQ(a.GetFlag(), b.GetFlag()) << i;
    EXPECT_TRUE(a.GetStoreName() == b.GetStoreName()) << i;
  }
}

// The key "A" is set twice on purpose: the second call adds an entry instead of replacing the
// first, and the round trip expects both. The two elements differ in status (5 and 2) and only the
// first has synchronisation info.
QORPLMPathDataH_TS MakePathData()
{
  QORPLMPathDataH_TS p("Type", "PathType", 3, 4, "ident", QORPLMPathDataEnum::ePathIdIDRelLoaded);
  p.SetAttrValue(QOROmxKeyString::put("A"), QOROmxAny(1));
  p.SetAttrValue(QOROmxKeyString::put("A"), QOROmxAny("two"));
  QOROmxArray<QORPLMElementH_TS> elements;
  elements.Append(QORPLMElementH_TS(MakeID(1), QOROmxAny(TestUuid(9)), 1, 5));
  elements.Append(QORPLMElementH_TS(MakeID(2), QOROmxAny(), 0, 2));
  p.SetElements(elements);
  return p;
}

// iIDRel is the mark by which the tests tell relations apart (10, 20, 55, 99). The status 4 stored
// at index 2 is read back by the concurrent readers.
QORPLMSemanticRelation_TS MakeRelation(unsigned int iIDRel)
{
  QORPLMSemanticRelationData_TS data("path", iIDRel, "Type", 1, 2, 2, QORBinary(), 7);
  data.SetIndexedSynchroStatus(2, 4);
  return QORPLMSemanticRelation_TS(Complex(), data);
}

// The registry form of an interface identifier.
std::string GuidText(const GUID& iGuid)
{
  // The text takes 38 characters, 32 hexadecimal digits, 4 hyphens and 2 braces, plus the
  // terminating zero, so 40 bytes are enough.
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", iGuid.Data1, iGuid.Data2,
                iGuid.Data3, iGuid.Data4[0], iGuid.Data4[1], iGuid.Data4[2], iGuid.Data4[3], iGuid.Data4[4],
                iGuid.Data4[5], iGuid.Data4[6], iGuid.Data4[7]);
  return text;
}

// A variant that holds a sharable object which is no box.
QOROmxAny PlainObject()
{
  // The new object starts with one reference, owned by this function. The variant takes its own,
  // so the Release leaves the variant as the only owner; without it the object would leak.
  QOROmxSharable* plain = new QOROmxSharable();
  QOROmxAny v(static_cast<IUnknown*>(plain));
  plain->Release();
  return v;
}

IUnknown* ObjectOf(const QOROmxAny& iValue)
{
  return static_cast<IUnknown*>(iValue);
}

// The variant must hold an object derived from QOROmxSharable, since the static_cast checks
// nothing. Reading the count adds no reference: a variant that is the only owner gives 1.
unsigned long RefsOf(const QOROmxAny& iValue)
{
  return static_cast<QOROmxSharable*>(ObjectOf(iValue))->GetRefCount();
}
} // namespace

TEST(Boxing, InterfaceIdentifiers)
{
  EXPECT_EQ(GuidText(IID_QORPLMID_TSBoxing), "{2E07CED8-9908-4803-B9F3-7777462855BD}");
  EXPECT_EQ(GuidText(IID_QORPLMPathDataH_TSBoxing), "{C64D425B-B85D-48C6-9099-4703F01AF9D5}");
  EXPECT_EQ(GuidText(IID_QORPLMSR_TSBoxing), "{F8E9C6CE-CB85-4938-98E1-7D21CED89421}");
}

TEST(Boxing, QueryInterfaceAnswersOnlyTheBoxOwnIdentifier)
{
  QORPLMID_TSBoxing* box = new QORPLMID_TSBoxing(MakeID(1));
  void* p = nullptr;
  ASSERT_EQ(box->QueryInterface(IID_QORPLMID_TSBoxing, &p), S_OK);
  // The pointer must be the address of the box itself, because a caller that asked for this
  // identifier casts the void pointer straight to the box type.
  EXPECT_EQ(p, static_cast<void*>(box));
  EXPECT_EQ(box->GetRefCount(), 2u);
  // Gives back the reference that the successful query added; the IUnknown query below is balanced
  // in the same way.
  box->Release();
  p = nullptr;
  ASSERT_EQ(box->QueryInterface(IID_IUnknown, &p), S_OK); // the sharable base's answer
  EXPECT_NE(p, nullptr);
  box->Release();
  for (const GUID* other : {&IID_QORPLMPathDataH_TSBoxing, &IID_QORPLMSR_TSBoxing})
  {
    // Starts from a non-null pointer, so that the check below proves the refusal itself cleared
    // it.
    p = box;
    EXPECT_EQ(box->QueryInterface(*other, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
  // Only the creator's reference is left: the refused queries added none.
  EXPECT_EQ(box->GetRefCount(), 1u);

  // A copied box is a new object with its own reference and the same content.
  QORPLMID_TSBoxing* copy = new QORPLMID_TSBoxing(*box);
  EXPECT_EQ(copy->GetRefCount(), 1u);
  EXPECT_TRUE(copy->GetPLMID_TS() == box->GetPLMID_TS());
  copy->Release();
  box->Release();
}

TEST(Boxing, PLMIDRoundTripKeepsEverySimpleIdentifierField)
{
  // Starts with a text, so that the kind and size checks show the box replaces the earlier value.
  QOROmxAny v("something else before");
  QORPLMID_TS in = Complex();
  ASSERT_EQ(QORPLMOmxHelpers_TS::SetPLMID_TS(v, in), S_OK);
  EXPECT_EQ(v.Kind(), omx_object);
  EXPECT_EQ(v.Size(), 1);
  EXPECT_EQ(RefsOf(v), 1u); // the variant holds the only reference
  QORPLMID_TS out;
  ASSERT_EQ(QORPLMOmxHelpers_TS::GetPLMID_TS(v, out, 1), S_OK);
  ExpectSameSimpleIds(in, out);
  // Unboxing shares the list's body instead of copying it.
  EXPECT_EQ(out.GetSimpleIds().begin(), in.GetSimpleIds().begin());
  // Unboxing into out took no lasting reference on the box: out shares the identifier list, not
  // the box.
  EXPECT_EQ(RefsOf(v), 1u);

  // Boxing again replaces a list.
  QOROmxAny list;
  list.Append(QOROmxAny(1));
  list.Append(QOROmxAny(2));
  ASSERT_EQ(QORPLMOmxHelpers_TS::SetPLMID_TS(list, MakeID(7)), S_OK);
  EXPECT_EQ(list.Size(), 1);
  QORPLMID_TS seven;
  ASSERT_EQ(QORPLMOmxHelpers_TS::GetPLMID_TS(list, seven, 1), S_OK);
  EXPECT_TRUE(seven == MakeID(7));
}

TEST(Boxing, PathDataRoundTripKeepsEveryField)
{
  QORPLMPathDataH_TS in = MakePathData();
  QOROmxAny v(5);
  ASSERT_EQ(QORPLMOmxHelpers_TS::SetPathDataH_TS(v, in), S_OK);
  QORPLMPathDataH_TS out;
  ASSERT_EQ(QORPLMOmxHelpers_TS::GetPathDataH_TS(v, out, 1), S_OK);
  QORUnicodeString type, pathType;
  int role = 0, category = 0;
  out.GetSetOfKeyDefiningPathType(type, pathType, role, category);
  EXPECT_EQ(type.Std(), "Type");
  EXPECT_EQ(pathType.Std(), "PathType");
  EXPECT_EQ(role, 3);
  EXPECT_EQ(category, 4);
  EXPECT_EQ(out.GetIdentifier().Std(), "ident");
  EXPECT_EQ(out.GetStateOfLoading(), QORPLMPathDataEnum::ePathIdIDRelLoaded);
  QOROmxArray<QOROmxPair<QOROmxKeyString, QOROmxAny>> attrs;
  out.GetAttrValue(attrs);
  ASSERT_EQ(attrs.Size(), 2);
  // Both entries under the key "A" come back in the order they were set, so the second one holds
  // "two".
  EXPECT_TRUE(attrs.GetR(2).second == QOROmxAny("two"));
  const QOROmxArray<QORPLMElementH_TS>& e = out.GetElementsR();
  ASSERT_EQ(e.Size(), 2);
  EXPECT_TRUE(e.GetR(1)._id == MakeID(1));
  EXPECT_TRUE(e.GetR(1)._synchInfo == QOROmxAny(TestUuid(9)));
  EXPECT_EQ(e.GetR(1)._synchInfoType, 1);
  EXPECT_EQ(e.GetR(1)._synchroStatus, 5);
  EXPECT_EQ(e.GetR(2)._synchroStatus, 2);
  EXPECT_EQ(e.begin(), in.GetElementsR().begin()); // shared, not copied

  // Into path data that is already valid: refused, even from a proper box.
  QORPLMPathDataH_TS valid("T", "P", 0, 0, "", QORPLMPathDataEnum::ePathNotLoaded);
  EXPECT_EQ(QORPLMOmxHelpers_TS::GetPathDataH_TS(v, valid, 1), E_INVALIDARG);
  // The refused call must not have written anything: the box has two elements, while this output
  // still has none.
  EXPECT_EQ(valid.GetElementsR().Size(), 0);
  // Path data that is not valid, though not default, is overwritten.
  QORPLMPathDataH_TS invalid("", "P", 0, 0, "x", QORPLMPathDataEnum::ePathNotLoaded);
  ASSERT_EQ(QORPLMOmxHelpers_TS::GetPathDataH_TS(v, invalid, 1), S_OK);
  EXPECT_EQ(invalid.GetIdentifier().Std(), "ident");
}

TEST(Boxing, SemanticRelationRoundTripSharesTheData)
{
  QORPLMSemanticRelation_TS in = MakeRelation(10);
  QOROmxAny v;
  ASSERT_EQ(QORPLMOmxHelpers_TS::SetSemanticRelation_TS(v, in), S_OK);
  EXPECT_EQ(Access::Refs(in.GetMainData()), 2u); // the box's copy shares the body
  QORPLMSemanticRelation_TS out;
  ASSERT_EQ(QORPLMOmxHelpers_TS::GetSemanticRelation_TS(v, out, 1), S_OK);
  EXPECT_TRUE(out == in);
  ExpectSameSimpleIds(out.GetMainID(), in.GetMainID());
  EXPECT_EQ(Access::Body(out.GetMainData()), Access::Body(in.GetMainData()));
  // The three handles on the one body are those of in, of the box and of out.
  EXPECT_EQ(Access::Refs(in.GetMainData()), 3u);

  // Whatever the output held is overwritten.
  QORPLMSemanticRelation_TS held = MakeRelation(99);
  // Keeps a handle on the body that held starts with. Once held is overwritten, the count of 1
  // shows that held let go of the old body and this handle is the last.
  const QORPLMSemanticRelationData_TS heldData = held.GetMainData();
  ASSERT_EQ(QORPLMOmxHelpers_TS::GetSemanticRelation_TS(v, held, 1), S_OK);
  EXPECT_EQ(held.GetMainData().GetIDRel(), 10u);
  EXPECT_EQ(Access::Refs(heldData), 1u);

  // A relation made in its box takes the identifier and the data handle over.
  QORPLMID_TS id = Complex();
  QORPLMSemanticRelationData_TS data = MakeRelation(20).GetMainData();
  // A second handle, taken before the move, is the only way to follow the body afterwards, as data
  // itself becomes empty.
  const QORPLMSemanticRelationData_TS dataSeen = data;
  QORPLMSR_TSBoxing* box = new QORPLMSR_TSBoxing(std::move(id), std::move(data));
  EXPECT_TRUE(id.IsNull());
  EXPECT_EQ(Access::Body(data), nullptr);
  EXPECT_EQ(Access::Refs(dataSeen), 2u); // this handle and the box's
  QOROmxAny m;
  // AdoptObject takes over the creator's reference instead of adding one, so no Release follows;
  // the count of 1 at the end of the test confirms it.
  m.AdoptObject(static_cast<IUnknown*>(box));
  QORPLMSemanticRelation_TS back;
  ASSERT_EQ(QORPLMOmxHelpers_TS::GetSemanticRelation_TS(m, back, 1), S_OK);
  EXPECT_EQ(Access::Body(back.GetMainData()), Access::Body(dataSeen));
  ExpectSameSimpleIds(back.GetMainID(), Complex());
  EXPECT_FALSE(back.HasContextRelation());
  EXPECT_EQ(RefsOf(m), 1u); // the variant's only
}

TEST(Boxing, UnboxingChecksInOrder)
{
  // The table shows the order of the checks by giving inputs that break two rules at once. Index 0
  // on a text gives E_INVALIDARG, so the index is tested before the kind. Index 5 on an empty list
  // gives E_FAIL, so the size of 0 is tested before the upper bound. Identifiers and path data
  // also refuse an output that already holds something; relations have no such check, so the same
  // input goes on to fail on its kind.
  QOROmxAny idBox, pathBox, srBox;
  QORPLMOmxHelpers_TS::SetPLMID_TS(idBox, MakeID(1));
  QORPLMOmxHelpers_TS::SetPathDataH_TS(pathBox, MakePathData());
  QORPLMOmxHelpers_TS::SetSemanticRelation_TS(srBox, MakeRelation(10));

  QOROmxAny text("text");
  QOROmxAny none;
  // The second argument makes the difference between these two values: 1 gives a list without
  // items, 0 a single object that is null.
  QOROmxAny emptyObjectList;
  emptyObjectList.BuildDefaultValue(omx_object, 1, omx_void);
  QOROmxAny nullObject;
  nullObject.BuildDefaultValue(omx_object, 0, omx_void);
  QOROmxAny threeIds; // item 2 holds a text, item 3 a list
  threeIds.Append(idBox);
  threeIds.Append(QOROmxAny("text"));
  QOROmxAny inner;
  inner.Append(idBox);
  inner.Append(idBox);
  threeIds.Append(inner);
  QOROmxAny twoBoxes; // an identifier, then a path data and a relation box
  twoBoxes.Append(idBox);
  twoBoxes.Append(pathBox);
  twoBoxes.Append(srBox);
  QOROmxAny plain = PlainObject();
  // Taken only after the lists are built, because they hold references to the same box. The last
  // check of the test compares with this number, not with 1.
  const unsigned long idBoxRefs = RefsOf(idBox);

  enum Out
  {
    Empty,
    Held
  };
  struct Case
  {
    const char* what;
    const QOROmxAny* value;
    int index;
    Out out;
    HRESULT id, path, sr; // result of GetPLMID_TS, GetPathDataH_TS, GetSemanticRelation_TS
  } cases[] = {
    {"index 0 comes first", &text, 0, Held, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG},
    {"negative index", &idBox, -1, Empty, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG},
    {"output not empty comes before the kind", &text, 1, Held, E_INVALIDARG, E_INVALIDARG, E_FAIL},
    {"output not empty, proper box", &idBox, 1, Held, E_INVALIDARG, E_INVALIDARG, E_FAIL},
    {"text", &text, 1, Empty, E_FAIL, E_FAIL, E_FAIL},
    {"no value", &none, 1, Empty, E_FAIL, E_FAIL, E_FAIL},
    {"empty list of objects", &emptyObjectList, 1, Empty, E_FAIL, E_FAIL, E_FAIL},
    {"size 0 comes before the index", &emptyObjectList, 5, Empty, E_FAIL, E_FAIL, E_FAIL},
    {"index beyond the size", &idBox, 2, Empty, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG},
    {"index beyond a list", &twoBoxes, 4, Empty, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG},
    {"null object", &nullObject, 1, Empty, E_FAIL, E_FAIL, E_FAIL},
    {"object that is no box", &plain, 1, Empty, E_FAIL, E_FAIL, E_FAIL},
    {"item that is a text", &threeIds, 2, Empty, E_FAIL, E_FAIL, E_FAIL},
    {"item that is a list", &threeIds, 3, Empty, E_FAIL, E_FAIL, E_FAIL},
    {"identifier box", &twoBoxes, 1, Empty, S_OK, E_FAIL, E_FAIL},
    {"path data box", &twoBoxes, 2, Empty, E_FAIL, S_OK, E_FAIL},
    {"relation box", &twoBoxes, 3, Empty, E_FAIL, E_FAIL, S_OK},
    {"relation box into a held relation", &srBox, 1, Held, E_INVALIDARG, E_INVALIDARG, S_OK},
  };
  for (const Case& c : cases)
  {
    QORPLMID_TS id = c.out == Held ? MakeID(5) : QORPLMID_TS();
    QORPLMPathDataH_TS path = c.out == Held ? QORPLMPathDataH_TS("T", "P", 0, 0, "held", QORPLMPathDataEnum::ePathNotLoaded)
                                            : QORPLMPathDataH_TS();
    QORPLMSemanticRelation_TS sr = c.out == Held ? MakeRelation(55) : QORPLMSemanticRelation_TS();
    // Kept for the comparison after a failure, when id must be unchanged whether it started empty
    // or held.
    const QORPLMID_TS idBefore = id;

    // Read in place: exactly where an unboxing into a null identifier succeeds, and the same.
    QORPLMID_TS fresh;
    const bool unboxes = SUCCEEDED(QORPLMOmxHelpers_TS::GetPLMID_TS(*c.value, fresh, c.index));
    const QORPLMID_TS* peeked = QORPLMOmxHelpers_TS::PeekPLMID_TS(*c.value, c.index);
    EXPECT_EQ(peeked != nullptr, unboxes) << c.what;
    if (peeked)
      ExpectSameSimpleIds(*peeked, fresh);

    EXPECT_EQ(QORPLMOmxHelpers_TS::GetPLMID_TS(*c.value, id, c.index), c.id) << c.what;
    EXPECT_EQ(QORPLMOmxHelpers_TS::GetPathDataH_TS(*c.value, path, c.index), c.path) << c.what;
    EXPECT_EQ(QORPLMOmxHelpers_TS::GetSemanticRelation_TS(*c.value, sr, c.index), c.sr) << c.what;

    // A failure leaves the output as it came.
    if (FAILED(c.id))
      EXPECT_TRUE(id == idBefore && id.GetNbSimpleIds() == idBefore.GetNbSimpleIds()) << c.what;
    else
      EXPECT_TRUE(id == MakeID(1)) << c.what;
    if (FAILED(c.path))
      EXPECT_EQ(path.GetIdentifier().Std(), c.out == Held ? "held" : "") << c.what;
    else
      EXPECT_EQ(path.GetIdentifier().Std(), "ident") << c.what;
    if (FAILED(c.sr))
    {
      // A held relation must still have its number 55, and an empty one must still have no data
      // body at all.
      if (c.out == Held)
        EXPECT_EQ(sr.GetMainData().GetIDRel(), 55u) << c.what;
      else
        EXPECT_EQ(Access::Body(sr.GetMainData()), nullptr) << c.what;
    }
    else
      EXPECT_EQ(sr.GetMainData().GetIDRel(), 10u) << c.what;
  }
  // Each unboxing took and dropped its own reference.
  EXPECT_EQ(RefsOf(idBox), idBoxRefs);
}

TEST(Boxing, BoxesLiveAsLongAsAVariantRefersToThem)
{
  // The count of live probes is shared by the whole process, so a probe left over from elsewhere
  // would spoil each number below; the test stops at once in that case.
  ASSERT_EQ(QORTestProbe::Live().load(), 0);
  QORPLMSemanticRelationData_TS data("path", 1, "T", 1, 2, 1, QORBinary(), 0);
  {
    // The inner scope ends the block's own hold on the probe, leaving the one inside data.
    QOROmxKeyValueBlock block;
    block.SetValue(QOROmxKeyString::put("probe"), ProbeValue());
    ASSERT_EQ(data.AddExtension("ext", block), S_OK);
  }
  QORPLMPathDataH_TS path("T", "P", 0, 0, "id", QORPLMPathDataEnum::ePathNotLoaded);
  ASSERT_EQ(path.SetAttrValue(QOROmxKeyString::put("probe"), ProbeValue()), S_OK);
  ASSERT_EQ(QORTestProbe::Live().load(), 2);

  // Allocated on the heap so that each variant can be destroyed at a chosen moment, while copies
  // of it live on.
  QOROmxAny* srBox = new QOROmxAny();
  QOROmxAny* pathBox = new QOROmxAny();
  QORPLMOmxHelpers_TS::SetSemanticRelation_TS(*srBox, QORPLMSemanticRelation_TS(MakeID(1), data));
  QORPLMOmxHelpers_TS::SetPathDataH_TS(*pathBox, path);
  // Emptying both local handles leaves the boxes as the only owners, so the probes that still live
  // prove that the boxes hold the content.
  data = QORPLMSemanticRelationData_TS();
  path = QORPLMPathDataH_TS();
  EXPECT_EQ(QORTestProbe::Live().load(), 2); // held by the boxes only

  QOROmxAny srCopy(*srBox);
  QOROmxAny list;
  list.Append(*pathBox);
  // Copying a variant, or appending it to a list, shares the box: the original and its copy make
  // 2.
  EXPECT_EQ(RefsOf(srCopy), 2u);
  EXPECT_EQ(RefsOf(list[1]), 2u);
  delete srBox;
  delete pathBox;
  EXPECT_EQ(QORTestProbe::Live().load(), 2);
  EXPECT_EQ(RefsOf(srCopy), 1u);

  {
    // What was unboxed keeps the content alive after the box has gone.
    QORPLMSemanticRelation_TS out;
    ASSERT_EQ(QORPLMOmxHelpers_TS::GetSemanticRelation_TS(srCopy, out, 1), S_OK);
    // The box goes here, but out still shares the data body, and with it the extension's probe.
    // When the scope ends that probe dies, and the count drops from 2 to the 1 held by the path
    // data in list.
    srCopy.Unset();
    EXPECT_EQ(QORTestProbe::Live().load(), 2);
  }
  EXPECT_EQ(QORTestProbe::Live().load(), 1);
  list.Unset();
  EXPECT_EQ(QORTestProbe::Live().load(), 0);
}

TEST(Boxing, ConcurrentReadersOfTheSameBoxes)
{
  const QORPLMID_TS id = Complex();
  QOROmxAny boxes;
  {
    // The variant is reused: each Set replaces its object, while the list keeps the former one.
    // The items end up as identifier, path data and relation, at the indexes 1, 2 and 3 that the
    // threads use.
    QOROmxAny v;
    QORPLMOmxHelpers_TS::SetPLMID_TS(v, id);
    boxes.Append(v);
    QORPLMOmxHelpers_TS::SetPathDataH_TS(v, MakePathData());
    boxes.Append(v);
    QORPLMOmxHelpers_TS::SetSemanticRelation_TS(v, MakeRelation(10));
    boxes.Append(v);
  }
  QORPLMSemanticRelation_TS reference;
  ASSERT_EQ(QORPLMOmxHelpers_TS::GetSemanticRelation_TS(boxes, reference, 3), S_OK);
  // Both baselines are taken before a thread starts. The data body has two handles here, the box's
  // and that of reference.
  const unsigned long dataRefs = Access::Refs(reference.GetMainData());
  const unsigned long boxRefs = RefsOf(boxes[3]);

  // The threads only count mismatches, over 8 times 2000 passes, and the total is checked once
  // after they have ended.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&]() {
      for (int i = 0; i < 2000; ++i)
      {
        QOROmxAny copy(boxes); // each thread works on its own copy of the variant
        QORPLMID_TS gotID;
        QORPLMPathDataH_TS gotPath;
        QORPLMSemanticRelation_TS gotSR;
        if (QORPLMOmxHelpers_TS::GetPLMID_TS(copy, gotID, 1) != S_OK || gotID != id)
          ++mismatches;
        if (QORPLMOmxHelpers_TS::GetPathDataH_TS(copy, gotPath, 2) != S_OK || gotPath.GetElementsR().Size() != 2 ||
            gotPath.GetIdentifier().Std() != "ident")
          ++mismatches;
        // Reads from the shared list itself, not from the thread's copy, so the threads also read
        // one and the same variant at the same time.
        if (QORPLMOmxHelpers_TS::GetSemanticRelation_TS(boxes, gotSR, 3) != S_OK || gotSR != reference)
          ++mismatches;
        // Another handle on the shared body, made and dropped in each pass, exercises its
        // reference count; the status 4 at index 2 comes from MakeRelation.
        QORPLMSemanticRelation_TS srCopy(gotSR);
        int status = 0;
        if (srCopy.GetMainData().GetIndexedSynchroStatus(2, status) != S_OK || status != 4)
          ++mismatches;
        QORUnicodeString text;
        gotID.GetPLMIDAsString(text);
        if (text.GetLengthInBytes() == 0)
          ++mismatches;
      }
    });
  // The lambda holds references to locals of this test, so all threads must end before the counts
  // are read and those locals go away.
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Every reference the readers took was given back.
  EXPECT_EQ(Access::Refs(reference.GetMainData()), dataRefs);
  EXPECT_EQ(RefsOf(boxes[3]), boxRefs);
}
