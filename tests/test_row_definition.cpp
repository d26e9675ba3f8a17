// Row definition: adding processors, looking them up, merging definitions and processing rows.
#include "QORA5TCLCsvRowDefinition_TS.h"
#include "QORA5TCLMultiProcessor_TS.h"
#include "QORA5TCLSingleProcessor_TS.h"

#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Owns one reference to a definition.
struct Def
{
  // The new object comes with one reference, so no AddRef is needed and the single Release in the
  // destructor balances it.
  Def() : p(new QORA5TCLCsvRowDefinition_TS()) {}
  // Takes over the caller's reference without adding one, so pass a freshly created object. A
  // pointer that another Def already holds would be released twice.
  explicit Def(QORA5TCLCsvRowDefinition_TS* iDef) : p(iDef) {}
  // A copied Def would release the same single reference a second time, so copying is disabled.
  Def(const Def&) = delete;
  Def& operator=(const Def&) = delete;
  ~Def() { p->Release(); }
  QORA5TCLCsvRowDefinition_TS* operator->() const { return p; }
  QORA5TCLCsvRowDefinition_TS* p;
};

// Numbering continues from the current column count: 2 columns plus a call with 3 gives "c3", "c4"
// and "c5". Definitions filled from empty therefore each start at "c1", which lets the merge tests
// see where the appended columns begin.
void AddColumns(QORA5TCLCsvRowDefinition_TS* ioDef, int iCount)
{
  for (int i = 0; i < iCount; ++i)
    ioDef->AddColumn(QORA5::FieldDescription(("c" + std::to_string(ioDef->GetColumnCount() + 1)).c_str(),
                                             QORA5::FieldText));
}

// A row of iCount text fields "v1", "v2", ..., expecting iExpected fields.
QORA5::CsvRow TextRow(int iCount, int iExpected)
{
  QORA5::CsvRow row;
  for (int i = 1; i <= iCount; ++i)
    row.AppendData(QOROmxAny(("v" + std::to_string(i)).c_str()));
  // The expected size is set apart from the real field count so that a test can build a mismatch:
  // TextRow(4, 5) is a row one field short.
  row.SetExpectedDataSize(iExpected);
  return row;
}

// Lists the processor and builder pairs in iterator order, which the tests rely on being the order
// of the add calls. The pointers are borrowed: no reference is taken, so the reference counts
// checked later stay exact and the result is usable only while something else holds the objects.
std::vector<std::pair<QORA5AbstractProcessor*, QORA5AbstractRecordBuilder*>> Builders(
  const QORA5TCLCsvRowDefinition_TS* iDef)
{
  std::vector<std::pair<QORA5AbstractProcessor*, QORA5AbstractRecordBuilder*>> out;
  auto it = iDef->GetBuildersIterator();
  QORA5AbstractProcessor* proc = nullptr;
  QORA5AbstractRecordBuilder* builder = nullptr;
  while (it.Next(proc, builder))
    out.emplace_back(proc, builder);
  return out;
}

// Same order as Builders, so procs[0] is the first processor added. The pointers are borrowed here
// too.
std::vector<QORA5AbstractProcessor*> Processors(const QORA5TCLCsvRowDefinition_TS* iDef)
{
  std::vector<QORA5AbstractProcessor*> out;
  for (auto& e : Builders(iDef))
    out.push_back(e.first);
  return out;
}

// The text value a processor stored in the row, or "<none>".
std::string Stored(const QORA5::CsvRow& iRow, const QORA5AbstractProcessor* iProc)
{
  // Processed values are keyed by the processor's address. A null result means that this processor
  // stored nothing, for instance because it failed on the row.
  const QOROmxAny* v = iRow.GetProcessedData(iProc);
  return v ? std::string(v->TextView()) : std::string("<none>");
}

class RowDefinition : public ::testing::Test
{
protected:
  // Some tests provoke assertion reports on purpose, so printing them is turned off. The counts
  // are shared by the whole process and are reset so that each test starts from zero.
  void SetUp() override
  {
    QORPlatformDiagnostics::SetReportToStderr(false);
    QORPlatformDiagnostics::ResetCounts();
  }
  // Reporting is switched back on so that the setting does not leak into tests outside this
  // fixture.
  void TearDown() override { QORPlatformDiagnostics::SetReportToStderr(true); }
};
} // namespace

