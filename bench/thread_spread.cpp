// thread_spread: where the time of a multi-threaded decode goes, thread by thread.
//
//   thread_spread QUERY.json REPLY [--threads T] [--passes N] [--loops L] [--pinned 1|2]
//
// Splits the reply held in memory into T shares at line ends (as the reference comparison
// does), decodes each share on its own thread (reply reader and Finish, one reused row, one
// shared definition) and prints, for every pass, each thread's core, its thread CPU time and
// its wall time. Then it finds the lines of the same shares and reads their bytes once, and it
// runs a loop of arithmetic alone (no memory, no library) on T threads
// the same way. When the decode's slowest threads are slow in CPU time too, and the
// arithmetic loop shows the same spread, the cores ran at different speeds: a share waited on
// no lock and no other thread. A decode that contends shows CPU time per row above the one-
// thread run on every thread while the arithmetic loop stays even. With --loops each thread
// decodes its share L times in a pass: a small reply then stays in each core's cache, which
// tells memory traffic from the rest. With --pinned 1 it also pins share t to the t-th core it
// may run on and, in each pass, decodes every share alone on its core, one after another, then
// all of them together on the same cores: a core's own speed (which moves from second to
// second on a shared host) and what the threads cost each other then show apart. With
// --pinned 2 the same two passes run in processes forked after the reply is read (they share
// its pages and nothing they write): what threads of one process cost each other beside what
// the cores' shared caches and memory cost any neighbours.
#include "QORA5ReplyReader.h"
#include "QORTCLQueryDefinition.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace
{
struct ThreadTimes
{
  int core = -1;
  long long rows = 0;
  double cpuMs = 0;
  double wallMs = 0;
};

double ThreadCpuMs()
{
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point iStart)
{
  return std::chrono::duration<double, std::milli>(Clock::now() - iStart).count();
}

// What a thread's work took: iRows done, its CPU time since iCpu0, its wall time since iStart.
void Record(long long iRows, double iCpu0, Clock::time_point iStart, ThreadTimes& oTimes)
{
  oTimes.rows = iRows;
  oTimes.cpuMs = ThreadCpuMs() - iCpu0;
  oTimes.wallMs = MsSince(iStart);
  oTimes.core = sched_getcpu();
}

void DecodeShare(const QORTCLQuery& iQuery, std::string_view iText, int iLoops, Clock::time_point iStart,
                 ThreadTimes& oTimes)
{
  const double cpu0 = ThreadCpuMs();
  long long rows = 0; // local: a counter shared by threads' cache lines would cost every row
  for (int l = 0; l < iLoops; ++l)
  {
    QORA5ReplyReader reader(iQuery.definition->GetColumns());
    reader.SetExpandQuery(iQuery.expand);
    reader.SetKeyValueBlock(iQuery.keyValues);
    QORA5::CsvRow row;
    QORA5ReplyTextInput input(iText);
    reader.SetInput(&input);
    while (reader.ReadRow(row) == S_OK)
    {
      iQuery.definition->Finish(row);
      ++rows;
    }
  }
  Record(rows, cpu0, iStart, oTimes);
}

volatile uint64_t gSink;

// The reply's lines found and their bytes read once, nothing made: what streaming the share
// from memory costs by itself.
void ReadLines(std::string_view iText, Clock::time_point iStart, ThreadTimes& oTimes)
{
  const double cpu0 = ThreadCpuMs();
  uint64_t sum = 0;
  long long rows = 0;
  const char* p = iText.data();
  const char* end = p + iText.size();
  while (p < end)
  {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = lf ? lf : end;
    for (const char* q = p; q < stop; q += 64)
      sum += static_cast<unsigned char>(*q);
    ++rows;
    p = stop + 1;
  }
  gSink = sum;
  Record(rows, cpu0, iStart, oTimes);
}

void Arithmetic(uint64_t iSteps, Clock::time_point iStart, ThreadTimes& oTimes)
{
  const double cpu0 = ThreadCpuMs();
  uint64_t a = 1, b = 2, c = 3, d = 4;
  for (uint64_t i = 0; i < iSteps; ++i)
  {
    a += b ^ i;
    b += c >> 1;
    c ^= d + i;
    d += a << 1;
  }
  gSink = a + b + c + d;
  Record(static_cast<long long>(iSteps), cpu0, iStart, oTimes);
}

// The process's cores in order: share t runs on the t-th (wrapping).
std::vector<int> AllowedCores()
{
  std::vector<int> cores;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set))
        cores.push_back(c);
  return cores;
}

