// Semantic-relation field parser: layout checks, the three items of its value and its
// behaviour on hostile input. Every field is copied into a heap buffer of exactly its length,
// so that AddressSanitizer reports any read beyond it.
#include "QORA5SRParser.h"

#include "QORPLMID_TS.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPlatformServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::string_literals;

// These texts have 32 digits each. The second starts with a single F followed by E, which is too
// short a run of padding to be taken for a number when it is used as the sixth token.
const std::string k_u1 = "0123456789ABCDEF0123456789ABCDEF";
const std::string k_u2 = "FEDCBA9876543210FEDCBA9876543210";
const std::string k_u3 = "00112233445566778899aabbccddeeff"; // lower case reads too

// Pad(29, 'A', "123") gives 32 characters, the usual length of a sixth token. iCount must not be
// negative, since the cast would turn it into a huge size.
std::string Pad(int iCount, char iPad, const std::string& iDigits)
{
  return std::string(static_cast<size_t>(iCount), iPad) + iDigits;
}

// Joins the seven tokens, called T1 to T7 in the tests: kind, type, three uuids, the number or
// uuid, and the flag. iU1 is the third token although it comes last in the parameters; the fourth
// and fifth are always k_u2 and k_u3.
std::string Field(const std::string& iKind, const std::string& iType, const std::string& iT6,
                  const std::string& iT7 = "TRUE", const std::string& iU1 = k_u1)
{
  return iKind + "," + iType + "," + iU1 + "," + k_u2 + "," + k_u3 + "," + iT6 + "," + iT7;
}

std::string Good()
{
  return Field("businessobject", "Part", Pad(29, 'A', "123"));
}

QORUuid Uuid(const std::string& iHex)
{
  QORUuid u;
  // The result of the conversion is ignored, so a short or broken text gives a uuid made of the
  // digits read up to that point. Expected values such as Uuid("01234567") rely on this.
  QOROmx::HexToUuid(iHex.data(), static_cast<int>(iHex.size()), u, 0);
  return u;
}

// Parses the first iLength bytes of iBytes (all of them by default) from a buffer of exactly
// that size.
HRESULT Parse(const std::string& iBytes, QOROmxAny& ioValue, int iLength = -1)
{
  // Any negative iLength means the whole text, so a negative length cannot reach the parser
  // through this helper. A given iLength must not exceed iBytes.size(), or the copy below would
  // itself read too far.
  const int length = iLength < 0 ? static_cast<int>(iBytes.size()) : iLength;
  // For an empty text this is still a non-null pointer, so length 0 is tested apart from missing
  // text. The buffer is freed on return, before the caller looks at ioValue, so a value that kept
  // a pointer into the field would be caught too.
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(length)]);
  std::memcpy(buffer.get(), iBytes.data(), static_cast<size_t>(length));
  QORA5SRParser parser;
  return parser.Build(buffer.get(), length, QORA5::FieldDescription(), ioValue);
}

QORPLMID_TS IdOf(const QOROmxAny& iValue)
{
  QORPLMID_TS id;
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns one. On failure the checks are reported and the identifier is returned as it is.
  EXPECT_EQ(S_OK, QORPLMOmxHelpers_TS::GetPLMID_TS(iValue, id, 1));
  EXPECT_EQ(1, id.GetNbSimpleIds());
  return id;
}

class SRParser : public ::testing::Test
{
protected:
  // Both settings are reached through static calls and outlive a test. A test that changes them
  // must use this fixture, or the change would leak into the tests that run after it.
  void TearDown() override
  {
    QORBrisolLevel::SetInstanceTypeMappingSuppressed(false);
    QORPLMTarvikHardCoding::get().ResetToDefault();
  }
};

