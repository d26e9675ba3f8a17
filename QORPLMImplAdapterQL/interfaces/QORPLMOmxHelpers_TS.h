// QORPLMOmxHelpers_TS: puts identifiers, path data and semantic relations into variants and
// takes them out again.
//
// The processors store their values in variants (QOROmxAny) holding boxes; read a row's values
// with these. Items count from 1; a variant holding one box is read at index 1.
//
// Example, the relations a relation processor stored in a row:
//
//   const QOROmxAny* relations = row.GetProcessedData(processor);
//   for (int i = 1; relations && i <= relations->Size(); ++i)
//   {
//     QORPLMSemanticRelation_TS sr;
//     if (SUCCEEDED(QORPLMOmxHelpers_TS::GetSemanticRelation_TS(*relations, sr, i)))
//       ... // sr.GetMainID(), sr.GetMainData().GetIDRel()
//   }
//
// Ownership: the variant holds the only reference to a box it was given; an unboxing takes one
// reference and drops it before it returns. The content is copied out (relation data handles
// share their bodies with the boxed relation), except by PeekPLMID_TS, which reads it in place.
// Threads: stateless; boxes are never changed, so any number of threads may unbox from copies
// of one variant at once.
#pragma once

#include "QORPLMID_TS.h"
#include "QORPLMPathDataH_TS.h"
#include "QORPLMSemanticRelation_TS.h"

class QORTCLTHREADSAFE_API QORPLMOmxHelpers_TS
{
public:
  // oValue becomes a single object value holding a new box with a copy of the content;
  // whatever it held before is dropped: S_OK. E_OUTOFMEMORY when the box cannot be allocated
  // (oValue unchanged).
  static HRESULT SetPLMID_TS(QOROmxAny& oValue, const QORPLMID_TS& iID);
  static HRESULT SetPathDataH_TS(QOROmxAny& oValue, const QORPLMPathDataH_TS& iPathData);
  static HRESULT SetSemanticRelation_TS(QOROmxAny& oValue, const QORPLMSemanticRelation_TS& iSR);

  // The content boxed in item iIndex (1-based) of iValue: S_OK. E_INVALIDARG for iIndex < 1,
  // for an output that does not come in empty (an identifier that is not null, path data that
  // is valid; a relation is overwritten whatever it holds) and for iIndex beyond the variant's
  // size; E_FAIL when the variant is not of the object kind, is empty, or its item does not
  // hold one box of the right class. A failure leaves the output unchanged.
  static HRESULT GetPLMID_TS(const QOROmxAny& iValue, QORPLMID_TS& oID, int iIndex);
  static HRESULT GetPathDataH_TS(const QOROmxAny& iValue, QORPLMPathDataH_TS& oPathData, int iIndex);
  static HRESULT GetSemanticRelation_TS(const QOROmxAny& iValue, QORPLMSemanticRelation_TS& oSR, int iIndex);

  // The identifier boxed in item iIndex of iValue, read in place instead of copied out: valid
  // while iValue holds that box. Null wherever GetPLMID_TS into a null identifier would fail.
  static const QORPLMID_TS* PeekPLMID_TS(const QOROmxAny& iValue, int iIndex);
};
