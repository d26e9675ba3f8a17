// Found by fuzz_query_definition: a refused query definition's message quotes the member name
// or operation name of the bad entry as it came, so control characters in the JSON text
// (an escaped LF, CR or NUL in a key or in "op") break the one-line message: a LF splits it,
// a NUL cuts it short where it is written as a C string.
#include "QORTCLQueryDefinition.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Case
{
  const char* name;
  const char* json;
  const char* what; // the part of the message that says what is wrong
};

TEST(RegressionQueryDefinition, RefusalMessageStaysOneLineWhateverTheNames)
{
  QORTCLQueryDefinition::RegisterParsers();
  const Case cases[] = {
    // The input the fuzzer found, reduced: "colum\n" instead of "column".
    {"LF in a member name",
     R"({"columns":[{"name":"a"}],"processors":[{"op":"AddAttributeProcessor","subInfo":0,"colum\n":1}]})",
     "unknown member"},
    {"CR in a member name",
     R"({"columns":[{"name":"a"}],"processors":[{"op":"AddAttributeProcessor","subInfo":0,"x\ry":1}]})",
     "unknown member"},
    {"NUL in a member name",
     R"({"columns":[{"name":"a"}],"processors":[{"op":"AddAttributeProcessor","subInfo":0,"a\u0000b":1}]})",
     "a member name holding U+0000"},
    {"LF in an operation name", R"({"columns":[{"name":"a"}],"processors":[{"op":"Add\nX","subInfo":0}]})",
     "unknown operation"},
    {"LF in a top-level member name", R"({"columns":[{"name":"a"}],"proce\nssors":[]})", "unknown member"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    QORTCLQuery query;
    std::string message;
    EXPECT_EQ(E_INVALIDARG, QORTCLQueryDefinition::Load(c.json, query, message));
    EXPECT_FALSE(query.definition);
    EXPECT_EQ(std::string::npos, message.find('\n')) << message;
    EXPECT_EQ(std::string::npos, message.find('\r')) << message;
    EXPECT_EQ(std::string::npos, message.find('\0')) << "a NUL cuts the written message short: " << message;
    EXPECT_NE(std::string::npos, message.find(c.what)) << message;
  }
}
} // namespace
