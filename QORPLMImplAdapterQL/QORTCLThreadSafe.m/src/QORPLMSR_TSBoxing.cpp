#include "QORPLMSR_TSBoxing.h"

#include <utility>

QORPLMSR_TSBoxing::QORPLMSR_TSBoxing(const QORPLMSemanticRelation_TS& iSR) : _sr(iSR)
{
}

QORPLMSR_TSBoxing::QORPLMSR_TSBoxing(QORPLMID_TS&& iID, QORPLMSemanticRelationData_TS&& iData)
  : _sr(std::move(iID), std::move(iData))
{
}

QORPLMSR_TSBoxing::QORPLMSR_TSBoxing(const QORPLMSR_TSBoxing& iBox) : QOROmxSharable(iBox), _sr(iBox._sr)
{
}

HRESULT QORPLMSR_TSBoxing::QueryInterface(const GUID& iIID, void** oPtr)
{
  if (iIID == IID_QORPLMSR_TSBoxing)
  {
    if (!oPtr)
      return E_INVALIDARG;
    AddRef();
    *oPtr = static_cast<QORPLMSR_TSBoxing*>(this);
    return S_OK;
  }
  return QOROmxSharable::QueryInterface(iIID, oPtr);
}

QORPLMSR_TSBoxing::~QORPLMSR_TSBoxing() = default;
