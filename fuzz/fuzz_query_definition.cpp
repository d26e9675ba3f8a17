// Query definitions of the decoder from arbitrary JSON: a definition is either refused with a
// one-line message naming where, or built; a built one then decodes a few rows.
#include "QORTCLDescribe.h"
#include "QORTCLJsonLinesWriter.h"
#include "QORTCLQueryDefinition.h"
#include "query_load_check.h"

#include "QORA5ReplyReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Loads the input bytes as a JSON query definition and, if one is built, reads a fixed reply
// through a reader set up from its columns, expand flag and key values. The definition finishes
// each row before the writer renders it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  // The static's initialiser registers the parsers once per process, ahead of the first load.
  static const bool registered = (QORTCLQueryDefinition::RegisterParsers(), true);
  (void)registered;
  std::string_view json(reinterpret_cast<const char*>(iData), iSize);
  QORTCLQuery query;
  // Past this check query.definition is non-null, which the dereferences below rely on.
  if (!LoadQueryOrCheckRefusal(json, query))
    return 0;

  // The second line has seven top-level fields, including an empty one and a list holding an empty
  // list.
  static const char reply[] =
    "Products,0123456789ABCDEF0123456789ABCDEF,{PT_A},{p1},{0,1},{{businessobject,Products,"
    "11111111111111111111111111111111,21111111111111111111111111111111,31111111111111111111111111111111,"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA12,TRUE},{connection,Products,12222222222222222222222222222222,"
    "22222222222222222222222222222222,32222222222222222222222222222222,FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7,FALSE}},"
    "{5},{1},{3},{0},{xSGVsbG8=},{D},{V_A;E.V_B},{a;b},{{0,1}},{IfaceA}\n"
    "a,1,TRUE,{x,y},,{{1,2},{}},-7\n";
  QORA5ReplyReader reader(query.definition->GetColumns());
  reader.SetExpandQuery(query.expand);
  reader.SetKeyValueBlock(query.keyValues);
  // The size less one leaves out the literal's terminating NUL.
  QORA5ReplyTextInput input(std::string_view(reply, sizeof(reply) - 1));
  reader.SetInput(&input);
  std::string description;
  QORTCLDescribe::Write(query, description);
  if (query.processors.size() != query.ProcessorNames().size())
    std::abort();
  QORTCLJsonLinesWriter writer(*query.definition, query.ProcessorNames());
  QORA5::CsvRow row;
  std::string out;
  // Any result but S_OK ends the loop, a failure as much as the end of the reply.
  while (reader.ReadRow(row) == S_OK)
  {
    query.definition->Finish(row);
    writer.WriteRow(row, out);
  }
  return 0;
}
