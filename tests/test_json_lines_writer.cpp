// The decoder's output lines: values keyed by processor name in definition order (every
// processor, null when it stored nothing), the failed processors, the ok flag, errors of one
// shape saying who reported them and where, and the row's trace records.
#include <gtest/gtest.h>

// Built without the decoder (QORTCL_BUILD_TOOLS off), there is nothing to test here.
#if !__has_include("QORTCLJsonLinesWriter.h")
TEST(JsonLinesWriter, NotBuilt) { GTEST_SKIP() << "qortcl is not built"; }
#else
#include "QORTCLDescribe.h"
#include "QORTCLJsonLinesWriter.h"
#include "QORTCLJsonSink.h"
#include "QORTCLQueryDefinition.h"

#include "QORA5ReplyReader.h"
#include "QORA5TCLMultiProcessor_TS.h"
#include "QORA5TCLSingleProcessor_TS.h"

#include <nlohmann/json.hpp>

#include <string>

namespace
{
// Four processors: a named attribute, a default-named one, a named SD run, and one in an
// appended definition (its column moved behind the first four).
const char* const Query = R"({
  "columns": [{"name": "type"}, {"name": "n", "kind": "int"}, {"name": "w", "kind": "int"},
              {"name": "h", "kind": "int"}],
  "processors": [
    {"op": "AddAttributeProcessor", "name": "type", "subInfo": 0, "column": 1},
    {"op": "AddAttributeProcessor", "subInfo": 0, "column": 2},
    {"op": "AddSDProcessor", "name": "size", "subInfo": 0, "firstColumn": 3, "count": 2}],
  "append": [{"columns": [{"name": "owner"}],
              "processors": [{"op": "AddAttributeProcessor", "name": "owner", "subInfo": 0, "column": 1}]}]
})";

class JsonLinesWriterTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::string message;
    ASSERT_EQ(QORTCLQueryDefinition::Load(Query, _query, message), S_OK) << message;
  }

  // Decodes one reply line and returns its output line, parsed.
  nlohmann::json Line(const std::string& iLine, const QORAsync::TraceRecords* iTrace = nullptr)
  {
    QORA5ReplyReader reader(_query.definition->GetColumns());
    QORA5::CsvRow row;
    reader.CutLine(iLine.data(), static_cast<long>(iLine.size()), 3, row);
    _query.definition->Finish(row);
    QORTCLJsonLinesWriter writer(*_query.definition, _query.ProcessorNames());
    std::string out;
    writer.WriteRow(row, out, iTrace);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
    return nlohmann::json::parse(out);
  }

  QORTCLQuery _query;
};
} // namespace

TEST_F(JsonLinesWriterTest, ValuesAreKeyedByNameInDefinitionOrder)
{
  nlohmann::json line = Line("Part,7,1,2,alice");
  EXPECT_EQ(line["line"], 3);
  EXPECT_EQ(line["ok"], true);
  EXPECT_EQ(line["failed"], nlohmann::json::array());
  ASSERT_TRUE(line["values"].is_object());
  // nlohmann's object sorts its keys: the order is checked on the text below.
  EXPECT_EQ(line["values"]["type"], "Part");
  EXPECT_EQ(line["values"]["p2"], 7);
  EXPECT_EQ(line["values"]["size"], nlohmann::json::parse("[1,2]"));
  EXPECT_EQ(line["values"]["owner"], "alice");
  EXPECT_EQ(line.dump().find("kind"), std::string::npos) << "no per-processor metadata in rows";

  QORA5ReplyReader reader(_query.definition->GetColumns());
  QORA5::CsvRow row;
  std::string text = "Part,7,1,2,alice";
  reader.CutLine(text.data(), static_cast<long>(text.size()), 1, row);
  _query.definition->Finish(row);
  std::string out;
  QORTCLJsonLinesWriter(*_query.definition, _query.ProcessorNames()).WriteRow(row, out);
  EXPECT_NE(out.find(R"("values":{"type":"Part","p2":7,"size":[1,2],"owner":"alice"},"failed":[])"), std::string::npos)
    << out;
  // Without names every processor gets its default.
  out.clear();
  QORTCLJsonLinesWriter(*_query.definition).WriteRow(row, out);
  EXPECT_NE(out.find(R"("values":{"p1":"Part","p2":7,"p3":[1,2],"p4":"alice"})"), std::string::npos) << out;
}

TEST_F(JsonLinesWriterTest, FailedProcessorsAreNullAndListed)
{
  // Three fields: the SD run (3..4) and the appended attribute (5) have nothing to read.
  nlohmann::json line = Line("Part,,1");
  EXPECT_EQ(line["ok"], false);
  EXPECT_EQ(line["values"]["type"], "Part");
  EXPECT_TRUE(line["values"]["p2"].is_null()) << "an empty int field stores no value";
  EXPECT_TRUE(line["values"]["size"].is_null());
  EXPECT_TRUE(line["values"]["owner"].is_null());
  EXPECT_EQ(line["failed"], nlohmann::json::parse(R"(["size","owner"])"));
}