TEST_F(RowDefinition, AddOperationsCreateProcessorAndBuilder)
{
  Def def;
  // The second argument is the column, counted from 1. The last one says whether the processor
  // moves when its definition is appended to another: 1 moves, 0 stays.
  EXPECT_EQ(def->AddAttributeProcessor(_AttributeIdAsText13, 1, QORPLMTypeId_BusinessObject, 1), S_OK);
  EXPECT_EQ(def->AddAttributeInterfaceProcessor(2, true, QORPLMTypeId_Connection), S_OK);
  EXPECT_EQ(def->AddAttributeReservedProcessor(3, true, QORPLMTypeId_Other), S_OK);
  EXPECT_EQ(def->AddSDProcessor(_SubInfoNone, 4, 3, QORPLMTypeId_BusinessObject), S_OK);
  EXPECT_EQ(QORPlatformDiagnostics::AssertionCount(), 0);

  auto entries = Builders(def.p);
  ASSERT_EQ(entries.size(), 4u);
  struct Expect
  {
    int kind;
    int subInfo;
    QORPLMTypeId_Classification classification;
  };
  // The rows follow the order of the add calls above. The interface and reserved calls take no
  // sub-info argument; the definition supplies _AttributeInterface and _AttributeReserved itself.
  const Expect expect[] = {{_AttributeProc, _AttributeIdAsText13, QORPLMTypeId_BusinessObject},
                           {_AttributeProc, _AttributeInterface, QORPLMTypeId_Connection},
                           {_AttributeProc, _AttributeReserved, QORPLMTypeId_Other},
                           {_SDProc, _SubInfoNone, QORPLMTypeId_BusinessObject}};
  for (size_t i = 0; i < entries.size(); ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].first->GetKind(), expect[i].kind);
    EXPECT_EQ(entries[i].first->GetSubInfo(), expect[i].subInfo);
    EXPECT_EQ(entries[i].first->GetClassification(), expect[i].classification);
    EXPECT_EQ(entries[i].second->GetKind(), expect[i].kind);
    EXPECT_EQ(entries[i].second->GetSubInfo(), expect[i].subInfo);
    // Held by the set and by the map, nobody else.
    EXPECT_EQ(entries[i].first->GetRefCount(), 2u);
    // Only the map holds the builder, hence one reference where the processor has two.
    EXPECT_EQ(entries[i].second->GetRefCount(), 1u);
  }
  EXPECT_NE(dynamic_cast<QORA5TCLSingleProcessor_TS*>(entries[0].first), nullptr);
  EXPECT_NE(dynamic_cast<QORA5TCLMultiProcessor_TS*>(entries[3].first), nullptr);
  EXPECT_NE(dynamic_cast<QORA5MultiRecordBuilder*>(entries[3].second), nullptr);

  auto* interfaceBuilder = dynamic_cast<QORA5SingleRecordBuilder*>(entries[1].second);
  auto* reservedBuilder = dynamic_cast<QORA5SingleRecordBuilder*>(entries[2].second);
  ASSERT_NE(interfaceBuilder, nullptr);
  ASSERT_NE(reservedBuilder, nullptr);
  // Both processors were added with true, but the flag lands in a different builder property for
  // each: all extension names for the interface one, IRPC for the reserved one. The negative
  // checks make sure the two are not mixed up.
  EXPECT_TRUE(interfaceBuilder->GetAllExtensionName());
  EXPECT_FALSE(interfaceBuilder->GetIRPC());
  EXPECT_TRUE(reservedBuilder->GetIRPC());
  EXPECT_FALSE(reservedBuilder->GetAllExtensionName());
}

