// Query definitions from JSON: every refusal names the JSON path of the bad entry; a sound
// definition is built with its columns, processors, merges, key values and expand mark.
#include <gtest/gtest.h>

// Built without the decoder (QORTCL_BUILD_TOOLS off), there is nothing to test here.
#if !__has_include("QORTCLQueryDefinition.h")
TEST(Decoder, NotBuilt) { GTEST_SKIP() << "qortcl is not built"; }
#else
#include "QORTCLQueryDefinition.h"

#include <string>

namespace
{
// Three columns and room for one processor.
std::string WithProcessor(const std::string& iProcessor)
{
  return R"({"columns":[{"name":"a"},{"name":"b","kind":"uuid"},{"name":"c","kind":"int","list":1}],
             "processors":[)" + iProcessor + "]}";
}

struct Refusal
{
  std::string json;
  std::string message; // expected start of the message
};
} // namespace

TEST(QueryDefinition, RefusesEveryUnsoundEntryNamingItsPath)
{
  const Refusal cases[] = {
    {"{", "not valid JSON: "},
    {"[]", "/: a definition must be an object"},
    {R"({"processors":[]})", "/columns: missing"},
    {R"({"columns":[],"colums":[]})", "/colums: unknown member"},
    {R"({"columns":{}})", "/columns: must be an array"},
    {R"({"columns":[{"kind":"text"}]})", "/columns/0/name: missing"},
    {R"({"columns":[{"name":""}]})", "/columns/0/name: must be a non-empty text"},
    {R"({"columns":[{"name":"a","kind":"float"}]})", "/columns/0/kind: must be"},
    {R"({"columns":[{"name":"a","list":3}]})", "/columns/0/list: 3 is outside 0..2"},
    {R"({"columns":[{"name":"a"},{"name":"b","parser":"CSVParser"}]})", "/columns/1/parser: unknown parser"},
    {R"({"columns":[{"name":"a"},{"name":"b","parser":"QORSRParser","separator":";"}]})",
     "/columns/1/separator: only a QORA5StringParser column"},
    {R"({"columns":[{"name":"b","parser":"QORA5StringParser","separator":";;"}]})",
     "/columns/0/separator: must be a text of one byte"},
    {R"({"columns":[{"name":"a","width":3}]})", "/columns/0/width: unknown member"},
    {WithProcessor(R"({"subInfo":1,"column":1})"), "/processors/0/op: missing"},
    {WithProcessor(R"({"op":"AddFooProcessor"})"), "/processors/0/op: unknown operation \"AddFooProcessor\""},
    {WithProcessor(R"({"op":"AddAttributeProcessor","subInfo":1,"colum":1})"), "/processors/0/colum: unknown member"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","subInfo":1})"), "/processors/0/column: missing"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","subInfo":1,"column":0})"), "/processors/0/column: 0 is outside 1..3"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","subInfo":1,"column":4})"), "/processors/0/column: 4 is outside 1..3"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","subInfo":1,"column":2.5})"), "/processors/0/column: must be an integer"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","subInfo":1,"column":1,"classification":"x"})"),
     "/processors/0/classification: must be an integer"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","subInfo":1,"column":1,"shiftable":2})"),
     "/processors/0/shiftable: 2 is outside 0..1"},
    {WithProcessor(R"({"op":"AddAttributeInterfaceProcessor","column":9})"), "/processors/0/column: 9 is outside"},
    {WithProcessor(R"({"op":"AddAttributeReservedProcessor","column":1,"allExtensionName":true})"),
     "/processors/0/allExtensionName: unknown member"},
    {WithProcessor(R"({"op":"AddSDProcessor","subInfo":0,"firstColumn":1,"count":50})"),
     "/processors/0/count: 50 is outside 1..49"},
    {WithProcessor(R"({"op":"AddSDProcessor","subInfo":0,"firstColumn":1,"count":0})"),
     "/processors/0/count: 0 is outside 1..49"},
    {WithProcessor(R"({"op":"AddSDProcessor","subInfo":0,"firstColumn":2,"count":3})"),
     "/processors/0/count: columns 2..4 go beyond the 3 columns"},
    {WithProcessor(R"({"op":"AddPLMIDProcessor","subInfo":4,"physicalIdColumn":2,"secondIdColumn":2,
                      "thirdIdColumn":2,"typeColumn":1})"),
     "/processors/0/subInfo: 4 is outside 1..3"},
    {WithProcessor(R"({"op":"AddPLMIDProcessor","subInfo":3,"physicalIdColumn":2,"secondIdColumn":2,
                      "thirdIdColumn":2,"typeColumn":1,"builderClassification":1})"),
     "/processors/0/subInfo: 3 is outside 4..7"},
    {WithProcessor(R"({"op":"AddPLMIDProcessor","subInfo":1,"physicalIdColumn":2,"secondIdColumn":2,
                      "thirdIdColumn":5,"typeColumn":1})"),
     "/processors/0/thirdIdColumn: 5 is outside 1..3"},
    {WithProcessor(R"({"op":"AddSRAndPathDataProcessor","iprocName":5,"isKindOfSR":1,"typeColumn":1,
                      "physicalIdColumn":2,"pathTypeNamesColumn":3,"firstAttrIndex":1,"nbAttr":1})"),
     "/processors/0/iprocName: 5 is outside 3..4"},
    {WithProcessor(R"({"op":"AddSRAndPathDataProcessor","iprocName":3,"isKindOfSR":0,"typeColumn":1,
                      "physicalIdColumn":2,"pathTypeNamesColumn":3,"firstAttrIndex":1,"nbAttr":1})"),
     "/processors/0/isKindOfSR: must be 1 with iprocName 3"},
    {WithProcessor(R"({"op":"AddSRAndPathDataProcessor","iprocName":4,"isKindOfSR":0,"typeColumn":1,
                      "physicalIdColumn":2,"pathTypeNamesColumn":3,"firstAttrIndex":1,"nbAttr":50})"),
     "/processors/0/nbAttr: 50 is outside 0..49"},
    {WithProcessor(R"({"op":"AddSRAndPathDataProcessor","iprocName":4,"isKindOfSR":0,"typeColumn":1,
                      "physicalIdColumn":2,"pathTypeNamesColumn":3,"firstAttrIndex":1,"nbAttr":-1})"),
     "/processors/0/nbAttr: -1 is outside 0..49"},
    {WithProcessor(R"({"op":"AddSRAndPathDataProcessor","iprocName":4,"isKindOfSR":0,"typeColumn":1,
                      "physicalIdColumn":2,"pathTypeNamesColumn":3,"firstAttrIndex":2,"nbAttr":3})"),
     "/processors/0/nbAttr: attribute columns 2..4 go beyond the 3 columns"},
    {WithProcessor(R"({"op":"AddSRAndPathDataProcessor","iprocName":4,"isKindOfSR":0,"typeColumn":1,
                      "physicalIdColumn":2,"pathTypeNamesColumn":3,"firstAttrIndex":1,"nbAttr":0,
                      "identifierColumn":0})"),
     "/processors/0/identifierColumn: must be -1"},
    {WithProcessor(R"({"op":"AddSRAndPathDataProcessor","iprocName":4,"isKindOfSR":0,"typeColumn":1,
                      "physicalIdColumn":2,"pathTypeNamesColumn":3,"firstAttrIndex":1,"nbAttr":0,
                      "pathStateOfLoading":5})"),
     "/processors/0/pathStateOfLoading: 5 is outside 0..4"},
    {R"({"columns":[{"name":"a"}],"append":[{"columns":[{"name":"b"}],
         "processors":[{"op":"AddAttributeProcessor","subInfo":1,"column":2}]}]})",
     "/append/0/processors/0/column: 2 is outside 1..1"},
    {R"({"columns":[],"append":[{"columns":[],"expand":true}]})", "/append/0/expand: only the top-level"},
    {R"({"columns":[],"expand":1})", "/expand: must be true or false"},
    {R"({"columns":[],"keyValues":{"PLMIDMandatory":[0]}})", "/keyValues/PLMIDMandatory: must be an integer"},
    {R"({"columns":[],"keyValues":{"n":4294967296}})", "/keyValues/n: out of the 32-bit range"},
    {R"({"columns":[],"typeNames":{"A":1}})", "/typeNames/A: must be a text"},
    {WithProcessor(R"({"op":"AddPLMIDProcessor","subInfo":3,"physicalIdColumn":2,"secondIdColumn":2,
                      "thirdIdColumn":2,"typeColumn":1})"),
     "/processors/0/subInfo: sub-info 3 reads \"PLMIDMandatory\" from the key-value block"},
    {R"({"columns":[],"processors":[{"op":"AddAttributeProcessor","subInfo":1,"column":1}]})",
     "/processors/0/column: the definition has no columns"},
  };
  for (const Refusal& c : cases)
  {
    QORTCLQuery query;
    std::string message;
    EXPECT_EQ(QORTCLQueryDefinition::Load(c.json, query, message), E_INVALIDARG) << c.json;
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << "got: " << message << "\nwanted: " << c.message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_FALSE(query.definition) << c.json;
  }
}