TEST_F(SRParser, SevenTokensGiveIdentifierNumberAndFlag)
{
  QOROmxAny value;
  ASSERT_EQ(S_OK, Parse(Good(), value));
  // The value is a list indexed from 1: the boxed identifier, then the number or uuid of T6, then
  // the flag of T7.
  ASSERT_TRUE(value.IsList());
  ASSERT_EQ(3, value.Size());
  EXPECT_EQ(omx_object, value[1].Kind());
  EXPECT_EQ(omx_int, value[2].Kind());
  EXPECT_EQ(omx_bool, value[3].Kind());

  const QORPLMIDSimple_TS simple = IdOf(value).GetSimpleId(1);
  EXPECT_EQ(QORPLMTypeId_BusinessObject, simple.GetClassification());
  EXPECT_EQ(std::string("Part"), simple.GetTypeName().asCUS());
  // The store name does not occur in the field's text; the parser supplies it.
  EXPECT_EQ(std::string("PLM1"), simple.GetStoreName().asCUS());
  EXPECT_EQ(1, simple.GetFlag());
  EXPECT_TRUE(simple.GetPhysicalId() == Uuid(k_u1));
  EXPECT_TRUE(simple.GetSecondId() == Uuid(k_u2));
  EXPECT_TRUE(simple.GetThirdId() == Uuid(k_u3));
  EXPECT_FALSE(simple.GetThirdId().IsNull());

  int number = 0;
  EXPECT_EQ(S_OK, value[2].GetInteger(number));
  EXPECT_EQ(123, number);
  bool flag = false;
  EXPECT_EQ(S_OK, value[3].GetBoolean(flag));
  EXPECT_TRUE(flag);
}

// The box is made in its list's block: it stays whole when its list goes first (here or on
// another thread), and the list stays whole when the box, copied out, goes first. A value that
// held something already gets the three items appended, in a box of its own.
TEST_F(SRParser, BoxAndListGoInEitherOrder)
{
  // Way 0 drops the list first, way 1 drops it on another thread, way 2 drops the box first, and
  // way 3 starts from a value that already holds 5.
  for (int way = 0; way < 4; ++way)
  {
    SCOPED_TRACE(testing::Message() << "way " << way);
    QOROmxAny value;
    if (way == 3)
      value = 5;
    ASSERT_EQ(S_OK, Parse(Good(), value));
    // In way 3 the old 5 becomes item 1, so the box sits at 2 and the list has 4 items; otherwise
    // the box is at 1 of 3.
    const int first = way == 3 ? 2 : 1;
    ASSERT_EQ(first + 2, value.Size());
    // Copies the item out, which gives the box a holder besides the list. After the list is gone
    // in ways 0, 1 and 3, this variable alone must keep the identifier readable.
    QOROmxAny box(value[first]);
    ASSERT_EQ(omx_object, box.Kind());
    if (way == 0 || way == 3)
      value.Unset();
    else if (way == 1)
      std::thread([moved = std::move(value)]() mutable { moved.Unset(); }).join();
    QORPLMID_TS id;
    ASSERT_EQ(S_OK, QORPLMOmxHelpers_TS::GetPLMID_TS(box, id, 1));
    EXPECT_EQ(std::string("Part"), id.GetSimpleId(1).GetTypeName().asCUS());
    EXPECT_TRUE(id.GetSimpleId(1).GetPhysicalId() == Uuid(k_u1));
    if (way == 2)
    {
      box.Unset(); // the list's reference is the last one now
      QORPLMID_TS again;
      ASSERT_EQ(S_OK, QORPLMOmxHelpers_TS::GetPLMID_TS(value[1], again, 1));
      EXPECT_EQ(std::string("Part"), again.GetSimpleId(1).GetTypeName().asCUS());
      int number = 0;
      EXPECT_EQ(S_OK, value[2].GetInteger(number));
      EXPECT_EQ(123, number);
    }
  }
}

// T6: a padded number or a UUID.
struct NumberCase
{
  // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
  const char* name;
  std::string t6;
  bool isNumber;
  int number;      // when a number
  std::string hex; // when a UUID: the 32 digits it reads as
};

// googletest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of NumberCase. It makes messages show the case's name instead of the raw bytes of the struct.
void PrintTo(const NumberCase& iCase, std::ostream* ioOut)
{
  *ioOut << iCase.name;
}

