// qortcl: decodes the rows of a query reply with a query definition into JSON Lines.
#include "QORTCLDecoder.h"

#include "QORPlatform.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const Examples = R"(Examples:
  qortcl decode examples/attributes/query.json examples/attributes/reply.txt
  server-query | qortcl decode query.json - > rows.jsonl
  qortcl decode --threads 1 --trace query.json reply.txt

Exit codes: 0 every row succeeded; 1 some row carries an error (all rows are still
written); 2 usage, input or definition error.
Environment: XDRNForceSynchro set (any value) turns forced synchronization on.
Formats: docs/reply-format.md, docs/query-definition.md, docs/output.md.)";

int Refuse(const std::string& iText)
{
  std::fprintf(stderr, "qortcl: %s\n", iText.c_str());
  return 2;
}
} // namespace

int main(int argc, char** argv)
{
  CLI::App app{"qortcl: decodes the rows of a query reply into JSON Lines, one object per row."};
  app.require_subcommand(1);
  app.footer(Examples);
  CLI::App* decode = app.add_subcommand("decode", "Decode a reply with a query definition");
  decode->footer(Examples);
  std::string queryPath;
  std::string replyPath = "-";
  unsigned int threads = std::thread::hardware_concurrency();
  bool trace = false;
  bool typeMappingSuppressed = false;
  bool progress = false;
  decode->add_option("QUERY", queryPath, "Query definition (JSON)")->required();
  decode->add_option("REPLY", replyPath, "Reply text; - or absent: standard input");
  decode->add_option("--threads", threads, "Rows processed in parallel, output order kept (default: all cores)")
    ->check(CLI::Range(1u, 1024u));
  decode->add_flag("--trace", trace, "Write the ADP trace to standard error");
  decode->add_flag("--type-mapping-suppressed", typeMappingSuppressed,
                   "Keep classification 2 for every connection type (identifier marshalling switch)");
  decode->add_flag("--progress,!--no-progress", progress,
                   "Progress line on standard error (default: on when standard error is a terminal and the "
                   "reply is a file)");

  try
  {
    app.parse(argc, argv);
  }
  catch (const CLI::ParseError& e)
  {
    if (e.get_exit_code() == 0)
      return app.exit(e);
    return Refuse(std::string(e.what()) + " (see qortcl decode --help)");
  }

  QORTCLQueryDefinition::RegisterParsers();
  QORTCLQuery query;
  std::string message;
  if (FAILED(QORTCLQueryDefinition::LoadFile(queryPath.c_str(), query, message)))
    return Refuse(queryPath + ": " + message);

  bool fromStdin = replyPath == "-";
  int fd = 0;
  if (!fromStdin)
  {
    fd = ::open(replyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return Refuse("cannot open " + replyPath + ": " + std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    {
      ::close(fd);
      return Refuse("cannot read " + replyPath + ": it is a directory");
    }
  }

  QORTCLQueryDefinition::ApplyTypeNames(query);
  if (typeMappingSuppressed)
    QORBrisolLevel::SetInstanceTypeMappingSuppressed(true);
  if (trace)
    QORAsync::SetTraceActive(true);

  QORTCLDecodeOptions options;
  options.threads = static_cast<int>(threads ? threads : 1);
  options.progress = (decode->count("--progress") + decode->count("--no-progress")) ? progress
                                                                                  : (!fromStdin && ::isatty(2));
  static char outBuffer[1 << 16];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof(outBuffer));

  QORA5ReplyFdInput input(fd);
  QORTCLDecodeResult result;
  QORTCLDecoder::Decode(query, input, stdout, options, result);
  if (std::fflush(stdout) != 0)
    result.writeFailed = true;
  if (!fromStdin)
    ::close(fd);
  if (result.readFailed)
    return Refuse("cannot read " + (fromStdin ? std::string("standard input") : replyPath) + ": " + result.readError);
  if (result.writeFailed)
    return Refuse("cannot write the output");
  return result.rowsWithErrors > 0 ? 1 : 0;
}