TEST(QueryDefinition, BuildsMergedDefinitionWithKeyValuesAndExpand)
{
  const char* json = R"({
    "columns": [{"name": "a"}, {"name": "b", "kind": "int"}],
    "processors": [{"op": "AddAttributeProcessor", "subInfo": 2, "column": 2, "classification": 7}],
    "expand": true,
    "keyValues": {"PLMIDMandatory": 0, "mode": "x", "on": true},
    "typeNames": {"From": "To"},
    "append": [{"columns": [{"name": "c"}],
                "processors": [{"op": "AddAttributeProcessor", "subInfo": 3, "column": 1}]}]
  })";
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(json, query, message), S_OK) << message;
  ASSERT_TRUE(query.definition);
  EXPECT_EQ(query.definition->GetColumnCount(), 3);
  EXPECT_TRUE(query.expand);
  EXPECT_EQ(query.keyValues.Size(), 3);
  QOROmxAny v;
  ASSERT_EQ(query.keyValues.GetValue(QORPLMDicCstDef::s().PLMIDMandatory, v), S_OK);
  int n = -1;
  EXPECT_EQ(v.GetInteger(n), S_OK);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(query.typeNames.size(), 1u);
  EXPECT_EQ(query.typeNames[0].first, "From");

  // The appended processor read its column 1, now column 3 of the merged row.
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny("x"));
  row.AppendData(QOROmxAny(5));
  row.AppendData(QOROmxAny("third"));
  row.SetExpectedDataSize(3);
  query.definition->Finish(row);
  ASSERT_EQ(row.ProcessedData().size(), 2u);
  EXPECT_EQ(row.ProcessedData()[0].second, QOROmxAny(5));
  EXPECT_EQ(row.ProcessedData()[1].second, QOROmxAny("third"));
  EXPECT_EQ(row.GetErrors().Size(), 0);
}

