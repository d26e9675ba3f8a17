// Rows, row definitions, the processor base, the record builders and the field-parser registry.
#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Both overrides do nothing: the tests need such an object only for its address, its reference
// count and the HandleError it inherits. It is made with new and ended with Release, which gives
// back the one reference it starts with.
class StubProcessor : public QORA5AbstractProcessor
{
public:
  StubProcessor() : QORA5AbstractProcessor(1) {}
  HRESULT ProcessCsvRow(QORA5::CsvRow&, QOROmxAny&) override { return S_OK; }
  void ShiftColumns(int) override {}
};

// Writes the sink's events as compact JSON-like text.
class TextSink : public QORA5RecordSink
{
public:
  std::string text;
  // The object is itself an entry of whatever holds it, so the separator comes before the brace.
  // Setting _first again spares the first member a comma; EndObject clears it, so that an entry
  // after an empty object still gets one.
  void StartObject() override { Sep(); text += "{"; _first = true; }
  void EndObject() override { text += "}"; _first = false; }
  void StartArray() override { Sep(); text += "["; _first = true; }
  void EndArray() override { text += "]"; _first = false; }
  // Sep puts the comma between members here, and _afterKey makes the value that follows skip its
  // own, so two members come out as {kind:1,subInfo:2}.
  void Key(std::string_view iKey) override { Sep(); text += std::string(iKey) + ":"; _afterKey = true; }
  void String(std::string_view iText) override { Sep(); text += "\"" + std::string(iText) + "\""; }
  void Int(long long iValue) override { Sep(); text += std::to_string(iValue); }
  void Bool(bool iValue) override { Sep(); text += iValue ? "true" : "false"; }
  void Null() override { Sep(); text += "null"; }

private:
  // Runs before an entry is written. A pending key swallows the separator, the first entry of a
  // container gets none, and any other gets a comma. _first is cleared in all three cases, because
  // this level then has an entry.
  void Sep()
  {
    if (_afterKey)
      _afterKey = false;
    else if (!_first && !text.empty())
      text += ",";
    _first = false;
  }
  bool _first = true;
  bool _afterKey = false;
};

class StubParser : public QORA5FieldParser
{
public:
  explicit StubParser(char iSeparator) : separator(iSeparator) {}
  HRESULT Build(const char*, int, const QORA5::FieldDescription&, QOROmxAny&) const override { return S_OK; }
  QORUnicodeString GetIdentifier() const override { return QORUnicodeString("StubParser"); }
  char separator;
};
// Has the signature the registry expects of a factory: it returns a new parser whose single
// reference goes to the caller.
QORA5FieldParser* MakeStubParser(const QORA5FieldParserArgs& iArgs) { return new StubParser(iArgs.separator); }
} // namespace

TEST(PlatformRow, FieldsAreOneBased)
{
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny("a"));
  row.AppendData(QOROmxAny(2));
  EXPECT_EQ(row.GetNbData(), 2);
  EXPECT_EQ(row.GetData(1).TextView(), "a");
  // Two fields are stored, so 0 and -1 lie before the first and 3 lies after the last. Reading
  // them yields a void value instead of failing.
  for (int i : {0, -1, 3})
    EXPECT_TRUE(row.GetData(i).IsVoid()) << i;
}

TEST(PlatformRow, ErrorsKeepTheirOrderAndHandleErrorFailsTheRow)
{
  QORA5::CsvRow row;
  StubProcessor* proc = new StubProcessor();
  EXPECT_EQ(row.GetStatus(), S_OK);
  row.AddErrorText("reader: bad leaf");
  QOROmxAny map;
  map.MakeEmptyMap();
  map.MapSetValue("badnbofcolumn", QOROmxAny(3));
  row.AddError(map);
  EXPECT_EQ(row.GetStatus(), S_OK) << "adding an error alone does not set the status";
  // Unlike the two calls above, HandleError appends its text and also turns the status to E_FAIL.
  proc->HandleError(row, QORUnicodeString("Finish : something"));
  EXPECT_EQ(row.GetStatus(), E_FAIL);
  const QOROmxAny& errors = row.GetErrors();
  ASSERT_EQ(errors.Size(), 3);
  EXPECT_EQ(errors[1].TextView(), "reader: bad leaf");
  EXPECT_EQ(errors[2].Kind(), omx_map);
  EXPECT_EQ(errors[3].TextView(), "Finish : something");
  proc->Release();
}

