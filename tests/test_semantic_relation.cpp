// Semantic relations: equality by IDRel, main and context relation, sharing of the data.
#include "QORPLMSemanticRelation_TS.h"

#include "value_types_test_access.h"

#include <gtest/gtest.h>

namespace
{
typedef QORPLMValueTypesTestAccess Access;

// Only the first of the uuids follows iPhys, so MakeID(1) and MakeID(2) differ in that uuid alone,
// while two calls with the same argument compare equal.
QORPLMID_TS MakeID(unsigned char iPhys)
{
  return QORPLMID_TS(QOROmxKeyString::put("PLM1"), 1, TestUuid(iPhys), TestUuid(0), TestUuid(0),
                     QORPLMTypeId_BusinessObject, "Part");
}

// Each call makes a data object with a body of its own, so a test about sharing has to follow one
// object through its handles instead of calling this again with the same iIDRel.
QORPLMSemanticRelationData_TS Data(unsigned int iIDRel, const char* iType = "T", unsigned int iLength = 2)
{
  return QORPLMSemanticRelationData_TS("path", iIDRel, iType, 1, 2, iLength, QORBinary(), 0);
}
} // namespace

TEST(SemanticRelation, DefaultConstruction)
{
  QORPLMSemanticRelation_TS r;
  EXPECT_TRUE(r.GetMainID() == QORPLMID_TS_Null);
  EXPECT_TRUE(r.GetContextID() == QORPLMID_TS_Null);
  EXPECT_EQ(Access::Body(r.GetMainData()), nullptr);
  EXPECT_EQ(Access::Body(r.GetContextData()), nullptr);
  EXPECT_EQ(r.HasContextRelation(), 0);
}

TEST(SemanticRelation, EqualityLooksOnlyAtTheMainIDRel)
{
  // The third argument, 10, is the IDRel and matches Data(10); the path, the type and the other
  // numbers differ.
  QORPLMSemanticRelationData_TS slim("other path", 3, 10, "Slim", 7, 8);
  ASSERT_EQ(slim.SetIndexedSynchroStatus(1, 5), S_OK);
  struct Case
  {
    const char* what;
    QORPLMSemanticRelation_TS x, y;
    // Must be exactly 0 or 1, because the check of != below derives its expected value as 1 -
    // equal.
    int equal;
  } cases[] = {
    {"same IDRel, different id, type, path, entries",
     {MakeID(1), Data(10)}, {MakeID(2), slim}, 1},
    {"same body", {MakeID(1), slim}, {MakeID(1), slim}, 1},
    {"different IDRel, same id", {MakeID(1), Data(10)}, {MakeID(1), Data(11)}, 0},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.x == c.y, c.equal) << c.what;
    EXPECT_EQ(c.y == c.x, c.equal) << c.what;
    EXPECT_EQ(c.x != c.y, 1 - c.equal) << c.what;
  }
}

TEST(SemanticRelation, ConstructorCopiesTheIdentifierAndSharesTheData)
{
  QORPLMSemanticRelationData_TS data = Data(10);
  QORPLMSemanticRelation_TS r(MakeID(1), data);
  EXPECT_TRUE(r.GetMainID() == MakeID(1));
  EXPECT_EQ(Access::Body(r.GetMainData()), Access::Body(data));
  EXPECT_EQ(Access::Body(r.GetContextData()), nullptr);
  EXPECT_EQ(r.HasContextRelation(), 0);
}

TEST(SemanticRelation, SetMainRelation)
{
  QORPLMSemanticRelationData_TS data = Data(10);
  QORPLMSemanticRelation_TS r;
  ASSERT_EQ(r.SetMainRelation(MakeID(4), data), S_OK);
  EXPECT_TRUE(r.GetMainID() == MakeID(4));
  EXPECT_EQ(Access::Body(r.GetMainData()), Access::Body(data));
  // One reference belongs to the local variable data, the other to r.
  EXPECT_EQ(Access::Refs(data), 2u);
  // Replacing the main relation releases the old data.
  QORPLMSemanticRelationData_TS other = Data(11);
  ASSERT_EQ(r.SetMainRelation(MakeID(5), other), S_OK);
  EXPECT_EQ(Access::Refs(data), 1u);
  EXPECT_EQ(r.GetMainData().GetIDRel(), 11u);
}