// A column below 1 names no field, in its own definition or after any merge: every row would
// fail on it. The definition refuses it with an assertion report and keeps nothing.
TEST_F(RowDefinition, AddRefusesAColumnThatNamesNoColumn)
{
  const QORPLMTypeId_Classification bo = QORPLMTypeId_BusinessObject;
  QOROmxArray<QORA5::FieldDescription> descs;
  for (const char* name : {"type", "owner", "PathTypes", "ids", "PathOrders"})
    descs.Append(QORA5::FieldDescription(name, QORA5::FieldText));
  // Varies only the four column arguments and keeps the rest fixed. Each relation case below
  // spoils one of the columns 1, 2, 3, 4, so a refusal points to that column.
  auto sr = [&](QORA5TCLCsvRowDefinition_TS* d, int iType, int iOwner, int iPathTypes, int iIds) {
    return d->AddSRAndPathDataProcessor(_PathTypeProc, iType, iOwner, iPathTypes, iIds, 0, descs, 5, 1, 0, 0,
                                        QORPLMPathDataEnum::ePathFullyLoaded, bo);
  };
  struct Case
  {
    const char* name;
    std::function<HRESULT(QORA5TCLCsvRowDefinition_TS*)> add;
  };
  const Case cases[] = {
    {"single, column 0", [&](auto d) { return d->AddAttributeProcessor(_SubInfoNone, 0, bo, 1); }},
    {"single, negative, not shiftable", [&](auto d) { return d->AddAttributeProcessor(_SubInfoNone, -1, bo, 0); }},
    {"single as text", [&](auto d) { return d->AddAttributeProcessor(_AttributeIdAsText12, 0, bo, 1); }},
    {"interface", [&](auto d) { return d->AddAttributeInterfaceProcessor(0, true, bo); }},
    {"reserved", [&](auto d) { return d->AddAttributeReservedProcessor(-2, false, bo); }},
    {"multi, first column 0", [&](auto d) { return d->AddSDProcessor(_SubInfoNone, 0, 3, bo); }},
    {"multi, negative first column", [&](auto d) { return d->AddSDProcessor(_SubInfoNone, -3, 5, bo); }},
    {"relations, type column 0", [&](auto d) { return sr(d, 0, 2, 3, 4); }},
    {"relations, owner column -1", [&](auto d) { return sr(d, 1, -1, 3, 4); }},
    {"relations, path-type-names column 0", [&](auto d) { return sr(d, 1, 2, 0, 4); }},
    {"relations, identifier column 0", [&](auto d) { return sr(d, 1, 2, 3, 0); }},
    {"relations, identifier column -2", [&](auto d) { return sr(d, 1, 2, 3, -2); }},
  };
  // Every case gets its own definition and a reset counter, so the single assertion and the empty
  // builder list belong to that case alone.
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    QORPlatformDiagnostics::ResetCounts();
    Def def;
    // With five columns described, the valid column numbers used in the cases all exist, leaving
    // the bad one as the reason for the refusal.
    AddColumns(def.p, 5);
    QORAsync::TraceCapture capture;
    EXPECT_EQ(c.add(def.p), E_INVALIDARG);
    EXPECT_EQ(QORPlatformDiagnostics::AssertionCount(), 1);
    bool located = false;
    // Only the file name and the colon before the line number are matched, so the test survives
    // edits that move the reporting line.
    for (const std::string& record : capture.Records())
      located = located || record.find("QORA5TCLCsvRowDefinition_TS.cpp:") != std::string::npos;
    EXPECT_TRUE(located) << "reported with the row definition's source file and line";
    EXPECT_TRUE(Builders(def.p).empty());
  }
}

// What a column may still come to name is accepted: columns past the ones described so far
// (described later, or appended: this definition's own processors do not move in a merge), a
// relation processor without identifier column (-1), and an attribute run longer than the
// descriptions (the map leaves out what they do not describe).
TEST_F(RowDefinition, AddAcceptsColumnsThatMayNameAColumnLater)
{
  const QORPLMTypeId_Classification bo = QORPLMTypeId_BusinessObject;
  Def def;
  AddColumns(def.p, 2);
  // Column 4 does not exist yet, as only two are described. The append further down brings the
  // count to 4, and the row then yields "v4".
  EXPECT_EQ(def->AddAttributeProcessor(_SubInfoNone, 4, bo, 1), S_OK);
  // The run starts at column 2 and is 3 long, so it covers columns 2, 3 and 4, two of them not yet
  // described.
  EXPECT_EQ(def->AddSDProcessor(_SubInfoNone, 2, 3, bo), S_OK);
  QOROmxArray<QORA5::FieldDescription> descs = def->GetColumns();
  // The identifier column -1 means there is none and is accepted, whereas 0 and -2 are refused in
  // the test above.
  EXPECT_EQ(def->AddSRAndPathDataProcessor(_PathTypeProc, 1, 2, 2, -1, 0, descs, 2, 10, 0, 0,
                                           QORPLMPathDataEnum::ePathFullyLoaded, bo),
            S_OK);
  EXPECT_EQ(QORPlatformDiagnostics::AssertionCount(), 0);

  Def other;
  AddColumns(other.p, 2);
  // The appended definition has no processors of its own, and those of the receiver keep their
  // columns: 4 stays 4 and is not turned into 6.
  def->AppendDefinition(other.p);
  auto procs = Processors(def.p);
  QORA5::CsvRow row = TextRow(4, 4);
  def->Finish(row);
  EXPECT_EQ(Stored(row, procs[0]), "v4");
  const QOROmxAny* run = row.GetProcessedData(procs[1]);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->Size(), 3);
}

