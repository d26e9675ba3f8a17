// Boxing of identifiers, path data and semantic relations into variants and back.
#pragma once

#include "QORPLMID_TS.h"
#include "QORPLMPathDataH_TS.h"
#include "QORPLMSemanticRelation_TS.h"

class QORTCLTHREADSAFE_API QORPLMOmxHelpers_TS
{
public:
  // oValue becomes a single object value holding a new box with a copy of the content;
  // whatever it held before is dropped. Always S_OK.
  static HRESULT SetPLMID_TS(QOROmxAny& oValue, const QORPLMID_TS& iID);
  static HRESULT SetPathDataH_TS(QOROmxAny& oValue, const QORPLMPathDataH_TS& iPathData);
  static HRESULT SetSemanticRelation_TS(QOROmxAny& oValue, const QORPLMSemanticRelation_TS& iSR);

  // The content boxed in item iIndex (1-based) of iValue. E_INVALIDARG for iIndex < 1, for an
  // output that does not come in empty (null identifier, path data not valid; a relation is
  // overwritten whatever it holds) and for iIndex beyond the variant's size; E_FAIL when the
  // variant or its item does not hold the right box. A failure leaves the output unchanged.
  static HRESULT GetPLMID_TS(const QOROmxAny& iValue, QORPLMID_TS& oID, int iIndex);
  static HRESULT GetPathDataH_TS(const QOROmxAny& iValue, QORPLMPathDataH_TS& oPathData, int iIndex);
  static HRESULT GetSemanticRelation_TS(const QOROmxAny& iValue, QORPLMSemanticRelation_TS& oSR, int iIndex);
};
