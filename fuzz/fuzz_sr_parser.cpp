// Semantic-relation field parser on arbitrary field text. The text is a heap copy of exactly
// iSize bytes with no terminator, so that any read at or beyond the length is caught.
#include "QORA5SRParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize > static_cast<size_t>(std::numeric_limits<int>::max()))
    return 0;
  std::unique_ptr<char[]> text(new char[iSize ? iSize : 1]);
  if (iSize)
    std::memcpy(text.get(), iData, iSize);
  const int length = static_cast<int>(iSize);

  static QORA5SRParser* parser = new QORA5SRParser();
  static const QORA5::FieldDescription desc("PathElements", QORA5::FieldText, 1, nullptr);

  QOROmxAny value;
  HRESULT hr = parser->Build(text.get(), length, desc, value);
  if (FAILED(hr))
  {
    // A refused field leaves the value as it came.
    if (!value.IsVoid())
      std::abort();
  }
  else if (length > 0 && value.Size() != 3)
    std::abort();
  return 0;
}
