/*
 * Holds an identifier with its synchronization info, info type and status; by default both numbers
 * are zero.
 */
#include "QORPLMElementH_TS.h"

QORPLMElementH_TS::QORPLMElementH_TS() : _synchInfoType(0), _synchroStatus(0)
{
}

QORPLMElementH_TS::QORPLMElementH_TS(const QORPLMID_TS& iID, const QOROmxAny& iSynchInfo, int iSynchInfoType,
                                     int iSynchroStatus)
  : _id(iID), _synchInfo(iSynchInfo), _synchInfoType(iSynchInfoType), _synchroStatus(iSynchroStatus)
{
}
