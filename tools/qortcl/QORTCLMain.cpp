// qortcl: decodes the rows of a query reply with a query definition into JSON Lines.
#include "QORTCLDecoder.h"
#include "QORTCLDescribe.h"
#include "QORTCLReplyInput.h"

#include "QORPlatform.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QORTCLThreadSafeVersion.h"

#ifndef QORTCL_VERSION
// A build may define QORTCL_VERSION itself. Without that the tool takes the library's version
// string, and both lines of --version show the same number.
#define QORTCL_VERSION QORTCLTHREADSAFE_VERSION_STRING
#endif

namespace
{
// Shown as the footer of the general help and of the decode help. The exit codes listed here are a
// promise to scripts: keep them in step with what Run, Refuse and OutOfMemory return.
const char* const Examples = R"(Examples:
  qortcl decode examples/attributes/query.json examples/attributes/reply.txt
  server-query | qortcl decode query.json - > rows.jsonl
  qortcl decode query.json capture.txt.gz | jq -c 'select(.ok|not)'
  qortcl decode --errors-only --summary query.json capture.txt.zst > bad-rows.jsonl
  qortcl decode --trace query.json reply.txt
  qortcl describe examples/identifiers/query.json

Replies compressed with gzip or zstd are read as they are.
Exit codes: 0 every row succeeded; 1 some row carries an error (all rows are still
written); 2 usage, input or definition error, or out of memory; 130 or 143 stopped by
SIGINT or SIGTERM (the output holds whole lines only).
Environment: XDRNForceSynchro set (any value) turns forced synchronization on.
Formats: docs/reply-format.md, docs/query-definition.md, docs/output.md.)";

// Zero while nobody has asked for a stop, afterwards the number of the signal. The reply input and
// the decoder both get its address, so it has to outlive them, which a global does.
std::atomic<int> gStop{0};

// A handler can interrupt any code, even an allocation or a print in progress, so it does nothing
// but store the number. Whoever polls gStop does the real work of stopping.
extern "C" void OnStopSignal(int iSignal)
{
  gStop.store(iSignal);
}

// SIGINT and SIGTERM stop the decoding cleanly; a second one ends the process at once. A signal
// ignored when qortcl started (nohup, a background job) stays ignored.
void CatchStopSignals()
{
  for (int sig : {SIGINT, SIGTERM})
  {
    struct sigaction old;
    // With a null new action sigaction only reports the present one. It has to be asked before the
    // handler is installed, because installing would replace an inherited SIG_IGN.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND restores the default action as the handler is entered, so a second signal of
    // the same kind kills the process. The reset holds for each signal separately: SIGINT followed
    // by SIGTERM runs the handler twice and leaves 15 in gStop.
    sa.sa_flags = SA_RESETHAND; // and no SA_RESTART: a read waiting for input returns
    ::sigaction(sig, &sa, nullptr);
  }
}

// Returns the exit code so that a caller can end with return Refuse(...). It closes nothing: a
// descriptor opened by the caller must be closed before the call.
int Refuse(const std::string& iText)
{
  std::fprintf(stderr, "qortcl: %s\n", iText.c_str());
  return 2;
}

// No allocation here: the message must get out when nothing more can be had (stderr is
// unbuffered).
int OutOfMemory(const char* iWhen)
{
  // The blank is printed only with a non-empty iWhen, so that the message has no trailing blank
  // when main passes an empty text.
  std::fprintf(stderr, "qortcl: out of memory%s%s\n", *iWhen ? " " : "", iWhen);
  return 2;
}

// The platform's fatal out-of-memory report (the library's and the platform's operations that
// have no result to report with), on whatever thread: the same line, exit 2 at once. The
// output written so far may end inside a row.
[[noreturn]] void EndOutOfMemory()
{
  static const char text[] = "qortcl: out of memory\n";
  // write and _exit are used instead of stdio and exit: another thread may hold a stream's lock,
  // and exit would run static destructors while worker threads are still going. Rows still in the
  // buffer of stdout are dropped. sizeof(text) - 1 leaves out the closing NUL.
  ssize_t n = ::write(2, text, sizeof(text) - 1);
  (void)n;
  ::_exit(2);
}

