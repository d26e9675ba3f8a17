// The reply reader: cutting lines into fields, leaves by kind, parsers, streaming.
#include "QORA5ReplyReader.h"
#include "streamed_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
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

// Chunk 0: the text is cut in place (a text input); otherwise it is streamed in such chunks.
constexpr long InPlace = 0;

std::vector<QORA5::CsvRow> ReadAll(QORA5ReplyReader& ioReader, std::string_view iText, long iChunk = 7)
{
  QORA5ReplyTextInput text(iText);
  StreamedText streamed(iText);
  ioReader.SetInput(iChunk == InPlace ? static_cast<QORA5ReplyInput*>(&text) : &streamed);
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
    {QORA5::FieldInt, "0", "0", false},
    {QORA5::FieldInt, "007", "7", false},
    {QORA5::FieldInt, "999999999", "999999999", false},
    {QORA5::FieldInt, "1234567890", "1234567890", false},
    {QORA5::FieldInt, "12345678x", "_", true},
    {QORA5::FieldInt, "\xb0", "_", true},
    {QORA5::FieldInt, "4\\2", "42", false},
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
  for (long chunk : {InPlace, 1L, 2L, 3L, 5L, 64L, 1L << 16})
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

// A reused row keeps the reader's block from row to row: a change made to it on one row (a
// processor may write the row's block) is gone on the next and never reaches the reader's;
// a reader without key values leaves the row without them.
TEST(ReplyReader, ReusedRowGetsTheReadersKeyValuesBackOnEveryRow)
{
  const QOROmxKeyString mode = QOROmxKeyString::put("mode");
  auto modeOf = [&](const QOROmxKeyValueBlock& iBlock) {
    QOROmxAny v;
    return iBlock.GetValue(mode, v) == S_OK ? Show(v) : std::string("none");
  };
  QOROmxArray<QORA5::FieldDescription> columns = Columns({QORA5::FieldDescription("n", QORA5::FieldInt)});
  QORA5ReplyReader reader(columns);
  QOROmxKeyValueBlock block;
  block.SetValue(mode, QOROmxAny(3));
  reader.SetKeyValueBlock(block);
  const std::string reply = "1\n2\n" + std::string(40, '9') + "\n4\n";
  QORA5ReplyTextInput text(reply);
  reader.SetInput(&text);
  reader.SetMaxLineLength(20);
  QORA5::CsvRow row;
  for (int i = 0; i < 4; ++i)
  {
    ASSERT_EQ(reader.ReadRow(row), S_OK) << i;
    EXPECT_EQ(modeOf(row.GetKeyValueBlock()), "3") << "row " << i; // the overlong row too
    row.GetKeyValueBlock().SetValue(mode, QOROmxAny(9));
    EXPECT_EQ(modeOf(row.GetKeyValueBlock()), "9");
  }
  EXPECT_EQ(modeOf(block), "3");

  QORA5ReplyReader plain(columns);
  QORA5ReplyTextInput more("5\n");
  plain.SetInput(&more);
  ASSERT_EQ(plain.ReadRow(row), S_OK);
  EXPECT_EQ(modeOf(row.GetKeyValueBlock()), "none");
  EXPECT_EQ(row.GetKeyValueBlock().Size(), 0);
}

TEST(ReplyReader, OverlongLineBecomesAnEmptyRowWithAnError)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("s", QORA5::FieldText)}));
  reader.SetMaxLineLength(10);
  std::string reply = "short\n" + std::string(100, 'x') + "\nnext\n" + std::string(30, 'y');
  for (long chunk : {InPlace, 4L})
  {
    std::vector<QORA5::CsvRow> rows = ReadAll(reader, reply, chunk);
    ASSERT_EQ(rows.size(), 4u) << chunk;
    EXPECT_EQ(ShowRow(rows[0]), "\"short\"");
    EXPECT_EQ(rows[1].GetNbData(), 0);
    EXPECT_EQ(Errors(rows[1]).at(0), "line 2: longer than 10 bytes; its fields are not read");
    EXPECT_EQ(ShowRow(rows[2]), "\"next\"");
    EXPECT_EQ(rows[3].GetLineNumber(), 4);
    EXPECT_EQ(rows[3].GetStatus(), E_FAIL);
  }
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

