// The relation and path-type processor itself: adding it to a definition, construction and
// its fatal checks, the owner column and physical identifier, dispatch, column accessors and
// column shifting.
#include "sr_pt_processor_fixture.h"

using namespace srpt;

namespace
{
// Owns one reference to a processor built directly.
struct Proc
{
  // Takes over the caller's reference without adding one, and the destructor gives it back.
  // Copying is deleted because two holders would release the same reference twice.
  explicit Proc(QORA5TCLSRAndPTProcessor_TS* iP) : p(iP) {}
  Proc(const Proc&) = delete;
  Proc& operator=(const Proc&) = delete;
  ~Proc() { p->Release(); }
  QORA5TCLSRAndPTProcessor_TS* operator->() const { return p; }
  QORA5TCLSRAndPTProcessor_TS* p;
};

// Column i is named "a" plus i, so a name found in the attribute map tells which column it was
// taken from.
QOROmxArray<QORA5::FieldDescription> Descriptions(int iCount)
{
  QOROmxArray<QORA5::FieldDescription> descs;
  for (int i = 1; i <= iCount; ++i)
    descs.Append(QORA5::FieldDescription(("a" + std::to_string(i)).c_str(), QORA5::FieldText));
  return descs;
}

// Returns a raw pointer whose reference the caller must release, normally by handing it to Proc.
// The death tests call it bare because the constructor is expected not to return there.
QORA5TCLSRAndPTProcessor_TS* NewProcessor(QORA5Processor iKind, QORA5ProcessorSubInfo iSubInfo, int iNbAttr,
                                          const QOROmxArray<QORA5::FieldDescription>& iDescs,
                                          int iIdentifierColumn = ColIds,
                                          QORPLMPathDataEnum::ePathStateOfLoading iState =
                                            QORPLMPathDataEnum::ePathFullyLoaded)
{
  return new QORA5TCLSRAndPTProcessor_TS(iKind, iSubInfo, ColType, ColOwner, ColPathTypes, iIdentifierColumn, iDescs,
                                         ColFirstAttr, iNbAttr, iState, QORPLMTypeId_Connection);
}
} // namespace

TEST(SRAndPTFrame, AddChoosesTheSubInfo)
{
  // The last two cases log an abend each. They are checked through the count, so the report on
  // standard error is switched off.
  QORPlatformDiagnostics::SetReportToStderr(false);
  struct Case
  {
    QORA5Processor kind;
    unsigned char isKindOfSR, isSlimSR;
    int subInfo;
    int abends;
  };
  // The two flags are read differently. isSlimSR counts as set for 1, 2 and 7 alike, but
  // isKindOfSR only for exactly 1, so 2 gives _PurePathType. A relation processor with that
  // sub-info logs one abend and is still added.
  const Case cases[] = {
    {_SRProc, 1, 0, _SRNotSlim, 0},      {_SRProc, 1, 1, _SRSlim, 0},
    {_SRProc, 1, 7, _SRSlim, 0},         {_PathTypeProc, 1, 0, _SRNotSlim, 0},
    {_PathTypeProc, 1, 2, _SRSlim, 0},   {_PathTypeProc, 0, 0, _PurePathType, 0},
    {_PathTypeProc, 0, 1, _PurePathType, 0}, {_PathTypeProc, 2, 1, _PurePathType, 0}, // only 1 is true
    {_SRProc, 0, 0, _PurePathType, 1},   {_SRProc, 2, 1, _PurePathType, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << int(c.isKindOfSR) << "/" << int(c.isSlimSR));
    // Has to come before the definition is built, since building it is what logs the abend;
    // otherwise a case would also count those of the cases before it.
    QORPlatformDiagnostics::ResetCounts();
    Definition d(c.kind, c.isKindOfSR, c.isSlimSR);
    EXPECT_EQ(QORPlatformDiagnostics::AbendCount(), c.abends);
    EXPECT_EQ(d.proc().GetKind(), c.kind);
    EXPECT_EQ(d.proc().GetSubInfo(), c.subInfo);
    EXPECT_EQ(d.proc().GetClassification(), QORPLMTypeId_Other);
    ASSERT_NE(dynamic_cast<QORA5SRAndPTRecordBuilder*>(d.builder()), nullptr);
    EXPECT_EQ(d.builder()->GetKind(), c.kind);
    EXPECT_EQ(d.builder()->GetSubInfo(), c.subInfo);
    QORA5AbstractProcessor* found = nullptr;
    // The lookup hands out a reference of its own, which the release below returns. It has to find
    // the very object that was added, under the sub-info chosen from the flags.
    EXPECT_EQ(d.def()->GetProcessor(c.kind, c.subInfo, QORPLMTypeId_Other, found), S_OK);
    EXPECT_EQ(found, &d.proc());
    if (found)
      found->Release();
  }
}

