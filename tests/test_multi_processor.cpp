// Multi-value column processor: a run of consecutive columns becomes one list.
#include "QORA5TCLMultiProcessor_TS.h"

#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A row of iCount int fields 1, 2, ... (field n holds n).
QORA5::CsvRow IntRow(int iCount)
{
  QORA5::CsvRow row;
  for (int i = 1; i <= iCount; ++i)
    row.AppendData(QOROmxAny(i));
  row.SetExpectedDataSize(iCount);
  return row;
}

// Reads the list from index 1. An element that is no integer is reported and still adds a 0, so
// the later ones keep their positions.
std::vector<int> Ints(const QOROmxAny& iList)
{
  std::vector<int> out;
  for (int i = 1; i <= iList.Size(); ++i)
  {
    int v = 0;
    EXPECT_EQ(iList[i].GetInteger(v), S_OK);
    out.push_back(v);
  }
  return out;
}

// Owns the reference that comes with new and gives it back at the end of the scope. Copying is
// deleted because two holders would release the same reference twice.
struct Held
{
  explicit Held(QORA5TCLMultiProcessor_TS* iProc) : p(iProc) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { p->Release(); }
  QORA5TCLMultiProcessor_TS* operator->() const { return p; }
  QORA5TCLMultiProcessor_TS* p;
};

// Held cannot be copied; returning it works because the object is constructed directly in the
// caller's variable.
Held NewMulti(int iNbElem, int iFirst)
{
  return Held(new QORA5TCLMultiProcessor_TS(_SDProc, _SubInfoNone, iNbElem, iFirst, QORPLMTypeId_Other));
}
} // namespace