// Does not reset the platform settings as SRParser does, so its tests must leave them unchanged.
class SRParserT6 : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(SRParserT6, ReadsTheSixthToken)
{
  const NumberCase& c = GetParam();
  QOROmxAny value;
  ASSERT_EQ(S_OK, Parse(Field("businessobject", "Part", c.t6), value));
  ASSERT_EQ(3, value.Size());
  if (c.isNumber)
  {
    // No case expects this value, so a read that leaves the variable untouched cannot pass.
    int number = -12345;
    ASSERT_EQ(omx_int, value[2].Kind());
    EXPECT_EQ(S_OK, value[2].GetInteger(number));
    EXPECT_EQ(c.number, number);
  }
  else
  {
    QORUuid uuid;
    ASSERT_EQ(omx_uuid, value[2].Kind());
    EXPECT_EQ(S_OK, value[2].GetUuid(uuid));
    EXPECT_TRUE(uuid == Uuid(c.hex));
  }
}

// A leading run of 22 to 31 characters A or F marks a number: 21 or 32 of them give a uuid. The
// first character sets the sign, A for plus and F for minus, and later padding may mix both. The
// digits end at character 32, so 29 A and "12345" read as 123. A sign among the digits combines
// with the padding: F with "-12" gives 12. Only the low 32 bits stay: 4294967297 is 2^32 + 1 and
// reads as 1.
INSTANTIATE_TEST_SUITE_P(
  Cases, SRParserT6,
  ::testing::Values(
    NumberCase{"Positive", Pad(29, 'A', "123"), true, 123, ""},
    NumberCase{"Negative", Pad(31, 'F', "7"), true, -7, ""},
    NumberCase{"Zero", Pad(31, 'A', "0"), true, 0, ""},
    NumberCase{"TenDigits", Pad(22, 'A', "1234567890"), true, 1234567890, ""},
    NumberCase{"MostNegative", Pad(22, 'F', "2147483648"), true, -2147483647 - 1, ""},
    NumberCase{"KeepsTheLow32Bits", Pad(22, 'A', "4294967297"), true, 1, ""},
    NumberCase{"FirstCharacterDecidesTheSign", Pad(10, 'A', Pad(19, 'F', "123")), true, 123, ""},
    NumberCase{"NegativeWithMixedPadding", Pad(10, 'F', Pad(19, 'A', "123")), true, -123, ""},
    NumberCase{"BadDigitsStopTheRead", Pad(29, 'A', "1x3"), true, 1, ""},
    // A number whose read fails at once stays 0.
    NumberCase{"NoDigitsReadAsZero", Pad(29, 'A', "xyz"), true, 0, ""},
    NumberCase{"SignAfterThePadding", Pad(28, 'A', "-12"), true, -12, ""},
    NumberCase{"SignAfterNegativePadding", Pad(28, 'F', "-12"), true, 12, ""},
    NumberCase{"SignWithoutDigits", Pad(30, 'A', "+x"), true, 0, ""},
    NumberCase{"LongerTokenReadsItsFirst32", Pad(29, 'A', "12345"), true, 123, ""},
    // A token shorter than 32 characters gives only the digits it holds.
    NumberCase{"ShortTokenGivesItsDigits", Pad(25, 'A', "12"), true, 12, ""},
    NumberCase{"ShortTokenOnlyPadding", Pad(25, 'F', ""), true, 0, ""},
    NumberCase{"TwentyOnePaddingIsAUuid", Pad(21, 'A', "12345678901"), false, 0, Pad(21, 'A', "12345678901")},
    NumberCase{"ThirtyTwoPaddingIsAUuid", Pad(32, 'F', ""), false, 0, Pad(32, 'F', "")},
    NumberCase{"HexUuid", k_u1, false, 0, k_u1},
    NumberCase{"HexUuidStartingWithF", k_u2, false, 0, k_u2},
    NumberCase{"ShortHexUuid", "ABC", false, 0, "ABC"},
    NumberCase{"EmptyToken", "", false, 0, ""}),
  [](const ::testing::TestParamInfo<NumberCase>& iInfo) { return std::string(iInfo.param.name); });

