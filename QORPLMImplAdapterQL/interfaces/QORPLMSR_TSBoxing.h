// Box that carries a semantic relation inside a variant.
// Never changed after construction, so several threads may read it at once.
#pragma once

#include "QORPLMSemanticRelation_TS.h"

// {F8E9C6CE-CB85-4938-98E1-7D21CED89421}
constexpr GUID IID_QORPLMSR_TSBoxing = {0xF8E9C6CE, 0xCB85, 0x4938, {0x98, 0xE1, 0x7D, 0x21, 0xCE, 0xD8, 0x94, 0x21}};

class QORTCLTHREADSAFE_API QORPLMSR_TSBoxing : public QOROmxSharable
{
public:
  explicit QORPLMSR_TSBoxing(const QORPLMSemanticRelation_TS& iSR);
  QORPLMSR_TSBoxing(const QORPLMSR_TSBoxing& iBox);
  QORPLMSR_TSBoxing& operator=(const QORPLMSR_TSBoxing&) = delete;

  const QORPLMSemanticRelation_TS& GetSR_TS() const { return _sr; }

  // The box itself for IID_QORPLMSR_TSBoxing; otherwise the sharable base's answer.
  HRESULT QueryInterface(const GUID& iIID, void** oPtr) override;

  ~QORPLMSR_TSBoxing() override;

private:
  const QORPLMSemanticRelation_TS _sr;
};
