// Box that carries a PLM identifier inside a variant.
// Never changed after construction, so several threads may read it at once.
#pragma once

#include "QORPLMID_TS.h"

// {2E07CED8-9908-4803-B9F3-7777462855BD}
constexpr GUID IID_QORPLMID_TSBoxing = {0x2E07CED8, 0x9908, 0x4803, {0xB9, 0xF3, 0x77, 0x77, 0x46, 0x28, 0x55, 0xBD}};

class QORTCLTHREADSAFE_API QORPLMID_TSBoxing : public QOROmxSharable
{
public:
  explicit QORPLMID_TSBoxing(const QORPLMID_TS& iID);
  QORPLMID_TSBoxing(const QORPLMID_TSBoxing& iBox);
  QORPLMID_TSBoxing& operator=(const QORPLMID_TSBoxing&) = delete;

  const QORPLMID_TS& GetPLMID_TS() const { return _id; }

  // The box itself for IID_QORPLMID_TSBoxing; otherwise the sharable base's answer.
  HRESULT QueryInterface(const GUID& iIID, void** oPtr) override;

  ~QORPLMID_TSBoxing() override;

private:
  const QORPLMID_TS _id;
};