// Each error keeps its record beside its entry: who reported it and, for the reader, where.
TEST(PlatformRow, ErrorRecordsFollowTheErrorList)
{
  struct Failing : QORA5AbstractProcessor
  {
    Failing() : QORA5AbstractProcessor(1) {}
    HRESULT ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny&) override
    {
      HandleError(ioRow, QORUnicodeString("failed"));
      return E_FAIL;
    }
    void ShiftColumns(int) override {}
  };
  QOROmxComPtr<Failing> processor;
  processor.Attach(new Failing());
  QORA5::CsvRow row;
  QORA5::ErrorDetail reader;
  reader.source = QORA5::ErrorFromReader;
  reader.field = 2;
  reader.byte = 7;
  // Forty digits and four more characters are offered, but the record keeps only 40: the tail is
  // dropped. The check below builds its string from found and foundLength, so it relies on no end
  // mark.
  reader.SetFound("0123456789012345678901234567890123456789tail", 44);
  row.AddErrorText("bad field", reader);
  QOROmxAny value;
  processor->ProcessCsvRow(row, value);
  QOROmxAny map;
  map.MakeEmptyMap();
  map.MapSetValue("badnbofcolumn", QOROmxAny("count"));
  // No record is passed here, so the row makes one itself, with ErrorFromRow as its source and no
  // processor.
  row.AddError(map);

  ASSERT_EQ(row.GetErrors().Size(), 3);
  const auto& details = row.GetErrorDetails();
  // Both lists must stay the same length, or a record would describe the wrong error. They count
  // differently: details[0] belongs to errors[1].
  ASSERT_EQ(details.size(), 3u);
  EXPECT_EQ(details[0].source, QORA5::ErrorFromReader);
  EXPECT_EQ(details[0].field, 2);
  EXPECT_EQ(details[0].byte, 7);
  EXPECT_EQ(std::string(details[0].found, details[0].foundLength), "0123456789012345678901234567890123456789");
  EXPECT_EQ(details[1].source, QORA5::ErrorFromProcessor);
  EXPECT_EQ(details[1].processor, processor.Get());
  EXPECT_EQ(details[2].source, QORA5::ErrorFromRow);
  EXPECT_EQ(details[2].processor, nullptr);
  // The status comes from HandleError inside ProcessCsvRow; errors added directly to the row do
  // not set it.
  EXPECT_EQ(row.GetStatus(), E_FAIL);
  row.Reset();
  EXPECT_TRUE(row.GetErrorDetails().empty());
}

TEST(PlatformRow, ProcessedDataKeyedByProcessor)
{
  QORA5::CsvRow row;
  StubProcessor* a = new StubProcessor();
  StubProcessor* b = new StubProcessor();
  QOROmxAny v1(1), v2(2), v3(3);
  row.AddProcessedData(a, v1);
  row.AddProcessedData(b, v2);
  // This uses the same key as v1, so the entry of a becomes 3 and the row still holds two entries,
  // not three.
  row.AddProcessedData(a, v3);
  EXPECT_EQ(a->GetRefCount(), 1u) << "the row does not reference the processor";
  ASSERT_NE(row.GetProcessedData(a), nullptr);
  EXPECT_EQ(*row.GetProcessedData(a), QOROmxAny(3)) << "storing again replaces";
  EXPECT_EQ(*row.GetProcessedData(b), QOROmxAny(2));
  EXPECT_EQ(row.ProcessedData().size(), 2u);
  StubProcessor* c = new StubProcessor();
  EXPECT_EQ(row.GetProcessedData(c), nullptr);
  a->Release();
  b->Release();
  c->Release();
}

TEST(PlatformRow, ResetEmptiesEverything)
{
  QORA5::CsvRow row;
  StubProcessor* proc = new StubProcessor();
  row.AppendData(QOROmxAny("x"));
  row.SetStatus(E_FAIL);
  row.AddErrorText("e");
  row.GetKeyValueBlock().SetValue(QOROmxKeyString::put("PLMIDMandatory"), QOROmxAny(0));
  QOROmxAny v(1);
  row.AddProcessedData(proc, v);
  row.SetExpectedDataSize(5);
  // Even a default identifier makes a value of kind omx_uuid, not a void one, so the IsVoid check
  // after Reset proves that it was removed.
  QOROmxAny id(QORUuid{});
  row.SetPhysicalId(id);
  row.SetRootFromExpandQuery(true);
  row.SetLineNumber(9);

  QORA5::CsvRow copy = row;
  row.Reset();
  EXPECT_EQ(row.GetNbData(), 0);
  EXPECT_EQ(row.GetStatus(), S_OK);
  EXPECT_EQ(row.GetErrors().Size(), 0);
  EXPECT_EQ(row.GetKeyValueBlock().Size(), 0);
  EXPECT_EQ(row.GetProcessedData(proc), nullptr);
  EXPECT_EQ(row.GetExpectedDataSize(), 0);
  EXPECT_TRUE(row.GetPhysicalId().IsVoid());
  EXPECT_FALSE(QORA5CsvRowUtils::IsRowRootFromAnExpandQuery(row));
  EXPECT_EQ(row.GetLineNumber(), 0);
  // A copy taken before is untouched.
  EXPECT_EQ(copy.GetNbData(), 1);
  EXPECT_EQ(copy.GetErrors().Size(), 1);
  EXPECT_EQ(copy.GetPhysicalId().Kind(), omx_uuid);
  EXPECT_TRUE(QORA5CsvRowUtils::IsRowRootFromAnExpandQuery(copy));
  proc->Release();
}