// The CPUs this process may run on (taskset, cgroups' cpusets), not all the machine's.
unsigned int AvailableCpus()
{
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0)
  {
    int n = CPU_COUNT(&set);
    if (n > 0)
      return static_cast<unsigned int>(n);
  }
  // Reached when the affinity call fails, for instance on a machine with more CPUs than a
  // cpu_set_t has bits. hardware_concurrency may answer 0 for "unknown", and the callers need at
  // least one thread.
  unsigned int n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

// "268435456", "512K", "256M", "2G", "1GiB", "64MB": bytes (the units are powers of 1024).
bool ParseSize(const std::string& iText, long long& oBytes)
{
  // Digits come first, then an optional unit. "1GiB" gives value 1 and unit "GIB"; G is the third
  // letter of KMGT, so the shift is 30 and the result 1073741824. A sign, a blank or a fraction is
  // refused. oBytes is written only on success.
  size_t i = 0;
  unsigned long long value = 0;
  while (i < iText.size() && iText[i] >= '0' && iText[i] <= '9')
  {
    // Tested before the multiplication: value is at most 2^50 here, so ten times it plus nine
    // stays below 2^54 and cannot wrap round, however many digits follow.
    if (value > (1ULL << 50))
      return false;
    value = value * 10 + static_cast<unsigned>(iText[i] - '0');
    ++i;
  }
  if (i == 0)
    return false;
  std::string unit = iText.substr(i);
  // toupper is defined only for values of unsigned char and EOF. A plain char holding a byte above
  // 0x7F may be negative, hence the cast.
  for (char& c : unit)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int shift = 0;
  if (!unit.empty() && unit != "B")
  {
    const char* units = "KMGT";
    const char* at = std::strchr(units, unit[0]);
    if (!at || (unit.size() > 1 && unit.substr(1) != "B" && unit.substr(1) != "IB"))
      return false;
    shift = 10 * static_cast<int>(at - units + 1);
  }
  // The limit is applied before the shift, so the result never exceeds 2^62 and fits a long long.
  // For G the largest value is 2^32, for T it is 2^22. Zero is refused whatever its unit.
  if (value == 0 || value > (1ULL << (62 - shift)))
    return false;
  oBytes = static_cast<long long>(value << shift);
  return true;
}

// One decimal, in KiB below 1 MiB and in MiB from there on: 1536 gives "1.5 KiB", 268435456 gives
// "256.0 MiB".
std::string FormatBytes(long long iBytes)
{
  char text[32];
  if (iBytes < 1024 * 1024)
    std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(iBytes) / 1024.0);
  else
    std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(iBytes) / (1024.0 * 1024.0));
  return text;
}

// Everything goes to standard error, so that the JSON Lines on standard output are not mixed with
// it. For a compressed reply the input's raw byte count and format follow the decoded size in
// brackets.
void PrintSummary(const QORTCLDecodeResult& iResult, const QORTCLReplyInput& iInput)
{
  std::string bytes = FormatBytes(iResult.bytes);
  if (iInput.IsCompressed())
    bytes += " (" + FormatBytes(iInput.GetRawBytes()) + " " + iInput.GetFormat() + ")";
  // A run too short for the clock to measure has zero seconds. It shows a rate of 0 instead of
  // dividing by zero.
  double rate = iResult.seconds > 0 ? static_cast<double>(iResult.rows) / iResult.seconds : 0.0;
  std::fprintf(stderr, "qortcl: %lld rows, %lld with errors, %lld written; %s in %.2f s, %.0f rows/s on %d thread%s\n",
               iResult.rows, iResult.rowsWithErrors, iResult.rowsWritten, bytes.c_str(), iResult.seconds, rate,
               iResult.threads, iResult.threads == 1 ? "" : "s");
  // Five is the number that the help text of --summary promises. With nothing tallied the function
  // ends here, so the heading is not printed over an empty list.
  std::vector<QORTCLErrorTally::Entry> top = iResult.errorTexts.Top(5);
  if (top.empty())
    return;
  std::fprintf(stderr, "qortcl: most frequent errors (count, first line, text):\n");
  for (const auto& entry : top)
    std::fprintf(stderr, "  %8lld  line %-8lld  %s\n", entry.count, entry.firstLine, entry.text.c_str());
  if (iResult.errorTexts.GetOtherCount())
    std::fprintf(stderr, "  %8lld  errors with further texts\n", iResult.errorTexts.GetOtherCount());
}

