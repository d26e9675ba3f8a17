// Shared pieces of the benchmark binary: the generated content of each shape (built once,
// the same for every benchmark of the run) and the registration of the benchmark groups.
#pragma once

#include "ReplyGenerator.h"

namespace QORBench
{
// Rows per generated reply (QORTCL_BENCH_ROWS, default 10000).
int ContentRows();
// The reply of a shape, generated on first use with the suite's fixed seed.
const GeneratedReply& Content(Shape iShape);

void RegisterBaselineBenchmarks();
void RegisterLibraryBenchmarks();
} // namespace QORBench