TEST(MultiProcessor, ReadsTheRunInColumnOrder)
{
  Held proc = NewMulti(3, 5);
  EXPECT_EQ(proc->GetKind(), _SDProc);
  EXPECT_EQ(proc->GetClassification(), QORPLMTypeId_Other);
  // Eight fields for a run of three from column 5: there are columns on both sides of the run, and
  // none of them may appear in the list.
  QORA5::CsvRow row = IntRow(8);
  EXPECT_EQ(proc->CheckIntegrity(row), 1);
  QOROmxAny value;
  EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
  EXPECT_TRUE(value.IsList());
  EXPECT_EQ(Ints(value), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(Ints(proc->GetMulti(row)), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(row.GetStatus(), S_OK);
}

TEST(MultiProcessor, SingleColumnRunIsStillAList)
{
  Held proc = NewMulti(1, 2);
  QORA5::CsvRow row = IntRow(2);
  QOROmxAny value;
  EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
  EXPECT_TRUE(value.IsList());
  EXPECT_EQ(Ints(value), (std::vector<int>{2}));
}

// Too few columns fails, also on the root row of an expand query; a column below 1 names no
// field; the value stays as it came.
TEST(MultiProcessor, RunOutsideTheRowFails)
{
  struct Case
  {
    int nbElem;
    int first;
    int fields;
    bool expandRoot;
  };
  // In the first two rows the run needs columns 5 to 7 and the row ends at 6. The next three start
  // below column 1 although there are fields enough, and the last has no fields at all.
  const Case cases[] = {
    {3, 5, 6, false}, {3, 5, 6, true}, {2, 0, 5, false}, {2, -1, 5, false}, {1, 0, 5, false}, {3, 1, 0, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.nbElem) + " from " + std::to_string(c.first) + " in " + std::to_string(c.fields));
    Held proc = NewMulti(c.nbElem, c.first);
    QORA5::CsvRow row = IntRow(c.fields);
    row.SetRootFromExpandQuery(c.expandRoot);
    EXPECT_EQ(proc->CheckIntegrity(row), 0);
    // A text, so that even an emptied or partly filled list would be noticed after the failure.
    QOROmxAny value("untouched");
    EXPECT_EQ(proc->ProcessCsvRow(row, value), E_FAIL);
    EXPECT_EQ(value.TextView(), "untouched");
    EXPECT_EQ(row.GetStatus(), E_FAIL);
    // The integrity check and the processing together leave a single error.
    ASSERT_EQ(row.GetErrors().Size(), 1);
    EXPECT_EQ(row.GetErrors()[1].TextView(), "Finish : Bad number of data for SD");
  }
}

TEST(MultiProcessor, ShiftColumnsMovesEveryColumn)
{
  Held proc = NewMulti(3, 5);
  proc->ShiftColumns(10);
  EXPECT_EQ(proc->GetIndexAt(0), 15);
  EXPECT_EQ(proc->GetIndexAt(2), 17);
  // Slot 3 lies behind the run and keeps its -1; shifted like the others it would hold 9.
  EXPECT_EQ(proc->GetIndexAt(3), -1);
  QOROmxAny value;
  // One field short of the last shifted column, 17; the row after it has just enough.
  QORA5::CsvRow shortRow = IntRow(16);
  EXPECT_EQ(proc->ProcessCsvRow(shortRow, value), E_FAIL);
  QORA5::CsvRow row = IntRow(17);
  EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
  EXPECT_EQ(Ints(value), (std::vector<int>{15, 16, 17}));

  // The shift applies whatever the sub-info.
  Held other(new QORA5TCLMultiProcessor_TS(_SDProc, _AttributeIdAsText13, 2, 1, QORPLMTypeId_Other));
  other->ShiftColumns(-1);
  QORA5::CsvRow row3 = IntRow(3);
  EXPECT_EQ(other->ProcessCsvRow(row3, value), E_FAIL); // column 0 names no field
}

TEST(MultiProcessor, FortyNineElementsFitWithOneSlotLeft)
{
  Held proc = NewMulti(49, 2);
  EXPECT_EQ(proc->GetNbElem(), 49);
  // Slot 48 holds the last column, 2 + 48 = 50, and slot 49 is the one left unused.
  EXPECT_EQ(proc->GetIndexAt(48), 50);
  EXPECT_EQ(proc->GetIndexAt(49), -1);
  proc->ShiftColumns(1);
  EXPECT_EQ(proc->GetIndexAt(48), 51);
  EXPECT_EQ(proc->GetIndexAt(49), -1);
  QORA5::CsvRow row = IntRow(51);
  QOROmxAny value;
  EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
  // Must hold before element 49 is read below.
  ASSERT_EQ(value.Size(), 49);
  int first = 0;
  int last = 0;
  value[1].GetInteger(first);
  value[49].GetInteger(last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 51);
}

TEST(MultiProcessor, CopyKeepsEverything)
{
  // The constructor arguments differ from those of NewMulti, so a member that the copy sets to a
  // fixed value instead of taking it over is more likely to show.
  Held proc(new QORA5TCLMultiProcessor_TS(_SDProc, _AttributeReserved, 4, 3, QORPLMTypeId_Connection));
  QORA5TCLMultiProcessor_TS copy(*proc.p);
  EXPECT_EQ(copy.GetKind(), _SDProc);
  EXPECT_EQ(copy.GetSubInfo(), _AttributeReserved);
  EXPECT_EQ(copy.GetClassification(), QORPLMTypeId_Connection);
  EXPECT_EQ(copy.GetNbElem(), 4);
  // Goes over all slots, so the unused ones behind the four columns must match too.
  for (int slot = 0; slot < QORA5TCLMultiProcessor_TS::MaxIndexes; ++slot)
    EXPECT_EQ(copy.GetIndexAt(slot), proc->GetIndexAt(slot));
  // A copy is its own object: shifting it leaves the original alone.
  copy.ShiftColumns(1);
  EXPECT_EQ(proc->GetIndexAt(0), 3);
  EXPECT_EQ(copy.GetIndexAt(0), 4);
}

TEST(MultiProcessorDeathTest, FiftyOrMoreElementsIsFatal)
{
  // 50 is the first count refused, as 49 still fits. The pattern includes the source line of the
  // assertion, so moving that assertion in its file means changing the number here.
  EXPECT_DEATH(NewMulti(50, 1), "AssertionFailed:_nbElem<50.*QORA5TCLMultiProcessor_TS\\.cpp:18");
  EXPECT_DEATH(NewMulti(1000, 1), "AssertionFailed:_nbElem<50");
}

// The run's last column would lie before the slots: refused like the upper limit.
TEST(MultiProcessorDeathTest, NoElementIsFatal)
{
  // Each construction runs in a child process, which the failed assertion ends; the pattern is
  // matched against what it wrote to stderr.
  EXPECT_DEATH(NewMulti(0, 1), "AssertionFailed:_nbElem>0.*QORA5TCLMultiProcessor_TS\\.cpp");
  EXPECT_DEATH(NewMulti(-3, 1), "AssertionFailed:_nbElem>0");
}
