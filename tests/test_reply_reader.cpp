// The reply reader: cutting lines into fields, leaves by kind, parsers, streaming.
#include "QORA5ReplyReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Makes a one-item text list of its leaf; "bad" fails.
class EchoParser : public QORA5FieldParser
{
public:
  HRESULT Build(const char* iText, int iLength, const QORA5::FieldDescription&, QOROmxAny& oValue) const override
  {
    std::string_view text(iText, static_cast<size_t>(iLength));
    if (text == "bad")
      return E_FAIL;
    oValue.Append(QOROmxAny(text));
    seen.emplace_back(text);
    return S_OK;
  }
  QORUnicodeString GetIdentifier() const override { return QORUnicodeString("EchoParser"); }
  mutable std::vector<std::string> seen;
};

// Compact text of a value: "text", 12, T/F, 32 hex digits, _ for no value, [a,b] for lists.
std::string Show(const QOROmxAny& iValue)
{
  if (iValue.IsList())
  {
    std::string s = "[";
    for (int i = 1; i <= iValue.Size(); ++i)
    {
      if (i > 1)
        s += ",";
      s += Show(iValue[i]);
    }
    return s + "]";
  }
  switch (iValue.Kind())
  {
  case omx_string:
    return "\"" + std::string(iValue.TextView()) + "\"";
  case omx_void:
    return "_";
  default:
    return static_cast<QORUnicodeString>(iValue).Std();
  }
}

std::string ShowRow(const QORA5::CsvRow& iRow)
{
  std::string s;
  for (int i = 1; i <= iRow.GetNbData(); ++i)
  {
    if (i > 1)
      s += " | ";
    s += Show(iRow.GetData(i));
  }
  return s;
}

std::vector<std::string> Errors(const QORA5::CsvRow& iRow)
{
  std::vector<std::string> out;
  for (int i = 1; i <= iRow.GetErrors().Size(); ++i)
    out.emplace_back(iRow.GetErrors()[i].TextView());
  return out;
}

QOROmxArray<QORA5::FieldDescription> Columns(std::initializer_list<QORA5::FieldDescription> iList)
{
  QOROmxArray<QORA5::FieldDescription> a;
  for (const auto& d : iList)
    a.Append(d);
  return a;
}

std::vector<QORA5::CsvRow> ReadAll(QORA5ReplyReader& ioReader, std::string_view iText, long iChunk = 7)
{
  QORA5ReplyTextInput input(iText);
  ioReader.SetInput(&input);
  ioReader.SetChunkSize(iChunk);
  std::vector<QORA5::CsvRow> rows;
  QORA5::CsvRow row;
  while (ioReader.ReadRow(row) == S_OK)
    rows.push_back(row);
  return rows;
}
} // namespace

struct CutCase
{
  const char* line;
  const char* fields;
  const char* error; // expected first error, or "" for none
};

// One text leaf, a text list and a list of int lists.
TEST(ReplyReader, CutsFieldsByTheRules)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("a", QORA5::FieldText),
                                   QORA5::FieldDescription("b", QORA5::FieldText, 1),
                                   QORA5::FieldDescription("c", QORA5::FieldInt, 2)}));
  const CutCase cases[] = {
    {"x,{p,q},{{1,0},{0,2,0},{0}}", "\"x\" | [\"p\",\"q\"] | [[1,0],[0,2,0],[0]]", ""},
    {"{text with \\, a comma},{},{{}}", "\"text with , a comma\" | [] | [[]]", ""},
    {"a\\,b,,", "\"a,b\" | [] | []", ""},
    {"{a{b}c},{{}},{}", "\"a{b}c\" | [\"\"] | []", ""},
    {"a{b,c}d,x", "\"a{b\" | [\"c}d\"] | [[_]]", "line 1, column 9, field 3 (c): not a 32-bit integer"},
    {"{x\\}y},{p\\,q,{r,s}},{{+7,-2147483648}}", "\"x}y\" | [\"p,q\",\"r,s\"] | [[7,-2147483648]]", ""},
    {"{a,b", "", "line 1, column 1, field 1 (a): unbalanced braces: this '{' is never closed"},
    {"ok,{p}q,{{1}}", "\"ok\"", "line 1, column 7, field 2 (b): bytes after a closing brace"},
    {"ok,{{p}q},{{1}}", "\"ok\" | _ | [[1]]", "line 1, column 8, field 2 (b): bytes after a closing brace"},
    {"ok,{p},{{1},{2147483648}}", "\"ok\" | [\"p\"] | [[1],[_]]",
     "line 1, column 14, field 3 (c): not a 32-bit integer"},
    {"a,b,c,d", "\"a\" | [\"b\"] | [[_]] | \"d\"", "line 1, column 5, field 3 (c): not a 32-bit integer"},
    {"trailing\\", "\"trailing\\\"", ""},
  };
  for (const CutCase& c : cases)
  {
    QORA5::CsvRow row;
    reader.CutLine(c.line, static_cast<long>(std::strlen(c.line)), 1, row);
    EXPECT_EQ(ShowRow(row), c.fields) << c.line;
    std::vector<std::string> errors = Errors(row);
    if (*c.error)
    {
      ASSERT_FALSE(errors.empty()) << c.line;
      EXPECT_EQ(errors[0], c.error) << c.line;
      EXPECT_EQ(row.GetStatus(), E_FAIL) << c.line;
    }
    else
    {
      EXPECT_TRUE(errors.empty()) << c.line << ": " << (errors.empty() ? "" : errors[0]);
      EXPECT_EQ(row.GetStatus(), S_OK) << c.line;
    }
    EXPECT_EQ(row.GetExpectedDataSize(), 3);
  }
}

