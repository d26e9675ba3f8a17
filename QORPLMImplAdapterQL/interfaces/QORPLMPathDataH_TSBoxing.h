// Box that carries path data inside a variant.
// Never changed after construction, so several threads may read it at once.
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

  // The box itself for IID_QORPLMPathDataH_TSBoxing; otherwise the sharable base's answer.
  HRESULT QueryInterface(const GUID& iIID, void** oPtr) override;

  ~QORPLMPathDataH_TSBoxing() override;

private:
  const QORPLMPathDataH_TS _pathData;
};
