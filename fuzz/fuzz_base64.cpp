// Base64 decoding of arbitrary text, and the round trip of arbitrary bytes.
#include "QORPlatform.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  QORUnicodeString text(std::string_view(reinterpret_cast<const char*>(iData), iSize));
  QORBinary decoded;
  HRESULT hr = QORPLMBase64Converter::Base64StringToQORBinary(text, decoded);
  if (FAILED(hr) && !decoded.IsEmpty())
    std::abort(); // malformed text gives an empty buffer
  // At most three bytes per four characters.
  if (decoded.GetSize() > (iSize / 4 + 1) * 3)
    std::abort();

  // Whatever bytes go in come back out.
  QORBinary bytes(iSize, iData);
  QORUnicodeString encoded = QORPLMBase64Converter::QORBinaryToBase64String(bytes);
  QORBinary back;
  if (QORPLMBase64Converter::Base64StringToQORBinary(encoded, back) < 0 || back != bytes)
    std::abort();
  return 0;
}
