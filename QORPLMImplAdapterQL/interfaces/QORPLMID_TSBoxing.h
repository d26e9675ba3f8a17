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

#include "QOROmxAny.h"
#include "QOROmxMemoryPool.h"

#include <new>

// {2E07CED8-9908-4803-B9F3-7777462855BD}
constexpr GUID IID_QORPLMID_TSBoxing = {0x2E07CED8, 0x9908, 0x4803, {0xB9, 0xF3, 0x77, 0x77, 0x46, 0x28, 0x55, 0xBD}};

class QORTCLTHREADSAFE_API QORPLMID_TSBoxing final : public QOROmxSharable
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
  // As the sharable base's (the last one destroys the box).
  unsigned long Release() override;

  // Inline: the last Release destroys the box without calling out for it.
  ~QORPLMID_TSBoxing() override = default;

  // A box is made and freed for every element of every path: straight from the pool.
  static void* operator new(std::size_t iSize) { return QOROmxMemoryPool::Allocate(iSize); }
  static void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept
  {
    return QOROmxMemoryPool::TryAllocate(iSize);
  }
  // A box goes back where it was made: to the pool, or (made by the parser in the block of the
  // list that holds it) as the list block's share.
  static void operator delete(QORPLMID_TSBoxing* iBox, std::destroying_delete_t) noexcept
  {
    const bool inListBlock = iBox->_inListBlock;
    iBox->~QORPLMID_TSBoxing();
    if (inListBlock)
      QOROmxAny::ReleaseObjectRoom(iBox);
    else
      QOROmxMemoryPool::Free(iBox, sizeof(QORPLMID_TSBoxing));
  }

private:
  friend class QORA5SRParser;
  // The one simple identifier of these fields, built in its place (flag 1, the type name
  // interned already): the parser's fields, classified by the marshalling factory's rule.
  QORPLMID_TSBoxing(const QOROmxKeyString& iStoreName, const QORUuid& iPhysicalId, const QORUuid& iSecondId,
                    const QORUuid& iThirdId, QORPLMTypeId_Classification iClassification,
                    const QOROmxKeyString& iTypeName)
    : _id(iStoreName, 1, iPhysicalId, iSecondId, iThirdId, iClassification, iTypeName)
  {
  }

  // Made in a list's object room (QOROmxAny::MakeEmptyListWithObject).
  static void* operator new(std::size_t, void* iRoom) noexcept { return iRoom; }

  const QORPLMID_TS _id;
  bool _inListBlock = false;
};