TEST(SRAndPTFrame, ConvertGivesTheFlagsOfTheSubInfo)
{
  struct Case
  {
    QORA5ProcessorSubInfo subInfo;
    HRESULT hr;
    unsigned char isKindOfSR, isSlimSR;
  };
  // The flags start at 9, a value no valid sub-info gives. 9 in the two failing cases therefore
  // means that Convert leaves both outputs untouched when it does not know the sub-info.
  const Case cases[] = {{_PurePathType, S_OK, 0, 0}, {_SRNotSlim, S_OK, 1, 0}, {_SRSlim, S_OK, 1, 1},
                        {QORA5ProcessorSubInfo(17), E_FAIL, 9, 9}, {_SubInfoNone, E_FAIL, 9, 9}};
  for (const Case& c : cases)
  {
    Proc p(NewProcessor(_PathTypeProc, c.subInfo, 0, Descriptions(0)));
    unsigned char k = 9, s = 9;
    EXPECT_EQ(p->Convert(k, s), c.hr);
    EXPECT_EQ(k, c.isKindOfSR);
    EXPECT_EQ(s, c.isSlimSR);
  }
}

TEST(SRAndPTFrameDeathTest, ConstructorStopsOnBadArguments)
{
  // In this style the child process runs the test binary afresh instead of going on from a fork of
  // the current process, which is safer when threads exist.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Attributes start at column 5, so 50 of them would end at column 54. Sixty descriptions cover
  // that, which leaves the count itself as the reason for the stop.
  QOROmxArray<QORA5::FieldDescription> descs = Descriptions(60);
  EXPECT_DEATH(NewProcessor(_SRProc, _SRSlim, 50, descs), "AssertionFailed:nbAttr<nbMaxAttr");
  EXPECT_DEATH(NewProcessor(_SRProc, _SRSlim, 1000000, descs), "AssertionFailed:nbAttr<nbMaxAttr");
  // The expected message is a regular expression, so the bars of the logical or are escaped; bare
  // ones would separate alternatives.
  EXPECT_DEATH(NewProcessor(_SDProc, _SRSlim, 3, descs),
               "AssertionFailed:iprocName==_SRProc \\|\\| iprocName==_PathTypeProc");
  // Through the definition: the abend is logged, then the constructor stops the process.
  EXPECT_DEATH(
    {
      Definition d(_PLMIDProc, 1, 0);
    },
    "AssertionFailed:iprocName==_SRProc \\|\\| iprocName==_PathTypeProc");
}

TEST(SRAndPTFrame, AttributeMapBounds)
{
  // 49 attributes are allowed; the map reads only the columns the descriptions cover.
  QOROmxArray<QORA5::FieldDescription> descs = Descriptions(60);
  // 49 is the highest count below the limit. Starting at column 5 the last attribute is in column
  // 5 + 49 - 1 = 53, hence "a53".
  Proc full(NewProcessor(_SRProc, _SRSlim, 49, descs));
  QOROmxArray<QOROmxKeyString> names;
  full->ListAttribute(names);
  ASSERT_EQ(names.Size(), 49);
  EXPECT_EQ(names.GetR(1).View(), "a5");
  EXPECT_EQ(names.GetR(49).View(), "a53");

  // Seven descriptions leave columns 5, 6 and 7 for the map, so three of the 49 attributes are
  // mapped. The array still holds the 49 names from before: a size of 3 also shows that
  // ListAttribute replaces its content instead of appending.
  Proc shortDescs(NewProcessor(_SRProc, _SRSlim, 49, Descriptions(7)));
  shortDescs->ListAttribute(names);
  ASSERT_EQ(names.Size(), 3);
  EXPECT_EQ(names.GetR(3).View(), "a7");

  Proc none(NewProcessor(_PathTypeProc, _PurePathType, 0, descs));
  none->ListAttribute(names);
  EXPECT_EQ(names.Size(), 0);

  // Only 50 or more stops the process: a negative count maps no attribute, like 0.
  for (int nbAttr : {-1, -1000000})
  {
    Proc negative(NewProcessor(_PathTypeProc, _PurePathType, nbAttr, descs));
    negative->ListAttribute(names);
    EXPECT_EQ(names.Size(), 0) << nbAttr;
  }
}

