// A query definition loaded from fuzz input. A refusal must come with a one-line message and
// build nothing; an acceptance must build a definition. Anything else stops the process.
#pragma once

#include "QORTCLQueryDefinition.h"

#include <cstdlib>
#include <string>
#include <string_view>

inline bool LoadQueryOrCheckRefusal(std::string_view iJson, QORTCLQuery& oQuery)
{
  std::string message;
  if (FAILED(QORTCLQueryDefinition::Load(iJson, oQuery, message)))
  {
    if (message.empty() || message.find('\n') != std::string::npos || oQuery.definition)
      std::abort();
    return false;
  }
  if (!oQuery.definition)
    std::abort();
  return true;
}
