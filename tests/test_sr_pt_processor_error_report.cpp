// The diagnostic report that a failed relation row leaves in the trace, line by line.
#include "sr_pt_processor_fixture.h"

using namespace srpt;

namespace
{
// The failing condition as _SRTypeBuilder reports it. The comparison is on the whole text, so
// rewording that condition in the processor needs the same change here.
const char* const kAppIndexesStep = "if (NbIDrel != AppIndexes.Size() || NbIDrel != PrivateDatas.Size() || NbIDrel != "
                                    "OutOfScopes.Size() || NbIDrel != interfaces.Size())";

// Works on a copy, so the capture keeps its full list for the channel check. At most one record
// goes, and only from the end: rfind with position 0 is a prefix test, so a record that merely
// contains the phrase stays.
std::vector<std::string> ReportOf(const QORAsync::TraceCapture& iCapture)
{
  std::vector<std::string> records = iCapture.Records();
  // Finish's own trace of the failed processor closes the list.
  if (!records.empty() && records.back().rfind("Process CSV row failed:", 0) == 0)
    records.pop_back();
  return records;
}
} // namespace

TEST(ErrorReport, NonSlimRowWritesEveryLine)
{
  Definition d(_SRProc, 1, 0);
  RowData data = ThreeRelations();
  // Two indexes against three IDRel entries: the step compares 3 with 2 and the row fails. The
  // other lists stay whole, so their lines show complete values.
  data["AppIndexes"] = Ints({41, 42});
  QORA5::CsvRow row = d.Row(data);
  QORAsync::TraceCapture capture;
  EXPECT_EQ(d.Finish(row), nullptr);
  const std::vector<std::string> expected = {
    "->QORA5TCLSRAndPTProcessor_TS::_PostError(...)",
    "method name: QORA5TCLSRAndPTProcessor_TS::_SRTypeBuilder",
    std::string("iErrorStep: ") + kAppIndexesStep,
    "physicalid: " + QORPLMToolbox::Convert(Uuid(42)).Std(),
    "type name: Part",
    "IDRel: 11, 12, 13",
    "Categories: 31, 32, 33",
    "Roles: 21, 22, 23",
    "AppIndexes: 41, 42",
    "PrivateDatas: #AQID, , xBAU=",
    "SyncDomain: , , ",
    "SyncSpec: , , ",
    "SyncValue: , , ",
    // Flattened marks: an empty text after the first leaves its separator.
    "OutOfScopes: 0, 1, 2x, , 0, 1",
    "<-QORA5TCLSRAndPTProcessor_TS::_PostError(...)",
  };
  EXPECT_EQ(ReportOf(capture), expected);
  // Takes in the closing record that ReportOf drops, so that one has to use the same channel too.
  for (const std::string& channel : capture.Channels())
    EXPECT_EQ(channel, "ADP/1");
}

TEST(ErrorReport, SlimRowWritesTheCommonLinesOnly)
{
  Definition d(_SRProc, 1, 1, QORPLMPathDataEnum::ePathFullyLoaded, SlimAttributes());
  RowData data = ThreeRelations();
  // One role against three IDRel entries makes NbIDrel != Roles.Size() true, 3 against 1.
  data["Roles"] = Ints({1});
  // A text is no usable owner: the physicalid line ends up empty, but the row still goes on to the
  // builder, which writes the report.
  data.owner = QOROmxAny("not a uuid");
  QORA5::CsvRow row = d.Row(data);
  QORAsync::TraceCapture capture;
  EXPECT_EQ(d.Finish(row), nullptr);
  const std::vector<std::string> expected = {
    "->QORA5TCLSRAndPTProcessor_TS::_PostError(...)",
    "method name: QORA5TCLSRAndPTProcessor_TS::_SRTypeBuilder",
    "iErrorStep: if (PathTypes.Size() != idsOfPathType.Size() || nbOfSROrPT != NbIDrel || PathTypes.Size() != "
    "NbIDrel || NbIDrel != Categories.Size() || NbIDrel != Roles.Size())",
    "physicalid: ",
    "type name: Part",
    "IDRel: 11, 12, 13",
    "Categories: 31, 32, 33",
    "Roles: 1",
    "<-QORA5TCLSRAndPTProcessor_TS::_PostError(...)",
  };
  EXPECT_EQ(ReportOf(capture), expected);
  // The owner is checked before the relations are built, so its error comes first.
  EXPECT_EQ(ErrorTexts(row), (std::vector<std::string>{"Finish : Owner of SR and PT not available",
                                                       "Finish : SRAndPathTypeGeneration has failed"}));
}