namespace
{
// The cutting rules as plainly as they are written in the reply format, one scan per level:
// the reference the reader's one-pass list cutting must agree with.
struct ReferenceCutter
{
  std::vector<int> depths;
  std::vector<std::string> names;
  std::string shown;
  std::vector<std::string> errors;

  struct Span
  {
    long begin, length;
  };
  bool Cut(const std::string& iLine, long iEnd, long& ioPos, Span& oContent, long& oColumn, std::string& oWhat)
  {
    long start = ioPos;
    if (start < iEnd && iLine[start] == '{')
    {
      int depth = 1;
      long i = start + 1;
      for (; i < iEnd; ++i)
      {
        if (iLine[i] == '\\')
          ++i;
        else if (iLine[i] == '{')
          ++depth;
        else if (iLine[i] == '}' && --depth == 0)
          break;
      }
      if (i >= iEnd)
      {
        oColumn = start + 1;
        oWhat = "unbalanced braces: this '{' is never closed";
        return false;
      }
      oContent = {start + 1, i - start - 1};
      ++i;
      if (i < iEnd && iLine[i] != ',')
      {
        oColumn = i + 1;
        oWhat = "bytes after a closing brace";
        return false;
      }
      ioPos = i;
      return true;
    }
    long i = start;
    while (i < iEnd && iLine[i] != ',')
      i += iLine[i] == '\\' ? 2 : 1;
    if (i > iEnd)
      i = iEnd;
    oContent = {start, i - start};
    ioPos = i;
    return true;
  }
  bool Split(const std::string& iLine, Span iContent, std::vector<Span>& oItems, long& oColumn, std::string& oWhat)
  {
    oItems.clear();
    if (iContent.length <= 0)
      return true;
    long end = iContent.begin + iContent.length, pos = iContent.begin;
    for (;;)
    {
      Span item{0, 0};
      if (!Cut(iLine, end, pos, item, oColumn, oWhat))
        return false;
      oItems.push_back(item);
      if (pos >= end)
        return true;
      ++pos;
    }
  }
  std::string Leaf(const std::string& iLine, Span iLeaf)
  {
    std::string out = "\"";
    for (long i = iLeaf.begin; i < iLeaf.begin + iLeaf.length; ++i)
    {
      if (iLine[i] == '\\' && i + 1 < iLeaf.begin + iLeaf.length)
        ++i;
      out += iLine[i];
    }
    return out + "\"";
  }
  void Error(long iColumn, int iField, const std::string& iWhat)
  {
    std::string e = "line 1, column " + std::to_string(iColumn) + ", field " + std::to_string(iField);
    if (iField <= static_cast<int>(names.size()))
      e += " (" + names[static_cast<size_t>(iField - 1)] + ")";
    errors.push_back(e + ": " + iWhat);
  }
  void Line(const std::string& iLine)
  {
    shown.clear();
    errors.clear();
    long pos = 0, end = static_cast<long>(iLine.size()), column = 0;
    std::string what;
    for (int field = 1;; ++field)
    {
      Span content{0, 0};
      if (!Cut(iLine, end, pos, content, column, what))
      {
        Error(column, field, what);
        return;
      }
      if (field > 1)
        shown += " | ";
      const int depth = field <= static_cast<int>(depths.size()) ? depths[static_cast<size_t>(field - 1)] : 0;
      std::vector<Span> items, leaves;
      if (depth == 0)
        shown += Leaf(iLine, content);
      else if (!Split(iLine, content, items, column, what))
      {
        Error(column, field, what);
        shown += "_";
      }
      else
      {
        shown += "[";
        for (size_t k = 0; k < items.size(); ++k)
        {
          if (k)
            shown += ",";
          if (depth == 1)
            shown += Leaf(iLine, items[k]);
          else if (!Split(iLine, items[k], leaves, column, what))
          {
            Error(column, field, what);
            shown += "_";
          }
          else
          {
            shown += "[";
            for (size_t j = 0; j < leaves.size(); ++j)
              shown += (j ? "," : "") + Leaf(iLine, leaves[j]);
            shown += "]";
          }
        }
        shown += "]";
      }
      if (pos >= end)
        return;
      ++pos;
    }
  }
};
} // namespace