namespace
{
void FillRow(QORA5::CsvRow& ioRow, int iFields)
{
  // Reset is the step that can give back spare capacity; the reserve after it allocates only when
  // less than iFields is left. Values run from 0, so field 30 holds 29.
  ioRow.Reset();
  ioRow.Data().reserve(static_cast<size_t>(iFields));
  for (int i = 0; i < iFields; ++i)
    ioRow.AppendData(QOROmxAny(i));
}
} // namespace

TEST(PlatformRow, ResetGivesBackTheRoomOfAnOutlierRow)
{
  QORA5::CsvRow row;
  FillRow(row, 1000000);
  ASSERT_GE(row.Data().capacity(), 1000000u);
  // The room need not go at the first small row: the check allows 200 of them before the capacity
  // must be under 1000.
  for (int i = 0; i < 200; ++i)
    FillRow(row, 30);
  EXPECT_LT(row.Data().capacity(), 1000u) << "an outlier's room outlives the rows after it";
  EXPECT_EQ(row.GetNbData(), 30);
  EXPECT_EQ(row.GetData(30), QOROmxAny(29));
}

TEST(PlatformRow, ResetKeepsTheRoomOfRowsOfASteadySize)
{
  // Large rows, each as large as the last: their room stays, nothing is allocated again.
  QORA5::CsvRow row;
  FillRow(row, 50000);
  const QOROmxAny* storage = row.Data().data();
  // The sizes alternate, 20000 for even i and 50000 for odd. A smaller row in between must not
  // make Reset shrink the storage, or the next large row would have to allocate again.
  for (int i = 0; i < 300; ++i)
    FillRow(row, i % 2 ? 50000 : 20000);
  EXPECT_EQ(row.Data().data(), storage);
}

TEST(PlatformRow, StreamsIntoTraceOnlyWhenActive)
{
  QORA5::CsvRow row;
  row.SetLineNumber(4);
  row.AppendData(QOROmxAny("a"));
  QOROmxAny list;
  list.Append(QOROmxAny(1));
  list.Append(QOROmxAny(2));
  row.AppendData(list);
  row.AppendData(QOROmxAny());
  QORAsync::Trace trace("ADP", 0, nullptr);
  {
    // No capture exists yet, so the trace is inactive and streaming the row must leave the buffer
    // empty. The block ends this message before the capture starts.
    QORAsync::Msg msg = trace.StartNewTrace(1);
    msg << row;
    EXPECT_TRUE(msg.Buffer().empty());
  }
  QORAsync::TraceCapture capture;
  // The capture makes the same trace active. Fields are joined by commas, the list is shown in
  // braces, and the void third field adds nothing after the last comma.
  trace.StartNewTrace(1) << "row: " << row << QORAsync::EoT;
  EXPECT_EQ(capture.Records(), std::vector<std::string>{"row: [line 4] a,{1,2},"});
}

TEST(PlatformRowDefinition, AppendDefinitionAddsColumnsEvenToItself)
{
  QORA5::CsvRowDefinition* def = new QORA5::CsvRowDefinition();
  def->AddColumn(QORA5::FieldDescription("A", QORA5::FieldText));
  QORA5::CsvRowDefinition* other = new QORA5::CsvRowDefinition();
  other->AddColumn(QORA5::FieldDescription("B", QORA5::FieldInt));
  other->AddColumn(QORA5::FieldDescription("C", QORA5::FieldUuid, 1));
  def->AppendDefinition(other);
  ASSERT_EQ(def->GetColumnCount(), 3);
  EXPECT_EQ(def->GetColumns().GetR(3).GetName(), QOROmxKeyString::put("C"));
  EXPECT_EQ(def->GetColumns().GetR(3).GetListDepth(), 1);
  // Source and target are the same here, so the number of columns to copy has to be settled before
  // the first is added; a loop over the growing list would never end. Three columns become six,
  // with column 4 a second A.
  def->AppendDefinition(def);
  EXPECT_EQ(def->GetColumnCount(), 6);
  EXPECT_EQ(def->GetColumns().GetR(4).GetName(), QOROmxKeyString::put("A"));
  def->AppendDefinition(nullptr);
  EXPECT_EQ(def->GetColumnCount(), 6);
  EXPECT_EQ(other->GetColumnCount(), 2);
  def->Release();
  other->Release();
}