struct LeafCase
{
  int kind;
  const char* leaf;
  const char* shown;
  bool bad;
};

TEST(ReplyReader, LeavesByKind)
{
  const LeafCase cases[] = {
    {QORA5::FieldText, "", "\"\"", false},
    {QORA5::FieldText, "caf\xc3\xa9", "\"caf\xc3\xa9\"", false},
    {QORA5::FieldInt, "", "_", false},
    {QORA5::FieldInt, "-17", "-17", false},
    {QORA5::FieldInt, "+2147483647", "2147483647", false},
    {QORA5::FieldInt, "2147483648", "_", true},
    {QORA5::FieldInt, " 1", "_", true},
    {QORA5::FieldInt, "-", "_", true},
    {QORA5::FieldInt, "1x", "_", true},
    {QORA5::FieldBool, "TRUE", "TRUE", false},
    {QORA5::FieldBool, "false", "FALSE", false},
    {QORA5::FieldBool, "1", "TRUE", false},
    {QORA5::FieldBool, "0", "FALSE", false},
    {QORA5::FieldBool, "True", "_", true},
    {QORA5::FieldBool, "", "_", false},
    {QORA5::FieldUuid, "0123456789abcdef0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF", false},
    {QORA5::FieldUuid, "0123456789ABCDEF0123456789ABCDE", "_", true},
    {QORA5::FieldUuid, "0123456789ABCDEF0123456789ABCDEFA", "_", true},
    {QORA5::FieldUuid, "0123456789ABCDEF0123456789ABCDEG", "_", true},
    {QORA5::FieldUuid, "", "_", false},
  };
  for (const LeafCase& c : cases)
  {
    QORA5ReplyReader reader(Columns({QORA5::FieldDescription("v", c.kind)}));
    std::string line = std::string("{") + c.leaf + "}";
    QORA5::CsvRow row;
    reader.CutLine(line.data(), static_cast<long>(line.size()), 4, row);
    EXPECT_EQ(ShowRow(row), c.shown) << c.leaf;
    EXPECT_EQ(row.GetErrors().Size(), c.bad ? 1 : 0) << c.leaf;
    if (c.bad)
    {
      EXPECT_EQ(std::string(row.GetErrors()[1].TextView()).rfind("line 4, column 2, field 1 (v): not a", 0), 0u)
        << row.GetErrors()[1].TextView();
    }
  }
}

TEST(ReplyReader, ParserGetsEachUnescapedLeafAndItsFailureStaysOnTheRow)
{
  QOROmxComPtr<EchoParser> parser;
  parser.Attach(new EchoParser);
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("p", QORA5::FieldText, 1, parser.Get()),
                                   QORA5::FieldDescription("n", QORA5::FieldInt)}));
  const char* line = "{{a\\}b,c},bad,},7";
  QORA5::CsvRow row;
  reader.CutLine(line, static_cast<long>(std::strlen(line)), 9, row);
  EXPECT_EQ(ShowRow(row), "[[\"a}b,c\"],_,[\"\"]] | 7");
  ASSERT_EQ(parser->seen.size(), 2u);
  EXPECT_EQ(parser->seen[0], "a}b,c");
  EXPECT_EQ(parser->seen[1], "");
  ASSERT_EQ(row.GetErrors().Size(), 1);
  EXPECT_EQ(row.GetErrors()[1].TextView(), "line 9, column 11, field 1 (p): parser EchoParser failed");
  EXPECT_EQ(row.GetStatus(), E_FAIL);
}