TEST_F(RowDefinition, InterfaceAndReservedProcessorsShift)
{
  // These two add calls have no shiftable argument, so the test pins that such processors do move.
  // The receiver has 2 columns, so 1 becomes 3 and 2 becomes 4. The new index is read through the
  // appended definition because the processor objects are shared, not cloned.
  Def def;
  def->AddAttributeInterfaceProcessor(1, false, QORPLMTypeId_BusinessObject);
  def->AddAttributeReservedProcessor(2, false, QORPLMTypeId_BusinessObject);
  Def receiver;
  AddColumns(receiver.p, 2);
  receiver->AppendDefinition(def.p);
  auto procs = Processors(def.p);
  EXPECT_EQ(static_cast<QORA5TCLSingleProcessor_TS*>(procs[0])->GetIndex(), 3);
  EXPECT_EQ(static_cast<QORA5TCLSingleProcessor_TS*>(procs[1])->GetIndex(), 4);
}

TEST_F(RowDefinition, GetProcessor)
{
  Def def;
  // Entries 1 and 2 are equal in kind, sub-info and classification. Entry 0 differs from them in
  // sub-info and entry 3 in classification, so each part of the lookup key has something to tell
  // apart.
  def->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
  def->AddAttributeProcessor(_AttributeIdAsText12, 2, QORPLMTypeId_BusinessObject, 1);
  def->AddAttributeProcessor(_AttributeIdAsText12, 3, QORPLMTypeId_BusinessObject, 1);
  def->AddAttributeProcessor(_AttributeIdAsText12, 4, QORPLMTypeId_Connection, 1);
  auto procs = Processors(def.p);

  // Two match: the first added, with one more reference for the caller.
  QORA5AbstractProcessor* found = nullptr;
  EXPECT_EQ(def->GetProcessor(_AttributeProc, _AttributeIdAsText12, QORPLMTypeId_BusinessObject, found), S_OK);
  EXPECT_EQ(found, procs[1]);
  // One reference from the set, one from the map and one handed to the caller, who has to release
  // it.
  EXPECT_EQ(found->GetRefCount(), 3u);

  // A non-null out pointer is refused and left alone.
  QORA5AbstractProcessor* before = found;
  // This lookup would match procs[3], so the refusal comes from the non-null pointer alone.
  // Overwriting it would lose the reference that the caller still holds.
  EXPECT_EQ(def->GetProcessor(_AttributeProc, _AttributeIdAsText12, QORPLMTypeId_Connection, found), E_INVALIDARG);
  EXPECT_EQ(found, before);
  EXPECT_EQ(QORPlatformDiagnostics::AssertionCount(), 1);
  found->Release();
  EXPECT_EQ(procs[1]->GetRefCount(), 2u);

  // Classification, kind and sub-info all have to match.
  found = nullptr;
  EXPECT_EQ(def->GetProcessor(_AttributeProc, _AttributeIdAsText12, QORPLMTypeId_Connection, found), S_OK);
  EXPECT_EQ(found, procs[3]);
  found->Release();
  found = nullptr;
  // No processor of this kind was added. A miss returns E_FAIL, leaves the pointer null and so
  // leaves nothing to release.
  EXPECT_EQ(def->GetProcessor(_SDProc, _AttributeIdAsText12, QORPLMTypeId_BusinessObject, found), E_FAIL);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(def->GetProcessor(_AttributeProc, _AttributeIdAsText14, QORPLMTypeId_BusinessObject, found), E_FAIL);
  EXPECT_EQ(def->GetProcessor(_AttributeProc, _SubInfoNone, QORPLMTypeId_Other, found), E_FAIL);
  EXPECT_EQ(found, nullptr);
}

TEST_F(RowDefinition, ProcessorOutlivesTheDefinitionThroughGetProcessor)
{
  // Declared outside the block so that the pointer is still usable once the definition is gone.
  QORA5AbstractProcessor* found = nullptr;
  {
    Def def;
    def->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
    ASSERT_EQ(def->GetProcessor(_AttributeProc, _SubInfoNone, QORPLMTypeId_BusinessObject, found), S_OK);
  }
  // Destroying the definition drops the references of its set and its map, which leaves only the
  // caller's.
  EXPECT_EQ(found->GetRefCount(), 1u);
  QORA5::CsvRow row = TextRow(1, 1);
  QOROmxAny value;
  EXPECT_EQ(found->ProcessCsvRow(row, value), S_OK);
  EXPECT_EQ(value.TextView(), "v1");
  found->Release();
}

