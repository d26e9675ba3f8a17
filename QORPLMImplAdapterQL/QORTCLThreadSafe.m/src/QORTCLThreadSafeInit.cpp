#include "QORTCLThreadSafeInit.h"
#include "QORTCLThreadSafeExport.h"

#include "QORPlatform.h"

namespace
{
bool g_forceSynchro = false;

// Runs when the library is loaded, before the library's other static values are built.
__attribute__((constructor(101))) void InitQORTCLThreadSafe()
{
  g_forceSynchro = QORGetEnv("XDRNForceSynchro") != nullptr;
}
} // namespace

bool QORTCLThreadSafeInternal::IsForceSynchro()
{
  return g_forceSynchro;
}

extern "C" int ORVANE_BRIX2_INTERNAL_QORTCLThreadSafe()
{
  return 1;
}
