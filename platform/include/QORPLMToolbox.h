// Platform stand-in: UUIDs as text.
#pragma once

#include "QORPlatformStrings.h"

class QORPLATFORM_API QORPLMToolbox
{
public:
  // The UUID as text (32 upper-case hexadecimal digits).
  static QORUnicodeString Convert(const QORUuid& iUuid);
};