// Every line of up to seven bytes of letters, separators, braces and backslashes, in list and
// list-of-lists columns: the same values and errors as the reference rules.
TEST(ReplyReader, ListsCutAsTheReferenceRulesCutThem)
{
  const char alphabet[] = {'a', ',', '{', '}', '\\'};
  const std::vector<std::vector<int>> layouts = {{1, 2}, {2, 1}, {2, 2, 1}};
  for (const std::vector<int>& depths : layouts)
  {
    QOROmxArray<QORA5::FieldDescription> descs;
    ReferenceCutter reference;
    reference.depths = depths;
    for (size_t k = 0; k < depths.size(); ++k)
    {
      reference.names.push_back("c" + std::to_string(k + 1));
      descs.Append(QORA5::FieldDescription(reference.names.back().c_str(), QORA5::FieldText, depths[k]));
    }
    QORA5ReplyReader reader(descs);
    QORA5::CsvRow row;
    std::string line;
    for (int length = 0; length <= 7; ++length)
    {
      long total = 1;
      for (int k = 0; k < length; ++k)
        total *= 5;
      for (long n = 0; n < total; ++n)
      {
        line.clear();
        for (long v = n, k = 0; k < length; ++k, v /= 5)
          line += alphabet[v % 5];
        reference.Line(line);
        reader.CutLine(line.data(), static_cast<long>(line.size()), 1, row);
        ASSERT_EQ(ShowRow(row), reference.shown) << line;
        ASSERT_EQ(Errors(row), reference.errors) << line;
      }
    }
  }
}

// Long items between the structural bytes, so that braces, backslashes and separators fall at
// every offset of the sixteen-byte blocks the reader scans and runs without braces span
// several blocks: the same values and errors as the reference rules.
TEST(ReplyReader, LongItemsCutAsTheReferenceRulesCutThem)
{
  const char* const shapes[] = {
    "{{R},{S}}", "{{R,S},x}", "{{R\\}S},{S}}", "{{R{S}R},S}", "{{R},{S}", "{{R}}S}", "{R,{S},R}", "{{R\\\\},{S}}",
    "{{R},{S},{R}}", "{{R}S,{R}}", "{{R},{S}R}", "{{R},,{S}}", "{{R},{S\\,},{R{S}}}",
  };
  const size_t lengths[] = {0, 1, 14, 15, 16, 17, 31, 32, 33, 47, 64};
  auto run = [](size_t iLength, char iFirst) {
    std::string text;
    for (size_t k = 0; k < iLength; ++k)
      text += (k % 5 == 4) ? ',' : static_cast<char>(iFirst + k % 3);
    return text;
  };
  for (int depth = 1; depth <= 2; ++depth)
  {
    QOROmxArray<QORA5::FieldDescription> descs;
    descs.Append(QORA5::FieldDescription("c1", QORA5::FieldText, depth));
    descs.Append(QORA5::FieldDescription("c2", QORA5::FieldText, 0));
    ReferenceCutter reference;
    reference.depths = {depth, 0};
    reference.names = {"c1", "c2"};
    QORA5ReplyReader reader(descs);
    QORA5::CsvRow row;
    for (const char* shape : shapes)
      for (size_t r = 0; r <= 40; ++r)
        for (size_t sLength : lengths)
        {
          std::string line;
          for (const char* c = shape; *c; ++c)
            line += *c == 'R' ? run(r, 'a') : *c == 'S' ? run(sLength, 'p') : std::string(1, *c);
          // With a field after it, and ending the line (where the last window of the line
          // is taken).
          for (const char* tail : {",tail", ""})
          {
            const std::string whole = line + tail;
            reference.Line(whole);
            reader.CutLine(whole.data(), static_cast<long>(whole.size()), 1, row);
            ASSERT_EQ(ShowRow(row), reference.shown) << whole;
            ASSERT_EQ(Errors(row), reference.errors) << whole;
          }
        }
  }
}

