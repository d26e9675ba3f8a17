// PLMID column processor: three UUID columns and a type column become one boxed identifier;
// the sub-info decides what a row without a usable identifier means.
#include "QORA5TCLCsvRowDefinition_TS.h"

#include "QORPLMID_TS.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPlatformServices.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{
QORUuid MakeUuid(unsigned char iFirst)
{
  // Byte i is the first byte plus i. The three constants below therefore cover 10 to 1F, 20 to 2F
  // and 30 to 3F without overlap, and a mix-up of columns cannot go unnoticed.
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i)
    bytes[i] = static_cast<unsigned char>(iFirst + i);
  return QORUuid(bytes);
}

const QORUuid k_physical = MakeUuid(0x10);
const QORUuid k_second = MakeUuid(0x20);
const QORUuid k_third = MakeUuid(0x30);

// Physical, second and third identifiers in columns 1 to 3, the type in column 4.
QORA5::CsvRow IdRow(const char* iType = "Products")
{
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny(k_physical));
  row.AppendData(QOROmxAny(k_second));
  row.AppendData(QOROmxAny(k_third));
  row.AppendData(QOROmxAny(iType));
  // Four is what the processor tests count as complete. A test that needs a short row takes the
  // last field away afterwards.
  row.SetExpectedDataSize(4);
  return row;
}

std::vector<std::string> ErrorTexts(const QORA5::CsvRow& iRow)
{
  // Copies the messages into plain strings so that a test can compare the whole list at once. The
  // error list counts from 1.
  std::vector<std::string> out;
  for (int i = 1; i <= iRow.GetErrors().Size(); ++i)
    out.emplace_back(iRow.GetErrors()[i].TextView());
  return out;
}

// A definition holding one PLMID processor, and that processor.
class PLMIDDefinition
{
public:
  // The definition is reference counted: it is created with new and given up through Release, not
  // delete.
  PLMIDDefinition() : _def(new QORA5TCLCsvRowDefinition_TS()) {}
  ~PLMIDDefinition()
  {
    // Gives back the processor that Add got from GetProcessor. It stays null when Add was not
    // called or was refused, hence the test.
    if (_proc)
      _proc->Release();
    _def->Release();
  }
  // A copy would hold the same two pointers and release them a second time.
  PLMIDDefinition(const PLMIDDefinition&) = delete;
  PLMIDDefinition& operator=(const PLMIDDefinition&) = delete;

  HRESULT Add(int iSubInfo, int iPhysical = 1, int iSecond = 2, int iThird = 3, int iType = 4,
              bool iTypeShifts = true, QORPLMTypeId_Classification iClassification = QORPLMTypeId_Connection)
  {
    HRESULT hr;
    // Sub-infos 4 to 7 belong to the overload with two classifications, and the same one is passed
    // twice. Other values, including ones out of range, go to the shorter overload, so a refusal
    // can be tested through Add too.
    if (iSubInfo >= 4 && iSubInfo <= 7)
      hr = _def->AddPLMIDProcessor(static_cast<QORA5ProcessorSubInfo>(iSubInfo), iPhysical, iSecond, iThird, iType,
                                   iTypeShifts, iClassification, iClassification);
    else
      hr = _def->AddPLMIDProcessor(static_cast<QORA5ProcessorSubInfo>(iSubInfo), iPhysical, iSecond, iThird, iType,
                                   iTypeShifts, iClassification);
    // The processor is looked up only after success. After a refusal Proc() stays null, and the
    // caller gets the HRESULT to check.
    if (SUCCEEDED(hr))
    {
      EXPECT_EQ(S_OK, _def->GetProcessor(_PLMIDProc, iSubInfo, iClassification, _proc));
    }
    return hr;
  }
  // Both getters lend their pointer: the caller must not release it, and it is covered by this
  // object's references only while this object lives.
  QORA5TCLCsvRowDefinition_TS* Def() const { return _def; }
  QORA5AbstractProcessor* Proc() const { return _proc; }

private:
  QORA5TCLCsvRowDefinition_TS* _def;
  QORA5AbstractProcessor* _proc = nullptr;
};