TEST(PlatformRecordBuilders, FillRecordWritesKindSettingsAndValue)
{
  QOROmxAny value;
  value.Append(QOROmxAny("t"));
  value.Append(QOROmxAny(5));
  value.Append(QOROmxAny::FromBool(false));
  value.Append(QOROmxAny());
  // The other 15 bytes are zero, so the text expected below is AB followed by 30 zeros.
  unsigned char b[16] = {0xAB};
  value.Append(QOROmxAny(QORUuid(b)));

  struct Case
  {
    QORA5AbstractRecordBuilder* builder;
    const char* expected;
  };
  QORA5SingleRecordBuilder* single = new QORA5SingleRecordBuilder(1, 2);
  // These two settings appear in the text only when set: the next builder has the same class and
  // leaves them out.
  single->SetAllExtensionName(true);
  single->SetIRPC(true);
  Case cases[] = {
    {single, "{kind:1,subInfo:2,allExtensionName:true,irpc:true,value:"},
    {new QORA5SingleRecordBuilder(1, 1), "{kind:1,subInfo:1,value:"},
    {new QORA5MultiRecordBuilder(1, 5), "{kind:1,subInfo:5,value:"},
    {new QORA5PLMIDRecordBuilder(0, 3, QORPLMTypeId_Connection), "{kind:0,subInfo:3,classification:2,value:"},
    {new QORA5SRAndPTRecordBuilder(3, 18), "{kind:3,subInfo:18,value:"},
  };
  // The table owns its builders, so each is released once after its check. The expected prefix
  // stops at value: because the rest is the same in every case.
  for (const Case& c : cases)
  {
    TextSink sink;
    EXPECT_EQ(c.builder->FillRecord(value, sink), S_OK);
    EXPECT_EQ(sink.text, std::string(c.expected) + "[\"t\",5,false,null,\"AB000000000000000000000000000000\"]}");
    c.builder->Release();
  }
}

TEST(PlatformRecordBuilders, SinkWritesMapsAndObjects)
{
  QOROmxAny map;
  map.MakeEmptyMap();
  map.MapSetValue("k", QOROmxAny("v"));
  StubProcessor* obj = new StubProcessor();
  QOROmxAny list;
  list.Append(map);
  list.Append(QOROmxAny(static_cast<IUnknown*>(obj)));
  TextSink sink;
  sink.Value(list);
  EXPECT_EQ(sink.text, "[{k:\"v\"},null]") << "objects go through Object(), null by default";
  obj->Release();
}

TEST(PlatformParserRegistry, RegisterCreateAndWithdraw)
{
  // The registry is reached through static functions and outlives the test, so the name must be
  // unknown at the start and is withdrawn again at the end.
  EXPECT_FALSE(QORA5FieldParserRegistry::IsKnown("StubParser"));
  EXPECT_EQ(QORA5FieldParserRegistry::Create("StubParser", QORA5FieldParserArgs()), nullptr);
  QORA5FieldParserRegistry::Register("StubParser", &MakeStubParser);
  EXPECT_TRUE(QORA5FieldParserRegistry::IsKnown("StubParser"));
  QORA5FieldParserArgs args;
  args.separator = '|';
  QORA5FieldParser* p = QORA5FieldParserRegistry::Create("StubParser", args);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetRefCount(), 1u) << "the caller holds the only reference";
  EXPECT_EQ(static_cast<StubParser*>(p)->separator, '|');
  EXPECT_EQ(p->GetIdentifier(), QORUnicodeString("StubParser"));
  p->Release();
  EXPECT_FALSE(QORA5FieldParserRegistry::IsKnown(nullptr));
  EXPECT_EQ(QORA5FieldParserRegistry::Create(nullptr, args), nullptr);
  // Registering a null factory under a known name is how an entry is withdrawn.
  QORA5FieldParserRegistry::Register("StubParser", nullptr);
  EXPECT_FALSE(QORA5FieldParserRegistry::IsKnown("StubParser"));
}