// Lists of bare items of every length up to past a window, after a first field of every length
// up to past a window, so that their closing brace falls at every offset of the 64-byte windows
// the reader cuts from (and ends the line, or is followed by a field, a byte or a backslash):
// the same values and errors as the reference rules.
TEST(ReplyReader, BareListsCutAsTheReferenceRulesCutThemAtEveryOffset)
{
  QOROmxArray<QORA5::FieldDescription> descs;
  descs.Append(QORA5::FieldDescription("c1", QORA5::FieldText, 0));
  descs.Append(QORA5::FieldDescription("c2", QORA5::FieldText, 1));
  descs.Append(QORA5::FieldDescription("c3", QORA5::FieldText, 1));
  ReferenceCutter reference;
  reference.depths = {0, 1, 1};
  reference.names = {"c1", "c2", "c3"};
  QORA5ReplyReader reader(descs);
  QORA5::CsvRow row;
  for (size_t first = 0; first <= 70; ++first)
    for (size_t items = 0; items <= 70; ++items)
      for (const char* tail : {"", ",{z}", "x", "\\,", ",{a,b", ",{a,\\}}"})
      {
        std::string line(first, 'f');
        line += ",{";
        for (size_t k = 0; k < items; ++k)
          line += k % 4 == 3 ? ',' : static_cast<char>('a' + k % 26);
        line += '}';
        line += tail;
        reference.Line(line);
        reader.CutLine(line.data(), static_cast<long>(line.size()), 1, row);
        ASSERT_EQ(ShowRow(row), reference.shown) << line;
        ASSERT_EQ(Errors(row), reference.errors) << line;
      }
}

namespace
{
// The value the rule "32-bit decimal with an optional sign, nothing else" gives a leaf, shown
// as Show does ("_" for none), and whether the leaf is at fault (empty is no value, no fault).
std::string ReferenceInt(const std::string& iLeaf, bool& oBad)
{
  oBad = false;
  if (iLeaf.empty())
    return "_";
  size_t i = 0;
  const bool negative = iLeaf[0] == '-';
  if (iLeaf[0] == '+' || negative)
    ++i;
  long long v = 0;
  oBad = i >= iLeaf.size();
  for (; !oBad && i < iLeaf.size(); ++i)
    oBad = iLeaf[i] < '0' || iLeaf[i] > '9' || (v = v * 10 + (iLeaf[i] - '0')) > 2147483648LL;
  if (!oBad && !negative && v > 2147483647LL)
    oBad = true;
  return oBad ? "_" : std::to_string(negative ? -v : v);
}
} // namespace

// Integer leaves of every length up to eleven digits, signed or not, with every byte value at
// every place, at the start of a line and deep in one (where the last eight digits of a long
// leaf are read at once): the same values and faults as the rule "32-bit decimal with an
// optional sign, nothing else".
TEST(ReplyReader, IntegerLeavesTakeOnlyDecimalsThatFit)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("a", QORA5::FieldText),
                                   QORA5::FieldDescription("n", QORA5::FieldInt, 1)}));
  std::vector<std::string> leaves;
  for (const char* digits : {"98765432101", "21474836470", "21474836480", "00000000042"})
    for (size_t n = 1; n <= 11; ++n)
      for (const char* sign : {"", "-", "+"})
      {
        const std::string leaf = sign + std::string(digits, n);
        leaves.push_back(leaf);
        for (size_t place = 0; place < leaf.size(); ++place)
          for (int byte = 0; byte < 256; ++byte)
            if (byte != ',' && byte != '{' && byte != '}' && byte != '\\')
            {
              std::string changed = leaf;
              changed[place] = static_cast<char>(byte);
              leaves.push_back(changed);
            }
      }
  QORA5::CsvRow row;
  for (const std::string& leaf : leaves)
    for (const char* prefix : {"", "a long enough first field"})
    {
      const std::string line = std::string(prefix) + ",{7," + leaf + ",8}";
      bool bad = false;
      const std::string expected = "\"" + std::string(prefix) + "\" | [7," + ReferenceInt(leaf, bad) + ",8]";
      reader.CutLine(line.data(), static_cast<long>(line.size()), 1, row);
      ASSERT_EQ(ShowRow(row), expected) << line;
      ASSERT_EQ(row.GetErrors().Size(), bad ? 1 : 0) << line;
    }
}


