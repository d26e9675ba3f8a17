// QORPLMID_TSBoxing: the box that carries a PLM identifier inside a variant.
//
// Made by QORPLMOmxHelpers_TS::SetPLMID_TS, recognised by its interface identifier
// IID_QORPLMID_TSBoxing (also across modules), read back by QORPLMOmxHelpers_TS::GetPLMID_TS; few callers
// need the box itself.
//
// Ownership: a counted object; `new` gives one reference, the creator's, and a variant that
// holds the box takes its own. The box holds its own copy of the content.
// Threads: never changed after construction, so several threads may read it at once; the
// reference count is atomic.
#pragma once

#include "QORPLMID_TS.h"

// {2E07CED8-9908-4803-B9F3-7777462855BD}
constexpr GUID IID_QORPLMID_TSBoxing = {0x2E07CED8, 0x9908, 0x4803, {0xB9, 0xF3, 0x77, 0x77, 0x46, 0x28, 0x55, 0xBD}};

class QORTCLTHREADSAFE_API QORPLMID_TSBoxing : public QOROmxSharable
{
public:
  explicit QORPLMID_TSBoxing(const QORPLMID_TS& iID);
  // Takes the identifier over (iID becomes null).
  explicit QORPLMID_TSBoxing(QORPLMID_TS&& iID);
  QORPLMID_TSBoxing(const QORPLMID_TSBoxing& iBox);
  QORPLMID_TSBoxing& operator=(const QORPLMID_TSBoxing&) = delete;

  const QORPLMID_TS& GetPLMID_TS() const { return _id; }

  // For IID_QORPLMID_TSBoxing: one more reference, the box itself in *oPtr, S_OK (E_INVALIDARG
  // for a null oPtr). Otherwise the sharable base's answer.
  HRESULT QueryInterface(const GUID& iIID, void** oPtr) override;

  ~QORPLMID_TSBoxing() override;

private:
  const QORPLMID_TS _id;
};