// A negative attribute count through the definition: the processor reads rows that need no
// attribute (path types by identifier).
TEST(SRAndPTFrame, NegativeAttributeCountMapsNoAttribute)
{
  QORA5TCLCsvRowDefinition_TS* def = new QORA5TCLCsvRowDefinition_TS();
  // The count of -3 stands beside eight descriptions, so columns 5 to 8 could be mapped if the
  // sign were ignored. Both flags are 0, which is why the lookup below asks for _PurePathType.
  EXPECT_EQ(def->AddSRAndPathDataProcessor(_PathTypeProc, ColType, ColOwner, ColPathTypes, ColIds, 0, Descriptions(8),
                                           ColFirstAttr, -3, 0, 0, QORPLMPathDataEnum::ePathIdLoaded,
                                           QORPLMTypeId_Other),
            S_OK);
  QORA5AbstractProcessor* proc = nullptr;
  ASSERT_EQ(def->GetProcessor(_PathTypeProc, _PurePathType, QORPLMTypeId_Other, proc), S_OK);
  QOROmxArray<QOROmxKeyString> names;
  static_cast<QORA5TCLSRAndPTProcessor_TS*>(proc)->ListAttribute(names);
  EXPECT_EQ(names.Size(), 0);

  QORA5::CsvRow row;
  row.AppendData(QOROmxAny("Part"));
  row.AppendData(QOROmxAny(Uuid(1)));
  row.AppendData(Texts({"PT_A", "PT_B"}));
  row.AppendData(Texts({"id1", "id2"}));
  // The row ends at the identifier column and has no attribute column at all. It can still
  // succeed, because path types loaded by identifier need just the names and the identifiers.
  row.SetExpectedDataSize(4);
  def->Finish(row);
  EXPECT_EQ(row.GetStatus(), S_OK);
  const QOROmxAny* value = row.GetProcessedData(proc);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Size(), 2);
  // Two references are held here: one from GetProcessor and one from creating the definition. The
  // processor is needed as the key for GetProcessedData, so it is released after the value has
  // been checked.
  proc->Release();
  def->Release();
}

TEST(SRAndPTFrame, OwnerColumnAndPhysicalIdentifier)
{
  struct Case
  {
    const char* name;
    QOROmxAny owner;
    bool usable;
  };
  // What counts is the kind of the value, not its content: a text of 32 hexadecimal digits is
  // refused and not converted to a uuid.
  const Case cases[] = {
    {"uuid", QOROmxAny(Uuid(9)), true},
    {"text", QOROmxAny("0123456789ABCDEF0123456789ABCDEF"), false},
    {"no value", QOROmxAny(), false},
    {"integer", QOROmxAny(3), false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Definition d(_SRProc, 1, 0);
    RowData data = ThreeRelations();
    data.owner = c.owner;
    QORA5::CsvRow row = d.Row(data);
    const QOROmxAny* out = d.Finish(row);
    // The relations are built either way.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Size(), 3);
    if (c.usable)
    {
      EXPECT_EQ(row.GetPhysicalId(), c.owner);
      EXPECT_TRUE(ErrorTexts(row).empty());
      EXPECT_EQ(row.GetStatus(), S_OK);
    }
    else
    {
      // A bad owner leaves the row with a failed status although its relations exist. Code that
      // reads the status must not conclude from E_FAIL that there is no processed value.
      EXPECT_TRUE(row.GetPhysicalId().IsVoid());
      EXPECT_EQ(ErrorTexts(row), std::vector<std::string>{"Finish : Owner of SR and PT not available"});
      EXPECT_EQ(row.GetStatus(), E_FAIL);
    }
  }
}

TEST(SRAndPTFrame, OwnerColumnOutOfRange)
{
  Definition d(_PathTypeProc, 0, 0, QORPLMPathDataEnum::ePathIdLoaded);
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny("Part"));
  QOROmxAny earlier(Uuid(3));
  // Set beforehand to show that a missing owner clears the row's physical identifier; a stale one
  // would tie the row to the wrong owner.
  row.SetPhysicalId(earlier);
  QOROmxAny out;
  EXPECT_EQ(d.proc().ProcessCsvRow(row, out), E_FAIL);
  EXPECT_TRUE(row.GetPhysicalId().IsVoid());
  // The row ends after the type, so the path type names and identifiers are missing as well.
  // Building fails too, and its error follows the one about the owner.
  EXPECT_EQ(ErrorTexts(row), (std::vector<std::string>{"Finish : Owner of SR and PT not available",
                                                       "Finish : SRAndPathTypeGeneration has failed"}));
}