// Integer lists of up to twenty leaves of every length up to eleven digits, good ones and ones
// changed at one byte, after a first field of every length up to past a window: a list of good
// leaves closed within a window is made at once, any other leaf by leaf, and both give the
// values and errors (with their columns) of the rule for each leaf.
TEST(ReplyReader, IntegerListsGiveTheValuesAndErrorsOfEachLeaf)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("a", QORA5::FieldText),
                                   QORA5::FieldDescription("n", QORA5::FieldInt, 1),
                                   QORA5::FieldDescription("z", QORA5::FieldText)}));
  const char* const good[] = {"0", "7", "42", "905", "1234", "65535", "100000", "2000000", "99999999",
                              "123456789", "2147483647", "1000000000", "0000000042"};
  const char* const changes[] = {"-", "+", "x", " ", "9", ""};
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  QORA5::CsvRow row;
  for (size_t prefix = 0; prefix <= 70; ++prefix)
    for (int round = 0; round < 40; ++round)
    {
      const int count = 1 + static_cast<int>(next() % 20);
      std::vector<std::string> leaves;
      for (int k = 0; k < count; ++k)
        leaves.emplace_back(good[next() % (sizeof(good) / sizeof(good[0]))]);
      if (round % 2)
      {
        // One byte of one leaf changed, dropped or added.
        std::string& leaf = leaves[next() % leaves.size()];
        const size_t place = next() % (leaf.size() + 1);
        const std::string change = changes[next() % (sizeof(changes) / sizeof(changes[0]))];
        leaf = leaf.substr(0, place) + change + leaf.substr(std::min(leaf.size(), place + (next() % 2)));
      }
      std::string line(prefix, 'f');
      line += ",{";
      std::string expected = "\"" + std::string(prefix, 'f') + "\" | [";
      std::vector<std::string> errors;
      for (size_t k = 0; k < leaves.size(); ++k)
      {
        bool bad = false;
        expected += (k ? "," : "") + ReferenceInt(leaves[k], bad);
        if (k)
          line += ",";
        if (bad)
          errors.push_back("line 1, column " + std::to_string(line.size() + 1) + ", field 2 (n): not a 32-bit integer");
        line += leaves[k];
      }
      expected += "]";
      for (const char* tail : {"", ",t"})
      {
        const std::string whole = line + "}" + tail;
        reader.CutLine(whole.data(), static_cast<long>(whole.size()), 1, row);
        ASSERT_EQ(ShowRow(row), expected + (*tail ? " | \"t\"" : "")) << whole;
        ASSERT_EQ(Errors(row), errors) << whole;
        ASSERT_EQ(row.GetData(2).Kind(), omx_int) << whole;
      }
    }
}

// The lists a row keeps for the next row's same fields are only those nothing else holds: a
// value copied or moved out of the row, and a copy of the row, keep the values they had while
// the row is cut again (with lists of the same sizes, whose blocks it would take).
TEST(ReplyReader, ValuesTakenOutOfARowStayAsTheyWereWhenTheRowIsCutAgain)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("t", QORA5::FieldText, 1),
                                   QORA5::FieldDescription("n", QORA5::FieldInt, 1),
                                   QORA5::FieldDescription("u", QORA5::FieldText, 1)}));
  auto cut = [&reader](const std::string& iLine, QORA5::CsvRow& ioRow) {
    reader.CutLine(iLine.data(), static_cast<long>(iLine.size()), 1, ioRow);
  };
  QORA5::CsvRow row;
  cut("{a,b,c},{1,2,3},{p,q}", row);
  const QOROmxAny copied = row.GetData(1);
  const QOROmxAny moved = std::move(row.Data()[1]);
  QORA5::CsvRow rowCopy = row;
  cut("{d,e,f},{4,5,6},{r,s}", row);
  EXPECT_EQ(Show(copied), "[\"a\",\"b\",\"c\"]");
  EXPECT_EQ(Show(moved), "[1,2,3]");
  EXPECT_EQ(ShowRow(rowCopy), "[\"a\",\"b\",\"c\"] | _ | [\"p\",\"q\"]");
  EXPECT_EQ(ShowRow(row), "[\"d\",\"e\",\"f\"] | [4,5,6] | [\"r\",\"s\"]");
  // The copy of the row cut in turn, and lists of other sizes or of another kind of leaf.
  cut("{g,h,i},{7,8,9},{v,w}", rowCopy);
  EXPECT_EQ(ShowRow(row), "[\"d\",\"e\",\"f\"] | [4,5,6] | [\"r\",\"s\"]");
  EXPECT_EQ(ShowRow(rowCopy), "[\"g\",\"h\",\"i\"] | [7,8,9] | [\"v\",\"w\"]");
  for (const char* line : {"{x},{1,2,3,4},{y,z}", "{a\\,b,c},{7,8,x},{a,{b}}", "{k,l,m},{1,2,3},{n,o}"})
  {
    const QOROmxAny before = row.GetData(3);
    const std::string shown = Show(before);
    cut(line, row);
    EXPECT_EQ(Show(before), shown) << line;
  }
  EXPECT_EQ(ShowRow(row), "[\"k\",\"l\",\"m\"] | [1,2,3] | [\"n\",\"o\"]");
}

