// Platform stand-in: the switch of the identifier marshalling.
#pragma once

#include "QORPlatformBase.h"

// Switch of the identifier marshalling: off by default.
class QORPLATFORM_API QORBrisolLevel
{
public:
  static unsigned char InstanceTypeMappingSuppressed();
  static void SetInstanceTypeMappingSuppressed(bool iOn);
};
