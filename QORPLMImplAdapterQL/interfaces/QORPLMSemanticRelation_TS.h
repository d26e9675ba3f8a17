// QORPLMSemanticRelation_TS: one semantic relation: its complex identifier (one simple
// identifier per element of its path, in path order) with its relation data. A context
// relation is never set in this library: its getters answer the null identifier and an empty
// data handle, held for the life of the process.
//
// A value whose data handles share their bodies with every copy. The relation processor boxes
// one per relation; take it out with QORPLMOmxHelpers_TS::GetSemanticRelation_TS:
//
//   QORPLMSemanticRelation_TS sr;
//   if (SUCCEEDED(QORPLMOmxHelpers_TS::GetSemanticRelation_TS(*relations, sr, 1)))
//   {
//     const QORPLMID_TS& path = sr.GetMainID();
//     unsigned int idRel = sr.GetMainData().GetIDRel();
//   }
//
// Threads: no lock. Copies may live on different threads; the shared data bodies are only
// read once the relation is built (see QORPLMSemanticRelationData_TS).
#pragma once

#include "QORPLMID_TS.h"
#include "QORPLMSemanticRelationData_TS.h"

class QORTCLTHREADSAFE_API QORPLMSemanticRelation_TS
{
public:
  // Null identifiers, empty data handles, no context relation. Inline: a relation box is made
  // with one per relation of a row.
  QORPLMSemanticRelation_TS() = default;
  // The identifier is copied, the data handle shares its body.
  QORPLMSemanticRelation_TS(const QORPLMID_TS& iID, const QORPLMSemanticRelationData_TS& iData);
  // The identifier and the data handle are taken over: iID is left null, iData empty.
  QORPLMSemanticRelation_TS(QORPLMID_TS&& iID, QORPLMSemanticRelationData_TS&& iData);
  // Copy the identifiers and share the data bodies.
  QORPLMSemanticRelation_TS(const QORPLMSemanticRelation_TS& iOther);
  QORPLMSemanticRelation_TS& operator=(const QORPLMSemanticRelation_TS& iOther);
  virtual ~QORPLMSemanticRelation_TS();

  // Only the IDRel of the main data (and of the context data when there is one) take part;
  // identifiers, paths and the other fields do not. Empty data equals only empty data.
  int operator==(const QORPLMSemanticRelation_TS& iOther) const;
  int operator!=(const QORPLMSemanticRelation_TS& iOther) const { return (*this == iOther) ? 0 : 1; }

  // The identifier is copied and the data body shared: S_OK. E_FAIL, nothing changed, when a
  // context relation takes part (never in this library).
  HRESULT SetMainRelation(const QORPLMID_TS& iID, const QORPLMSemanticRelationData_TS& iData);
  // Not supported: E_FAIL, nothing changes.
  HRESULT SetContextRelation(const QORPLMID_TS& iID, const QORPLMSemanticRelationData_TS& iData);

  const QORPLMID_TS& GetMainID() const { return _mainID; }
  const QORPLMSemanticRelationData_TS& GetMainData() const { return _mainData; }
  const QORPLMID_TS& GetContextID() const { return QORPLMID_TS_Null; }
  const QORPLMSemanticRelationData_TS& GetContextData() const { return _noContextData; }
  unsigned char HasContextRelation() const { return 0; }

private:
  // A relation box made in one block with its data is filled in place.
  friend class QORPLMSR_TSBoxing;
  friend class QORPLMSemanticRelationData_TS;
  friend class QORA5TCLSRBuilder;
  // The data handle of every relation's context.
  static const QORPLMSemanticRelationData_TS _noContextData;

  QORPLMID_TS _mainID;
  QORPLMSemanticRelationData_TS _mainData;
};