TEST_F(SRParser, FlagIsFalseOnlyWhenTheLastTokenStartsWithFALSE)
{
  // Only the first five characters count, with exact case. "FALSE,x" is false, while "FALS",
  // "false" and " FALSE" are true, and so is "0".
  struct Case
  {
    std::string t7;
    bool expected;
  } cases[] = {
    {"TRUE", true}, {"FALSE", false}, {"FALSEHOOD", false}, {"FALSE,x", false}, {"false", true},
    {"FALS", true}, {"F", true},      {"x,y,z", true},      {" FALSE", true},   {"0", true},
  };
  for (const Case& c : cases)
  {
    QOROmxAny value;
    ASSERT_EQ(S_OK, Parse(Field("businessobject", "Part", Pad(29, 'A', "1"), c.t7), value)) << c.t7;
    // Starts as the opposite of the expected value, so a read that sets nothing is noticed.
    bool flag = !c.expected;
    EXPECT_EQ(S_OK, value[3].GetBoolean(flag));
    EXPECT_EQ(c.expected, flag) << c.t7;
  }
}

TEST_F(SRParser, ClassificationFromTheKindWord)
{
  // "businessobject" gives 1 whatever the type. "connection" gives 2 for the types "Products" and
  // "Simulation Job", or for another type when the mapping is suppressed, and 7 otherwise. Any
  // other word gives 7, even with suppression on; a different case, a shorter word or a longer one
  // counts as another word.
  struct Case
  {
    const char* kind;
    const char* type;
    bool suppressed;
    int expected;
  } cases[] = {
    {"businessobject", "Part", false, 1},      {"businessobject", "Products", true, 1},
    {"connection", "Products", false, 2},      {"connection", "Simulation Job", false, 2},
    {"connection", "Part", false, 7},          {"connection", "Part", true, 2},
    {"Connection", "Products", false, 7},      {"BusinessObject", "Part", false, 7},
    {"businessobjects", "Part", false, 7},     {"business", "Part", false, 7},
    {"", "Part", false, 7},                    {"other", "Products", true, 7},
  };
  for (const Case& c : cases)
  {
    // Set for each case, so that no case inherits the state of the one before it.
    QORBrisolLevel::SetInstanceTypeMappingSuppressed(c.suppressed);
    QOROmxAny value;
    ASSERT_EQ(S_OK, Parse(Field(c.kind, c.type, Pad(29, 'A', "1")), value)) << c.kind;
    EXPECT_EQ(c.expected, IdOf(value).GetSimpleId(1).GetClassification())
      << c.kind << " " << c.type << " suppressed " << c.suppressed;
  }
}

TEST_F(SRParser, TypeNameGoesThroughThePlatformTable)
{
  QORPLMTarvikHardCoding::get().SetTypeName("OldPart", "New Part");
  // Without the replacement this connection would be classified 7, as an unlisted type is. Getting
  // the connection's class below proves that the table is consulted before the rule.
  QORPLMTarvikHardCoding::get().SetTypeName("RelAlias", "Products");
  QOROmxAny value;
  ASSERT_EQ(S_OK, Parse(Field("businessobject", "OldPart", "1"), value));
  EXPECT_EQ(std::string("New Part"), IdOf(value).GetSimpleId(1).GetTypeName().asCUS());

  // The replaced name is the one the classification rule looks at.
  value.Unset();
  // The value was emptied first because the parser appends to a value that holds something, and
  // the first identifier found would then still be the old one.
  ASSERT_EQ(S_OK, Parse(Field("connection", "RelAlias", "1"), value));
  EXPECT_EQ(std::string("Products"), IdOf(value).GetSimpleId(1).GetTypeName().asCUS());
  EXPECT_EQ(QORPLMTypeId_Connection, IdOf(value).GetSimpleId(1).GetClassification());

  // Lookup is exact: a name that only resembles an entry stays as it is.
  value.Unset();
  ASSERT_EQ(S_OK, Parse(Field("businessobject", "oldpart", "1"), value));
  EXPECT_EQ(std::string("oldpart"), IdOf(value).GetSimpleId(1).GetTypeName().asCUS());
}