QORPLMIDSimple_TS SimpleOf(const QOROmxAny& iValue)
{
  // Unboxes the value and expects exactly one simple identifier in it. The result is returned by
  // value because id is gone when the function ends.
  QORPLMID_TS id;
  EXPECT_EQ(S_OK, QORPLMOmxHelpers_TS::GetPLMID_TS(iValue, id, 1));
  EXPECT_EQ(1, id.GetNbSimpleIds());
  return id.GetSimpleId(1);
}

class PLMIDProcessor : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Some cases trigger assertions on purpose, so their output is kept off stderr. The counts are
    // cleared because the tests compare them with exact numbers.
    QORPlatformDiagnostics::SetReportToStderr(false);
    QORPlatformDiagnostics::ResetCounts();
  }
  void TearDown() override { QORPlatformDiagnostics::SetReportToStderr(true); }
};

// What the processor makes of a row, by sub-info.
enum class RowShape
{
  Full,            // four good columns
  PhysicalText,    // a text where the physical identifier should be
  PhysicalVoid,    // no value there
  ThreeFields,     // the type column is beyond the row
  ThreeFieldsRoot, // the same, root of an expand query
};
enum class Mandatory
{
  Absent,
  Zero,
  One,
  Text, // not an integer: reads as 0
};

// One row of the table: the input as sub-info, row shape and mandatory key, then everything the
// call is expected to leave behind. The return code and the row's own error state are listed apart
// because a call can fail without reporting anything on the row.
struct Situation
{
  const char* name;
  int subInfo;
  RowShape shape;
  Mandatory mandatory;
  HRESULT hr;
  bool value;           // value holds an identifier
  const char* reported; // error on the row, or null
  bool assertion;
  // True in just one case of the table, a full row with sub-info 1.
  bool rowPhysicalId;   // the row's physical identifier was set
};

// GoogleTest finds this by argument lookup and prints the case name in a failure message instead
// of the bytes of the structure.
void PrintTo(const Situation& iCase, std::ostream* ioOut)
{
  *ioOut << iCase.name;
}

class PLMIDSituations : public PLMIDProcessor, public ::testing::WithParamInterface<Situation>
{
};

TEST_P(PLMIDSituations, ResultValueAndReport)
{
  const Situation& c = GetParam();
  PLMIDDefinition def;
  ASSERT_EQ(S_OK, def.Add(c.subInfo));

  QORA5::CsvRow row = IdRow();
  // Starts from a good row and damages one thing, so a different result can be put down to that
  // change.
  switch (c.shape)
  {
  case RowShape::Full:
    break;
  case RowShape::PhysicalText:
    // The text has 32 hexadecimal digits like a written-out UUID, but its kind is text. The
    // processor does not convert it, so it counts as no identifier.
    row.Data()[0] = QOROmxAny("0123456789ABCDEF0123456789ABCDEF");
    break;
  case RowShape::PhysicalVoid:
    row.Data()[0] = QOROmxAny();
    break;
  case RowShape::ThreeFields:
  case RowShape::ThreeFieldsRoot:
    // Removes the type, which leaves three fields while the processor still looks for column 4.
    row.Data().pop_back();
    row.SetRootFromExpandQuery(c.shape == RowShape::ThreeFieldsRoot);
    break;
  }
  const QOROmxKeyString key = QORPLMDicCstDef::s().PLMIDMandatory;
  // Absent sets no key at all, which is not the same as zero. With sub-info 3, zero accepts the
  // row without an identifier, while a missing key fails and raises an assertion.
  if (c.mandatory == Mandatory::Zero)
    row.GetKeyValueBlock().SetValue(key, QOROmxAny(0));
  else if (c.mandatory == Mandatory::One)
    row.GetKeyValueBlock().SetValue(key, QOROmxAny(1));
  else if (c.mandatory == Mandatory::Text)
    row.GetKeyValueBlock().SetValue(key, QOROmxAny("1"));

  // Has to exist before the call, so that the record of an assertion raised in it is caught for
  // the check below.
  QORAsync::TraceCapture trace;
  QOROmxAny value;
  // The value starts void and must still be void whenever no identifier is expected, also when the
  // call returns S_OK.
  EXPECT_EQ(c.hr, def.Proc()->ProcessCsvRow(row, value));
  if (c.value)
  {
    const QORPLMIDSimple_TS simple = SimpleOf(value);
    EXPECT_TRUE(simple.GetPhysicalId() == k_physical);
    EXPECT_TRUE(simple.GetSecondId() == k_second);
    EXPECT_TRUE(simple.GetThirdId() == k_third);
    EXPECT_EQ(std::string("Products"), simple.GetTypeName().asCUS());
    EXPECT_EQ(QORPLMTypeId_Connection, simple.GetClassification());
    EXPECT_EQ(std::string("PLM1"), simple.GetStoreName().asCUS());
  }
  else
    EXPECT_TRUE(value.IsVoid());

  // A reported error also turns the row's status to E_FAIL. Without one the status stays S_OK even
  // if the call failed, as in Text2, where only the return code tells.
  if (c.reported)
  {
    EXPECT_EQ(std::vector<std::string>{c.reported}, ErrorTexts(row));
    EXPECT_EQ(E_FAIL, row.GetStatus());
  }
  else
  {
    EXPECT_TRUE(ErrorTexts(row).empty());
    EXPECT_EQ(S_OK, row.GetStatus());
  }

  // Exactly one or none: the counter was cleared in SetUp, and adding the processor with valid
  // columns raises no assertion.
  EXPECT_EQ(c.assertion ? 1 : 0, QORPlatformDiagnostics::AssertionCount());
  if (c.assertion)
  {
    bool found = false;
    for (const std::string& record : trace.Records())
      found = found || record.find("QORA5TCLPLMIDProcessor_TS.cpp:105") != std::string::npos;
    EXPECT_TRUE(found) << "assertion reported with the processor's source file and line 105";
  }

  QORUuid rowId;
  if (c.rowPhysicalId)
  {
    // Sub-info 1 also stores the physical identifier on the row itself; in the other cases of the
    // table the row's own identifier stays void.
    EXPECT_EQ(S_OK, row.GetPhysicalId().GetUuid(rowId));
    EXPECT_TRUE(rowId == k_physical);
  }
  else
    EXPECT_TRUE(row.GetPhysicalId().IsVoid());
}

