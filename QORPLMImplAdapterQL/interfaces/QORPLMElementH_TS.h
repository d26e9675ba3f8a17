// QORPLMElementH_TS: one element of a path: the identifier of the object at that position with
// the synchronization information and status the server reported for it.
//
// A plain value whose fields are read directly. The relation and path-type processor builds
// the elements of each path from the PathElements attribute of a row; path data keeps them
// (QORPLMPathDataH_TS::GetElementsR) and a relation copies their synchronization into its data:
//
//   for (const QORPLMElementH_TS& element : pathData.GetElementsR())
//     if (element._synchroStatus == 4) // out of scope
//       ...
//
// Threads: no lock; a value, used by one thread at a time.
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
  QOROmxAny _synchInfo;   // omx_void, omx_int or omx_uuid (not checked here)
  int _synchInfoType;     // 1 when the element's flag was false, else 0
  int _synchroStatus;     // 0, 2 (forced synchronization), 4 or 5 (out of scope marks 1 and 2)
};
