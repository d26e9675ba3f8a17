/*
 * Pairs one PLM identifier with the semantic relation data that goes with it, as a value that can
 * be copied and moved. The constructors and SetMainRelation set both members together, while
 * comparison looks at the data alone. A context relation is refused, which leaves the main pair as
 * it was.
 */
#include "QORPLMSemanticRelation_TS.h"

#include <utility>

const QORPLMSemanticRelationData_TS QORPLMSemanticRelation_TS::_noContextData;

QORPLMSemanticRelation_TS::QORPLMSemanticRelation_TS(const QORPLMID_TS& iID,
                                                     const QORPLMSemanticRelationData_TS& iData)
  : _mainID(iID), _mainData(iData)
{
}

QORPLMSemanticRelation_TS::QORPLMSemanticRelation_TS(QORPLMID_TS&& iID, QORPLMSemanticRelationData_TS&& iData)
  : _mainID(std::move(iID)), _mainData(std::move(iData))
{
}

QORPLMSemanticRelation_TS::QORPLMSemanticRelation_TS(const QORPLMSemanticRelation_TS& iOther)
  : _mainID(iOther._mainID), _mainData(iOther._mainData)
{
}

QORPLMSemanticRelation_TS& QORPLMSemanticRelation_TS::operator=(const QORPLMSemanticRelation_TS& iOther)
{
  if (this != &iOther)
  {
    _mainID = iOther._mainID;
    _mainData = iOther._mainData;
  }
  return *this;
}

QORPLMSemanticRelation_TS::~QORPLMSemanticRelation_TS() = default;

// _mainID takes no part: two relations with different identifiers but the same IDRel compare
// equal.
int QORPLMSemanticRelation_TS::operator==(const QORPLMSemanticRelation_TS& iOther) const
{
  // Equal IDRel; data without a body (a default-constructed relation) equals only data
  // without one. No relation has a context relation.
  const bool hasMine = _mainData._body != nullptr;
  const bool hasTheirs = iOther._mainData._body != nullptr;
  // Settles the cases without a body before GetIDRel is reached: two missing bodies give 1, a
  // single missing one gives 0.
  if (!hasMine || !hasTheirs)
    return hasMine == hasTheirs ? 1 : 0;
  return _mainData.GetIDRel() == iOther._mainData.GetIDRel() ? 1 : 0;
}

HRESULT QORPLMSemanticRelation_TS::SetMainRelation(const QORPLMID_TS& iID, const QORPLMSemanticRelationData_TS& iData)
{
  _mainID = iID;
  _mainData = iData;
  return S_OK;
}

HRESULT QORPLMSemanticRelation_TS::SetContextRelation(const QORPLMID_TS&, const QORPLMSemanticRelationData_TS&)
{
  return E_FAIL;
}
