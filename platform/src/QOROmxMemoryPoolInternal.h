// Platform stand-in: the memory pool's pages and heaps, and the common paths of allocation and
// give-back inline, for the platform's own values (payloads, sharable objects): their blocks are
// taken and given back several times a row, and a call per block would cost as much as the work.
// Not installed: the layout is the pool's own.
#pragma once

#include "QOROmxMemoryPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QOROMX_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOROMX_POOL_BYPASS 1
#endif
#endif

#pragma GCC visibility push(hidden)
namespace QOROmxPool
{
constexpr std::size_t PageSize = 64 * 1024;
constexpr int PagesPerSegment = 16;
constexpr std::size_t SegmentSize = PageSize * PagesPerSegment;
constexpr std::uintptr_t SegmentMask = ~static_cast<std::uintptr_t>(SegmentSize - 1);
// The headers of a segment's pages, side by side at its start: headers at the start of every
// page would all fall into the same cache sets.
constexpr std::size_t SegmentHeader = 4096;

constexpr unsigned short ClassSizes[] = {16,  32,  48,  64,  80,  96,  112, 128, 160, 192,
                                         224, 256, 320, 384, 448, 512, 640, 768, 896, 1024};
constexpr int ClassCount = sizeof(ClassSizes) / sizeof(ClassSizes[0]);
static_assert(ClassSizes[ClassCount - 1] == QOROmxMemoryPool::MaxSmallSize, "the last class is the largest small block");

// The class of each size in 16-byte units. The other table sends every size to the class past
// the last, which never has a page: while the failure hook is set, allocations find no block on
// the common path and go to the one that asks the hook, without the common path testing for it.
struct ClassOfSize
{
  unsigned char index[QOROmxMemoryPool::MaxSmallSize / 16 + 1];
  constexpr explicit ClassOfSize(bool iNone) : index()
  {
    int c = 0;
    for (std::size_t units = 0; units <= QOROmxMemoryPool::MaxSmallSize / 16; ++units)
    {
      while (ClassSizes[c] < units * 16)
        ++c;
      index[units] = static_cast<unsigned char>(iNone ? ClassCount : c);
    }
  }
};
inline constexpr ClassOfSize ClassTable(false);
inline constexpr ClassOfSize NoClassTable(true);

struct Block
{
  Block* next;
};

// The header of a page. Only the owner thread touches free, bump, used and the list links;
// other threads push onto remote. After the owner has ended, remote holds the Abandoned mark and
// live counts the blocks still out. Neighbouring pages may belong to other threads, and the
// processors fetch the cache line next to one in use: 128 bytes apart, two owners still took
// each other's lines on every allocation, so each header has 256 bytes to itself (the 16 fill
// the segment's header).
struct alignas(256) Page
{
  Block* free;
  char* bump;
  char* end;
  char* area; // where the page's blocks start
  Page* prev;
  Page* next;
  unsigned long long owner;
  unsigned int used;
  unsigned int blockSize;
  unsigned char sizeClass;
  bool full;
  std::atomic<std::uintptr_t> remote;
  std::atomic<long long> live;
};
struct Segment
{
  Page pages[PagesPerSegment];
};
static_assert(sizeof(Segment) <= SegmentHeader, "the headers fit before the first page's blocks");

struct PageList
{
  Page* head = nullptr;
  void Push(Page* p)
  {
    p->prev = nullptr;
    p->next = head;
    if (head)
      head->prev = p;
    head = p;
  }
  void Remove(Page* p)
  {
    if (p->prev)
      p->prev->next = p->next;
    else
      head = p->next;
    if (p->next)
      p->next->prev = p->prev;
    p->prev = p->next = nullptr;
  }
};

// The head of the available pages, the page allocated from, counts one block more than it has
// out: a block given back to it never leaves it empty, so that its give-back takes the common
// path even when the rows take and give back its every block.
struct SizeClassPages
{
  PageList available; // the head is the page allocated from
  PageList full;

  void PushAvailable(Page* p)
  {
    if (available.head)
      --available.head->used;
    available.Push(p);
    ++p->used;
  }
  void RemoveAvailable(Page* p)
  {
    if (available.head != p)
    {
      available.Remove(p);
      return;
    }
    --p->used;
    available.Remove(p);
    if (available.head)
      ++available.head->used;
  }
};

struct Heap
{
  unsigned long long id;
  SizeClassPages classes[ClassCount + 1]; // the last one stays without pages
  PageList empty;
  int emptyCount;
};

// The thread's heap and its id (0 while it has none): a page belongs to the thread whose heap id
// it carries. Plain thread-locals of the initial-exec model, so that reading them is one load.
extern __thread Heap* t_heap __attribute__((tls_model("initial-exec")));
extern __thread unsigned long long t_heapId __attribute__((tls_model("initial-exec")));
extern std::atomic<QOROmxMemoryPool::FailureHook> g_failureHook;
// ClassTable.index, or NoClassTable.index while the failure hook is set.
extern std::atomic<const unsigned char*> g_classOfUnits;

// Everything the inline paths leave: the failure hook, large blocks, a thread's first block, a
// page run dry; a block of another thread, or one that empties its page or ends its being full.
void* AllocateOther(std::size_t iSize) noexcept;
void FreeOther(Page* iPage, void* iBlock) noexcept;

inline Page* PageOf(void* iBlock)
{
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(iBlock);
  Segment* segment = reinterpret_cast<Segment*>(address & SegmentMask);
  return &segment->pages[(address & ~SegmentMask) / PageSize];
}

// A block from the current page of the size's class, or null when that takes more (then
// TryAllocate below does it): no call, so that callers keep their own common path short.
inline void* TryTake(std::size_t iSize) noexcept
{
#if !defined(QOROMX_POOL_BYPASS)
  Heap* h = t_heap;
  if (__builtin_expect(h != nullptr && iSize <= QOROmxMemoryPool::MaxSmallSize, 1))
  {
    Page* p = h->classes[g_classOfUnits.load(std::memory_order_relaxed)[(iSize + 15) / 16]].available.head;
    if (__builtin_expect(p != nullptr, 1))
    {
      if (Block* b = p->free)
      {
        p->free = b->next;
        ++p->used;
        return b;
      }
      if (p->bump < p->end)
      {
        void* r = p->bump;
        p->bump += p->blockSize;
        ++p->used;
        return r;
      }
    }
  }
#else
  (void)iSize;
#endif
  return nullptr;
}

inline void* TryAllocate(std::size_t iSize) noexcept
{
  if (void* p = TryTake(iSize))
    return p;
  return AllocateOther(iSize);
}

// iBlock is not null.
inline void Free(void* iBlock, std::size_t iSize) noexcept
{
#if defined(QOROMX_POOL_BYPASS)
  (void)iSize;
  std::free(iBlock);
#else
  if (__builtin_expect(iSize > QOROmxMemoryPool::MaxSmallSize, 0))
  {
    std::free(iBlock);
    return;
  }
  Page* p = PageOf(iBlock);
  // A block of this thread's page that neither empties the page nor ends its being full.
  if (__builtin_expect(p->owner == t_heapId && p->used > 1 && !p->full, 1))
  {
    Block* b = static_cast<Block*>(iBlock);
    b->next = p->free;
    p->free = b;
    --p->used;
    return;
  }
  FreeOther(p, iBlock);
#endif
}
} // namespace QOROmxPool
#pragma GCC visibility pop