TEST(ErrorReport, ValueListsAndUnreadableAttributes)
{
  // No SyncSpec column and no type: their lines keep only the name and an empty value.
  std::vector<std::string> attributes = {"IDRel", "Categories", "Roles", "AppIndexes", "PrivateDatas",
                                         "SyncDomain", "SyncValue", "OutOfScopes"};
  Definition d(_SRProc, 1, 0, QORPLMPathDataEnum::ePathFullyLoaded, attributes);
  RowData data;
  // A list of two texts gives no type name, hence the empty "type name" line.
  data.type = Texts({"A", "B"});
  data.owner = QOROmxAny(Uuid(7));
  data["IDRel"] = Ints({3, 5, 7});
  data["Categories"] = List({QOROmxAny("x"), QOROmxAny(2)}); // a text reads as 0
  data["Roles"] = List({});
  data["AppIndexes"] = QOROmxAny(9); // a single value is a list of one
  data["PrivateDatas"] = List({QOROmxAny(""), QOROmxAny(12), QOROmxAny("p")});
  data["SyncDomain"] = Texts({"", "A"});
  data["SyncValue"] = Texts({""});
  // Flattened to "", "A", "B". This line puts a separator only after text already written, giving
  // "A, B", while PrivateDatas and SyncDomain separate by position and keep the one after a
  // leading empty entry.
  data["OutOfScopes"] = List({Texts({"", "A"}), Texts({"B"})});
  QORA5::CsvRow row = d.Row(data);
  QORAsync::TraceCapture capture;
  // Called directly, so the row need not fail and "M" and "S" appear as passed. No trace from
  // Finish follows, which is why the records are compared without ReportOf.
  Access::PostError(d.proc(), row, 0, "M", "S");
  const std::vector<std::string> expected = {
    "->QORA5TCLSRAndPTProcessor_TS::_PostError(...)",
    "method name: M",
    "iErrorStep: S",
    "physicalid: " + QORPLMToolbox::Convert(Uuid(7)).Std(),
    "type name: ",
    "IDRel: 3, 5, 7",
    "Categories: 0, 2",
    "Roles: ",
    "AppIndexes: 9",
    "PrivateDatas: , 12, p",
    "SyncDomain: , A",
    "SyncSpec: ",
    "SyncValue: ",
    "OutOfScopes: A, B", // leading empty texts leave no separator
    "<-QORA5TCLSRAndPTProcessor_TS::_PostError(...)",
  };
  EXPECT_EQ(capture.Records(), expected);
}

TEST(ErrorReport, NothingWrittenWhileTracingIsOff)
{
  Definition d(_SRProc, 1, 0);
  QORA5::CsvRow row = d.Row(ThreeRelations());
  std::vector<std::string> records;
  // The sink stays installed while tracing is off, so an empty list shows that the switch silenced
  // the report and not the lack of a receiver.
  QORAsync::SetTraceSink(
    [](const char*, int, std::string_view iText, void* iContext) {
      // Copies the text, as the view need not outlive the call.
      static_cast<std::vector<std::string>*>(iContext)->emplace_back(iText);
    },
    &records);
  QORAsync::SetTraceActive(false);
  Access::PostError(d.proc(), row, 0, "M", "S");
  // The sink holds a pointer to the local records, so it has to be removed before the test
  // returns.
  QORAsync::SetTraceSink(nullptr, nullptr);
  EXPECT_TRUE(records.empty());
}