TEST_F(RowDefinition, CopySharesProcessorsAndBuilders)
{
  Def def;
  AddColumns(def.p, 2);
  def->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
  def->AddSDProcessor(_SubInfoNone, 1, 2, QORPLMTypeId_BusinessObject);
  Def copy(new QORA5TCLCsvRowDefinition_TS(*def.p));
  EXPECT_EQ(copy->GetRefCount(), 1u);
  EXPECT_EQ(copy->GetColumnCount(), 2);
  // The pairs are compared by address, so equality means the copy holds the very same objects and
  // not equal clones. A later shift is therefore seen through both definitions.
  EXPECT_EQ(Builders(copy.p), Builders(def.p));
  for (auto& e : Builders(def.p))
  {
    // Each definition holds a processor twice (set and map) and a builder once, so two definitions
    // give 4 and 2.
    EXPECT_EQ(e.first->GetRefCount(), 4u);
    EXPECT_EQ(e.second->GetRefCount(), 2u);
  }
}

// A definition of 3 columns whose processors read column 2 appended to one of 5 columns.
TEST_F(RowDefinition, AppendShiftsTheAppendedProcessors)
{
  Def receiver;
  AddColumns(receiver.p, 5);
  receiver->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
  Def other;
  AddColumns(other.p, 3);
  other->AddAttributeProcessor(_SubInfoNone, 2, QORPLMTypeId_BusinessObject, 1);
  other->AddAttributeProcessor(_SubInfoNone, 2, QORPLMTypeId_Connection, 0); // not shiftable
  other->AddSDProcessor(_SubInfoNone, 2, 2, QORPLMTypeId_BusinessObject);
  auto otherEntries = Builders(other.p);

  // The shift is the receiver's column count before the append. Column 2 of the appended
  // definition becomes 2 + 5 = 7.
  receiver->AppendDefinition(other.p);

  EXPECT_EQ(receiver->GetColumnCount(), 8);
  // GetR counts from 1: the receiver's own columns take positions 1 to 5, so position 6 is the
  // first appended one.
  EXPECT_EQ(receiver->GetColumns().GetR(6).GetName().View(), "c1");
  auto entries = Builders(receiver.p);
  ASSERT_EQ(entries.size(), 4u);
  // entries[0] is the receiver's own processor, so the appended ones follow with an offset of one,
  // in their old order.
  for (size_t i = 0; i < otherEntries.size(); ++i)
    EXPECT_EQ(entries[i + 1], otherEntries[i]);
  EXPECT_EQ(otherEntries[0].first->GetRefCount(), 4u); // both sets and both maps

  // The processors are shared: asked through either definition, they read the moved columns.
  for (QORA5TCLCsvRowDefinition_TS* def : {receiver.p, other.p})
  {
    QORA5::CsvRow row = TextRow(8, 8);
    def->Finish(row);
    EXPECT_EQ(Stored(row, otherEntries[0].first), "v7");
    // The processor added as not shiftable still reads column 2, which now belongs to the
    // receiver's part of the row.
    EXPECT_EQ(Stored(row, otherEntries[1].first), "v2");
    const QOROmxAny* multi = row.GetProcessedData(otherEntries[2].first);
    ASSERT_NE(multi, nullptr);
    // The run of two starting at column 2 moved as a whole to columns 7 and 8. The stored list is
    // indexed from 1.
    ASSERT_EQ(multi->Size(), 2);
    EXPECT_EQ((*multi)[1].TextView(), "v7");
    EXPECT_EQ((*multi)[2].TextView(), "v8");
  }
  EXPECT_EQ(static_cast<QORA5TCLSingleProcessor_TS*>(otherEntries[1].first)->GetIndex(), 2);
  EXPECT_EQ(static_cast<QORA5TCLSingleProcessor_TS*>(entries[0].first)->GetIndex(), 1);
}

TEST_F(RowDefinition, AppendNullOrEmptyChangesNothing)
{
  Def def;
  AddColumns(def.p, 2);
  def->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
  // The cast selects the overload for this class, so the null check of that overload is what gets
  // exercised.
  def->AppendDefinition(static_cast<QORA5TCLCsvRowDefinition_TS*>(nullptr));
  def->AppendDefinition(nullptr); // the plain null literal picks neither pointer overload
  Def empty;
  // An empty definition adds no columns and has no processors to shift, so the index checked below
  // stays 1.
  def->AppendDefinition(empty.p);
  EXPECT_EQ(def->GetColumnCount(), 2);
  auto procs = Processors(def.p);
  ASSERT_EQ(procs.size(), 1u);
  EXPECT_EQ(static_cast<QORA5TCLSingleProcessor_TS*>(procs[0])->GetIndex(), 1);
}

