#include "QORA5StringParser.h"

#include <cstring>

QORA5StringParser::QORA5StringParser(char iSeparator, unsigned char iDefaultWhenEmpty)
  : _separator(iSeparator), _defaultWhenEmpty(iDefaultWhenEmpty)
{
}

QORA5StringParser::QORA5StringParser(const QORA5StringParser& iOther)
  : QORA5FieldParser(iOther), _separator(iOther._separator), _defaultWhenEmpty(iOther._defaultWhenEmpty)
{
}

QORA5StringParser::~QORA5StringParser() = default;

HRESULT QORA5StringParser::Build(const char* iText, int iLength, const QORA5::FieldDescription& iDesc,
                                 QOROmxAny& oValue) const
{
  (void)iDesc;
  return BuildMultiString(iText, iLength, oValue, _separator);
}

QORUnicodeString QORA5StringParser::GetIdentifier() const
{
  return QORUnicodeString("QORA5StringParser");
}

HRESULT QORA5StringParser::BuildMultiString(const char* iText, int iLength, QOROmxAny& ioValue,
                                            char iSeparator) const
{
  // A missing buffer has no bytes: it reads as an empty field.
  if (iLength == 0 || (!iText && iLength > 0))
  {
    if (_defaultWhenEmpty == 0)
      ioValue.Append(QOROmxAny(std::string_view()));
    else
      ioValue.BuildDefaultValue(omx_string, 1, omx_void);
    return S_OK;
  }
  int start = 0;
  while (start < iLength)
  {
    int end = start;
    while (end < iLength && iText[end] != iSeparator && iText[end] != '\0')
      ++end;
    // The platform's texts are UTF-8 bytes as they are: the piece goes into the variant
    // without an intermediate string.
    ioValue.Append(QOROmxAny(std::string_view(iText + start, static_cast<size_t>(end - start))));
    start = end + 1;
  }
  return S_OK;
}

int QORA5StringParser::FindNextSeparator(const char* iText, int iLength, int iStart, char iSeparator) const
{
  if (!iText || iStart < 0 || iStart >= iLength)
    return -1;
  // Two bounded scans (the library's memchr is vectorised) instead of a byte loop: the
  // semantic-relation parser cuts 32-digit tokens with this for every path element.
  const char* begin = iText + iStart;
  size_t end = static_cast<size_t>(iLength - iStart);
  if (const void* sep = std::memchr(begin, iSeparator, end))
    end = static_cast<size_t>(static_cast<const char*>(sep) - begin);
  if (const void* nul = std::memchr(begin, '\0', end))
    end = static_cast<size_t>(static_cast<const char*>(nul) - begin);
  return iStart + static_cast<int>(end);
}
