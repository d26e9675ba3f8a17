// One semantic relation: its complex identifier with its relation data; room for a context
// relation that this library never fills.
#pragma once

#include "QORPLMID_TS.h"
#include "QORPLMSemanticRelationData_TS.h"

class QORTCLTHREADSAFE_API QORPLMSemanticRelation_TS
{
public:
  QORPLMSemanticRelation_TS();
  // The identifier is copied, the data handle shares its body.
  QORPLMSemanticRelation_TS(const QORPLMID_TS& iID, const QORPLMSemanticRelationData_TS& iData);
  QORPLMSemanticRelation_TS(const QORPLMSemanticRelation_TS& iOther);
  QORPLMSemanticRelation_TS& operator=(const QORPLMSemanticRelation_TS& iOther);
  virtual ~QORPLMSemanticRelation_TS();

  // Only the IDRel of the main data (and of the context data when there is one) take part.
  int operator==(const QORPLMSemanticRelation_TS& iOther) const;
  int operator!=(const QORPLMSemanticRelation_TS& iOther) const { return (*this == iOther) ? 0 : 1; }

  // E_FAIL when a context relation takes part.
  HRESULT SetMainRelation(const QORPLMID_TS& iID, const QORPLMSemanticRelationData_TS& iData);
  // Not supported: E_FAIL, nothing changes.
  HRESULT SetContextRelation(const QORPLMID_TS& iID, const QORPLMSemanticRelationData_TS& iData);

  const QORPLMID_TS& GetMainID() const { return _mainID; }
  const QORPLMSemanticRelationData_TS& GetMainData() const { return _mainData; }
  const QORPLMID_TS& GetContextID() const { return _contextID; }
  const QORPLMSemanticRelationData_TS& GetContextData() const { return _contextData; }
  unsigned char HasContextRelation() const { return _hasContextRelation; }

private:
  QORPLMID_TS _mainID;
  QORPLMSemanticRelationData_TS _mainData;
  QORPLMID_TS _contextID;
  QORPLMSemanticRelationData_TS _contextData;
  uint8_t _hasContextRelation;
  QORUnicodeString _text;
};
