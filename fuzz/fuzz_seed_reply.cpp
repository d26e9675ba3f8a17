// Prints reply rows of the reply target's query, for seeding its corpus:
//   fuzz_seed_reply <rows> [seed]
#include "all_processors_query.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
  long rows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10;
  unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  QORTCLAllProcessorsQuery::ReplyMaker maker(seed);
  std::string out;
  for (long i = 0; i < rows; ++i)
    maker.AppendRow(i, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