TEST_F(JsonLinesWriterTest, ErrorsHaveOneShapeAndSayWhere)
{
  nlohmann::json line = Line(std::string("Part,x\x01y,1"));
  const nlohmann::json& errors = line["errors"];
  ASSERT_EQ(errors.size(), 4u) << line.dump();
  for (const auto& e : errors)
  {
    ASSERT_TRUE(e.is_object());
    EXPECT_TRUE(e["text"].is_string());
  }
  // The reader: field, byte column, code, the text as written and what it found, printable.
  EXPECT_EQ(errors[0], nlohmann::json::parse(R"({"source":"reader","column":2,"byte":6,"code":"badint",
    "text":"line 3, column 6, field 2 (n): not a 32-bit integer","found":"x\\x01y"})"));
  // Processors: by name, with the column of a one-column processor.
  EXPECT_EQ(errors[1]["source"], "processor");
  EXPECT_EQ(errors[1]["processor"], "size");
  EXPECT_FALSE(errors[1].contains("column"));
  EXPECT_EQ(errors[1]["text"], "Finish : Bad number of data for SD");
  EXPECT_EQ(errors[2]["processor"], "owner");
  EXPECT_EQ(errors[2]["column"], 5);
  // The row's column-count map: its key is the code.
  EXPECT_EQ(errors[3]["source"], "row");
  EXPECT_EQ(errors[3]["code"], "badnbofcolumn");
  EXPECT_EQ(errors[3]["text"], "Record error : bad number of column in returned message 3 instead of 5\n");
}

TEST_F(JsonLinesWriterTest, FoundTextIsCutAtFortyBytes)
{
  nlohmann::json line = Line("Part,1,1,2,alice,{" + std::string(60, 'z'));
  const nlohmann::json& e = line["errors"][0];
  EXPECT_EQ(e["code"], "unbalancedbraces");
  EXPECT_EQ(e["byte"], 18);
  EXPECT_EQ(e["found"], "{" + std::string(39, 'z'));
}

TEST_F(JsonLinesWriterTest, TraceRecordsGoIntoTheLine)
{
  QORAsync::TraceRecords records;
  records.Add("first");
  records.Add("second\nline");
  nlohmann::json line = Line("Part,7,1,2,alice", &records);
  EXPECT_EQ(line["trace"], nlohmann::json::parse(R"(["first","second\nline"])"));
  records.Clear();
  EXPECT_EQ(Line("Part,7,1,2,alice", &records)["trace"], nlohmann::json::array());
  EXPECT_FALSE(Line("Part,7,1,2,alice").contains("trace"));
}

// Lines written in place at the end of a buffer of lines are the lines appended to a string,
// one after the other, for rows with errors, failed processors and trace records alike.
TEST_F(JsonLinesWriterTest, LinesInPlaceAreTheAppendedLines)
{
  QORAsync::TraceRecords records;
  records.Add("record");
  const std::string texts[] = {"Part,7,1,2,alice", "Part,,1", std::string("Part,x\x01y,1"), "Part,1,1,2,alice,{zz",
                               "Part,7,1,2,\"" + std::string(70000, 'b') + "\""};
  QORA5ReplyReader reader(_query.definition->GetColumns());
  QORTCLJsonLinesWriter writer(*_query.definition, _query.ProcessorNames());
  QORTCLJsonLinesWriter inPlace(*_query.definition, _query.ProcessorNames());
  std::string appended;
  QORTCLJsonLines lines;
  for (int pass = 0; pass < 3; ++pass)
    for (const std::string& text : texts)
    {
      QORA5::CsvRow row;
      reader.CutLine(text.data(), static_cast<long>(text.size()), pass + 1, row);
      _query.definition->Finish(row);
      const QORAsync::TraceRecords* trace = pass == 1 ? &records : nullptr;
      writer.WriteRow(row, appended, trace);
      inPlace.WriteRow(row, lines, trace);
      ASSERT_EQ(lines.View(), appended) << "pass " << pass << ", " << text.substr(0, 20);
    }
}

// The description names every processor with its columns after the append, as the built
// processors read them.
TEST_F(JsonLinesWriterTest, DescribeGivesTheMergedDefinition)
{
  std::string text;
  QORTCLDescribe::Write(_query, text);
  nlohmann::json d = nlohmann::json::parse(text);
  ASSERT_EQ(d["columns"].size(), 5u);
  EXPECT_EQ(d["columns"][4], nlohmann::json::parse(R"({"column":5,"name":"owner","kind":"text"})"));
  EXPECT_EQ(d["columns"][1]["kind"], "int");
  const nlohmann::json& p = d["processors"];
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[1]["name"], "p2");
  EXPECT_EQ(p[2]["op"], "AddSDProcessor");
  EXPECT_EQ(p[2]["kind"], 2);
  EXPECT_EQ(p[2]["columns"], nlohmann::json::parse(R"([{"role":"element","column":3,"name":"w"},
                                                        {"role":"element","column":4,"name":"h"}])"));
  EXPECT_EQ(p[3]["query"], "/append/0/processors/0");

  // The columns said are the ones the processors hold.
  auto it = _query.definition->GetBuildersIterator();
  QORA5AbstractProcessor* processor = nullptr;
  QORA5AbstractRecordBuilder* builder = nullptr;
  size_t i = 0;
  while (it.Next(processor, builder))
  {
    ASSERT_LT(i, p.size());
    EXPECT_EQ(p[i]["kind"], processor->GetKind());
    EXPECT_EQ(p[i]["subInfo"], processor->GetSubInfo());
    if (auto* single = dynamic_cast<QORA5TCLSingleProcessor_TS*>(processor))
    {
      EXPECT_EQ(p[i]["columns"][0]["column"], single->GetIndex());
    }
    if (auto* multi = dynamic_cast<QORA5TCLMultiProcessor_TS*>(processor))
    {
      for (int slot = 0; slot < multi->GetNbElem(); ++slot)
        EXPECT_EQ(p[i]["columns"][static_cast<size_t>(slot)]["column"], multi->GetIndexAt(slot));
    }
    ++i;
  }
  EXPECT_EQ(i, p.size());
}
#endif
