// Heap allocation counting for the benchmarks: the bench binary replaces malloc, calloc,
// realloc and the global operator new, so every allocation of the process is seen, also those
// of the shared libraries and of objects that bypass operator new. Counts are per thread.
#pragma once

#include <cstdint>

namespace QORBench
{
// malloc-family allocations made by the calling thread so far (operator new included).
uint64_t ThreadAllocations();
// Global operator new calls made by the calling thread so far.
uint64_t ThreadNews();
} // namespace QORBench