TEST(SRAndPTFrame, DispatchByKindAndStateOfLoading)
{
  // Two named path types without elements: only the by-identifier builders accept the row;
  // the one that loads IDRel gives each path data that attribute.
  RowData data;
  data.pathTypes = Texts({"PT_A", "PT_B"});
  data.ids = Texts({"id1", "id2"});
  data["IDRel"] = Ints({5, 6});
  data["Roles"] = Ints({1, 2});
  data["Categories"] = Ints({3, 4});
  struct Case
  {
    int state;
    HRESULT hr;
    int attributes; // per path data
  };
  // States 2 and 4 accept the row: 2 gives path data without attributes, 4 adds one. The remaining
  // values fail, 9 among them, so a state without a matching builder is an error and does not fall
  // back to another.
  const Case cases[] = {{0, E_FAIL, 0}, {1, E_FAIL, 0}, {2, S_OK, 0}, {3, E_FAIL, 0}, {4, S_OK, 1}, {9, E_FAIL, 0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.state);
    Definition d(_PathTypeProc, 1, 0, QORPLMPathDataEnum::ePathStateOfLoading(c.state));
    QORA5::CsvRow row = d.Row(data);
    QOROmxAny out;
    EXPECT_EQ(d.proc().ProcessCsvRow(row, out), c.hr);
    if (SUCCEEDED(c.hr))
    {
      ASSERT_EQ(out.Size(), 2);
      QORPLMPathDataH_TS pd = PathDataAt(out, 2);
      EXPECT_EQ(pd.GetStateOfLoading(), c.state);
      EXPECT_EQ(static_cast<int>(AttrValues(pd).size()), c.attributes);
    }
    // Both calls below get the same output without a reset. The builders append to what is there,
    // so only the results are compared, not the size.
    QOROmxAny direct;
    EXPECT_EQ(Access::PathTypeBuilder(d.proc(), row, direct), c.hr);
    EXPECT_EQ(Access::SRAndPathTypeBuilder(d.proc(), row, direct), c.hr);
  }
  // A relation processor never takes the path-type branch.
  Definition sr(_SRProc, 1, 0, QORPLMPathDataEnum::ePathIdLoaded);
  // The loading state is one that path types accept, so a refusal by PathTypeBuilder comes from
  // the processor's kind.
  QORA5::CsvRow row = sr.Row(ThreeRelations());
  QOROmxAny out;
  EXPECT_EQ(Access::PathTypeBuilder(sr.proc(), row, out), E_FAIL);
  EXPECT_EQ(Access::SRAndPathTypeBuilder(sr.proc(), row, out), S_OK);
  // The refused call used the same output before; exactly three entries show that it added
  // nothing.
  EXPECT_EQ(out.Size(), 3);
}

TEST(SRAndPTFrame, ShiftColumnsKeepsTheIdentifierColumn)
{
  // -1 stands for a definition without an identifier column. Shifting must leave it at -1, as
  // adding 3 would turn it into column 2, a real one.
  for (int identifierColumn : {int(ColIds), -1})
  {
    Definition d(_SRProc, 1, 0, QORPLMPathDataEnum::ePathFullyLoaded, AllAttributes(), identifierColumn);
    d.proc().ShiftColumns(3);
    EXPECT_EQ(Access::TypeIndex(d.proc()), ColType + 3);
    EXPECT_EQ(Access::PhysicalIdIndex(d.proc()), ColOwner + 3);
    EXPECT_EQ(Access::PathTypeNamesIndex(d.proc()), ColPathTypes + 3);
    EXPECT_EQ(Access::IdentifierIndex(d.proc()), identifierColumn);
    EXPECT_EQ(Access::AttributeColumn(d.proc(), "PathOrders"), ColFirstAttr + 3);
    // "interfaces" is the twelfth attribute, 11 columns after the first: 5 + 11 = 16, and 19 after
    // the shift. Checking the first and the last attribute shows that the whole map moves, not
    // just its start.
    EXPECT_EQ(Access::AttributeColumn(d.proc(), "interfaces"), ColFirstAttr + 11 + 3);
  }
}

