#include "QORPLMSemanticRelation_TS.h"

QORPLMSemanticRelation_TS::QORPLMSemanticRelation_TS() : _hasContextRelation(0)
{
}

QORPLMSemanticRelation_TS::QORPLMSemanticRelation_TS(const QORPLMID_TS& iID,
                                                     const QORPLMSemanticRelationData_TS& iData)
  : _mainID(iID), _mainData(iData), _hasContextRelation(0)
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

int QORPLMSemanticRelation_TS::operator==(const QORPLMSemanticRelation_TS& iOther) const
{
  if (_hasContextRelation != iOther._hasContextRelation)
    return 0;
  if (_mainData.GetIDRel() != iOther._mainData.GetIDRel())
    return 0;
  if (_hasContextRelation)
    return _contextData.GetIDRel() == iOther._contextData.GetIDRel() ? 1 : 0;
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
