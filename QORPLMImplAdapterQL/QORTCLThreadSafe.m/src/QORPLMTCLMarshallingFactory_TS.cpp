/*
 * Builds a single PLM identifier from three UUIDs, a type name and a requested classification. The
 * type name is first turned into an interned key, which is then looked up in a process-wide set of
 * names that can be both entity and relation. That set is created on the first lookup, published
 * through an atomic pointer and never changed afterwards, so lookups need no lock.
 */
#include "QORPLMTCLMarshallingFactory_TS.h"

#include "QORPLMID_TS.h"
#include "QORPLMPlatformServices.h"

#include <atomic>
#include <new>

namespace
{
// Open-addressed set of interned type names: key strings compare by pointer, so a lookup is a
// few pointer comparisons with no allocation. Built once, then only read.
struct QORPLMTCLTypeNameSet
{
  // The probe loops stop only at a match or a free slot, so the table must never fill up. With 18
  // names, 46 slots stay free.
  static constexpr unsigned int SlotCount = 64; // power of two, well above the 18 names
  QOROmxKeyString slots[SlotCount];             // null key string: free slot

  void Insert(const QOROmxKeyString& iName)
  {
    // The mask works as a modulo only because SlotCount is a power of two: a hash of 130 starts at
    // slot 2.
    unsigned int i = static_cast<unsigned int>(iName.Hash()) & (SlotCount - 1);
    while (!slots[i].IsNull())
    {
      if (slots[i] == iName)
        return;
      // Wraps at the end of the table: after slot 63 comes slot 0.
      i = (i + 1) & (SlotCount - 1);
    }
    slots[i] = iName;
  }
  bool Contains(const QOROmxKeyString& iName) const
  {
    if (iName.IsNull())
      return false;
    unsigned int i = static_cast<unsigned int>(iName.Hash()) & (SlotCount - 1);
    // Stopping at the first free slot is correct because names are never removed, so no gap can
    // open in a probe chain.
    while (!slots[i].IsNull())
    {
      if (slots[i] == iName)
        return true;
      i = (i + 1) & (SlotCount - 1);
    }
    return false;
  }
};

// Constant-initialised: nothing runs at load. Lives until the process ends.
std::atomic<QORPLMTCLTypeNameSet*> g_bothEntityAndRelation{nullptr};
// Plain counters that order nothing, hence the relaxed updates. If two threads race on the first
// lookup, the result is 2 built and 1 discarded.
std::atomic<int> g_setsBuilt{0};
std::atomic<int> g_setsDiscarded{0};

const char* const k_bothEntityAndRelationNames[] = {
  "Products",
  "Simulation Activity",
  "Simulation Job",
  "Image Holder",
  "IPLMSampleClassRelation",
  "Member List",
  "Simulation Attribute Group",
  "Image",
  "Simulation Category",
  "Simulation Connector",
  "Simulation Template",
  "Viewable",
  "Marketing Preference",
  "Boolean Compatibility Rule",
  "Product Configuration",
  "Simulation Host Group",
  "Simulation Template View",
  "OntoDataRange",
};

const QORPLMTCLTypeNameSet& GetBothEntityAndRelationSet()
{
  // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
  // sees the filled slots.
  QORPLMTCLTypeNameSet* set = g_bothEntityAndRelation.load(std::memory_order_acquire);
  if (set)
    return *set;

  QORPLMTCLTypeNameSet* fresh = new (std::nothrow) QORPLMTCLTypeNameSet();
  if (!fresh)
    QOROmxMemoryManager::OutOfMemory();
  for (const char* name : k_bothEntityAndRelationNames)
    fresh->Insert(QOROmxKeyString::put(name));
  g_setsBuilt.fetch_add(1, std::memory_order_relaxed);

  QORPLMTCLTypeNameSet* expected = nullptr;
  // On failure the exchange writes the winner's pointer into expected, which is why *expected is
  // returned at the end. The acquire order for that case makes the other thread's slots visible
  // here.
  if (g_bothEntityAndRelation.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel,
                                                      std::memory_order_acquire))
    return *fresh;
  // Another thread published first: its set is the one everybody uses.
  delete fresh;
  g_setsDiscarded.fetch_add(1, std::memory_order_relaxed);
  return *expected;
}
} // namespace

HRESULT QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(const QORUuid& iPhysicalId, const QORUuid& iSecondId,
                                                        const QORUuid& iThirdId, const char* iTypeName,
                                                        QORPLMTypeId_Classification iClassification,
                                                        QORPLMID_TS& oID)
{
  return _GetPLMIDFromTCL(iPhysicalId, iSecondId, iThirdId, QOROmxKeyString::put(iTypeName), iClassification, oID);
}

HRESULT QORPLMTCLMarshallingFactory_TS::_GetPLMIDFromTCL(const QORUuid& iPhysicalId, const QORUuid& iSecondId,
                                                         const QORUuid& iThirdId, const QOROmxKeyString& iTypeName,
                                                         QORPLMTypeId_Classification iClassification,
                                                         QORPLMID_TS& oID)
{
  // Returns before oID is touched, so the caller's identifier keeps its earlier value.
  if (iTypeName.IsNull())
    return E_FAIL;
  // The lookup is passed as a callable, so the set is searched, and if necessary built, only when
  // _ChosenClassification invokes it.
  const QORPLMTypeId_Classification classification =
    _ChosenClassification(iClassification, [&] { return _IsBothEntityAndRelation(iTypeName) != 0; });
  const unsigned char flag = 1;
  oID._SetSingle(_StoreName(), flag, iPhysicalId, iSecondId, iThirdId, classification, iTypeName);
  return S_OK;
}

unsigned char QORPLMTCLMarshallingFactory_TS::_IsBothEntityAndRelation(const QOROmxKeyString& iTypeName)
{
  return GetBothEntityAndRelationSet().Contains(iTypeName) ? 1 : 0;
}

// oPublished is null until the first lookup has published a set. The three loads are separate, so
// values read during a first build may not belong to the same moment.
void QORPLMTCLMarshallingFactory_TS::_GetTypeNameSetState(const void*& oPublished, int& oBuilt, int& oDiscarded)
{
  oPublished = g_bothEntityAndRelation.load(std::memory_order_acquire);
  oBuilt = g_setsBuilt.load(std::memory_order_relaxed);
  oDiscarded = g_setsDiscarded.load(std::memory_order_relaxed);
}