// Names met on every row are remembered per thread: names that share their first bytes and
// length stay apart, and a change of the table reaches a name met many times before.
TEST_F(SRParser, NamesMetOftenFollowTheTable)
{
  auto typeOf = [](const std::string& iType) {
    QOROmxAny value;
    EXPECT_EQ(S_OK, Parse(Field("businessobject", iType, "1"), value)) << iType;
    // Copied into a string because the identifier is a temporary that ends with this statement.
    return std::string(IdOf(value).GetSimpleId(1).GetTypeName().asCUS());
  };
  // Pairs that differ in one byte only: within the first sixteen, beyond them, in the 48th.
  const std::string names[] = {"SameHead_1",
                               "SameHead_2",
                               "OftenMetName",
                               "SameHeadSameHeadSame_1",
                               "SameHeadSameHeadSame_2",
                               std::string(47, 'M') + "1",
                               std::string(47, 'M') + "2",
                               std::string(49, 'N'),
                               std::string(60, 'L')};
  // The names come round in turn, so each is looked up between its look-alikes. A memory that
  // compared only the length and the first bytes would return the neighbour's name here.
  for (int round = 0; round < 200; ++round)
    for (const std::string& name : names)
      ASSERT_EQ(name, typeOf(name)) << "round " << round;

  // The name has been met 200 times by now, so a remembered answer has to give way to the new
  // entry, while "SameHead_1" must not change with it. The reset below is the same check in the
  // other direction.
  QORPLMTarvikHardCoding::get().SetTypeName("SameHead_2", "Renamed");
  EXPECT_EQ("SameHead_1", typeOf("SameHead_1"));
  EXPECT_EQ("Renamed", typeOf("SameHead_2"));
  QORPLMTarvikHardCoding::get().ResetToDefault();
  EXPECT_EQ("SameHead_2", typeOf("SameHead_2"));
}

TEST_F(SRParser, EmptyTypeNameFailsUnlessTheTableFillsIt)
{
  QOROmxAny value;
  // The empty name is refused only after the table has been asked, which is why an entry for it
  // can turn the failure into a success below.
  EXPECT_EQ(E_FAIL, Parse(Field("businessobject", "", "1"), value));
  EXPECT_TRUE(value.IsVoid());

  QORPLMTarvikHardCoding::get().SetTypeName("", "Filled");
  // Whether an entry for the empty name is kept is up to the table. Without one the rest of the
  // test has nothing to show and is skipped.
  if (QORPLMTarvikHardCoding::get().LookupTypeName("") == nullptr)
    GTEST_SKIP() << "the platform table keeps no entry for the empty name";
  ASSERT_EQ(S_OK, Parse(Field("businessobject", "", "1"), value));
  EXPECT_EQ(std::string("Filled"), IdOf(value).GetSimpleId(1).GetTypeName().asCUS());
}

TEST_F(SRParser, EmptyFieldGivesTheEmptyRelationList)
{
  QOROmxAny value;
  ASSERT_EQ(S_OK, Parse("", value));
  QOROmxAny expected;
  // An empty field succeeds with a list of kind omx_srfield and no items, so code that reads items
  // 1 to 3 must look at the size first, even after S_OK.
  expected.BuildDefaultValue(omx_srfield, 1, omx_void);
  EXPECT_TRUE(value == expected);
  EXPECT_TRUE(value.IsList());
  EXPECT_EQ(omx_srfield, value.Kind());
  EXPECT_EQ(0, value.Size());
}

