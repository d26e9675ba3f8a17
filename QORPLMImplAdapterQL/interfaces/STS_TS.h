// Synchronization entry of one path position of a relation.
#pragma once

#include "QORTCLThreadSafeExport.h"

#include "QORPlatform.h"

#include <cstdint>

class QORTCLTHREADSAFE_API STS_TS
{
public:
  // Default variant and two zeros.
  STS_TS() : _synchInfoType(0), _synchroStatus(0) {}
  STS_TS(const STS_TS& iOther) = default;
  STS_TS(STS_TS&& iOther) noexcept = default;
  STS_TS& operator=(const STS_TS& iOther) = default;
  STS_TS& operator=(STS_TS&& iOther) noexcept = default;
  ~STS_TS() = default;

  QOROmxAny _synchInfo;     // omx_void, omx_int or omx_uuid
  uint16_t _synchInfoType;  // the setters keep the low 16 bits
  uint16_t _synchroStatus;
};