TEST_F(RowDefinition, AppendThroughTheBaseMergesOnlyColumns)
{
  Def receiver;
  AddColumns(receiver.p, 2);
  Def other;
  AddColumns(other.p, 3);
  other->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
  // The overload is picked by the static type of the pointer. Through a base pointer the
  // processors are neither taken over nor shifted, even though the object has some, which is why
  // the index stays 1.
  QORA5::CsvRowDefinition* base = other.p;
  receiver->AppendDefinition(base);
  EXPECT_EQ(receiver->GetColumnCount(), 5);
  EXPECT_TRUE(Builders(receiver.p).empty());
  EXPECT_EQ(static_cast<QORA5TCLSingleProcessor_TS*>(Processors(other.p)[0])->GetIndex(), 1);
}

// Appending a definition that shares every processor with this one (a copy of it, or itself):
// each processor moves once by the column count, no entry is added, one conflict trace per
// processor, and the columns are appended.
TEST_F(RowDefinition, AppendSharingProcessors)
{
  for (bool self : {false, true})
  {
    SCOPED_TRACE(self ? "itself" : "a copy");
    Def def;
    AddColumns(def.p, 4);
    def->AddAttributeProcessor(_SubInfoNone, 2, QORPLMTypeId_BusinessObject, 1);
    def->AddAttributeProcessor(_SubInfoNone, 3, QORPLMTypeId_Connection, 0);
    def->AddSDProcessor(_SubInfoNone, 1, 2, QORPLMTypeId_BusinessObject);
    auto before = Builders(def.p);
    // Made in both rounds, even when the definition is appended to itself, so the expected
    // reference counts are 4 and 2 either way.
    Def copy(new QORA5TCLCsvRowDefinition_TS(*def.p));

    QORAsync::TraceCapture capture;
    def->AppendDefinition(self ? def.p : copy.p);

    EXPECT_EQ(Builders(def.p), before);
    // In the self case the list being read is also the one that grows. It must end at 4 + 4 = 8,
    // with "c1" to "c4" repeated once in positions 5 to 8.
    EXPECT_EQ(def->GetColumnCount(), 8);
    EXPECT_EQ(def->GetColumns().GetR(5).GetName().View(), "c1");
    EXPECT_EQ(def->GetColumns().GetR(8).GetName().View(), "c4");
    auto records = capture.Records();
    // Three shared processors give three conflict records. The one that does not shift is reported
    // as well.
    ASSERT_EQ(records.size(), before.size());
    for (const std::string& r : records)
      EXPECT_EQ(r, "Conflict during builders merge: Processor already exists.");
    for (const std::string& c : capture.Channels())
      EXPECT_EQ(c, "ADP/1");

    auto* single = static_cast<QORA5TCLSingleProcessor_TS*>(before[0].first);
    auto* fixed = static_cast<QORA5TCLSingleProcessor_TS*>(before[1].first);
    auto* multi = static_cast<QORA5TCLMultiProcessor_TS*>(before[2].first);
    // 2 + 4 = 6. Shifting once per holding definition would give 10, so this catches a double move
    // of a shared processor.
    EXPECT_EQ(single->GetIndex(), 6);
    EXPECT_EQ(fixed->GetIndex(), 3);
    // The run 1, 2 becomes 5, 6. GetIndexAt counts positions from 0, unlike the column numbers it
    // returns, which start at 1.
    EXPECT_EQ(multi->GetIndexAt(0), 5);
    EXPECT_EQ(multi->GetIndexAt(1), 6);
    for (auto& e : before)
    {
      EXPECT_EQ(e.first->GetRefCount(), 4u); // set and map of each definition, no more
      EXPECT_EQ(e.second->GetRefCount(), 2u);
    }
  }
}

