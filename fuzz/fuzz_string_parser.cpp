// String field parser: the split of arbitrary text, with both empty-field behaviours and a
// separator taken from the input. The text is a heap copy of exactly the bytes handed over.
#include "QORA5StringParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 1 || iSize > static_cast<size_t>(std::numeric_limits<int>::max()))
    return 0;
  // First byte: the separator and the empty-field flag; the rest is the field.
  const char separator = static_cast<char>(iData[0] & 0x7F);
  const unsigned char defaultWhenEmpty = (iData[0] & 0x80) ? 1 : 0;
  const size_t size = iSize - 1;
  std::unique_ptr<char[]> text(new char[size ? size : 1]);
  if (size)
    std::memcpy(text.get(), iData + 1, size);
  const int length = static_cast<int>(size);

  QORA5StringParser parser(separator, defaultWhenEmpty);
  static const QORA5::FieldDescription desc("field", QORA5::FieldText, 1, nullptr);
  QOROmxAny value;
  if (parser.Build(text.get(), length, desc, value) != S_OK)
    std::abort();

  // The pieces, glued back with the separator, give the text up to its pieces' ends; every
  // piece is the bytes between two separators (or NULs).
  int pieces = 0;
  for (int start = 0; start < length;)
  {
    int end = parser.FindNextSeparator(text.get(), length, start, separator);
    if (end < start || end > length)
      std::abort();
    ++pieces;
    start = end + 1;
  }
  if (length > 0 && value.Size() != pieces)
    std::abort();
  if (parser.FindNextSeparator(text.get(), length, length, separator) != -1)
    std::abort();
  return 0;
}