// Short names that keep each case of the table on one line.
constexpr HRESULT OK = S_OK;
constexpr HRESULT FAIL = E_FAIL;
const char* const k_badNumber = "Finish : Bad number of data for PLMID";

// Without a usable physical identifier, sub-infos 1 and 2 fail, 4, 5 and 7 return S_OK with no
// value, and 3 follows the row's key. A missing column is another matter: even 5 fails and reports
// it, unless the row is the root of an expand query. The names become test name suffixes, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
  Cases, PLMIDSituations,
  ::testing::Values(
    Situation{"Full1RecordsRowId", 1, RowShape::Full, Mandatory::Absent, OK, true, nullptr, false, true},
    Situation{"Full2", 2, RowShape::Full, Mandatory::Absent, OK, true, nullptr, false, false},
    Situation{"Full3", 3, RowShape::Full, Mandatory::One, OK, true, nullptr, false, false},
    Situation{"Full5", 5, RowShape::Full, Mandatory::Absent, OK, true, nullptr, false, false},
    Situation{"Short2", 2, RowShape::ThreeFields, Mandatory::Absent, FAIL, false, k_badNumber, false, false},
    Situation{"Short5", 5, RowShape::ThreeFields, Mandatory::Absent, FAIL, false, k_badNumber, false, false},
    Situation{"ShortExpandRoot1", 1, RowShape::ThreeFieldsRoot, Mandatory::Absent, OK, false, nullptr, false, false},
    Situation{"Text1", 1, RowShape::PhysicalText, Mandatory::Absent, FAIL, false, nullptr, false, false},
    Situation{"Text2", 2, RowShape::PhysicalText, Mandatory::Absent, FAIL, false, nullptr, false, false},
    Situation{"Void2", 2, RowShape::PhysicalVoid, Mandatory::Absent, FAIL, false, nullptr, false, false},
    Situation{"Text4", 4, RowShape::PhysicalText, Mandatory::Absent, OK, false, nullptr, false, false},
    Situation{"Text5", 5, RowShape::PhysicalText, Mandatory::Absent, OK, false, nullptr, false, false},
    Situation{"Void7", 7, RowShape::PhysicalVoid, Mandatory::Absent, OK, false, nullptr, false, false},
    Situation{"Text3Accepted", 3, RowShape::PhysicalText, Mandatory::Zero, OK, false, nullptr, false, false},
    Situation{"Text3Mandatory", 3, RowShape::PhysicalText, Mandatory::One, FAIL, false, nullptr, false, false},
    Situation{"Text3NotAnInteger", 3, RowShape::PhysicalText, Mandatory::Text, OK, false, nullptr, false, false},
    Situation{"Text3NoKey", 3, RowShape::PhysicalText, Mandatory::Absent, FAIL, false, nullptr, true, false}),
  [](const ::testing::TestParamInfo<Situation>& iInfo) { return std::string(iInfo.param.name); });