TEST(SemanticRelation, SetContextRelationIsRefusedAndChangesNothing)
{
  QORPLMSemanticRelationData_TS data = Data(10);
  QORPLMSemanticRelation_TS r(MakeID(1), data);
  // A refused call must leave no trace: the count of 2 at the end, for data and r, shows that the
  // main data was neither released nor taken once more.
  EXPECT_EQ(r.SetContextRelation(MakeID(2), Data(20)), E_FAIL);
  EXPECT_TRUE(r.GetMainID() == MakeID(1));
  EXPECT_EQ(Access::Body(r.GetMainData()), Access::Body(data));
  EXPECT_TRUE(r.GetContextID() == QORPLMID_TS_Null);
  EXPECT_EQ(Access::Body(r.GetContextData()), nullptr);
  EXPECT_EQ(r.HasContextRelation(), 0);
  EXPECT_EQ(Access::Refs(data), 2u);
}

TEST(SemanticRelation, CopiesShareTheDataBodies)
{
  // The temporary made by Data(10) is gone after this statement, so the 3 counted below are r,
  // copy and assigned.
  QORPLMSemanticRelation_TS r(MakeID(1), Data(10));
  QORPLMSemanticRelation_TS copy(r);
  QORPLMSemanticRelation_TS assigned;
  assigned = r;
  EXPECT_EQ(Access::Refs(r.GetMainData()), 3u);
  for (QORPLMSemanticRelation_TS* c : {&copy, &assigned})
  {
    EXPECT_TRUE(c->GetMainID() == MakeID(1));
    EXPECT_EQ(Access::Body(c->GetMainData()), Access::Body(r.GetMainData()));
  }
  // Handles share: a status set through the copy's data is read through the original.
  QORPLMSemanticRelationData_TS copyData = copy.GetMainData();
  ASSERT_EQ(copyData.SetIndexedSynchroStatus(2, 4), S_OK);
  int status = 0;
  ASSERT_EQ(r.GetMainData().GetIndexedSynchroStatus(2, status), S_OK);
  EXPECT_EQ(status, 4);

  // Self-assignment goes through a reference here. The count must stay at 4, for r, copy, assigned
  // and the handle copyData, so the assignment may neither lose nor add a reference.
  QORPLMSemanticRelation_TS& self = r;
  r = self;
  EXPECT_TRUE(r.GetMainID() == MakeID(1));
  EXPECT_EQ(Access::Refs(r.GetMainData()), 4u);
}

TEST(SemanticRelation, DataIsReleasedWithTheLastRelation)
{
  // The count is 3 while both relations live, 2 after the inner block, and 1 when only this
  // variable is left.
  QORPLMSemanticRelationData_TS data = Data(10);
  {
    QORPLMSemanticRelation_TS r(MakeID(1), data);
    {
      QORPLMSemanticRelation_TS copy(r);
      EXPECT_EQ(Access::Refs(data), 3u);
    }
    EXPECT_EQ(Access::Refs(data), 2u);
  }
  EXPECT_EQ(Access::Refs(data), 1u);
}

TEST(SemanticRelation, RelationsWithoutMainDataCompareWithoutStopping)
{
  QORPLMSemanticRelation_TS withData(MakeID(1), Data(10));
  QORPLMSemanticRelation_TS empty, otherEmpty;
  // A missing body differs from a present one in either order, and two missing bodies are equal,
  // so the comparison has to deal with the null body before it reads an IDRel.
  EXPECT_EQ(withData == empty, 0);
  EXPECT_EQ(empty == withData, 0);
  EXPECT_EQ(empty != withData, 1);
  EXPECT_EQ(empty == otherEmpty, 1);
}