TEST(QueryDefinition, ParserColumnsGetTheirParsers)
{
  const char* json = R"({"columns": [
    {"name": "s", "parser": "QORA5StringParser", "separator": ";", "defaultWhenEmpty": true},
    {"name": "PathElements", "list": 1, "parser": "QORSRParser"}]})";
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(json, query, message), S_OK) << message;
  const auto& columns = query.definition->GetColumns();
  ASSERT_EQ(columns.Size(), 2);
  ASSERT_NE(columns.GetR(1).GetParser(), nullptr);
  EXPECT_EQ(columns.GetR(1).GetParser()->GetIdentifier(), QORUnicodeString("QORA5StringParser"));
  QOROmxAny value;
  columns.GetR(1).GetParser()->Build("x;y", 3, columns.GetR(1), value);
  EXPECT_EQ(value.Size(), 2);
  ASSERT_NE(columns.GetR(2).GetParser(), nullptr);
  EXPECT_EQ(columns.GetR(2).GetParser()->GetIdentifier(), QORUnicodeString("QORSRParser"));
  EXPECT_EQ(columns.GetR(2).GetListDepth(), 1);
}

TEST(QueryDefinition, UnreadableFileIsRefused)
{
  QORTCLQuery query;
  std::string message;
  EXPECT_EQ(QORTCLQueryDefinition::LoadFile("/nonexistent/query.json", query, message), E_INVALIDARG);
  EXPECT_EQ(message.rfind("cannot open: ", 0), 0u) << message;
}
#endif

#if __has_include("QORTCLQueryDefinition.h")
#include <cstdio>
#include <unistd.h>

