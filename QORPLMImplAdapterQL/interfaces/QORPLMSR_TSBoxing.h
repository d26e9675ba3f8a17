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
// relation taken out of it. A relation processor makes each box in one block with the body of
// its relation data: the block is given back with the last of the two, so a relation taken
// out of the box keeps its data as before.
#pragma once

#include "QORPLMSemanticRelation_TS.h"

#include <cstddef>
#include <new>

// {F8E9C6CE-CB85-4938-98E1-7D21CED89421}
constexpr GUID IID_QORPLMSR_TSBoxing = {0xF8E9C6CE, 0xCB85, 0x4938, {0x98, 0xE1, 0x7D, 0x21, 0xCE, 0xD8, 0x94, 0x21}};

class QORTCLTHREADSAFE_API QORPLMSR_TSBoxing final : public QOROmxSharable
{
public:
  explicit QORPLMSR_TSBoxing(const QORPLMSemanticRelation_TS& iSR);
  // The relation of this identifier and data made in the box, taking both over (iID is left
  // null, iData empty).
  QORPLMSR_TSBoxing(QORPLMID_TS&& iID, QORPLMSemanticRelationData_TS&& iData);
  // A new box with a copy of the relation (sharing its data body).
  QORPLMSR_TSBoxing(const QORPLMSR_TSBoxing& iBox);
  QORPLMSR_TSBoxing& operator=(const QORPLMSR_TSBoxing&) = delete;

  // The box's end, when its last reference goes: a box made in one block with its data body
  // drops its reference on the body only once it is destroyed, and the body gives the block
  // back. A box whose construction fails is given back through the usual form.
  static void operator delete(QORPLMSR_TSBoxing* iBox, std::destroying_delete_t);
  static void operator delete(void* iBlock, std::size_t iSize) noexcept;
  // The memory pool, as for every sharable object, paired with the usual delete above.
  static void* operator new(std::size_t iSize);
  static void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept;

  const QORPLMSemanticRelation_TS& GetSR_TS() const { return _sr; }

  // For IID_QORPLMSR_TSBoxing: one more reference, the box itself in *oPtr, S_OK (E_INVALIDARG
  // for a null oPtr). Otherwise the sharable base's answer.
  HRESULT QueryInterface(const GUID& iIID, void** oPtr) override;

  ~QORPLMSR_TSBoxing() override;

private:
  // The block of a box and its data body is made by the relation data, and its relation
  // identifier set by the relation builder, before the box is handed out.
  friend class QORPLMSemanticRelationData_TS;
  friend class QORA5TCLSRBuilder;
  // An empty relation, in the block of its data body.
  struct _InBlockOfData
  {
  };
  explicit QORPLMSR_TSBoxing(_InBlockOfData) noexcept : _inBlockOfData(true) {}

  // Never changed once the box is handed out.
  QORPLMSemanticRelation_TS _sr;
  const bool _inBlockOfData = false;
};