// A column below 1 names no field: the definition refuses it, and a processor whose columns a
// shift moved below 1 treats them as columns beyond the row.
TEST_F(PLMIDProcessor, ColumnBelowOneNamesNoField)
{
  // One sub-info for each overload, as Add chooses between them by this number.
  for (int subInfo : {2, 5})
    for (int column = 0; column < 4; ++column)
    {
      int cols[4] = {1, 2, 3, 4};
      // Columns at an even index get 0 and the others -1, so both zero and a negative number are
      // tried.
      cols[column] = column % 2 ? -1 : 0;
      // Cleared on every pass, because each refused call is expected to raise exactly one
      // assertion.
      QORPlatformDiagnostics::ResetCounts();
      PLMIDDefinition def;
      EXPECT_EQ(E_INVALIDARG, def.Add(subInfo, cols[0], cols[1], cols[2], cols[3]))
        << "sub-info " << subInfo << ", column " << column;
      EXPECT_EQ(1, QORPlatformDiagnostics::AssertionCount());
      QORA5AbstractProcessor* none = nullptr;
      // Nothing may have been added by the refused call, so the lookup fails as well.
      EXPECT_EQ(E_FAIL, def.Def()->GetProcessor(_PLMIDProc, subInfo, QORPLMTypeId_Connection, none));
    }

  PLMIDDefinition def;
  // With the type column held fixed, the shift by -1 moves only the identifiers, from 1, 2, 3 to
  // 0, 1, 2. The first of them then names no field.
  ASSERT_EQ(S_OK, def.Add(2, 1, 2, 3, 4, /*iTypeShifts=*/false));
  def.Proc()->ShiftColumns(-1); // the physical identifier column becomes 0
  QORA5::CsvRow row = IdRow();
  QOROmxAny value;
  EXPECT_EQ(E_FAIL, def.Proc()->ProcessCsvRow(row, value));
  EXPECT_EQ(std::vector<std::string>{k_badNumber}, ErrorTexts(row));
  EXPECT_TRUE(value.IsVoid());

  QORA5::CsvRow root = IdRow();
  // The same shifted processor accepts the row once it is marked as an expand root, and reports
  // nothing, just as for a row that is too short.
  root.SetRootFromExpandQuery(true);
  EXPECT_EQ(S_OK, def.Proc()->ProcessCsvRow(root, value));
  EXPECT_TRUE(ErrorTexts(root).empty());
}

TEST_F(PLMIDProcessor, SecondAndThirdIdentifiersOfAnotherKindStayDefault)
{
  PLMIDDefinition def;
  ASSERT_EQ(S_OK, def.Add(2));
  QORA5::CsvRow row = IdRow();
  // A text and an integer stand where UUIDs belong. Only the physical identifier is required, so
  // these two are left null and the call still succeeds.
  row.Data()[1] = QOROmxAny("not a uuid");
  row.Data()[2] = QOROmxAny(12);
  QOROmxAny value;
  ASSERT_EQ(S_OK, def.Proc()->ProcessCsvRow(row, value));
  const QORPLMIDSimple_TS simple = SimpleOf(value);
  EXPECT_TRUE(simple.GetPhysicalId() == k_physical);
  EXPECT_TRUE(simple.GetSecondId().IsNull());
  EXPECT_TRUE(simple.GetThirdId().IsNull());
}

