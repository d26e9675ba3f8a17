// qortcl_bench_gen SHAPE ROWS OUTDIR [SEED]
// Writes OUTDIR/reply.txt (ROWS generated rows of the shape) and OUTDIR/query.json, the
// input of `qortcl decode OUTDIR/query.json OUTDIR/reply.txt`, e.g. for memory measurements.
#include "ReplyGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Checks the arguments, opens both output files, then writes the query and streams the reply
// through one callback, which gets its FILE back as an untyped pointer. A short write ends the
// program at once with code 1. Bad arguments give 2, and a failed open or close gives 1.
void WriteChunk(void* iFile, const char* iBytes, size_t iLength)
{
  if (std::fwrite(iBytes, 1, iLength, static_cast<FILE*>(iFile)) != iLength)
  {
    std::fprintf(stderr, "qortcl_bench_gen: write failed\n");
    std::exit(1);
  }
}

int Usage()
{
  std::fprintf(stderr, "usage: qortcl_bench_gen SHAPE ROWS OUTDIR [SEED]\nshapes:");
  for (QORBench::Shape s : QORBench::AllShapes())
    std::fprintf(stderr, " %s", QORBench::ShapeName(s));
  std::fprintf(stderr, "\n");
  return 2;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 4 || argc > 5)
    return Usage();
  QORBench::Shape shape;
  if (!QORBench::ShapeFromName(argv[1], shape))
    return Usage();
  char* end = nullptr;
  // "10x" leaves end on the x and is refused; 0 rows are accepted.
  long long rows = std::strtoll(argv[2], &end, 10);
  if (!end || *end || rows < 0)
    return Usage();
  unsigned long long seed = 1;
  if (argc == 5)
  {
    seed = std::strtoull(argv[4], &end, 10);
    if (!end || *end)
      return Usage();
  }
  std::string dir = argv[3];
  // fopen creates no directories, so OUTDIR must exist; files already there are overwritten.
  FILE* query = std::fopen((dir + "/query.json").c_str(), "wb");
  FILE* reply = std::fopen((dir + "/reply.txt").c_str(), "wb");
  if (!query || !reply)
  {
    std::fprintf(stderr, "qortcl_bench_gen: cannot write into %s\n", dir.c_str());
    return 1;
  }
  std::string q = QORBench::QueryJson(shape);
  WriteChunk(query, q.data(), q.size());
  QORBench::GenerateReplyStream(shape, rows, seed, WriteChunk, reply);
  bool ok = std::fclose(query) == 0;
  // Closing flushes buffered bytes, so a full disk may show only here. fclose stands before ok so
  // that the reply is closed even when the query failed.
  ok = std::fclose(reply) == 0 && ok;
  return ok ? 0 : 1;
}
