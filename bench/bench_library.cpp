// Benchmarks of the library, the reply reader and the decoder.
#include "BenchCommon.h"

namespace QORBench
{
void RegisterLibraryBenchmarks() {}
} // namespace QORBench