TEST_F(PLMIDProcessor, EmptyTypeNameIsReportedAfterTheRowIdIsRecorded)
{
  // Sub-info 6 is included to show that an empty type fails there too, although the neighbouring
  // sub-infos accept a row without a physical identifier.
  for (int subInfo : {1, 2, 6})
  {
    PLMIDDefinition def;
    ASSERT_EQ(S_OK, def.Add(subInfo));
    QORA5::CsvRow row = IdRow("");
    QOROmxAny value;
    EXPECT_EQ(E_FAIL, def.Proc()->ProcessCsvRow(row, value)) << subInfo;
    EXPECT_EQ(std::vector<std::string>{"Finish : Bad PLMID returned"}, ErrorTexts(row));
    EXPECT_EQ(E_FAIL, row.GetStatus());
    EXPECT_TRUE(value.IsVoid());
    QORUuid rowId;
    // With sub-info 1 the row keeps its physical identifier although the call fails, because it is
    // recorded before the type name is judged. With 2 and 6 it is never set, so reading it fails.
    EXPECT_EQ(subInfo == 1 ? S_OK : E_FAIL, row.GetPhysicalId().GetUuid(rowId)) << subInfo;
  }
}

TEST_F(PLMIDProcessor, TypeNameOfAnotherKindIsItsText)
{
  PLMIDDefinition def;
  ASSERT_EQ(S_OK, def.Add(2, 1, 2, 3, 4, true, QORPLMTypeId_BusinessObject));
  QORA5::CsvRow row = IdRow();
  // An integer in the type column is turned into text, so 77 becomes the type name "77" and not an
  // error.
  row.Data()[3] = QOROmxAny(77);
  QOROmxAny value;
  ASSERT_EQ(S_OK, def.Proc()->ProcessCsvRow(row, value));
  EXPECT_EQ(std::string("77"), SimpleOf(value).GetTypeName().asCUS());
}

TEST_F(PLMIDProcessor, ClassificationFollowsTheMarshallingRule)
{
  // The classification asked for is not always the one stored. Connection stays 2 for "Products"
  // but becomes 7 for "Part"; BusinessObject stays 1 for "Part"; Unknown gives 7 even for
  // "Products".
  struct Case
  {
    QORPLMTypeId_Classification classification;
    const char* type;
    int expected;
  } cases[] = {
    {QORPLMTypeId_Connection, "Products", 2},
    {QORPLMTypeId_Connection, "Part", 7},
    {QORPLMTypeId_BusinessObject, "Part", 1},
    {QORPLMTypeId_Unknown, "Products", 7},
  };
  for (const Case& c : cases)
  {
    PLMIDDefinition def;
    ASSERT_EQ(S_OK, def.Add(2, 1, 2, 3, 4, true, c.classification));
    QORA5::CsvRow row = IdRow(c.type);
    QOROmxAny value;
    ASSERT_EQ(S_OK, def.Proc()->ProcessCsvRow(row, value));
    EXPECT_EQ(c.expected, SimpleOf(value).GetClassification()) << c.type;
  }
}

TEST_F(PLMIDProcessor, ShiftColumnsMovesTheTypeColumnOnlyWhenAsked)
{
  // Columns 1..10: the type at 4 and at 10, the identifiers at 7, 8, 9.
  QORA5::CsvRow row;
  // Columns 1 to 3 hold integers, so a processor that had not moved its identifier columns would
  // fail on this row.
  for (int i = 1; i <= 6; ++i)
    row.AppendData(i == 4 ? QOROmxAny("Fixed") : QOROmxAny(i));
  row.AppendData(QOROmxAny(k_physical));
  row.AppendData(QOROmxAny(k_second));
  row.AppendData(QOROmxAny(k_third));
  row.AppendData(QOROmxAny("Moved"));

  for (bool shifts : {false, true})
  {
    PLMIDDefinition def;
    ASSERT_EQ(S_OK, def.Add(2, 1, 2, 3, 4, shifts));
    // Adds 6 to the identifier columns, so 1, 2, 3 become 7, 8, 9. The type column goes from 4 to
    // 10 only if the flag given to Add was true; otherwise it still reads "Fixed".
    def.Proc()->ShiftColumns(6);
    QOROmxAny value;
    ASSERT_EQ(S_OK, def.Proc()->ProcessCsvRow(row, value)) << shifts;
    const QORPLMIDSimple_TS simple = SimpleOf(value);
    EXPECT_TRUE(simple.GetPhysicalId() == k_physical);
    EXPECT_TRUE(simple.GetSecondId() == k_second);
    EXPECT_TRUE(simple.GetThirdId() == k_third);
    EXPECT_EQ(std::string(shifts ? "Moved" : "Fixed"), simple.GetTypeName().asCUS());
  }
}