void PinTo(int iCore)
{
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(iCore, &set);
  pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

// Shares decoded in processes forked from this one, each pinned to its core; the times come
// back through a shared mapping. With iTogether all start at once, otherwise one after another.
bool RunInProcesses(const QORTCLQuery& iQuery, const std::vector<std::string_view>& iShares, int iLoops,
                    const std::vector<int>& iCores, bool iTogether, std::vector<ThreadTimes>& oTimes)
{
  const size_t n = iShares.size();
  const size_t bytes = n * sizeof(ThreadTimes) + sizeof(std::atomic<int>);
  void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED)
    return false;
  ThreadTimes* times = static_cast<ThreadTimes*>(mem);
  for (size_t t = 0; t < n; ++t)
    new (&times[t]) ThreadTimes();
  std::atomic<int>* go = new (times + n) std::atomic<int>(0);
  auto start = [&](size_t t) -> pid_t {
    const pid_t pid = fork();
    if (pid == 0)
    {
      PinTo(iCores[t % iCores.size()]);
      while (!go->load(std::memory_order_acquire))
        ;
      DecodeShare(iQuery, iShares[t], iLoops, Clock::now(), times[t]);
      _exit(0);
    }
    return pid;
  };
  bool ok = true;
  if (iTogether)
  {
    std::vector<pid_t> pids;
    for (size_t t = 0; t < n; ++t)
      pids.push_back(start(t));
    go->store(1, std::memory_order_release);
    for (pid_t pid : pids)
      ok = pid > 0 && waitpid(pid, nullptr, 0) == pid && ok;
  }
  else
    for (size_t t = 0; t < n; ++t)
    {
      go->store(0, std::memory_order_release);
      const pid_t pid = start(t);
      go->store(1, std::memory_order_release);
      ok = pid > 0 && waitpid(pid, nullptr, 0) == pid && ok;
    }
  oTimes.assign(times, times + n);
  munmap(mem, bytes);
  return ok;
}

// Each share decoded alone on its core, one after another, then all together on the same
// cores (threads of this process, or forked processes); prints per core the CPU time of both
// and their ratio.
void RunPinnedPass(const QORTCLQuery& iQuery, const std::vector<std::string_view>& iShares, int iLoops,
                   const std::vector<int>& iCores, bool iProcesses)
{
  const size_t n = iShares.size();
  std::vector<ThreadTimes> alone(n), together(n);
  if (iProcesses)
  {
    if (!RunInProcesses(iQuery, iShares, iLoops, iCores, false, alone) ||
        !RunInProcesses(iQuery, iShares, iLoops, iCores, true, together))
    {
      std::printf("processes  could not be started\n");
      return;
    }
  }
  else
  {
    auto run = [&](size_t t, ThreadTimes& o) {
      PinTo(iCores[t % iCores.size()]);
      DecodeShare(iQuery, iShares[t], iLoops, Clock::now(), o);
    };
    for (size_t t = 0; t < n; ++t)
      std::thread([&, t] { run(t, alone[t]); }).join();
    std::vector<std::thread> threads;
    for (size_t t = 0; t < n; ++t)
      threads.emplace_back([&, t] { run(t, together[t]); });
    for (std::thread& th : threads)
      th.join();
  }
  double sumAlone = 0, sumTogether = 0, maxTogether = 0;
  std::printf("%s alone/together ms |", iProcesses ? "processes " : "threads   ");
  for (size_t t = 0; t < n; ++t)
  {
    std::printf(" c%d %.0f/%.0f", alone[t].core, alone[t].cpuMs, together[t].cpuMs);
    sumAlone += alone[t].cpuMs;
    sumTogether += together[t].cpuMs;
    maxTogether = std::max(maxTogether, together[t].cpuMs);
  }
  std::printf(" | together/alone %.2f, slowest together/mean alone %.2f\n",
              sumAlone > 0 ? sumTogether / sumAlone : 0.0,
              sumAlone > 0 ? maxTogether * static_cast<double>(n) / sumAlone : 0.0);
}

