// STS_TS: the synchronization entry of one path position of a relation: the synchronization
// information, the number stored with it and the position's synchronization status.
//
// A plain value kept inside QORPLMSemanticRelationData_TS, one per path position; read it
// through GetIndexedSynchInfo and GetIndexedSynchroStatus there:
//
//   int type = 0;
//   QOROmxAny info;
//   if (SUCCEEDED(data.GetIndexedSynchInfo(1, type, info)))
//     ...
//
// Threads: no lock; a value, used by one thread at a time.
#pragma once

#include "QORTCLThreadSafeExport.h"

#include "QORPlatform.h"

#include <cstdint>

class QORTCLTHREADSAFE_API STS_TS
{
public:
  // Default variant and two zeros.
  STS_TS() : _synchInfoType(0), _synchroStatus(0) {}
  // The numbers keep their low 16 bits.
  STS_TS(const QOROmxAny& iSynchInfo, int iSynchInfoType, int iSynchroStatus)
    : _synchInfo(iSynchInfo), _synchInfoType(static_cast<uint16_t>(iSynchInfoType)),
      _synchroStatus(static_cast<uint16_t>(iSynchroStatus))
  {
  }
  STS_TS(const STS_TS& iOther) = default;
  STS_TS(STS_TS&& iOther) noexcept = default;
  STS_TS& operator=(const STS_TS& iOther) = default;
  STS_TS& operator=(STS_TS&& iOther) noexcept = default;
  ~STS_TS() = default;

  QOROmxAny _synchInfo;     // omx_void, omx_int or omx_uuid
  uint16_t _synchInfoType;  // the setters keep the low 16 bits
  uint16_t _synchroStatus;
};