// Copies of a reused row's lists handed to another thread, which reads and lets them go while
// the row is cut again: each copy keeps its values whichever thread lets go of it last.
TEST(ReplyReader, ListsHandedToAnotherThreadStayWhileTheRowIsCutAgain)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("t", QORA5::FieldText, 1),
                                   QORA5::FieldDescription("n", QORA5::FieldInt, 1)}));
  constexpr int rows = 20000;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::pair<int, QOROmxAny>> handed;
  int wrong = 0;
  std::thread reader2([&] {
    for (int seen = 0; seen < 2 * rows;)
    {
      std::unique_lock<std::mutex> lock(mutex);
      ready.wait(lock, [&] { return !handed.empty(); });
      std::pair<int, QOROmxAny> item = std::move(handed.front());
      handed.pop_front();
      lock.unlock();
      const int i = item.first;
      const std::string expected = i % 2 ? "[" + std::to_string(i) + "," + std::to_string(i + 1) + "]"
                                         : "[\"t" + std::to_string(i) + "\",\"u\"]";
      if (Show(item.second) != expected)
        ++wrong;
      ++seen;
    }
  });
  QORA5::CsvRow row;
  for (int r = 0; r < rows; ++r)
  {
    const int i = 2 * r;
    const std::string line = "{t" + std::to_string(i) + ",u},{" + std::to_string(i + 1) + "," + std::to_string(i + 2) + "}";
    reader.CutLine(line.data(), static_cast<long>(line.size()), 1, row);
    std::lock_guard<std::mutex> lock(mutex);
    handed.emplace_back(i, row.GetData(1));
    handed.emplace_back(i + 1, row.GetData(2));
    ready.notify_one();
  }
  reader2.join();
  EXPECT_EQ(wrong, 0);
}

namespace
{
// Lines of given lengths of 'x', each followed by a given ending, produced as they are read.
class LinesInput : public QORA5ReplyInput
{
public:
  struct Line
  {
    size_t length;
    const char* ending;
  };
  explicit LinesInput(std::vector<Line> iLines) : _lines(std::move(iLines)) {}
  long Read(char* oBuffer, long iSize) override
  {
    long n = 0;
    while (n < iSize && _line < _lines.size())
    {
      const Line& line = _lines[_line];
      const size_t ending = std::strlen(line.ending);
      if (_pos < line.length)
      {
        size_t k = std::min(line.length - _pos, static_cast<size_t>(iSize - n));
        std::memset(oBuffer + n, 'x', k);
        n += static_cast<long>(k);
        _pos += k;
      }
      else if (_pos < line.length + ending)
        oBuffer[n++] = line.ending[_pos++ - line.length];
      else
      {
        ++_line;
        _pos = 0;
      }
    }
    return n;
  }

private:
  std::vector<Line> _lines;
  size_t _line = 0;
  size_t _pos = 0;
};

// Field lengths of each row, or -1 for a row with the overlong-line error.
std::vector<long> RowLengths(QORA5ReplyReader& ioReader, std::vector<LinesInput::Line> iLines, long iChunk)
{
  std::string text; // the same lines held in memory, for a text cut in place
  if (iChunk == InPlace)
    for (const LinesInput::Line& line : iLines)
      text += std::string(line.length, 'x') + line.ending;
  QORA5ReplyTextInput held(text);
  LinesInput input(std::move(iLines));
  ioReader.SetInput(iChunk == InPlace ? static_cast<QORA5ReplyInput*>(&held) : &input);
  ioReader.SetChunkSize(iChunk);
  std::vector<long> lengths;
  QORA5::CsvRow row;
  while (ioReader.ReadRow(row) == S_OK)
  {
    if (row.GetNbData() == 0)
    {
      EXPECT_EQ(row.GetStatus(), E_FAIL);
      EXPECT_NE(Errors(row).at(0).find("longer than"), std::string::npos);
      lengths.push_back(-1);
    }
    else
      lengths.push_back(static_cast<long>(row.GetData(1).TextView().size()));
  }
  return lengths;
}
} // namespace

