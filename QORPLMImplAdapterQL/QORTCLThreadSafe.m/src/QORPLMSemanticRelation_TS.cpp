#include "QORPLMSemanticRelation_TS.h"

#include <utility>

QORPLMSemanticRelation_TS::QORPLMSemanticRelation_TS() : _hasContextRelation(0)
{
}

QORPLMSemanticRelation_TS::QORPLMSemanticRelation_TS(const QORPLMID_TS& iID,
                                                     const QORPLMSemanticRelationData_TS& iData)
  : _mainID(iID), _mainData(iData), _hasContextRelation(0)
{
}

QORPLMSemanticRelation_TS::QORPLMSemanticRelation_TS(QORPLMID_TS&& iID, QORPLMSemanticRelationData_TS&& iData)
  : _mainID(std::move(iID)), _mainData(std::move(iData)), _hasContextRelation(0)
{
}

QORPLMSemanticRelation_TS::QORPLMSemanticRelation_TS(const QORPLMSemanticRelation_TS& iOther)
  : _mainID(iOther._mainID),
    _mainData(iOther._mainData),
    _contextID(iOther._contextID),
    _contextData(iOther._contextData),
    _hasContextRelation(iOther._hasContextRelation)
{
}

QORPLMSemanticRelation_TS& QORPLMSemanticRelation_TS::operator=(const QORPLMSemanticRelation_TS& iOther)
{
  if (this != &iOther)
  {
    _mainID = iOther._mainID;
    _mainData = iOther._mainData;
    _contextID = iOther._contextID;
    _contextData = iOther._contextData;
    _hasContextRelation = iOther._hasContextRelation;
  }
  return *this;
}

QORPLMSemanticRelation_TS::~QORPLMSemanticRelation_TS() = default;

namespace
{
// Equal IDRel; data without a body (a default-constructed relation) equals only data without one.
int SameIDRel(const QORPLMSemanticRelationData_TS& iA, const QORPLMSemanticRelationData_TS& iB,
              bool iHasA, bool iHasB)
{
  if (!iHasA || !iHasB)
    return iHasA == iHasB ? 1 : 0;
  return iA.GetIDRel() == iB.GetIDRel() ? 1 : 0;
}
} // namespace

int QORPLMSemanticRelation_TS::operator==(const QORPLMSemanticRelation_TS& iOther) const
{
  if (_hasContextRelation != iOther._hasContextRelation)
    return 0;
  if (!SameIDRel(_mainData, iOther._mainData, _mainData._body != nullptr, iOther._mainData._body != nullptr))
    return 0;
  if (_hasContextRelation)
    return SameIDRel(_contextData, iOther._contextData, _contextData._body != nullptr,
                     iOther._contextData._body != nullptr);
  return 1;
}

HRESULT QORPLMSemanticRelation_TS::SetMainRelation(const QORPLMID_TS& iID, const QORPLMSemanticRelationData_TS& iData)
{
  if (_hasContextRelation)
    return E_FAIL;
  _mainID = iID;
  _mainData = iData;
  return S_OK;
}

HRESULT QORPLMSemanticRelation_TS::SetContextRelation(const QORPLMID_TS&, const QORPLMSemanticRelationData_TS&)
{
  return E_FAIL;
}
