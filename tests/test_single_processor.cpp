// Single-value column processor: one column of a row becomes one value.
#include "QORA5TCLSingleProcessor_TS.h"

#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Byte i is iFirst + i * 0x11, cut to eight bits: MakeUuid(0x0A) starts 0A 1B 2C and ends in 09,
// because 0x0A + 0xFF wraps. The sixteen bytes all differ, so a swapped or repeated byte shows in
// a comparison.
QORUuid MakeUuid(unsigned char iFirst)
{
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i)
    bytes[i] = static_cast<unsigned char>(iFirst + i * 0x11);
  return QORUuid(bytes);
}

// A row of iCount text fields "v1", "v2", ...
QORA5::CsvRow TextRow(int iCount)
{
  // Fields count from 1, so column n holds "v" followed by n, and a test can tell from the text
  // which column was read. An iCount of 0 gives a row without fields.
  QORA5::CsvRow row;
  for (int i = 1; i <= iCount; ++i)
    row.AppendData(QOROmxAny(("v" + std::to_string(i)).c_str()));
  row.SetExpectedDataSize(iCount);
  return row;
}

std::string LastErrorText(const QORA5::CsvRow& iRow)
{
  const QOROmxAny& errors = iRow.GetErrors();
  // The error list is indexed from 1, so its last entry sits at Size(). An empty list has no such
  // entry and gives an empty text.
  if (errors.Size() == 0)
    return std::string();
  return std::string(errors[errors.Size()].TextView());
}

// The caller owns the one reference the new processor starts with, and hands it to a Held to have
// it released.
QORA5TCLSingleProcessor_TS* NewSingle(int iIndex, QORA5ProcessorSubInfo iSubInfo = _SubInfoNone,
                                      unsigned char iShiftable = 1)
{
  return new QORA5TCLSingleProcessor_TS(_AttributeProc, iSubInfo, iIndex, QORPLMTypeId_BusinessObject, iShiftable);
}

// Releases the processor at the end of a test.
struct Held
{
  // Takes over the reference that came with new and adds none. Copying is deleted because two
  // holders would release that single reference twice.
  explicit Held(QORA5TCLSingleProcessor_TS* iProc) : p(iProc) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Runs on every way out of a test, including the early return of a failed ASSERT.
  ~Held() { p->Release(); }
  QORA5TCLSingleProcessor_TS* operator->() const { return p; }
  QORA5TCLSingleProcessor_TS* p;
};
} // namespace

TEST(SingleProcessor, ConstructorStoresKindSubInfoAndClassification)
{
  Held proc(new QORA5TCLSingleProcessor_TS(_AttributeProc, _AttributeReserved, 4, QORPLMTypeId_Connection, 1));
  EXPECT_EQ(proc->GetKind(), _AttributeProc);
  EXPECT_EQ(proc->GetSubInfo(), _AttributeReserved);
  EXPECT_EQ(proc->GetClassification(), QORPLMTypeId_Connection);
  EXPECT_EQ(proc->GetRefCount(), 1u);

  // The copy takes over the settings but not the reference count, which starts at 1 again. It
  // lives on the stack and is left to its scope, not to a Held.
  QORA5TCLSingleProcessor_TS copy(*proc.p);
  EXPECT_EQ(copy.GetKind(), _AttributeProc);
  EXPECT_EQ(copy.GetSubInfo(), _AttributeReserved);
  EXPECT_EQ(copy.GetClassification(), QORPLMTypeId_Connection);
  EXPECT_EQ(copy.GetIndex(), 4);
  EXPECT_EQ(copy.GetShiftable(), 1);
  EXPECT_EQ(copy.GetRefCount(), 1u);
}

TEST(SingleProcessor, CopiesTheFieldOfAnyKind)
{
  // One field each of integer, uuid, long text, list and void. The void field in column 5 is a
  // field that exists, so reading it succeeds, unlike a column outside the row.
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny(42));
  row.AppendData(QOROmxAny(MakeUuid(1)));
  row.AppendData(QOROmxAny("a text longer than the inline room of a variant"));
  QOROmxAny list;
  list.Append(QOROmxAny("x"));
  list.Append(QOROmxAny("y"));
  row.AppendData(list);
  row.AppendData(QOROmxAny());

  for (int column = 1; column <= row.GetNbData(); ++column)
  {
    SCOPED_TRACE(column);
    Held proc(NewSingle(column));
    QOROmxAny value;
    EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
    EXPECT_EQ(value, row.GetData(column));
    EXPECT_EQ(value.Kind(), row.GetData(column).Kind());
  }
  EXPECT_EQ(row.GetStatus(), S_OK);
  EXPECT_EQ(row.GetErrors().Size(), 0);
}

