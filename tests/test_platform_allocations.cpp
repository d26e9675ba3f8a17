// The per-row operations of the platform allocate nothing: reading fields through the
// attribute map, copying variants, interning known texts, looking up type names and
// streaming into an inactive trace. Global operator new is counted in this executable only.
#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "test_support.h"

namespace
{
// Atomic because operator new can be called from any thread. The constant initial value makes it
// usable by allocations that run before main.
std::atomic<long> g_allocations{0};
}

#if !defined(QORTCL_THREAD_SANITIZER)
// A request for 0 bytes becomes 1, because malloc(0) may return null and this operator must not.
// When memory runs out it aborts instead of throwing std::bad_alloc.
void* operator new(std::size_t iSize)
{
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(iSize ? iSize : 1))
    return p;
  std::abort();
}
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept
{
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(iSize ? iSize : 1);
}
// Forwards to the operator above, so array allocations are counted once.
void* operator new[](std::size_t iSize) { return operator new(iSize); }
// The deletes must be replaced together with the news, since memory from malloc has to go back
// through free.
void operator delete(void* iPtr) noexcept { std::free(iPtr); }
void operator delete(void* iPtr, std::size_t) noexcept { std::free(iPtr); }
void operator delete[](void* iPtr) noexcept { std::free(iPtr); }
void operator delete[](void* iPtr, std::size_t) noexcept { std::free(iPtr); }
#endif

namespace
{
// Gives the allocations made since its construction, by any thread. Direct malloc calls are not
// seen.
class AllocationCounter
{
public:
  AllocationCounter() : _start(g_allocations.load()) {}
  long Count() const { return g_allocations.load() - _start; }

private:
  long _start;
};
} // namespace

TEST(PlatformAllocations, PerRowOperationsAllocateNothing)
{
#if defined(QORTCL_THREAD_SANITIZER)
  // Without the replaced operators the count would stay 0 and the test would pass without checking
  // anything.
  GTEST_SKIP() << "operator new belongs to the ThreadSanitizer runtime here";
#endif
  QOROmxArray<QORA5::FieldDescription> descs;
  for (const char* name : {"Type", "PathOrders", "PathElements", "Roles"})
    descs.Append(QORA5::FieldDescription(name, QORA5::FieldText));
  QORTCLMapAttrNameWithPos map(descs, 2, 3);
  QORA5::CsvRow row;
  row.AppendData(QOROmxAny("a type name that is longer than the inline room"));
  QOROmxAny orders;
  for (int i = 0; i < 10; ++i)
    orders.Append(QOROmxAny(i));
  row.AppendData(orders);
  row.AppendData(QOROmxAny("e"));
  row.AppendData(QOROmxAny("r"));
  // Both singletons are fetched before counting starts, so any set-up on first use is not charged
  // to the loop.
  const QORPLMDicPathTypeCstDef& dic = QORPLMDicPathTypeCstDef::s();
  QORPLMTarvikHardCoding& typeNames = QORPLMTarvikHardCoding::get();
  typeNames.ResetToDefault();
  (void)QOROmxKeyString::put("Products"); // interned once beforehand
  QORAsync::Trace trace("ADP", 0, nullptr);
  ASSERT_FALSE(QORAsync::IsTraceActive());
  QOROmxArray<QOROmxKeyString> names;
  QOROmxAny value;

  // Everything above may allocate. From here on even the first pass must not, including the one
  // that fills the still empty names.
  AllocationCounter counter;
  for (int i = 0; i < 100; ++i)
  {
    ASSERT_EQ(map.GetValue(row, dic.PathOrders, value), S_OK);
    ASSERT_NE(map.Find(row, dic.Roles), nullptr);
    // The failing lookup is held to the same rule as the successful ones.
    ASSERT_EQ(map.GetValue(row, dic.IDRel, value), E_FAIL);
    map.ListAttribute(names);
    QOROmxAny copy(row.GetData(1));
    QOROmxAny listCopy = value;
    int n = 0;
    listCopy[3].GetInteger(n);
    ASSERT_EQ(dic.IsMandAttr(dic.Roles, 0, 0), 0);
    ASSERT_NE(typeNames.LookupTypeName("ProductsAlias"), nullptr);
    ASSERT_EQ(QOROmxKeyString::put("Products"), QOROmxKeyString::put(std::string_view("Products")));
    trace.StartNewTrace(1) << "row " << i << ": " << row << QORAsync::EoT;
  }
  EXPECT_EQ(counter.Count(), 0);
  // Still 3 after 100 calls, so ListAttribute replaces the content of its output instead of adding
  // to it.
  EXPECT_EQ(names.Size(), 3);
}