// What the JSON reader alone would accept and lose, and what would overflow: refused with the
// path and the reason.
TEST(QueryDefinition, RefusesWhatTheJsonWouldLoseOrOverflow)
{
  const std::string sr = R"({"columns":[{"name":"a"},{"name":"b","kind":"uuid"},{"name":"c"}],
    "processors":[{"op":"AddSRAndPathDataProcessor","iprocName":3,"isKindOfSR":1,"typeColumn":1,
                   "physicalIdColumn":2,"pathTypeNamesColumn":3,)";
  const Refusal cases[] = {
    {R"({"columns":[],"columns":[]})", "/columns: the member \"columns\" appears twice"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","subInfo":0,"column":1,"column":2})"),
     "/processors/0/column: the member \"column\" appears twice"},
    {R"({"columns":[{"name":"a"}],"keyValues":{"k":1,"k":2}})", "/keyValues/k: the member \"k\" appears twice"},
    {R"({"columns":[{"name":"a"}],"keyValues":{"a/b":1,"a/b":2}})", "/keyValues/a~1b: the member \"a~1b\" appears twice"},
    {R"({"columns":[{"name":"Path\u0000junk"}]})", "/columns/0/name: a text holding U+0000 (NUL)"},
    {R"({"columns":[{"name":"a"}],"keyValues":{"k\u0000":1}})", "/keyValues/k\\u0000: a member name holding U+0000"},
    {std::string(R"({"columns":[{"name":"a"}]})") + '\0' + "junk", "not valid JSON: a NUL byte at offset 26"},
    {R"({"columns":[{"name":"a"}]} {"columns":[]})", "not valid JSON: "},
    {R"({"columns":[{"name":"a"}]}x)", "not valid JSON: "},
    {sr + R"("firstAttrIndex":2147483647,"nbAttr":2}]})",
     "/processors/0/nbAttr: attribute columns 2147483647..2147483648 go beyond the 3 columns"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","name":"","subInfo":0,"column":1})"),
     "/processors/0/name: must be a non-empty text of letters, digits, '_' and '-'"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","name":"a b","subInfo":0,"column":1})"), "/processors/0/name: must be"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","name":"a.b","subInfo":0,"column":1})"), "/processors/0/name: must be"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","name":7,"subInfo":0,"column":1})"), "/processors/0/name: must be"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","name":"x","subInfo":0,"column":1},
                      {"op":"AddAttributeProcessor","name":"x","subInfo":0,"column":2})"),
     "/processors/1/name: \"x\" already names /processors/0"},
    {WithProcessor(R"({"op":"AddAttributeProcessor","name":"p2","subInfo":0,"column":1},
                      {"op":"AddAttributeProcessor","subInfo":0,"column":2})"),
     "/processors/1: its default name \"p2\" is already the name of /processors/0/name"},
    {R"({"columns":[{"name":"a"}],"processors":[{"op":"AddAttributeProcessor","name":"x","subInfo":0,"column":1}],
        "append":[{"columns":[{"name":"b"}],
                   "processors":[{"op":"AddAttributeProcessor","name":"x","subInfo":0,"column":1}]}]})",
     "/append/0/processors/0/name: \"x\" already names /processors/0"},
  };
  for (const Refusal& c : cases)
  {
    QORTCLQuery query;
    std::string message;
    EXPECT_EQ(QORTCLQueryDefinition::Load(c.json, query, message), E_INVALIDARG) << c.json;
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << "got: " << message << "\nfor: " << c.json;
    EXPECT_FALSE(query.definition);
  }
}

// Names and columns in the merged order: appended processors follow, moved behind the columns
// before them (a processor that does not shift keeps its column); defaults count every
// processor of the merged definition.
TEST(QueryDefinition, ProcessorsAreNamedInTheMergedOrder)
{
  const char* json = R"({"columns":[{"name":"a"},{"name":"b"}],
    "processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":2}],
    "append":[
      {"columns":[{"name":"c"}],
       "processors":[{"op":"AddAttributeProcessor","name":"c","subInfo":0,"column":1},
                     {"op":"AddAttributeProcessor","subInfo":0,"column":1,"shiftable":false}],
       "append":[{"columns":[{"name":"d"}],
                  "processors":[{"op":"AddAttributeProcessor","name":"d-1_x","subInfo":0,"column":1}]}]},
      {"columns":[{"name":"e"}],"processors":[{"op":"AddAttributeProcessor","subInfo":0,"column":1}]}]})";
  QORTCLQuery query;
  std::string message;
  ASSERT_EQ(QORTCLQueryDefinition::Load(json, query, message), S_OK) << message;
  EXPECT_EQ(query.ProcessorNames(), (std::vector<std::string>{"p1", "c", "p3", "d-1_x", "p5"}));
  std::vector<int> columns;
  for (const QORTCLProcessorInfo& p : query.processors)
  {
    ASSERT_EQ(p.columns.size(), 1u);
    EXPECT_EQ(p.columns[0].first, "column");
    columns.push_back(p.columns[0].second);
  }
  EXPECT_EQ(columns, (std::vector<int>{2, 3, 1, 4, 5}));
  EXPECT_EQ(query.processors[3].path, "/append/0/append/0/processors/0");
}

TEST(QueryDefinition, FilesAreCappedAndReadErrorsSayWhy)
{
  QORTCLQuery query;
  std::string message;
  // A sparse file one byte over the cap: refused before it is read.
  char path[] = "/tmp/qortcl-query-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, QORTCLQueryDefinition::MaxFileBytes + 1), 0);
  close(fd);
  EXPECT_EQ(QORTCLQueryDefinition::LoadFile(path, query, message), E_INVALIDARG);
  EXPECT_EQ(message, "larger than 64 MiB: a query definition is at most 67108864 bytes");
  std::remove(path);
  // A device without a size: the cap holds while reading.
  message.clear();
  EXPECT_EQ(QORTCLQueryDefinition::LoadFile("/dev/zero", query, message), E_INVALIDARG);
  EXPECT_EQ(message, "larger than 64 MiB: a query definition is at most 67108864 bytes");
  message.clear();
  EXPECT_EQ(QORTCLQueryDefinition::LoadFile("/tmp", query, message), E_INVALIDARG);
  EXPECT_EQ(message, "cannot read the file: Is a directory");
}
#endif
