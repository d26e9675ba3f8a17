// Splitting of string fields by QORA5StringParser.
#include "QORA5StringParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Checks how QORA5StringParser cuts a byte field into a list of texts at a separator or a NUL, and
// what it gives for empty, null and negative-length input. The SplitCase rows go through Parse,
// which calls Build and expects S_OK, and then through Texts, which copies the 1-based list into
// plain strings for comparison. Other tests call the parser directly to reach a null text, another
// entry point or the base interface. The second constructor argument selects what an empty field
// gives.
std::vector<std::string> Texts(const QOROmxAny& iValue)
{
  std::vector<std::string> out;
  for (int i = 1; i <= iValue.Size(); ++i)
    out.emplace_back(iValue[i].TextView());
  return out;
}

// Runs the parser on exactly iLength bytes copied into a buffer of that size, so that the
// sanitizer sees any read beyond the field.
QOROmxAny Parse(const QORA5StringParser& iParser, const std::string& iBytes, int iLength)
{
  // A length of zero or less still gets one byte, so a negative count never reaches new and the
  // parser gets a non-null pointer.
  std::unique_ptr<char[]> buffer(new char[iLength > 0 ? iLength : 1]);
  // iLength must not exceed iBytes.size(), or this copy itself would read past the source.
  if (iLength > 0)
    std::memcpy(buffer.get(), iBytes.data(), static_cast<size_t>(iLength));
  QOROmxAny value;
  // EXPECT rather than ASSERT, since a fatal assertion can only return from a void function.
  EXPECT_EQ(S_OK, iParser.Build(buffer.get(), iLength, QORA5::FieldDescription(), value));
  return value;
}

struct SplitCase
{
  const char* name;
  std::string bytes; // may hold NULs
  // Kept apart from bytes.size() so that a row can end the field early: 4 bytes of "ab,cd,ef" give
  // "ab" and "c".
  int length;        // bytes given to the parser
  char separator;
  std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SplitCase& iCase, std::ostream* ioOut)
{
  *ioOut << iCase.name;
}

class StringParserSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(StringParserSplit, GivesThePieces)
{
  const SplitCase& c = GetParam();
  QORA5StringParser parser(c.separator, 0);
  QOROmxAny value = Parse(parser, c.bytes, c.length);
  EXPECT_EQ(c.expected, Texts(value));
  EXPECT_TRUE(value.IsList());
  EXPECT_EQ(omx_string, value.Kind());
  for (int i = 1; i <= value.Size(); ++i)
    EXPECT_EQ(omx_string, value[i].Kind()) << "item " << i;
}

using namespace std::string_literals;

// A separator closes a piece rather than opening one, so "a,," gives "a" and "" with no third
// piece. Rows with a NUL need the s suffix, because a plain literal would be cut at the first NUL
// when converted to std::string. The lambda's names become part of the test names, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
  Cases, StringParserSplit,
  ::testing::Values(
    SplitCase{"ThreeValues", "a,b,c", 5, ',', {"a", "b", "c"}},
    SplitCase{"SingleValue", "abc", 3, ',', {"abc"}},
    SplitCase{"EmptyMiddle", "a,,b", 4, ',', {"a", "", "b"}},
    SplitCase{"TrailingSeparatorAddsNothing", "a,", 2, ',', {"a"}},
    SplitCase{"LoneSeparator", ",", 1, ',', {""}},
    SplitCase{"LeadingSeparator", ",a", 2, ',', {"", "a"}},
    SplitCase{"TwoTrailingSeparators", "a,,", 3, ',', {"a", ""}},
    SplitCase{"OtherSeparator", "a|b,c|", 6, '|', {"a", "b,c"}},
    SplitCase{"NulSplitsLikeSeparator", "a\0b,c"s, 5, ',', {"a", "b", "c"}},
    SplitCase{"NulAtEnd", "ab\0"s, 3, ',', {"ab"}},
    SplitCase{"OnlyNul", "\0"s, 1, ',', {""}},
    SplitCase{"LengthShorterThanText", "ab,cd,ef", 4, ',', {"ab", "c"}},
    SplitCase{"LengthEndsAtSeparator", "ab,cd", 3, ',', {"ab"}},
    SplitCase{"NulInsideLength", "ab\0cd,ef"s, 5, ',', {"ab", "cd"}},
    SplitCase{"Utf8", "\xC3\xA9t\xC3\xA9,\xE6\x97\xA5\xE6\x9C\xAC,\xF0\x9F\x98\x80", 17, ',',
              {"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80"}},
    SplitCase{"LongPieceOnHeap", std::string(100, 'x') + ",y", 102, ',', {std::string(100, 'x'), "y"}}),
  [](const ::testing::TestParamInfo<SplitCase>& iInfo) { return std::string(iInfo.param.name); });

