// One element of a path: the object's identifier with its synchronization information.
#pragma once

#include "QORPLMID_TS.h"

class QORTCLTHREADSAFE_API QORPLMElementH_TS
{
public:
  // Null identifier, default variant, both numbers 0.
  QORPLMElementH_TS();
  QORPLMElementH_TS(const QORPLMID_TS& iID, const QOROmxAny& iSynchInfo, int iSynchInfoType, int iSynchroStatus);
  QORPLMElementH_TS(const QORPLMElementH_TS& iOther) = default;
  QORPLMElementH_TS(QORPLMElementH_TS&& iOther) noexcept = default;
  QORPLMElementH_TS& operator=(const QORPLMElementH_TS& iOther) = default;
  QORPLMElementH_TS& operator=(QORPLMElementH_TS&& iOther) noexcept = default;
  ~QORPLMElementH_TS() = default;

  QORPLMID_TS _id;
  QOROmxAny _synchInfo;   // omx_void, omx_int or omx_uuid
  int _synchInfoType;
  int _synchroStatus;
};