// 4 fields where 5 are expected: the error map, status E_FAIL, the values still stored.
TEST_F(RowDefinition, WrongColumnCount)
{
  Def def;
  def->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
  // Column 4 is the last field that the short row has, so both processors succeed and the only
  // error left is the wrong count.
  def->AddAttributeProcessor(_SubInfoNone, 4, QORPLMTypeId_BusinessObject, 1);
  auto procs = Processors(def.p);
  QORA5::CsvRow row = TextRow(4, 5);
  def->Finish(row);
  EXPECT_EQ(Stored(row, procs[0]), "v1");
  EXPECT_EQ(Stored(row, procs[1]), "v4");
  EXPECT_EQ(row.GetStatus(), E_FAIL);
  ASSERT_EQ(row.GetErrors().Size(), 1);
  // The error list is indexed from 1. This error is a map with a single key, not plain text as a
  // processor failure is.
  const QOROmxAny& error = row.GetErrors()[1];
  EXPECT_EQ(error.Kind(), omx_map);
  EXPECT_EQ(error.MapSize(), 1);
  const QOROmxAny* text = error.MapFind("badnbofcolumn");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Kind(), omx_string);
  EXPECT_EQ(text->TextView(), "Record error : bad number of column in returned message 4 instead of 5\n");

  // Too many fields are reported in the same way as too few.
  QORA5::CsvRow longRow = TextRow(6, 5);
  def->Finish(longRow);
  ASSERT_EQ(longRow.GetErrors().Size(), 1);
  EXPECT_EQ(longRow.GetErrors()[1].MapFind("badnbofcolumn")->TextView(),
            "Record error : bad number of column in returned message 6 instead of 5\n");
}

// The column-count check by the row's expand-root mark and status. Only a root row of an
// expand query with status S_FALSE is excused (and gets S_OK).
TEST_F(RowDefinition, ColumnCountCheckAndExpandRoot)
{
  struct Case
  {
    int fields;
    int expected;
    bool expandRoot;
    HRESULT statusBefore;
    HRESULT statusAfter;
    bool errorMap;
  };
  // The first three rows have a field missing: only the first has both the root mark and S_FALSE,
  // and the next two each lack one of them. In the last two the counts agree, so the check leaves
  // S_FALSE as it was.
  const Case cases[] = {
    {4, 5, true, S_FALSE, S_OK, false},  {4, 5, true, S_OK, E_FAIL, true},   {4, 5, false, S_FALSE, E_FAIL, true},
    {5, 5, false, S_FALSE, S_FALSE, false}, {5, 5, true, S_FALSE, S_FALSE, false},
  };
  Def def;
  // Column 1 exists in every row of the table, so the processor cannot fail and the status shows
  // the count check alone.
  def->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.fields) + "/" + std::to_string(c.expected) + (c.expandRoot ? " root" : "") +
                 " status " + std::to_string(c.statusBefore));
    QORA5::CsvRow row = TextRow(c.fields, c.expected);
    row.SetRootFromExpandQuery(c.expandRoot);
    row.SetStatus(c.statusBefore);
    def->Finish(row);
    EXPECT_EQ(row.GetStatus(), c.statusAfter);
    // Looks for the key in each error instead of counting errors, so the answer depends only on
    // the column-count report.
    bool hasMap = false;
    for (int i = 1; i <= row.GetErrors().Size(); ++i)
      hasMap = hasMap || row.GetErrors()[i].MapFind("badnbofcolumn") != nullptr;
    EXPECT_EQ(hasMap, c.errorMap);
    // The processor's value is stored in every case.
    EXPECT_NE(row.GetProcessedData(Processors(def.p)[0]), nullptr);
  }
}

TEST_F(RowDefinition, FailingProcessorBetweenTwoWorkingOnes)
{
  Def def;
  def->AddAttributeProcessor(_SubInfoNone, 1, QORPLMTypeId_BusinessObject, 1);
  // Column 9 lies outside the three fields, so this one fails. Its neighbours on both sides show
  // that the loop goes on after a failure and keeps the values stored before it.
  def->AddAttributeProcessor(_SubInfoNone, 9, QORPLMTypeId_BusinessObject, 1);
  def->AddAttributeProcessor(_SubInfoNone, 3, QORPLMTypeId_BusinessObject, 1);
  auto procs = Processors(def.p);
  QORA5::CsvRow row = TextRow(3, 3);
  // The line number appears in the trace text below, so a failed row can be found in its input.
  row.SetLineNumber(12);
  QORAsync::TraceCapture capture;
  def->Finish(row);
  EXPECT_EQ(Stored(row, procs[0]), "v1");
  EXPECT_EQ(row.GetProcessedData(procs[1]), nullptr);
  EXPECT_EQ(Stored(row, procs[2]), "v3");
  // The row has 3 of 3 expected fields, so E_FAIL comes from the processor and not from the column
  // count.
  EXPECT_EQ(row.GetStatus(), E_FAIL);
  ASSERT_EQ(row.GetErrors().Size(), 1);
  EXPECT_EQ(row.GetErrors()[1].TextView(), "Finish : Bad number of data for basic M1 attribute");
  auto records = capture.Records();
  ASSERT_EQ(records.size(), 1u);
  // One record for the row, made of its line number and its fields joined by commas.
  EXPECT_EQ(records[0], "Process CSV row failed:[line 12] v1,v2,v3");
  EXPECT_EQ(capture.Channels()[0], "ADP/1");
}