TEST_F(SRParser, LayoutErrorsFailAndLeaveTheValueAlone)
{
  const std::string t6 = Pad(29, 'A', "123");
  const std::string u = k_u1;
  // What a field needs: six separators, at least one character after the sixth, no brace or NUL
  // anywhere in the seventh token, and a type name. The seventh tokens of 40 characters and more
  // place the bad byte at the start or at the very end, so a search of only the first bytes would
  // miss some. The s suffix keeps the text after an embedded NUL, which a plain literal would
  // lose.
  struct Case
  {
    const char* name;
    std::string field;
  } cases[] = {
    {"OnlyFiveCommas", "businessobject,Part," + u + "," + k_u2 + "," + k_u3 + "," + t6},
    {"NothingAfterTheSixthComma", "businessobject,Part," + u + "," + k_u2 + "," + k_u3 + "," + t6 + ","},
    {"BraceInT7", Field("businessobject", "Part", t6, "TR}UE")},
    {"BraceEndsT7", Field("businessobject", "Part", t6, "TRUE}")},
    {"OnlyBrace", Field("businessobject", "Part", t6, "}")},
    {"NulInT7", Field("businessobject", "Part", t6, "TR\0UE"s)},
    {"BraceEndsALongT7", Field("businessobject", "Part", t6, std::string(40, 'x') + "}")},
    {"NulEndsALongT7", Field("businessobject", "Part", t6, std::string(63, 'x') + '\0')},
    {"BraceStartsALongT7", Field("businessobject", "Part", t6, "}" + std::string(40, 'x'))},
    {"OnlyT1", "businessobject"},
    {"T1AndComma", "businessobject,"},
    {"NoT3", "businessobject,Part"},
    {"T3ThenComma", "businessobject,Part," + u + ","},
    {"FourTokens", "businessobject,Part," + u + "," + k_u2},
    {"LoneComma", ","},
    {"Commas", ",,,,,"},
    {"EmptyTypeName", Field("businessobject", "", t6)},
  };
  for (const Case& c : cases)
  {
    // Starts with 42 so that a failure after partial work shows: a value already emptied or turned
    // into a list would not read back as 42.
    QOROmxAny value(42);
    EXPECT_EQ(E_FAIL, Parse(c.field, value)) << c.name;
    int untouched = 0;
    EXPECT_EQ(S_OK, value.GetInteger(untouched)) << c.name;
    EXPECT_EQ(42, untouched) << c.name;
    EXPECT_FALSE(value.IsList()) << c.name;
  }
}

TEST_F(SRParser, NegativeLengthOrNoTextFails)
{
  QORA5SRParser parser;
  QOROmxAny value;
  const std::string field = Good();
  // Build is called directly because Parse turns a negative length into the full size and always
  // passes a buffer.
  EXPECT_EQ(E_FAIL, parser.Build(field.data(), -1, QORA5::FieldDescription(), value));
  EXPECT_EQ(E_FAIL, parser.Build(nullptr, 10, QORA5::FieldDescription(), value));
  EXPECT_TRUE(value.IsVoid());
}

TEST_F(SRParser, CommasInsideT7AreKept)
{
  QOROmxAny value;
  // Splitting stops at the sixth comma, so "a,b,,c" is one seventh token and the value still has
  // three items.
  EXPECT_EQ(S_OK, Parse(Field("businessobject", "Part", "1", "a,b,,c"), value));
  EXPECT_EQ(3, value.Size());
}

TEST_F(SRParser, NulEndsTheFirstSixTokensLikeAComma)
{
  // Every separator is a NUL here. This holds only up to the start of the seventh token; a NUL
  // inside that token makes the field fail.
  const std::string field =
    "businessobject\0Part\0"s + k_u1 + '\0' + k_u2 + '\0' + k_u3 + '\0' + Pad(29, 'A', "55") + "\0FALSE"s;
  QOROmxAny value;
  ASSERT_EQ(S_OK, Parse(field, value));
  const QORPLMIDSimple_TS simple = IdOf(value).GetSimpleId(1);
  EXPECT_EQ(std::string("Part"), simple.GetTypeName().asCUS());
  EXPECT_TRUE(simple.GetPhysicalId() == Uuid(k_u1));
  EXPECT_TRUE(simple.GetThirdId() == Uuid(k_u3));
  int number = 0;
  value[2].GetInteger(number);
  EXPECT_EQ(55, number);
  // Starts as true, so the false below can only come from the field.
  bool flag = true;
  value[3].GetBoolean(flag);
  EXPECT_FALSE(flag);
}

TEST_F(SRParser, ShortIdentifierTokensKeepWhatWasRead)
{
  // Reading stops at the first character that is no hex digit, and after 32 digits: "01234567zz"
  // keeps eight digits, and the two extra characters of the last case are dropped. None of this
  // makes the field fail.
  struct Case
  {
    std::string t3;
    std::string readsAs;
  } cases[] = {
    {"0123456789", "0123456789"},
    {"", ""},
    {"01234567zz", "01234567"},
    {k_u1 + "99", k_u1},
  };
  for (const Case& c : cases)
  {
    QOROmxAny value;
    ASSERT_EQ(S_OK, Parse(Field("businessobject", "Part", "1", "TRUE", c.t3), value)) << c.t3;
    // The expected uuid goes through the same conversion, so the digits missing from a short token
    // count the same on both sides.
    EXPECT_TRUE(IdOf(value).GetSimpleId(1).GetPhysicalId() == Uuid(c.readsAs)) << c.t3;
    // The next identifier is not disturbed by a short one before it.
    EXPECT_TRUE(IdOf(value).GetSimpleId(1).GetSecondId() == Uuid(k_u2)) << c.t3;
  }
}

