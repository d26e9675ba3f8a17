// QORPLMPathDataH_TSBoxing: the box that carries path data inside a variant.
//
// Made by QORPLMOmxHelpers_TS::SetPathDataH_TS, recognised by its interface identifier
// IID_QORPLMPathDataH_TSBoxing (also across modules), read back by QORPLMOmxHelpers_TS::GetPathDataH_TS; few callers
// need the box itself.
//
// Ownership: a counted object; `new` gives one reference, the creator's, and a variant that
// holds the box takes its own. The box holds its own copy of the content.
// Threads: never changed after construction, so several threads may read it at once; the
// reference count is atomic.
#pragma once

#include "QORPLMPathDataH_TS.h"

// {C64D425B-B85D-48C6-9099-4703F01AF9D5}
constexpr GUID IID_QORPLMPathDataH_TSBoxing = {0xC64D425B, 0xB85D, 0x48C6, {0x90, 0x99, 0x47, 0x03, 0xF0, 0x1A, 0xF9, 0xD5}};

class QORTCLTHREADSAFE_API QORPLMPathDataH_TSBoxing : public QOROmxSharable
{
public:
  explicit QORPLMPathDataH_TSBoxing(const QORPLMPathDataH_TS& iPathData);
  QORPLMPathDataH_TSBoxing(const QORPLMPathDataH_TSBoxing& iBox);
  QORPLMPathDataH_TSBoxing& operator=(const QORPLMPathDataH_TSBoxing&) = delete;

  const QORPLMPathDataH_TS& GetPathDataH_TS() const { return _pathData; }

  // For IID_QORPLMPathDataH_TSBoxing: one more reference, the box itself in *oPtr, S_OK
  // (E_INVALIDARG for a null oPtr). Otherwise the sharable base's answer.
  HRESULT QueryInterface(const GUID& iIID, void** oPtr) override;

  ~QORPLMPathDataH_TSBoxing() override;

private:
  const QORPLMPathDataH_TS _pathData;
};