TEST_F(PLMIDProcessor, AppendedDefinitionMovesTheIdentifierColumns)
{
  QORA5TCLCsvRowDefinition_TS* first = new QORA5TCLCsvRowDefinition_TS();
  // Two columns in the first definition mean that the appended processor has to move by two.
  for (int i = 0; i < 2; ++i)
    first->AddColumn(QORA5::FieldDescription("c", QORA5::FieldText));
  PLMIDDefinition second;
  // Sub-info 1 is used so that the row's own identifier can be checked as well. The last argument
  // keeps the type column at 4 during the move.
  ASSERT_EQ(S_OK, second.Add(1, 1, 2, 3, 4, false));
  first->AppendDefinition(second.Def());

  // Type stays in column 4, identifiers now in 3, 4 and 5: column 4 is both a UUID and the
  // type, so the type reads as that UUID's text.
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny("x"));
  row.AppendData(QOROmxAny("y"));
  row.AppendData(QOROmxAny(k_physical));
  row.AppendData(QOROmxAny(k_second));
  row.AppendData(QOROmxAny(k_third));
  row.SetExpectedDataSize(5);
  first->Finish(row);
  // Results are stored under their processor. Looking up with the pointer from the second
  // definition works because the first one runs that same processor after the append.
  const QOROmxAny* stored = row.GetProcessedData(second.Proc());
  ASSERT_NE(nullptr, stored);
  const QORPLMIDSimple_TS simple = SimpleOf(*stored);
  EXPECT_TRUE(simple.GetPhysicalId() == k_physical);
  EXPECT_TRUE(simple.GetThirdId() == k_third);
  // The expected type name comes from the same conversion to text applied to the second UUID, so
  // the test does not fix how that text looks.
  EXPECT_EQ(static_cast<QORUnicodeString>(QOROmxAny(k_second)).Std(), simple.GetTypeName().asCUS());
  QORUuid rowId;
  EXPECT_EQ(S_OK, row.GetPhysicalId().GetUuid(rowId));
  EXPECT_TRUE(rowId == k_physical);
  // Releases the test's own reference to the first definition. The second one is released by its
  // holder at the end of the scope.
  first->Release();
}

TEST_F(PLMIDProcessor, FinishStoresTheBoxedIdentifier)
{
  PLMIDDefinition def;
  ASSERT_EQ(S_OK, def.Add(1));
  QORA5::CsvRow row = IdRow();
  // Finish runs the processors of the definition. The result is not returned but kept in the row,
  // where it is found by processor.
  def.Def()->Finish(row);
  const QOROmxAny* stored = row.GetProcessedData(def.Proc());
  ASSERT_NE(nullptr, stored);
  EXPECT_TRUE(SimpleOf(*stored).GetPhysicalId() == k_physical);
}

