#include "QORA5CsvRow.h"

#include <map>
#include <mutex>
#include <string>

// Parsers are registered and created while queries are set up, never per field: a lock is
// cheap enough here.
namespace
{
struct Registry
{
  std::mutex mutex;
  std::map<std::string, QORA5FieldParserRegistry::Factory, std::less<>> factories;
};

Registry& GetRegistry()
{
  static Registry* registry = new Registry(); // never destroyed: modules may register at exit
  return *registry;
}
} // namespace

QORA5FieldParser::~QORA5FieldParser() = default;

void QORA5FieldParserRegistry::Register(const char* iIdentifier, Factory iFactory)
try
{
  if (!iIdentifier)
    return;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A null factory withdraws the identifier; registering again replaces the factory.
  if (iFactory)
    r.factories[iIdentifier] = iFactory;
  else
    r.factories.erase(iIdentifier);
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

QORA5FieldParser* QORA5FieldParserRegistry::Create(const char* iIdentifier, const QORA5FieldParserArgs& iArgs)
{
  if (!iIdentifier)
    return nullptr;
  Factory factory = nullptr;
  {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.factories.find(std::string_view(iIdentifier));
    if (it != r.factories.end())
      factory = it->second;
  }
  // Called outside the lock: a factory may itself look up the registry.
  return factory ? factory(iArgs) : nullptr;
}

bool QORA5FieldParserRegistry::IsKnown(const char* iIdentifier)
{
  if (!iIdentifier)
    return false;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.factories.find(std::string_view(iIdentifier)) != r.factories.end();
}