// For decode the order is: command line, query definition, reply file, library switches, decoding,
// exit code. Every refusal before the call of Decode therefore happens with nothing written to
// standard output. A bad_alloc that is not caught here ends in main.
int Run(int argc, char** argv)
{
  CLI::App app{"qortcl: decodes the rows of a query reply into JSON Lines, one object per row."};
  app.name("qortcl");
  app.require_subcommand(0, 1);
  app.footer(Examples);
  app.set_help_all_flag("--help-all", "Print this help with every subcommand's options, and exit");
  bool version = false;
  app.add_flag("--version", version, "Print the version of qortcl, of its library and of its output schema, and exit");
  CLI::App* decode = app.add_subcommand("decode", "Decode a reply with a query definition");
  decode->footer(Examples);
  std::string queryPath;
  std::string replyPath = "-";
  unsigned int cpus = AvailableCpus();
  // The same upper bound as the range check on --threads, so the default is a value that the
  // option itself would accept.
  unsigned int threads = cpus > 1024 ? 1024 : cpus;
  std::string trace;
  bool typeMappingSuppressed = false;
  int progressMode = -1, summaryMode = -1; // -1: by the terminal
  bool errorsOnly = false;
  std::string budgetText;
  decode->add_option("QUERY", queryPath, "Query definition (JSON)")->required();
  decode->add_option("REPLY", replyPath,
                     "Reply text, or a gzip or zstd capture of it; - or absent: standard input");
  decode->add_option("--threads", threads,
                     "Rows processed in parallel, output order kept (default: as many as the CPUs this process "
                     "may run on)")
    ->type_name("N")
    ->check(CLI::Range(1u, 1024u).description(""));
  // A flag that may take =stderr: given alone it reads "true".
  decode
    ->add_flag("--trace", trace,
               "ADP trace: each row's records go into its line (\"trace\"); with =stderr they go to "
               "standard error instead, one whole record per line")
    ->option_text("[=stderr]")
    ->check(CLI::Validator(
      [](std::string& ioValue) {
        return ioValue == "true" || ioValue == "stderr" ? std::string() : std::string("takes no value or =stderr");
      },
      ""));
  decode->add_flag("--type-mapping-suppressed", typeMappingSuppressed,
                   "Keep classification 2 for every connection type (identifier marshalling switch)");
  decode->add_flag("--errors-only", errorsOnly, "Write only the rows that carry an error");
  // Either of a pair of flags may be given; the last one given counts.
  decode->add_flag_function("--progress", [&](std::int64_t) { progressMode = 1; },
                            "Progress line on standard error: rows, MiB, rows/s, and for a file its percentage and "
                            "time left (default: on when standard error is a terminal and the reply is a file)")
    ->trigger_on_parse();
  decode->add_flag_function("--no-progress", [&](std::int64_t) { progressMode = 0; }, "No progress line")
    ->trigger_on_parse();
  decode->add_flag_function("--summary", [&](std::int64_t) { summaryMode = 1; },
                            "At the end, a summary on standard error: rows, rows with errors, the five most frequent "
                            "error texts, bytes, time and rows/s (default: on when standard error is a terminal)")
    ->trigger_on_parse();
  decode->add_flag_function("--no-summary", [&](std::int64_t) { summaryMode = 0; }, "No summary")
    ->trigger_on_parse();
  decode->add_option("--memory-budget", budgetText,
                     "Reading waits while the rows in flight hold more than this, e.g. 64M, 1G (default: 256M)")
    ->type_name("SIZE");

  CLI::App* describe = app.add_subcommand("describe", "Print the merged definition of a query as JSON");
  std::string describePath;
  describe->add_option("QUERY", describePath, "Query definition (JSON)")->required();

  // An unknown word in place of the subcommand is named, not taken for a missing one.
  if (argc > 1 && argv[1][0] != '-')
  {
    std::string names;
    bool known = false;
    // A filter that accepts everything makes get_subcommands return the declared subcommands.
    // Without a filter it lists only those already parsed, and nothing is parsed yet.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    {
      known = known || sub->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    if (!known)
      return Refuse(std::string("unknown subcommand '") + argv[1] + "' (subcommands: " + names +
                    "; see qortcl --help)");
  }

  try
  {
    app.parse(argc, argv);
  }
  catch (const CLI::ParseError& e)
  {
    // A request for help arrives as a ParseError too, with exit code 0, and app.exit prints the
    // text. Real mistakes go through Refuse instead, so that they end with 2 and not with one of
    // CLI11's own codes.
    if (e.get_exit_code() == 0)
      return app.exit(e);
    return Refuse(std::string(e.what()) + " (see qortcl " + (decode->parsed() ? "decode " : "") + "--help)");
  }
  // --version works without a subcommand. That is why the parser accepts none, and why a missing
  // one is refused only after this test.
  if (version)
  {
    std::printf("qortcl %s\nlibrary QORTCLThreadSafe %s, output schema %d\n", QORTCL_VERSION,
                QORTCLTHREADSAFE_VERSION_STRING, QORTCLDecoder::OutputSchemaVersion);
    return 0;
  }
  if (describe->parsed())
  {
    QORTCLQueryDefinition::RegisterParsers();
    QORTCLQuery described;
    std::string why;
    if (FAILED(QORTCLQueryDefinition::LoadFile(describePath.c_str(), described, why)))
      return Refuse(describePath + ": " + why);
    std::string text;
    QORTCLDescribe::Write(described, text);
    // The flush is checked as well as the write: a full disk may show only when stdio empties its
    // buffer, and at process exit it would be too late to change the exit code.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      return Refuse(std::string("cannot write the output: ") + std::strerror(errno));
    return 0;
  }
  if (!decode->parsed())
    return Refuse("a subcommand is required (see qortcl --help)");

  // Taken from a default-constructed options object, so that without --memory-budget the default
  // stays in force and its number is not repeated here.
  long long memoryBudget = QORTCLDecodeOptions().memoryBudget;
  if (!budgetText.empty() && !ParseSize(budgetText, memoryBudget))
    return Refuse("--memory-budget: '" + budgetText + "' is not a size such as 512M or 2G");

  struct stat st;
  // Asked before loading, because fopen opens a directory for reading and only the first read
  // fails. If stat itself fails, nothing is said here: LoadFile then reports why the file cannot
  // be opened.
  if (::stat(queryPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return Refuse(queryPath + ": cannot read the file: " + std::strerror(EISDIR));
  QORTCLQueryDefinition::RegisterParsers();
  QORTCLQuery query;
  std::string message;
  try
  {
    // The JSON tree allocates while it is destroyed, so it cannot unwind from a failed
    // allocation: while it exists, running out is the platform's report at once.
    std::new_handler previous = std::set_new_handler([] { QOROmxMemoryManager::OutOfMemory(); });
    HRESULT hr = QORTCLQueryDefinition::LoadFile(queryPath.c_str(), query, message);
    // The former handler comes back as soon as the load returns, for a good and a bad definition
    // alike, so that the immediate exit set above covers no more than the load.
    std::set_new_handler(previous);
    if (FAILED(hr))
      return Refuse(queryPath + ": " + message);
  }
  catch (const std::bad_alloc&)
  {
    return OutOfMemory("while reading the query definition");
  }

  bool fromStdin = replyPath == "-";
  // Descriptor 0 is standard input. It is replaced, and later closed, only when a reply file is
  // named. A size of -1 means unknown.
  int fd = 0;
  long long inputSize = -1;
  if (!fromStdin)
  {
    fd = ::open(replyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return Refuse("cannot open " + replyPath + ": " + std::strerror(errno));
    // open succeeds on a directory and only read would fail. The test gives the same error text
    // now, before any decoding has started.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    {
      ::close(fd);
      return Refuse("cannot read " + replyPath + ": " + std::strerror(EISDIR));
    }
  }
  // This covers standard input as well: with "< reply.txt" descriptor 0 is a regular file and its
  // size is known. A pipe or a terminal keeps -1, and the progress line then has no percentage.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    inputSize = static_cast<long long>(st.st_size);

  // Type names, type mapping and tracing are set on shared state and not handed to Decode with the
  // options, so all three must be in place before decoding starts.
  QORTCLQueryDefinition::ApplyTypeNames(query);
  if (typeMappingSuppressed)
    QORBrisolLevel::SetInstanceTypeMappingSuppressed(true);
  if (!trace.empty())
    QORAsync::SetTraceActive(true);

  bool stderrTerminal = ::isatty(2) != 0;
  QORTCLDecodeOptions options;
  options.threads = static_cast<int>(threads ? threads : 1);
  // A bare --trace arrives as "true". With =stderr tracing was switched on above all the same, but
  // the rows are not asked to carry the records.
  options.traceRows = trace == "true";
  options.progress = progressMode >= 0 ? progressMode == 1 : (!fromStdin && stderrTerminal);
  options.progressTerminal = stderrTerminal;
  bool showSummary = summaryMode >= 0 ? summaryMode == 1 : stderrTerminal;
  // The tally is read by PrintSummary alone, so errors are counted by text only when a summary may
  // be shown.
  options.tallyErrors = showSummary;
  options.errorsOnly = errorsOnly;
  options.memoryBudget = memoryBudget;
  options.stop = &gStop;

  QORTCLReplyInput input(fd, &gStop);
  options.inputSize = inputSize;
  // The position is counted in raw bytes, the same unit as the file size. For a compressed reply,
  // decoded bytes would run past the total. The lambda refers to input, which therefore must live
  // as long as Decode runs.
  options.inputPosition = [&input] { return input.GetRawBytes(); };
  // Installed only now: up to here a signal may end the process at once, since no row has been
  // written. From here on it has to go through gStop so that the output ends at a line's end.
  CatchStopSignals();
  QORTCLDecodeResult result;
  QORTCLDecoder::Decode(query, input, stdout, options, result);
  // stdio may still hold the last rows, and only the flush shows whether they could be written. If
  // Decode has already noted a write error, that first cause and its errno are kept.
  if (std::fflush(stdout) != 0 && !result.writeFailed)
  {
    result.writeFailed = true;
    result.writeError = errno;
  }
  if (!fromStdin)
    ::close(fd);

  // The order of the tests from here on decides which outcome is reported when several hold: out
  // of memory, a stop, a read failure, a write failure, and last the rows with errors.
  if (result.outOfMemory)
  {
    std::fprintf(stderr, "qortcl: out of memory after %lld rows written (see --memory-budget, --threads)\n",
                 result.rowsWritten);
    return 2;
  }
  if (result.stopped)
  {
    // The one line; no summary, whatever the terminal.
    std::fprintf(stderr, "qortcl: stopped by %s after %lld rows; the output holds whole lines only\n",
                 result.stopped == SIGINT ? "SIGINT" : result.stopped == SIGTERM ? "SIGTERM" : "a signal",
                 result.rowsWritten);
    // The shell's convention for a process ended by a signal: SIGINT is 2 and gives 130, SIGTERM
    // is 15 and gives 143.
    return 128 + result.stopped;
  }
  // Before a refusal's line only when asked for: on a terminal that line is what counts.
  if (showSummary && ((!result.readFailed && !result.writeFailed) || summaryMode == 1))
    PrintSummary(result, input);
  if (result.readFailed)
  {
    // The input's own text is preferred as the more direct one. The decoder's readError is the
    // fallback when the input has none.
    std::string why = input.GetError().empty() ? result.readError : input.GetError();
    return Refuse("cannot read " + (fromStdin ? std::string("standard input") : replyPath) + ": " + why);
  }
  if (result.writeFailed)
    return Refuse(std::string("cannot write the output") +
                  (result.writeError ? std::string(": ") + std::strerror(result.writeError) : std::string()));
  return result.rowsWithErrors > 0 ? 1 : 0;
}
} // namespace

int main(int argc, char** argv)
{
  // Set before anything else runs, so that no operation of the platform can run out of memory
  // without this report.
  QOROmxMemoryManager::SetOutOfMemoryHandler(&EndOutOfMemory);
  // A fixed threshold: otherwise glibc raises it to the largest block freed (an outlier row's
  // buffers) and keeps the later large buffers in its heap, resident for the rest of the run.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  try
  {
    return Run(argc, argv);
  }
  catch (const std::bad_alloc&)
  {
    // The exception may come from any step of Run, so no step is named.
    return OutOfMemory("");
  }
}
