// Query definitions with large counts: the input is a recipe (counts, operations, columns
// near the 32-bit limits, names that may repeat) from which a JSON definition is written and
// loaded. A definition is refused with a one-line message or built with one unique name per
// processor; either way its cost must stay linear in its size (run with -timeout).
#include "QORTCLDescribe.h"
#include "QORTCLJsonLinesWriter.h"
#include "QORTCLQueryDefinition.h"
#include "query_load_check.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace
{
class Recipe
{
public:
  Recipe(const uint8_t* iData, size_t iSize) : _data(iData), _size(iSize) {}
  uint32_t Byte() { return _at < _size ? _data[_at++] : 0; }
  uint32_t Word() { return Byte() | (Byte() << 8); }
  // A count up to iMax, most often small, sometimes near iMax.
  uint32_t Count(uint32_t iMax)
  {
    uint32_t kind = Byte() % 16;
    uint32_t v = kind == 15 ? (Word() << 4) | (Byte() & 15) : kind >= 13 ? Word() : Byte();
    return v % (iMax + 1);
  }
  // A column: inside the definition mostly, else one of the edges.
  long long Column(uint32_t iColumns)
  {
    static const long long edges[] = {0, -1, 2147483647, -2147483648LL, 2147483648LL, 4294967297LL};
    uint32_t b = Byte();
    if (b < 230 && iColumns > 0)
      return 1 + (Word() % iColumns);
    return edges[b % 6];
  }

private:
  const uint8_t* _data;
  size_t _size;
  size_t _at = 0;
};

std::string Name(Recipe& ioRecipe)
{
  switch (ioRecipe.Byte() % 6)
  {
  case 0:
    return ""; // default name
  case 1:
    return "p" + std::to_string(ioRecipe.Byte() % 8); // may meet a default
  case 2:
    return "bad name";
  default:
    return "n" + std::to_string(ioRecipe.Word() % 64);
  }
}

void WriteDefinition(Recipe& ioRecipe, int iDepth, std::string& oJson)
{
  uint32_t columns = ioRecipe.Count(200000);
  oJson += "{\"columns\":[";
  for (uint32_t i = 0; i < columns; ++i)
  {
    static const char* const kinds[] = {"text", "int", "bool", "uuid"};
    oJson += (i ? ",{\"name\":\"c" : "{\"name\":\"c") + std::to_string(i % 1000) + "\",\"kind\":\"" +
             kinds[ioRecipe.Byte() % 4] + "\"}";
  }
  oJson += "],\"processors\":[";
  uint32_t processors = ioRecipe.Count(100000);
  for (uint32_t i = 0; i < processors; ++i)
  {
    if (i)
      oJson += ",";
    std::string name = Name(ioRecipe);
    oJson += "{";
    if (!name.empty())
      oJson += "\"name\":\"" + name + "\",";
    auto col = [&] { return std::to_string(ioRecipe.Column(columns)); };
    switch (ioRecipe.Byte() % 4)
    {
    case 0:
      oJson += "\"op\":\"AddAttributeProcessor\",\"subInfo\":0,\"column\":" + col();
      break;
    case 1:
      oJson += "\"op\":\"AddSDProcessor\",\"subInfo\":0,\"firstColumn\":" + col() +
               ",\"count\":" + std::to_string(ioRecipe.Count(60));
      break;
    case 2:
      oJson += "\"op\":\"AddPLMIDProcessor\",\"subInfo\":" + std::to_string(1 + ioRecipe.Byte() % 2) +
               ",\"physicalIdColumn\":" + col() + ",\"secondIdColumn\":" + col() + ",\"thirdIdColumn\":" + col() +
               ",\"typeColumn\":" + col();
      break;
    default:
      oJson += "\"op\":\"AddSRAndPathDataProcessor\",\"iprocName\":3,\"isKindOfSR\":1,\"typeColumn\":" + col() +
               ",\"physicalIdColumn\":" + col() + ",\"pathTypeNamesColumn\":" + col() +
               ",\"firstAttrIndex\":" + col() + ",\"nbAttr\":" + std::to_string(ioRecipe.Count(60));
      break;
    }
    oJson += "}";
  }
  oJson += "]";
  if (iDepth == 0)
  {
    uint32_t keys = ioRecipe.Count(200000);
    oJson += ",\"keyValues\":{";
    for (uint32_t i = 0; i < keys; ++i)
      oJson += (i ? ",\"k" : "\"k") + std::to_string(ioRecipe.Byte() < 250 ? i : 0) + "\":" + std::to_string(i);
    oJson += "}";
  }
  uint32_t typeNames = ioRecipe.Count(50000);
  if (typeNames)
  {
    oJson += ",\"typeNames\":{";
    for (uint32_t i = 0; i < typeNames; ++i)
      oJson += (i ? ",\"T" : "\"T") + std::to_string(i) + "\":\"U" + std::to_string(i) + "\"";
    oJson += "}";
  }
  uint32_t appended = iDepth < 3 ? ioRecipe.Count(4) : 0;
  if (appended)
  {
    oJson += ",\"append\":[";
    for (uint32_t i = 0; i < appended; ++i)
    {
      if (i)
        oJson += ",";
      WriteDefinition(ioRecipe, iDepth + 1, oJson);
    }
    oJson += "]";
  }
  oJson += "}";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  Recipe recipe(iData, iSize);
  std::string json;
  WriteDefinition(recipe, 0, json);
  QORTCLQuery query;
  if (!LoadQueryOrCheckRefusal(json, query))
    return 0;
  std::vector<std::string> names = query.ProcessorNames();
  std::set<std::string> unique(names.begin(), names.end());
  if (unique.size() != names.size())
    std::abort();
  QORTCLJsonLinesWriter writer(*query.definition, names);
  std::string text;
  QORTCLDescribe::Write(query, text);
  return 0;
}