// The processor keeps the columns of the lists it reads: a shift that takes them below
// column 1 and back must leave them where the attribute map has them.
TEST(SRAndPTFrame, ShiftedAwayAndBackReadsTheSameColumns)
{
  Definition d(_SRProc, 1, 0, QORPLMPathDataEnum::ePathFullyLoaded, AllAttributes());
  // The first attribute goes from column 5 to 0 and the type column below that. If a shift clamped
  // such columns or marked them as missing, the way back could not restore them.
  d.proc().ShiftColumns(-ColFirstAttr);
  d.proc().ShiftColumns(ColFirstAttr);
  QORA5::CsvRow row = d.Row(ThreeRelations());
  QOROmxAny out;
  EXPECT_EQ(d.proc().ProcessCsvRow(row, out), S_OK);
  EXPECT_EQ(out.Size(), 3);
}

TEST(SRAndPTFrame, MergedDefinitionMovesTheProcessor)
{
  // The identifier column stays where it was while the others move behind the four leading
  // columns of the receiving definition.
  QORA5TCLCsvRowDefinition_TS* front = new QORA5TCLCsvRowDefinition_TS();
  for (int i = 0; i < 4; ++i)
    front->AddColumn(QORA5::FieldDescription("lead", QORA5::FieldText));
  Definition d(_SRProc, 1, 1, QORPLMPathDataEnum::ePathFullyLoaded, SlimAttributes());
  // The receiving definition has four columns, so the type moves from column 1 to 5 and the other
  // shifted columns by the same 4.
  front->AppendDefinition(d.def());
  RowData data = ThreeRelations();
  QORA5::CsvRow base = d.Row(data);
  QORA5::CsvRow row;
  for (int i = 0; i < 3; ++i)
    row.AppendData(QOROmxAny("lead"));
  // Fourth column of the merged row, where the unshifted identifier column still points. The copy
  // of the identifiers that comes with the base row lands in column 8 and is not the one used.
  row.AppendData(data.ids);
  for (int i = 1; i <= base.GetNbData(); ++i)
    row.AppendData(base.GetData(i));
  row.SetExpectedDataSize(row.GetNbData());
  front->Finish(row);
  // Looked up with the processor of the appended definition: the receiving definition runs that
  // same object, not a copy of it.
  const QOROmxAny* out = row.GetProcessedData(&d.proc());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Size(), 3);
  front->Release();
}

TEST(SRAndPTFrame, CopyKeepsTheConfiguration)
{
  Definition d(_PathTypeProc, 1, 1, QORPLMPathDataEnum::ePathIdIDRelLoaded);
  // The copy has a reference of its own, released by Proc independently of the definition that
  // owns the source.
  Proc copy(new QORA5TCLSRAndPTProcessor_TS(d.proc()));
  EXPECT_EQ(copy->GetKind(), _PathTypeProc);
  EXPECT_EQ(copy->GetSubInfo(), _SRSlim);
  EXPECT_EQ(copy->GetClassification(), QORPLMTypeId_Other);
  EXPECT_EQ(Access::TypeIndex(*copy.p), ColType);
  EXPECT_EQ(Access::PhysicalIdIndex(*copy.p), ColOwner);
  EXPECT_EQ(Access::PathTypeNamesIndex(*copy.p), ColPathTypes);
  EXPECT_EQ(Access::IdentifierIndex(*copy.p), ColIds);
  EXPECT_EQ(Access::AttributeColumn(*copy.p, "SyncValue"), ColFirstAttr + 9);
  // Shifting the copy leaves the original alone.
  copy->ShiftColumns(2);
  EXPECT_EQ(Access::TypeIndex(d.proc()), ColType);
  EXPECT_EQ(Access::AttributeColumn(d.proc(), "SyncValue"), ColFirstAttr + 9);
  // Same state of loading: the by-identifier row with IDRel.
  RowData data;
  data.pathTypes = Texts({"PT"});
  data.ids = Texts({"id"});
  data["IDRel"] = Ints({5});
  data["Roles"] = Ints({1});
  data["Categories"] = Ints({3});
  QORA5::CsvRow row = d.Row(data);
  QOROmxAny out;
  // A fresh copy is taken because the first one has been shifted by 2 and no longer matches the
  // row. The temporary Proc lives to the end of the full expression, so the processor stays alive
  // during the call.
  EXPECT_EQ(Proc(new QORA5TCLSRAndPTProcessor_TS(d.proc()))->ProcessCsvRow(row, out), S_OK);
  EXPECT_EQ(PathDataAt(out, 1).GetStateOfLoading(), QORPLMPathDataEnum::ePathIdIDRelLoaded);
}