// Fields of the usual layout (tokens of 32 characters) with a byte that the usual digits do
// not allow: they read exactly as the conversion reads any token, up to that byte.
TEST_F(SRParser, FullLengthTokensWithOddBytesReadUpToThem)
{
  // Replaces one byte and keeps the length at 32, so the token still has the usual layout.
  auto with = [](std::string iText, size_t iPos, char iByte) {
    iText[iPos] = iByte;
    return iText;
  };
  // The odd bytes lie close to real digits: 0xC1 is 'A' with the top bit set, and 0x15 is '5'
  // without bit 0x20. A conversion that masks bits before it checks them would accept both. The
  // expected text is the part before the bad byte, so a 'g' at position 16 leaves the first 16
  // digits.
  struct Case
  {
    const char* name;
    std::string t3;
    std::string t6;
    std::string physical; // what T3 reads as
    bool isNumber;
    int number;
    std::string uuid; // what T6 reads as, when no number
  } cases[] = {
    {"SignedNumber", k_u1, Pad(28, 'A', "-123"), k_u1, true, -123, ""},
    {"PlusAfterNegativePadding", k_u1, Pad(28, 'F', "+123"), k_u1, true, -123, ""},
    {"MinusAfterNegativePadding", k_u1, Pad(28, 'F', "-123"), k_u1, true, 123, ""},
    {"BadDigitEndsTheNumber", k_u1, Pad(24, 'A', "12345x78"), k_u1, true, 12345, ""},
    {"LetterInT3", with(k_u1, 16, 'g'), Pad(29, 'A', "1"), k_u1.substr(0, 16), true, 1, ""},
    {"HighByteInT3", with(k_u1, 3, '\xC1'), Pad(29, 'A', "1"), k_u1.substr(0, 3), true, 1, ""},
    {"ControlByteInT3", with(k_u1, 31, '\x15'), Pad(29, 'A', "1"), k_u1.substr(0, 31), true, 1, ""},
    {"BadDigitInT6Uuid", k_u1, with(k_u2, 20, 'G'), k_u1, false, 0, k_u2.substr(0, 20)},
    {"LowerCaseT6Uuid", k_u1, k_u3, k_u1, false, 0, k_u3},
  };
  for (const Case& c : cases)
  {
    QOROmxAny value;
    ASSERT_EQ(S_OK, Parse(Field("connection", "Products", c.t6, "TRUE", c.t3), value)) << c.name;
    const QORPLMIDSimple_TS simple = IdOf(value).GetSimpleId(1);
    EXPECT_TRUE(simple.GetPhysicalId() == Uuid(c.physical)) << c.name;
    EXPECT_TRUE(simple.GetSecondId() == Uuid(k_u2)) << c.name;
    EXPECT_EQ(QORPLMTypeId_Connection, simple.GetClassification()) << c.name;
    if (c.isNumber)
    {
      int number = 0;
      ASSERT_EQ(omx_int, value[2].Kind()) << c.name;
      EXPECT_EQ(S_OK, value[2].GetInteger(number));
      EXPECT_EQ(c.number, number) << c.name;
    }
    else
    {
      QORUuid uuid;
      ASSERT_EQ(omx_uuid, value[2].Kind()) << c.name;
      EXPECT_EQ(S_OK, value[2].GetUuid(uuid));
      EXPECT_TRUE(uuid == Uuid(c.uuid)) << c.name;
    }
  }
}