// The limit holds to the byte, wherever the chunks end: a CR before the LF is not counted.
TEST(ReplyReader, LineLimitHoldsExactly)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("s", QORA5::FieldText)}));
  reader.SetMaxLineLength(10);
  const std::vector<LinesInput::Line> lines = {{10, "\n"}, {11, "\n"}, {10, "\r\n"}, {11, "\r\n"},
                                               {9, "\r\r\n"}, {3, "\n"}, {10, ""}};
  const std::vector<long> expected = {10, -1, 10, -1, 10, 3, 10};
  for (long chunk : {InPlace, 1L, 3L, 7L, 10L, 11L, 12L, 64L})
    EXPECT_EQ(RowLengths(reader, lines, chunk), expected) << chunk;
  for (long chunk : {InPlace, 4L})
  {
    EXPECT_EQ(RowLengths(reader, {{3, "\n"}, {11, ""}}, chunk), (std::vector<long>{3, -1})) << chunk;
    EXPECT_EQ(RowLengths(reader, {{3, "\n"}, {10, "\r"}}, chunk), (std::vector<long>{3, 10})) << chunk;
    EXPECT_EQ(RowLengths(reader, {{11, "\r"}, {0, "\r\n"}, {2, "\n"}}, chunk), (std::vector<long>{-1, 2})) << chunk;
  }
}

// The same at the default limit of 64 MiB, and ordinary rows after the outlier.
TEST(ReplyReader, DefaultLineLimitIs64MiB)
{
  QORA5ReplyReader reader(Columns({QORA5::FieldDescription("s", QORA5::FieldText)}));
  const size_t limit = QORA5ReplyReader::DefaultMaxLineLength;
  EXPECT_EQ(limit, 64u << 20);
  std::vector<LinesInput::Line> lines = {{limit, "\n"}, {limit + 1, "\n"}};
  std::vector<long> expected = {static_cast<long>(limit), -1};
  for (int i = 0; i < 600; ++i)
  {
    lines.push_back({5, "\n"});
    expected.push_back(5);
  }
  EXPECT_EQ(RowLengths(reader, lines, 1 << 16), expected);
}

// A line of bad leaves keeps its first errors and counts the rest in one closing error, so
// that its memory stays near its size; every leaf is still read and the next row is whole.
TEST(ReplyReader, ErrorsPastTheCapAreCountedInOneClosingError)
{
  const int cap = QORA5ReplyReader::MaxErrorsPerRow;
  const struct
  {
    int bad;
    int errors;
    const char* last;
  } cases[] = {
    {cap, cap, "line 1, column"},
    {cap + 1, cap + 1, "line 1: 1 more errors on this line are not recorded"},
    {cap + 250, cap + 1, "line 1: 250 more errors on this line are not recorded"},
  };
  for (const auto& c : cases)
  {
    QORA5ReplyReader reader(Columns({QORA5::FieldDescription("n", QORA5::FieldInt, 1)}));
    std::string text = "{";
    for (int i = 0; i < c.bad; ++i)
      text += i ? ",x" : "x";
    text += "}\n{7}\n";
    std::vector<QORA5::CsvRow> rows = ReadAll(reader, text, 4096);
    ASSERT_EQ(rows.size(), 2u) << c.bad;
    const std::vector<std::string> errors = Errors(rows[0]);
    ASSERT_EQ(static_cast<int>(errors.size()), c.errors) << c.bad;
    EXPECT_EQ(errors.back().rfind(c.last, 0), 0u) << errors.back();
    EXPECT_EQ(rows[0].GetStatus(), E_FAIL);
    EXPECT_EQ(rows[0].GetData(1).Size(), c.bad);
    EXPECT_EQ(ShowRow(rows[1]), "[7]");
    EXPECT_TRUE(Errors(rows[1]).empty());
  }
}
