// A reply input that gives its text through Read only, as a stream does: the reader copies it
// into its buffer chunk by chunk instead of cutting it in place (tests of the buffered path).
#pragma once

#include "QORA5ReplyReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

class StreamedText : public QORA5ReplyInput
{
public:
  explicit StreamedText(std::string_view iText) : _text(iText) {}
  long Read(char* oBuffer, long iSize) override
  {
    const size_t n = std::min(_text.size(), static_cast<size_t>(iSize));
    std::memcpy(oBuffer, _text.data(), n);
    _text.remove_prefix(n);
    return static_cast<long>(n);
  }

private:
  std::string_view _text;
};