// The padded number at the very end of what the field holds: the digits it would need lie
// beyond the token and beyond the buffer.
TEST_F(SRParser, ShortPaddedNumberAtTheEndOfTheBuffer)
{
  QOROmxAny value;
  // After the 22 padding characters the buffer holds only a comma and "T", so reading up to the
  // usual 32 characters would pass its end. With no digits the result is 0.
  ASSERT_EQ(S_OK, Parse(Field("businessobject", "Part", Pad(22, 'A', ""), "T"), value));
  int number = -1;
  EXPECT_EQ(S_OK, value[2].GetInteger(number));
  EXPECT_EQ(0, number);

  value.Unset();
  // One digit follows the padding. The "1" after the comma belongs to the flag and must not join
  // the number, so the result is -9.
  ASSERT_EQ(S_OK, Parse(Field("businessobject", "Part", Pad(22, 'F', "9"), "1"), value));
  EXPECT_EQ(S_OK, value[2].GetInteger(number));
  EXPECT_EQ(-9, number);
}

// Every prefix of a good field, and the good field with any one byte replaced by a comma, a
// NUL or a brace: the parser must never read beyond the given length, whatever it answers.
TEST_F(SRParser, HostileInputNeverReadsBeyondTheLength)
{
  // Three layouts: a padded positive number, a uuid as sixth token, and a padded negative number
  // with a flag of a single character.
  const std::string fields[] = {
    Good(),
    Field("connection", "Products", k_u2, "FALSE"),
    Field("businessobject", "P", Pad(30, 'F', "1"), "F"),
  };
  for (const std::string& good : fields)
  {
    const int full = static_cast<int>(good.size());
    for (int length = 0; length <= full; ++length)
    {
      QOROmxAny value;
      const HRESULT hr = Parse(good, value, length);
      EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << "length " << length;
      // Length 0 is left out because the empty field succeeds with an empty list, not with three
      // items.
      if (hr == S_OK && length > 0)
      {
        EXPECT_EQ(3, value.Size()) << "length " << length;
      }
    }
    // Besides the separators and the brace, the bytes A and F are put in, which can lengthen or
    // break a run of padding and so change how the sixth token is read. Either result is accepted;
    // what counts is that the read stays inside the buffer.
    for (int pos = 0; pos < full; ++pos)
      for (char c : {',', '\0', '}', 'A', 'F'})
      {
        std::string bad = good;
        bad[static_cast<size_t>(pos)] = c;
        QOROmxAny value;
        const HRESULT hr = Parse(bad, value);
        EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << "byte " << pos;
      }
  }
}

TEST_F(SRParser, PrefixesEndingInsideT7StillParse)
{
  const std::string good = Field("businessobject", "Part", Pad(29, 'A', "123"), "FALSE");
  // The last token "FALSE" has five characters, so this is the index of its first one, and also
  // the length of a field that ends right after the sixth comma.
  const int start7 = static_cast<int>(good.size()) - 5;
  QOROmxAny value;
  EXPECT_EQ(E_FAIL, Parse(good, value, start7)); // ends right after the sixth comma
  for (int length = start7 + 1; length <= static_cast<int>(good.size()); ++length)
  {
    // Emptied each time, because the parser would append to the earlier items and value[3] would
    // stay the flag of the first round.
    value.Unset();
    ASSERT_EQ(S_OK, Parse(good, value, length)) << length;
    bool flag = false;
    value[3].GetBoolean(flag);
    // The cut tokens "F" to "FALS" read as true, and only the full five characters give false.
    EXPECT_EQ(length - start7 < 5, flag) << length;
  }
}

TEST_F(SRParser, IdentifierAndSettings)
{
  QORA5SRParser parser;
  EXPECT_EQ(QORUnicodeString("QORSRParser"), parser.GetIdentifier());
  EXPECT_EQ(',', parser.GetSeparator());
  EXPECT_EQ(1, parser.GetDefaultWhenEmpty());
  // The separator and the setting for empty fields have to survive a copy of the parser.
  QORA5SRParser copy(parser);
  EXPECT_EQ(',', copy.GetSeparator());
  EXPECT_EQ(1, copy.GetDefaultWhenEmpty());

  // Called like any field parser, through the platform's interface.
  QORA5FieldParser* asField = new QORA5SRParser();
  QOROmxAny value;
  const std::string field = Good();
  EXPECT_EQ(S_OK, asField->Build(field.data(), static_cast<int>(field.size()), QORA5::FieldDescription(), value));
  EXPECT_EQ(3, value.Size());
  EXPECT_EQ(QORUnicodeString("QORSRParser"), asField->GetIdentifier());
  EXPECT_EQ(0u, asField->Release());
}
} // namespace
