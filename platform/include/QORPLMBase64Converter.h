// Platform stand-in: Base64 of byte buffers.
#pragma once

#include "QORPlatformStrings.h"

class QORPLATFORM_API QORPLMBase64Converter
{
public:
  // Standard alphabet, padding optional. Malformed text gives an empty buffer and E_FAIL; no
  // memory for the bytes, an empty buffer and E_OUTOFMEMORY.
  static HRESULT Base64StringToQORBinary(const QORUnicodeString& iText, QORBinary& oBinary);
  // The same on UTF-8 bytes read in place (a part of a reply value, without a copy).
  static HRESULT Base64TextToQORBinary(std::string_view iText, QORBinary& oBinary);
  // The encoder, for renderers and tests (with padding).
  static QORUnicodeString QORBinaryToBase64String(const QORBinary& iBinary);
};
