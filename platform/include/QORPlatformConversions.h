// Platform stand-in: UUID and number conversions, the text stream.
#pragma once

#include "QORPlatformStrings.h"

#include <cstdint>
#include <string>

namespace QOROmx
{
// Writes the 32 upper-case hexadecimal digits of iUuid into oText (iLength must be at least
// 32; no end mark is written). Returns 32, or -1 when the buffer is too small.
QORPLATFORM_API int UuidToHex(const QORUuid& iUuid, char* oText, int iLength, int iFlags);

// Reads up to 32 hexadecimal digits (either case) from the first iLength bytes of iText and
// never looks at a byte at or beyond iLength. It stops at the first byte that is not a digit.
// S_OK when 32 digits were read; otherwise E_FAIL, and oUuid holds the digits read so far
// with the rest zero.
QORPLATFORM_API HRESULT HexToUuid(const char* iText, int iLength, QORUuid& oUuid, int iFlags);
} // namespace QOROmx

// Reads a NUL-terminated decimal integer with an optional sign. S_OK when the whole text is
// a number that fits; E_FAIL otherwise, with oValue holding the digits read before the fault.
QORPLATFORM_API HRESULT omxatoint64(const char* iText, int64_t& oValue);

// Text builder; "endl" ends a line.
class QOROmxTextStream
{
public:
  struct EndOfLine
  {
  };
  static constexpr EndOfLine endl{};

  // Texts grow through QORUnicodeString: running out of memory is the fatal report. Numbers
  // fit the inline room of their std::string and allocate nothing.
  QOROmxTextStream& operator<<(const char* iText) { _s.Append(iText); return *this; }
  QOROmxTextStream& operator<<(const QORUnicodeString& iText) { _s.Append(iText.View()); return *this; }
  QOROmxTextStream& operator<<(std::string_view iText) { _s.Append(iText); return *this; }
  QOROmxTextStream& operator<<(int iValue) { _s.Append(std::to_string(iValue)); return *this; }
  QOROmxTextStream& operator<<(unsigned int iValue) { _s.Append(std::to_string(iValue)); return *this; }
  QOROmxTextStream& operator<<(long long iValue) { _s.Append(std::to_string(iValue)); return *this; }
  QOROmxTextStream& operator<<(EndOfLine) { _s.Append(std::string_view("\n", 1)); return *this; }
  QORUnicodeString Str() const { return _s; }
  const std::string& Std() const { return _s.Std(); }

private:
  QORUnicodeString _s;
};