TEST_F(PLMIDProcessor, AddChecksTheSubInfoRangeOfEachOverload)
{
  // The shorter overload takes 1 to 3 and the one with eight arguments 4 to 7. The cases lie on
  // and just outside those limits, and 3 and 4 are tried with both overloads, since each is valid
  // in only one.
  struct Case
  {
    int subInfo;
    bool eightArguments;
    HRESULT expected;
  } cases[] = {
    {0, false, E_INVALIDARG}, {1, false, S_OK}, {3, false, S_OK}, {4, false, E_INVALIDARG}, {8, false, E_INVALIDARG},
    {3, true, E_INVALIDARG},  {4, true, S_OK},  {7, true, S_OK},  {8, true, E_INVALIDARG},  {-1, true, E_INVALIDARG},
  };
  for (const Case& c : cases)
  {
    QORPlatformDiagnostics::ResetCounts();
    QORA5TCLCsvRowDefinition_TS* def = new QORA5TCLCsvRowDefinition_TS();
    const QORA5ProcessorSubInfo subInfo = static_cast<QORA5ProcessorSubInfo>(c.subInfo);
    HRESULT hr = c.eightArguments
                   ? def->AddPLMIDProcessor(subInfo, 1, 2, 3, 4, true, QORPLMTypeId_Connection, QORPLMTypeId_Connection)
                   : def->AddPLMIDProcessor(subInfo, 1, 2, 3, 4, true, QORPLMTypeId_Connection);
    EXPECT_EQ(c.expected, hr) << c.subInfo << " eight " << c.eightArguments;
    QORA5AbstractProcessor* proc = nullptr;
    QORA5AbstractRecordBuilder* builder = nullptr;
    // Taken after the call, so it shows what the definition holds now; a refused call leaves
    // nothing to step to.
    auto it = def->GetBuildersIterator();
    if (c.expected == S_OK)
    {
      EXPECT_EQ(0, QORPlatformDiagnostics::AssertionCount());
      // Next yields the processor together with its record builder. Both were made by the one Add
      // call and carry the same kind and sub-info.
      EXPECT_TRUE(it.Next(proc, builder));
      EXPECT_EQ(_PLMIDProc, proc->GetKind());
      EXPECT_EQ(c.subInfo, proc->GetSubInfo());
      EXPECT_EQ(_PLMIDProc, builder->GetKind());
      EXPECT_EQ(c.subInfo, builder->GetSubInfo());
    }
    else
    {
      EXPECT_EQ(1, QORPlatformDiagnostics::AssertionCount());
      EXPECT_FALSE(it.Next(proc, builder)); // the definition is unchanged
      EXPECT_EQ(E_FAIL, def->GetProcessor(_PLMIDProc, c.subInfo, QORPLMTypeId_Connection, proc));
    }
    def->Release();
  }
}

TEST_F(PLMIDProcessor, EightArgumentOverloadKeepsTwoClassifications)
{
  QORA5TCLCsvRowDefinition_TS* def = new QORA5TCLCsvRowDefinition_TS();
  // Two different classifications are passed so that the checks can tell which goes to the
  // processor and which to the builder.
  ASSERT_EQ(S_OK, def->AddPLMIDProcessor(_PLMIDOptional5, 1, 2, 3, 4, true, QORPLMTypeId_Connection,
                                         QORPLMTypeId_BusinessObject));
  auto it = def->GetBuildersIterator();
  QORA5AbstractProcessor* proc = nullptr;
  QORA5AbstractRecordBuilder* builder = nullptr;
  ASSERT_TRUE(it.Next(proc, builder));
  EXPECT_EQ(QORPLMTypeId_Connection, proc->GetClassification());
  // The cast relies on a PLMID processor being paired with a PLMID builder; nothing else was added
  // to this definition.
  EXPECT_EQ(QORPLMTypeId_BusinessObject, static_cast<QORA5PLMIDRecordBuilder*>(builder)->GetClassification());

  // The processor builds with its own classification.
  QORA5::CsvRow row = IdRow("Products");
  QOROmxAny value;
  ASSERT_EQ(S_OK, proc->ProcessCsvRow(row, value));
  // "Products" is a type for which Connection is kept, so the stored value shows that the
  // processor's classification was used and not the builder's.
  EXPECT_EQ(QORPLMTypeId_Connection, SimpleOf(value).GetClassification());
  // Only the definition is released: the pointers obtained through the iterator are not given
  // back, unlike the one from GetProcessor.
  def->Release();
}

TEST_F(PLMIDProcessor, SevenArgumentOverloadGivesTheBuilderTheSameClassification)
{
  QORA5TCLCsvRowDefinition_TS* def = new QORA5TCLCsvRowDefinition_TS();
  ASSERT_EQ(S_OK, def->AddPLMIDProcessor(_PLMIDPlain, 1, 2, 3, 4, false, QORPLMTypeId_BusinessObject));
  auto it = def->GetBuildersIterator();
  QORA5AbstractProcessor* proc = nullptr;
  QORA5AbstractRecordBuilder* builder = nullptr;
  ASSERT_TRUE(it.Next(proc, builder));
  EXPECT_EQ(QORPLMTypeId_BusinessObject, proc->GetClassification());
  EXPECT_EQ(QORPLMTypeId_BusinessObject, static_cast<QORA5PLMIDRecordBuilder*>(builder)->GetClassification());
  // A second step finds nothing, so the call added a single pair.
  EXPECT_FALSE(it.Next(proc, builder));
  def->Release();
}
} // namespace
