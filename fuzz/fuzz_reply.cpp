// Reply text through the platform's reader into a row definition that holds every processor
// kind (relations, path types, identifiers, single and multi values), then every row rendered
// as the decoder renders it. The chunk size follows the input, so that lines are also cut
// across reads.
#include "all_processors_query.h"

#include "QORTCLJsonLinesWriter.h"

#include "QORA5ReplyReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// The text given through Read only, as a stream gives it: the reader copies it chunk by chunk
// instead of cutting it in place.
class StreamedText : public QORA5ReplyInput
{
public:
  explicit StreamedText(std::string_view iText) : _text(iText) {}
  long Read(char* oBuffer, long iSize) override
  {
    const size_t n = _text.size() < static_cast<size_t>(iSize) ? _text.size() : static_cast<size_t>(iSize);
    std::memcpy(oBuffer, _text.data(), n);
    _text.remove_prefix(n);
    return static_cast<long>(n);
  }

private:
  std::string_view _text;
};

struct Fixture
{
  QOROmxComPtr<QORA5TCLCsvRowDefinition_TS> definition;
  Fixture()
  {
    definition.Attach(new QORA5TCLCsvRowDefinition_TS());
    if (FAILED(QORTCLAllProcessorsQuery::Build(*definition)))
      std::abort();
  }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  static Fixture* fixture = new Fixture();
  std::string_view text(reinterpret_cast<const char*>(iData), iSize);

  QORA5ReplyReader reader(fixture->definition->GetColumns());
  // Every other input is cut in place, as a text held in memory; the others are streamed.
  QORA5ReplyTextInput held(text);
  StreamedText streamed(text);
  reader.SetInput(iSize % 2 ? static_cast<QORA5ReplyInput*>(&held) : &streamed);
  // Small streamed inputs are cut into small chunks; inputs beyond one 64 KiB chunk are read
  // in real chunks, with lines allowed to run across them.
  const bool large = iSize > (1u << 16);
  reader.SetChunkSize(large ? 1L << 16 : 1 + static_cast<long>(iSize % 61));
  reader.SetMaxLineLength(large ? 1L << 18 : 2048);

  QORTCLJsonLinesWriter writer(*fixture->definition);
  QORA5::CsvRow row;
  std::string out;
  long long rows = 0;
  HRESULT hr;
  while ((hr = reader.ReadRow(row)) == S_OK)
  {
    ++rows;
    fixture->definition->Finish(row);
    out.clear();
    writer.WriteRow(row, out);
    // One line per row.
    if (out.empty() || out.back() != '\n' || out.find('\n') != out.size() - 1)
      std::abort();
  }
  if (hr != S_FALSE)
    std::abort();
  // No line that holds something other than a lone CR is dropped.
  long long lines = 0;
  for (size_t start = 0; start < text.size();)
  {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    size_t len = end - start;
    if (len > 1 || (len == 1 && text[start] != '\r'))
      ++lines;
    start = end + 1;
  }
  if (lines != rows)
    std::abort();
  return 0;
}