// Columns outside the row: beyond it, and below 1 (which names no field either).
TEST(SingleProcessor, ColumnOutsideTheRow)
{
  struct Case
  {
    int column;
    int fields;
    bool expandRoot;
  };
  // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  // The last case asks for column 1 of a row without fields.
  const Case cases[] = {
    {3, 2, false}, {0, 3, false}, {-1, 3, false}, {-2147483647 - 1, 3, false},
    {3, 2, true},  {0, 3, true},  {-1, 3, true},  {1, 0, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE("column " + std::to_string(c.column) + ", fields " + std::to_string(c.fields) +
                 (c.expandRoot ? ", expand root" : ""));
    Held proc(NewSingle(c.column));
    QORA5::CsvRow row = TextRow(c.fields);
    // With this flag the same missing columns are accepted: the value stays void and the row
    // records no error.
    row.SetRootFromExpandQuery(c.expandRoot);
    QOROmxAny value;
    // The check answers 0 whether or not the flag is set. It runs before ProcessCsvRow, and a
    // single error is counted afterwards, so the two calls together may report the problem only
    // once.
    EXPECT_EQ(proc->CheckIntegrity(row), 0);
    HRESULT hr = proc->ProcessCsvRow(row, value);
    EXPECT_TRUE(value.IsVoid());
    if (c.expandRoot)
    {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(row.GetStatus(), S_OK);
      EXPECT_EQ(row.GetErrors().Size(), 0);
    }
    else
    {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(row.GetStatus(), E_FAIL);
      ASSERT_EQ(row.GetErrors().Size(), 1);
      EXPECT_EQ(LastErrorText(row), "Finish : Bad number of data for basic M1 attribute");
    }
  }
}

TEST(SingleProcessor, LastColumnOfTheRowIsRead)
{
  // Column 3 of 3 is the upper limit: a range check that is off by one would refuse it.
  Held proc(NewSingle(3));
  QORA5::CsvRow row = TextRow(3);
  EXPECT_EQ(proc->CheckIntegrity(row), 1);
  QOROmxAny value;
  EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
  EXPECT_EQ(value.TextView(), "v3");
  EXPECT_EQ(proc->GetSingle(row).TextView(), "v3");
}

TEST(SingleProcessor, IdentifierSubInfosGiveThirtyTwoHexDigits)
{
  const QORUuid uuid = MakeUuid(0x0A);
  // Room for 32 digits and the terminator. The conversion is given a length of 32, so the closing
  // NUL is set by hand before the buffer is used as a text.
  char expected[33];
  ASSERT_EQ(QOROmx::UuidToHex(uuid, expected, 32, 0), 32);
  expected[32] = '\0';

  for (QORA5ProcessorSubInfo subInfo : {_AttributeIdAsText12, _AttributeIdAsText13, _AttributeIdAsText14})
  {
    SCOPED_TRACE(static_cast<int>(subInfo));
    QORA5::CsvRow row;
    row.AppendData(QOROmxAny("before"));
    row.AppendData(QOROmxAny(uuid));
    Held proc(NewSingle(2, subInfo));
    QOROmxAny value;
    EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
    EXPECT_EQ(value.Kind(), omx_string);
    EXPECT_EQ(value.TextView(), std::string(expected));
    EXPECT_EQ(value.TextView().size(), 32u);
  }
}

TEST(SingleProcessor, IdentifierSubInfoOnAFieldWithoutUuidGivesTheDefaultOne)
{
  // Text, integer and void fields are no failure with this sub-info: each gives 32 zeros with
  // S_OK, and the row stays without errors.
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny("not a uuid"));
  row.AppendData(QOROmxAny(7));
  row.AppendData(QOROmxAny());
  for (int column = 1; column <= 3; ++column)
  {
    SCOPED_TRACE(column);
    Held proc(NewSingle(column, _AttributeIdAsText13));
    QOROmxAny value;
    EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
    EXPECT_EQ(value.TextView(), std::string(32, '0'));
  }
  EXPECT_EQ(row.GetStatus(), S_OK);
  EXPECT_EQ(row.GetErrors().Size(), 0);
}

TEST(SingleProcessor, OtherSubInfosKeepTheUuidAsIs)
{
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny(MakeUuid(3)));
  // The counterpart of the identifier sub-infos: with this one the same kind of field keeps the
  // kind omx_uuid and is not turned into text.
  Held proc(NewSingle(1, _AttributeInterface));
  QOROmxAny value;
  EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
  EXPECT_EQ(value.Kind(), omx_uuid);
}

TEST(SingleProcessor, ShiftColumnsMovesOnlyWhenShiftableIsOne)
{
  struct Case
  {
    unsigned char shiftable;
    int expectedIndex;
  };
  // Only the exact value 1 allows the move, from 2 to 2 + 4 = 6. The values 0, 2 and 255 leave the
  // index at 2, so the flag cannot be tested as simply nonzero. The row has six fields so that the
  // moved column exists.
  for (const Case& c : {Case{1, 6}, Case{0, 2}, Case{2, 2}, Case{255, 2}})
  {
    SCOPED_TRACE(static_cast<int>(c.shiftable));
    Held proc(NewSingle(2, _SubInfoNone, c.shiftable));
    proc->ShiftColumns(4);
    EXPECT_EQ(proc->GetIndex(), c.expectedIndex);
    QORA5::CsvRow row = TextRow(6);
    QOROmxAny value;
    EXPECT_EQ(proc->ProcessCsvRow(row, value), S_OK);
    EXPECT_EQ(value.TextView(), "v" + std::to_string(c.expectedIndex));
  }
}

TEST(SingleProcessor, ShiftBelowColumnOneNamesNoField)
{
  Held proc(NewSingle(2));
  // 2 - 2 gives column 0. The shift itself is accepted, and the failure appears only when a row is
  // processed.
  proc->ShiftColumns(-2);
  QORA5::CsvRow row = TextRow(3);
  QOROmxAny value;
  EXPECT_EQ(proc->ProcessCsvRow(row, value), E_FAIL);
  EXPECT_EQ(LastErrorText(row), "Finish : Bad number of data for basic M1 attribute");
}

TEST(SingleProcessor, SetTypeIndexReplacesTheColumn)
{
  Held proc(NewSingle(1));
  // Sets the column to 5; adding to the old index would give 6 and the last two checks would fail.
  // The row starts with four fields, so the check turns from 0 to 1 once "v5" is appended.
  proc->SetTypeIndex(5);
  QORA5::CsvRow row = TextRow(4);
  EXPECT_EQ(proc->CheckIntegrity(row), 0);
  row.AppendData(QOROmxAny("v5"));
  EXPECT_EQ(proc->CheckIntegrity(row), 1);
  EXPECT_EQ(proc->GetSingle(row).TextView(), "v5");
}
