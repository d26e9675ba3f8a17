// Process-wide values of the library set once at load.
#pragma once

namespace QORTCLThreadSafeInternal
{
// True when "XDRNForceSynchro" was set (with any value) when the library was loaded.
bool IsForceSynchro();
} // namespace QORTCLThreadSafeInternal