template <class Work>
void RunPass(const char* iWhat, int iThreads, Work&& iWork)
{
  std::vector<ThreadTimes> times(static_cast<size_t>(iThreads));
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < iThreads; ++t)
    threads.emplace_back([&, t] { iWork(t, start, times[static_cast<size_t>(t)]); });
  for (std::thread& th : threads)
    th.join();
  const double wall = MsSince(start);
  double lo = 1e300, hi = 0, cpu = 0;
  long long rows = 0;
  std::printf("%-10s wall %7.1f ms |", iWhat, wall);
  for (const ThreadTimes& t : times)
  {
    std::printf(" c%d %.1f/%.1f", t.core, t.cpuMs, t.wallMs);
    rows += t.rows;
    cpu += t.cpuMs;
    lo = std::min(lo, t.cpuMs);
    hi = std::max(hi, t.cpuMs);
  }
  std::printf(" | cpu max/min %.2f, %.3f us cpu a row\n", lo > 0 ? hi / lo : 0.0, rows ? cpu * 1e3 / static_cast<double>(rows) : 0.0);
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 3)
  {
    std::fprintf(stderr, "usage: %s QUERY.json REPLY [--threads T] [--passes N] [--loops L] [--pinned 1|2]\n", argv[0]);
    return 2;
  }
  int threads = 8, passes = 3, loops = 1;
  int pinned = 0;
  for (int i = 3; i + 1 < argc; i += 2)
  {
    if (!std::strcmp(argv[i], "--threads"))
      threads = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--passes"))
      passes = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--loops"))
      loops = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--pinned"))
      pinned = std::atoi(argv[i + 1]);
  }
  QORTCLQuery query;
  std::string message;
  if (FAILED(QORTCLQueryDefinition::LoadFile(argv[1], query, message)))
  {
    std::fprintf(stderr, "query refused: %s\n", message.c_str());
    return 2;
  }
  QORTCLQueryDefinition::ApplyTypeNames(query);
  std::ifstream f(argv[2], std::ios::binary);
  if (!f)
  {
    std::perror(argv[2]);
    return 2;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  const std::string reply = ss.str();

  std::vector<std::string_view> shares;
  for (size_t b = 0, t = 0; t < static_cast<size_t>(threads); ++t)
  {
    size_t e = reply.size();
    if (t + 1 < static_cast<size_t>(threads))
    {
      size_t nl = reply.find('\n', std::max(b, reply.size() * (t + 1) / static_cast<size_t>(threads)));
      e = nl == std::string::npos ? reply.size() : nl + 1;
    }
    shares.push_back(std::string_view(reply).substr(b, e - b));
    b = e;
  }

  // One thread on the whole reply first: the CPU time a row costs alone.
  RunPass("decode x1", 1, [&](int, Clock::time_point s, ThreadTimes& o) { DecodeShare(query, reply, loops, s, o); });
  for (int p = 0; p < passes; ++p)
    RunPass("decode", threads, [&](int t, Clock::time_point s, ThreadTimes& o) {
      DecodeShare(query, shares[static_cast<size_t>(t)], loops, s, o);
    });
  if (pinned)
  {
    const std::vector<int> cores = AllowedCores();
    for (int p = 0; p < passes && !cores.empty(); ++p)
    {
      RunPinnedPass(query, shares, loops, cores, false);
      if (pinned > 1)
        RunPinnedPass(query, shares, loops, cores, true);
    }
  }
  RunPass("lines x1", 1, [&](int, Clock::time_point s, ThreadTimes& o) { ReadLines(reply, s, o); });
  for (int p = 0; p < passes; ++p)
    RunPass("lines", threads, [&](int t, Clock::time_point s, ThreadTimes& o) {
      ReadLines(shares[static_cast<size_t>(t)], s, o);
    });
  const uint64_t steps = 200000000ull / static_cast<uint64_t>(threads);
  RunPass("arith x1", 1, [&](int, Clock::time_point s, ThreadTimes& o) { Arithmetic(steps * static_cast<uint64_t>(threads), s, o); });
  for (int p = 0; p < passes; ++p)
    RunPass("arith", threads, [&](int, Clock::time_point s, ThreadTimes& o) { Arithmetic(steps, s, o); });
  return 0;
}