// Line ends, empty lines, a missing last LF, line numbers; every chunk size gives the same.
TEST(ReplyReader, StreamsLinesWhateverTheChunkSize)
{
  const std::string reply = "a,1\r\n\r\n\nb,{2\n\nc,x\r\n{d},3";
  for (long chunk : {1L, 2L, 3L, 5L, 64L, 1L << 16})
  {
    QORA5ReplyReader reader(
      Columns({QORA5::FieldDescription("s", QORA5::FieldText), QORA5::FieldDescription("n", QORA5::FieldInt)}));
    std::vector<QORA5::CsvRow> rows = ReadAll(reader, reply, chunk);
    ASSERT_EQ(rows.size(), 4u) << chunk;
    EXPECT_EQ(ShowRow(rows[0]), "\"a\" | 1");
    EXPECT_EQ(rows[0].GetLineNumber(), 1);
    EXPECT_EQ(ShowRow(rows[1]), "\"b\"");
    EXPECT_EQ(rows[1].GetLineNumber(), 4);
    EXPECT_EQ(Errors(rows[1]).at(0), "line 4, column 3, field 2 (n): unbalanced braces: this '{' is never closed");
    EXPECT_EQ(ShowRow(rows[2]), "\"c\" | _");
    EXPECT_EQ(rows[2].GetLineNumber(), 6);
    EXPECT_EQ(ShowRow(rows[3]), "\"d\" | 3");
    EXPECT_EQ(rows[3].GetLineNumber(), 7);
    EXPECT_EQ(reader.GetRowsRead(), 4);
    EXPECT_EQ(reader.GetBytesRead(), static_cast<long long>(reply.size()));
  }
}

TEST(ReplyReader, RowSettingsExpandRootAndKeyValues)
{
  QORA5ReplyReader reader(
    Columns({QORA5::FieldDescription("s", QORA5::FieldText), QORA5::FieldDescription("n", QORA5::FieldInt)}));
  QOROmxKeyValueBlock block;
  block.SetValue(QOROmxKeyString::put("mode"), QOROmxAny(3));
  reader.SetKeyValueBlock(block);
  reader.SetExpandQuery(true);
  std::vector<QORA5::CsvRow> rows = ReadAll(reader, "root\nx,1\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].IsRootFromExpandQuery());
  EXPECT_EQ(rows[0].GetStatus(), S_FALSE); // short root row: accepted by the definition
  EXPECT_FALSE(rows[1].IsRootFromExpandQuery());
  EXPECT_EQ(rows[1].GetStatus(), S_OK);
  for (const auto& row : rows)
  {
    QOROmxAny v;
    ASSERT_EQ(row.GetKeyValueBlock().GetValue(QOROmxKeyString::put("mode"), v), S_OK);
    EXPECT_EQ(Show(v), "3");
    EXPECT_EQ(row.GetExpectedDataSize(), 2);
  }
  // A full root row keeps S_OK.
  rows = ReadAll(reader, "root,5\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetStatus(), S_OK);
}

TEST(ReplyReader, OverlongLineBecomesAnEmptyRowWithAnError)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("s", QORA5::FieldText)}));
  reader.SetMaxLineLength(10);
  std::string reply = "short\n" + std::string(100, 'x') + "\nnext\n" + std::string(30, 'y');
  std::vector<QORA5::CsvRow> rows = ReadAll(reader, reply, 4);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(ShowRow(rows[0]), "\"short\"");
  EXPECT_EQ(rows[1].GetNbData(), 0);
  EXPECT_EQ(Errors(rows[1]).at(0), "line 2: longer than 10 bytes; its fields are not read");
  EXPECT_EQ(ShowRow(rows[2]), "\"next\"");
  EXPECT_EQ(rows[3].GetLineNumber(), 4);
  EXPECT_EQ(rows[3].GetStatus(), E_FAIL);
}

namespace
{
class FailingInput : public QORA5ReplyInput
{
public:
  long Read(char* oBuffer, long iSize) override
  {
    if (_done)
      return -1;
    _done = true;
    std::string_view text = "a\nb";
    long n = std::min<long>(iSize, static_cast<long>(text.size()));
    std::memcpy(oBuffer, text.data(), static_cast<size_t>(n));
    return n;
  }

private:
  bool _done = false;
};
} // namespace

TEST(ReplyReader, ReadErrorEndsTheReplyAfterTheRowsReadBefore)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("s", QORA5::FieldText)}));
  FailingInput input;
  reader.SetInput(&input);
  QORA5::CsvRow row;
  ASSERT_EQ(reader.ReadRow(row), S_OK);
  EXPECT_EQ(ShowRow(row), "\"a\"");
  ASSERT_EQ(reader.ReadRow(row), S_OK);
  EXPECT_EQ(ShowRow(row), "\"b\"");
  EXPECT_EQ(reader.ReadRow(row), E_FAIL);
  EXPECT_FALSE(reader.GetReadError().empty());
}