TEST(StringParser, EmptyFieldWithoutDefaultGivesOneEmptyString)
{
  QORA5StringParser parser(',', 0);
  QOROmxAny value = Parse(parser, "", 0);
  EXPECT_TRUE(value.IsList());
  ASSERT_EQ(1, value.Size());
  EXPECT_EQ(omx_string, value[1].Kind());
  EXPECT_EQ("", value[1].TextView());
}

TEST(StringParser, EmptyFieldWithDefaultGivesTheTextListDefault)
{
  QORA5StringParser parser(',', 1);
  QOROmxAny value = Parse(parser, "", 0);
  QOROmxAny expected;
  expected.BuildDefaultValue(omx_string, 1, omx_void);
  EXPECT_TRUE(value == expected);
  EXPECT_TRUE(value.IsList());
  // The default is a string list without items, unlike the single empty string that the parser
  // gives when its flag is 0.
  EXPECT_EQ(0, value.Size());
  EXPECT_EQ(omx_string, value.Kind());
}

TEST(StringParser, NegativeLengthAppendsNothing)
{
  QORA5StringParser parser(',', 0);
  QOROmxAny value;
  EXPECT_EQ(S_OK, parser.Build("a,b", -3, QORA5::FieldDescription(), value));
  // The status is S_OK although the variant stays void, so a caller can't detect a negative length
  // from the status alone.
  EXPECT_TRUE(value.IsVoid());
}

TEST(StringParser, NullTextReadsAsEmptyField)
{
  QORA5StringParser parser(',', 0);
  QOROmxAny value;
  // The length of 4 is disregarded when there is no text, and the flag 0 then gives one empty
  // string.
  EXPECT_EQ(S_OK, parser.Build(nullptr, 4, QORA5::FieldDescription(), value));
  EXPECT_EQ(std::vector<std::string>{""}, Texts(value));
}

TEST(StringParser, BuildMultiStringUsesTheGivenSeparator)
{
  QORA5StringParser parser(',', 0);
  QOROmxAny value;
  // The argument replaces the parser's own comma for this call, so the comma stays inside "b,c".
  EXPECT_EQ(S_OK, parser.BuildMultiString("a;b,c", 5, value, ';'));
  EXPECT_EQ((std::vector<std::string>{"a", "b,c"}), Texts(value));
}

// The result is a 0-based offset, the length when no separator is left, or -1 when the start lies
// outside 0 to length - 1.
TEST(StringParser, FindNextSeparator)
{
  QORA5StringParser parser(',', 0);
  const std::string text = "ab,c\0d"s;
  struct Case
  {
    int length, start, expected;
  } cases[] = {
    {6, 0, 2},   // the comma
    {6, 2, 2},   // a separator at the start is found at once
    {6, 3, 4},   // a NUL ends the search too
    {6, 5, 6},   // none left: the length
    {6, 6, -1},  // start at the length
    {6, 7, -1},  // start beyond the length
    {2, 0, 2},   // the comma lies beyond the length
    {0, 0, -1},  // empty text
    {6, -1, -1}, // a negative start names no position
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, parser.FindNextSeparator(text.data(), c.length, c.start, ','))
      << "length " << c.length << " start " << c.start;
  EXPECT_EQ(-1, parser.FindNextSeparator(nullptr, 3, 0, ','));
  EXPECT_EQ(1, parser.FindNextSeparator("a|b", 3, 0, '|'));
}

TEST(StringParser, IdentifierAndCopy)
{
  QORA5StringParser parser('|', 1);
  EXPECT_EQ(QORUnicodeString("QORA5StringParser"), parser.GetIdentifier());
  QORA5StringParser copy(parser);
  EXPECT_EQ('|', copy.GetSeparator());
  EXPECT_EQ(1, copy.GetDefaultWhenEmpty());
  // The copy starts with a count of its own, whatever references the source holds.
  EXPECT_EQ(1u, copy.GetRefCount());
}

TEST(StringParser, CalledThroughTheFieldParserInterface)
{
  // Allocated with new because the object's life is ended by Release, not by scope.
  QORA5FieldParser* parser = new QORA5StringParser(',', 0);
  QOROmxAny value;
  EXPECT_EQ(S_OK, parser->Build("x,y", 3, QORA5::FieldDescription(), value));
  EXPECT_EQ((std::vector<std::string>{"x", "y"}), Texts(value));
  EXPECT_EQ(QORUnicodeString("QORA5StringParser"), parser->GetIdentifier());
  // Zero shows that the test held the last reference, so neither call above kept one; the pointer
  // is dead from here on.
  EXPECT_EQ(0u, parser->Release());
}
} // namespace