TEST_F(RowDefinition, ExpandRootStoresEmptyValueOfMissingColumn)
{
  Def def;
  // Column 5 is missing from a row of 2 fields. For an expand root with S_FALSE this is not an
  // error; compare FailingProcessorBetweenTwoWorkingOnes, where the same situation fails.
  def->AddAttributeProcessor(_SubInfoNone, 5, QORPLMTypeId_BusinessObject, 1);
  auto procs = Processors(def.p);
  QORA5::CsvRow row = TextRow(2, 5);
  row.SetRootFromExpandQuery(true);
  row.SetStatus(S_FALSE);
  def->Finish(row);
  const QOROmxAny* v = row.GetProcessedData(procs[0]);
  // The pointer is set but the value is void: the processor did store an entry, unlike a failed
  // one, which leaves none.
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->IsVoid());
  // Both the missing value and the short row have to be excused. If either were not, the status
  // would be E_FAIL and the error list would not be empty.
  EXPECT_EQ(row.GetStatus(), S_OK);
  EXPECT_EQ(row.GetErrors().Size(), 0);
}

TEST_F(RowDefinition, NothingIsTracedWhileTracingIsOff)
{
  // Precondition of the test: no TraceCapture is alive here, so the failing row takes the path
  // without tracing and must still end with E_FAIL.
  ASSERT_FALSE(QORAsync::IsTraceActive());
  Def def;
  def->AddAttributeProcessor(_SubInfoNone, 9, QORPLMTypeId_BusinessObject, 1);
  QORA5::CsvRow row = TextRow(3, 3);
  def->Finish(row);
  EXPECT_EQ(row.GetStatus(), E_FAIL);
}

// Rows are processed on several threads at once with one definition.
TEST_F(RowDefinition, FinishOnSeveralThreads)
{
  Def def;
  def->AddAttributeProcessor(_SubInfoNone, 2, QORPLMTypeId_BusinessObject, 1);
  def->AddSDProcessor(_SubInfoNone, 1, 3, QORPLMTypeId_BusinessObject);
  def->AddAttributeProcessor(_AttributeIdAsText14, 3, QORPLMTypeId_BusinessObject, 1);
  auto procs = Processors(def.p);
  std::vector<std::thread> threads;
  // One slot per thread, so the threads write to different elements and need no lock.
  std::vector<int> failures(4, 0);
  // The thread number is captured by value because the loop changes it while threads are starting.
  // The rest is captured by reference, which holds because all threads are joined before those
  // objects go away.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i)
      {
        // Each thread builds its own rows; only the definition and its processors are shared. That
        // makes 4 times 500 rows through one definition.
        QORA5::CsvRow row = TextRow(3, 3);
        def->Finish(row);
        const QOROmxAny* multi = row.GetProcessedData(procs[1]);
        // The third processor's value is not compared; a failure in it would still show through
        // the row status.
        if (Stored(row, procs[0]) != "v2" || !multi || multi->Size() != 3 || row.GetStatus() != S_OK)
          ++failures[static_cast<size_t>(t)];
      }
    });
  // The joins must come before the failure counts are read, as the threads write them until they
  // end.
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// The flag is read once at load. The extra registrations of this test run it with
// "XDRNForceSynchro" set to "0" (which still turns the flag on) and unset, and say what they
// expect in QORTCL_EXPECT_FORCE_SYNCHRO; otherwise the flag follows the environment.
TEST(ForceSynchro, FlagFollowsTheEnvironmentAtLoad)
{
  const char* expect = std::getenv("QORTCL_EXPECT_FORCE_SYNCHRO");
  // A given expectation wins over the environment. Without one, only the presence of the variable
  // counts and its text is not looked at, so "0" gives 1 just as any other value does.
  unsigned char expected = expect ? static_cast<unsigned char>(std::atoi(expect))
                                  : (std::getenv("XDRNForceSynchro") != nullptr ? 1 : 0);
  EXPECT_EQ(QORA5TCLCsvRowDefinition_TS::GetForceSynchro(), expected);
}