TEST(SRAndPTFrame, TypeNameAccessor)
{
  Definition d(_SRProc, 1, 0);
  struct Case
  {
    const char* name;
    QOROmxAny type;
    HRESULT hr;
    const char* text;
  };
  // Failure does not always leave the output alone. An empty text fails but is still written,
  // replacing "keep"; the other failing cases keep the old content. A list is accepted when it
  // holds exactly one text.
  const Case cases[] = {
    {"text", QOROmxAny("Part"), S_OK, "Part"},
    {"list of one text", Texts({"Part"}), S_OK, "Part"},
    {"list of two texts", Texts({"A", "B"}), E_FAIL, "keep"},
    {"empty text", QOROmxAny(""), E_FAIL, ""},
    {"integer", QOROmxAny(4), E_FAIL, "keep"},
    {"no value", QOROmxAny(), E_FAIL, "keep"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    RowData data;
    data.type = c.type;
    QORA5::CsvRow row = d.Row(data);
    QORUnicodeString out("keep");
    EXPECT_EQ(d.proc().GetTypeName(row, out), c.hr);
    EXPECT_EQ(out.Std(), c.text);
  }
  // A row without columns fails like one with an unusable type and does not touch the output.
  QORA5::CsvRow empty;
  QORUnicodeString out("keep");
  EXPECT_EQ(d.proc().GetTypeName(empty, out), E_FAIL);
  EXPECT_EQ(out.Std(), "keep");
}

TEST(SRAndPTFrame, ColumnAccessors)
{
  Definition d(_SRProc, 1, 0);
  RowData data = ThreeRelations();
  QORA5::CsvRow row = d.Row(data);

  QOROmxAny v;
  EXPECT_EQ(d.proc().GetPathTypeNames(row, v), S_OK);
  EXPECT_EQ(v, data.pathTypes);
  EXPECT_EQ(Access::GetIdentifier(d.proc(), row, v), S_OK);
  EXPECT_EQ(v, data.ids);
  EXPECT_EQ(Access::GetPhysicalId(d.proc(), row, v), S_OK);
  EXPECT_EQ(v, data.owner);
  EXPECT_EQ(d.proc().GetAttributeValue(row, QOROmxKeyString::put("Roles"), v), S_OK);
  EXPECT_EQ(v, data["Roles"]);
  QOROmxArray<QOROmxKeyString> names;
  d.proc().ListAttribute(names);
  ASSERT_EQ(names.Size(), 12);
  EXPECT_EQ(names.GetR(1).View(), "PathOrders");

  // Wrong kinds and missing columns leave the output alone.
  data.pathTypes = QOROmxAny(5); // any kind passes
  // Unlike the path type names, these two columns are checked for kind: a list of integers is no
  // identifier list, and a text is no owner.
  data.ids = Ints({1});
  data.owner = QOROmxAny("uuid");
  row = d.Row(data);
  EXPECT_EQ(d.proc().GetPathTypeNames(row, v), S_OK);
  EXPECT_EQ(v, QOROmxAny(5));
  // Reset here because the successful call above has just overwritten it; from this point on every
  // call must fail and leave "keep" in place.
  v = QOROmxAny("keep");
  EXPECT_EQ(Access::GetIdentifier(d.proc(), row, v), E_FAIL);
  EXPECT_EQ(Access::GetPhysicalId(d.proc(), row, v), E_FAIL);
  EXPECT_EQ(d.proc().GetAttributeValue(row, QOROmxKeyString::put("Nope"), v), E_FAIL);
  EXPECT_EQ(v, QOROmxAny("keep"));
  // Only the type column exists. "Roles" is a known attribute this time, but its column lies
  // beyond the end of the row, which fails in the same way as the unknown name "Nope".
  QORA5::CsvRow shortRow;
  shortRow.AppendData(QOROmxAny("Part"));
  EXPECT_EQ(d.proc().GetPathTypeNames(shortRow, v), E_FAIL);
  EXPECT_EQ(Access::GetIdentifier(d.proc(), shortRow, v), E_FAIL);
  EXPECT_EQ(d.proc().GetAttributeValue(shortRow, QOROmxKeyString::put("Roles"), v), E_FAIL);
  EXPECT_EQ(v, QOROmxAny("keep"));
}
