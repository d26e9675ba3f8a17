// Platform stand-in: bytes as hexadecimal text.
#pragma once

#include "QORPlatformStrings.h"

class QORPLATFORM_API QORPLMxDataSetStreamUnstreamToolbox
{
public:
  // The bytes as upper-case hexadecimal text, two digits per byte, in order.
  static QORUnicodeString GetHexaName(const QORBinary& iBytes);
};
