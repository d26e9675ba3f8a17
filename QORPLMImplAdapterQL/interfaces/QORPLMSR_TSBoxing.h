// QORPLMSR_TSBoxing: the box that carries a semantic relation inside a variant.
//
// Made by QORPLMOmxHelpers_TS::SetSemanticRelation_TS, recognised by its interface identifier
// IID_QORPLMSR_TSBoxing (also across modules), read back by QORPLMOmxHelpers_TS::GetSemanticRelation_TS; few callers
// need the box itself.
//
// Ownership: a counted object; `new` gives one reference, the creator's, and a variant that
// holds the box takes its own. The box holds its own content: a copy of the relation, or the
// identifier and data handle it was given to take over.
// Threads: never changed after construction, so several threads may read it at once; the
// reference count is atomic.
// The boxed relation shares its data bodies with the relation it was made from and with every
// relation taken out of it.
#pragma once

#include "QORPLMSemanticRelation_TS.h"

// {F8E9C6CE-CB85-4938-98E1-7D21CED89421}
constexpr GUID IID_QORPLMSR_TSBoxing = {0xF8E9C6CE, 0xCB85, 0x4938, {0x98, 0xE1, 0x7D, 0x21, 0xCE, 0xD8, 0x94, 0x21}};

class QORTCLTHREADSAFE_API QORPLMSR_TSBoxing : public QOROmxSharable
{
public:
  explicit QORPLMSR_TSBoxing(const QORPLMSemanticRelation_TS& iSR);
  // The relation of this identifier and data made in the box, taking both over (iID is left
  // null, iData empty).
  QORPLMSR_TSBoxing(QORPLMID_TS&& iID, QORPLMSemanticRelationData_TS&& iData);
  QORPLMSR_TSBoxing(const QORPLMSR_TSBoxing& iBox);
  QORPLMSR_TSBoxing& operator=(const QORPLMSR_TSBoxing&) = delete;

  const QORPLMSemanticRelation_TS& GetSR_TS() const { return _sr; }

  // For IID_QORPLMSR_TSBoxing: one more reference, the box itself in *oPtr, S_OK (E_INVALIDARG
  // for a null oPtr). Otherwise the sharable base's answer.
  HRESULT QueryInterface(const GUID& iIID, void** oPtr) override;

  ~QORPLMSR_TSBoxing() override;

private:
  const QORPLMSemanticRelation_TS _sr;
};
