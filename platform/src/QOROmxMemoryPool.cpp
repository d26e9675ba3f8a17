#include "QOROmxMemoryPoolInternal.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace QOROmxPool
{
__thread Heap* t_heap = nullptr;
__thread unsigned long long t_heapId = 0;
std::atomic<QOROmxMemoryPool::FailureHook> g_failureHook{nullptr};
std::atomic<const unsigned char*> g_classOfUnits{ClassTable.index};
} // namespace QOROmxPool

namespace
{
using namespace QOROmxPool;

// Empty pages a thread keeps for its next rows before giving them to the process reserve.
constexpr int EmptyPagesKept = 16;
constexpr std::uintptr_t Abandoned = 1;

std::atomic<unsigned long long> g_nextHeapId{1};
std::atomic<long long> g_pagesInUse{0};

// The process reserve of empty pages, and the segments they are cut from. Only page events
// (a page filled up or emptied) take this lock, never a block's allocation.
std::mutex g_reserveMutex;
Page* g_reserve = nullptr;
long long g_reserveCount = 0;

// Threads that have already given back their heap (their last thread-local destructors may
// still make values) share one heap under a lock.
std::mutex g_sharedMutex;
Heap* g_sharedHeap = nullptr;

__attribute__((tls_model("initial-exec"))) thread_local bool t_heapGone = false;

pthread_key_t g_heapKey;
std::once_flag g_heapKeyOnce;

char* PageEnd(const Page* p)
{
  std::uintptr_t area = reinterpret_cast<std::uintptr_t>(p->area);
  return reinterpret_cast<char*>((area & ~static_cast<std::uintptr_t>(PageSize - 1)) + PageSize);
}

// A new segment, aligned to its size, its pages in the reserve. Caller holds g_reserveMutex.
bool MapSegment()
{
  std::size_t length = SegmentSize * 2;
  void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return false;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t first = (start + SegmentSize - 1) & SegmentMask;
  std::size_t head = first - start;
  if (head)
    munmap(raw, head);
  std::size_t tail = SegmentSize - head;
  if (tail)
    munmap(reinterpret_cast<void*>(first + SegmentSize), tail);
  Segment* segment = reinterpret_cast<Segment*>(first);
  char* base = reinterpret_cast<char*>(first);
  for (int i = PagesPerSegment - 1; i >= 0; --i)
  {
    Page* p = &segment->pages[i];
    p->area = base + PageSize * static_cast<std::size_t>(i) + (i == 0 ? SegmentHeader : 0);
    p->next = g_reserve;
    g_reserve = p;
    ++g_reserveCount;
  }
  return true;
}

Page* TakeReservePage()
{
  std::lock_guard<std::mutex> lock(g_reserveMutex);
  if (!g_reserve && !MapSegment())
    return nullptr;
  Page* p = g_reserve;
  g_reserve = p->next;
  --g_reserveCount;
  return p;
}

// A page none of whose blocks is out: its memory goes back to the system, the page to the
// reserve (segments stay mapped: only their headers stay resident).
void GiveBackPage(Page* p)
{
  g_pagesInUse.fetch_sub(1, std::memory_order_relaxed);
  madvise(p->area, static_cast<std::size_t>(PageEnd(p) - p->area), MADV_DONTNEED);
  std::lock_guard<std::mutex> lock(g_reserveMutex);
  p->next = g_reserve;
  g_reserve = p;
  ++g_reserveCount;
}

void InitPage(Page* p, Heap* h, int iClass)
{
  p->free = nullptr;
  p->blockSize = ClassSizes[iClass];
  p->bump = p->area;
  p->end = p->bump + static_cast<std::size_t>(PageEnd(p) - p->area) / p->blockSize * p->blockSize;
  p->prev = p->next = nullptr;
  p->owner = h->id;
  p->used = 0;
  p->sizeClass = static_cast<unsigned char>(iClass);
  p->full = false;
  new (&p->remote) std::atomic<std::uintptr_t>(0);
  new (&p->live) std::atomic<long long>(0);
}

// Takes the blocks other threads gave back to the owner's page.
void Collect(Page* p)
{
  if (!p->remote.load(std::memory_order_relaxed))
    return;
  Block* b = reinterpret_cast<Block*>(p->remote.exchange(0, std::memory_order_acquire));
  if (!b)
    return;
  unsigned int n = 1;
  Block* last = b;
  while (last->next)
  {
    last = last->next;
    ++n;
  }
  last->next = p->free;
  p->free = b;
  p->used -= n;
}

void KeepEmptyPage(Heap* h, SizeClassPages& ioPages, Page* p)
{
  if (p->full)
    ioPages.full.Remove(p);
  else
    ioPages.RemoveAvailable(p);
  if (h->emptyCount < EmptyPagesKept)
  {
    h->empty.Push(p);
    ++h->emptyCount;
    return;
  }
  GiveBackPage(p);
}

void* AllocateInHeap(Heap* h, int iClass)
{
  SizeClassPages& pages = h->classes[iClass];
  // Pages that ran dry move to the full list, unless other threads have given blocks back.
  while (Page* p = pages.available.head)
  {
    Collect(p);
    if (p->free || p->bump < p->end)
      break;
    pages.RemoveAvailable(p);
    p->full = true;
    pages.full.Push(p);
  }
  if (!pages.available.head)
  {
    for (Page* p = pages.full.head; p;)
    {
      Page* next = p->next;
      if (p->remote.load(std::memory_order_relaxed))
      {
        Collect(p);
        pages.full.Remove(p);
        p->full = false;
        pages.PushAvailable(p);
      }
      p = next;
    }
  }
  Page* p = pages.available.head;
  if (!p)
  {
    p = h->empty.head;
    if (p)
    {
      h->empty.Remove(p);
      --h->emptyCount;
    }
    else
    {
      p = TakeReservePage();
      if (!p)
        return nullptr;
      g_pagesInUse.fetch_add(1, std::memory_order_relaxed);
    }
    InitPage(p, h, iClass);
    pages.PushAvailable(p);
  }
  ++p->used;
  if (Block* b = p->free)
  {
    p->free = b->next;
    return b;
  }
  void* r = p->bump;
  p->bump += p->blockSize;
  return r;
}

void FreeInHeap(Heap* h, Page* p, void* iBlock)
{
  Block* b = static_cast<Block*>(iBlock);
  b->next = p->free;
  p->free = b;
  SizeClassPages& pages = h->classes[p->sizeClass];
  if (--p->used == 0 && pages.available.head != p)
  {
    KeepEmptyPage(h, pages, p);
    return;
  }
  if (p->full)
  {
    pages.full.Remove(p);
    p->full = false;
    // Behind the page allocated from, so that the next rows fill one page before another.
    Page* head = pages.available.head;
    if (!head)
      pages.PushAvailable(p);
    else
    {
      p->prev = head;
      p->next = head->next;
      if (head->next)
        head->next->prev = p;
      head->next = p;
    }
  }
}

void FreeRemote(Page* p, void* iBlock)
{
  Block* b = static_cast<Block*>(iBlock);
  std::uintptr_t old = p->remote.load(std::memory_order_relaxed);
  for (;;)
  {
    if (old == Abandoned)
    {
      if (p->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        GiveBackPage(p);
      return;
    }
    b->next = reinterpret_cast<Block*>(old);
    if (p->remote.compare_exchange_weak(old, reinterpret_cast<std::uintptr_t>(b), std::memory_order_release,
                                        std::memory_order_relaxed))
      return;
  }
}

// The owner has ended: the page goes back now if nothing is out, otherwise with its last block.
void Abandon(Page* p)
{
  Collect(p);
  if (p->used == 0)
  {
    GiveBackPage(p);
    return;
  }
  Block* late = reinterpret_cast<Block*>(p->remote.exchange(Abandoned, std::memory_order_acq_rel));
  long long out = p->used;
  for (; late; late = late->next)
    --out;
  if (p->live.fetch_add(out, std::memory_order_acq_rel) + out == 0)
    GiveBackPage(p);
}

void DestroyHeap(void* iHeap)
{
  Heap* h = static_cast<Heap*>(iHeap);
  t_heap = nullptr;
  t_heapId = 0;
  t_heapGone = true;
  for (SizeClassPages& pages : h->classes)
  {
    while (Page* p = pages.available.head)
    {
      pages.RemoveAvailable(p);
      Abandon(p);
    }
    while (Page* p = pages.full.head)
    {
      pages.full.Remove(p);
      Abandon(p);
    }
  }
  while (Page* p = h->empty.head)
  {
    h->empty.Remove(p);
    GiveBackPage(p);
  }
  std::free(h);
}

Heap* NewHeap()
{
  Heap* h = static_cast<Heap*>(std::calloc(1, sizeof(Heap)));
  if (h)
    h->id = g_nextHeapId.fetch_add(1, std::memory_order_relaxed);
  return h;
}

// (Unused where blocks go straight to malloc.)
[[maybe_unused]] void* AllocateSlow(int iClass)
{
  if (!t_heapGone)
  {
    std::call_once(g_heapKeyOnce, [] { pthread_key_create(&g_heapKey, DestroyHeap); });
    if (Heap* h = NewHeap())
    {
      if (pthread_setspecific(g_heapKey, h) == 0)
      {
        t_heap = h;
        t_heapId = h->id;
        return AllocateInHeap(h, iClass);
      }
      std::free(h);
    }
  }
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  if (!g_sharedHeap)
    g_sharedHeap = NewHeap();
  return g_sharedHeap ? AllocateInHeap(g_sharedHeap, iClass) : nullptr;
}
} // namespace

// Everything but a block from the current page of the class: the failure hook, large blocks,
// a thread's first block, a page run dry. Kept apart so that the common path stays short.
__attribute__((noinline)) void* QOROmxPool::AllocateOther(std::size_t iSize) noexcept
{
  if (QOROmxMemoryPool::FailureHook hook = g_failureHook.load(std::memory_order_relaxed))
    if (hook(iSize))
      return nullptr;
#if defined(QOROMX_POOL_BYPASS)
  return std::malloc(iSize ? iSize : 1);
#else
  if (iSize > QOROmxMemoryPool::MaxSmallSize)
    return std::malloc(iSize);
  int c = ClassTable.index[(iSize + 15) / 16];
  if (Heap* h = t_heap)
    return AllocateInHeap(h, c);
  return AllocateSlow(c);
#endif
}

__attribute__((noinline)) void QOROmxPool::FreeOther(Page* p, void* iBlock) noexcept
{
  Heap* h = t_heap;
  if (h && p->owner == h->id)
    FreeInHeap(h, p, iBlock);
  else
    FreeRemote(p, iBlock);
}

void* QOROmxMemoryPool::TryAllocate(std::size_t iSize) noexcept
{
  return QOROmxPool::TryAllocate(iSize);
}

void QOROmxMemoryPool::Free(void* iBlock, std::size_t iSize) noexcept
{
  if (iBlock)
    QOROmxPool::Free(iBlock, iSize);
}

void QOROmxMemoryPool::SetFailureHook(FailureHook iHook) noexcept
{
  g_failureHook.store(iHook, std::memory_order_relaxed);
  g_classOfUnits.store(iHook ? NoClassTable.index : ClassTable.index, std::memory_order_relaxed);
}

long long QOROmxMemoryPool::PagesInUse() noexcept
{
  return g_pagesInUse.load(std::memory_order_relaxed);
}

bool QOROmxMemoryPool::IsPooling() noexcept
{
#if defined(QOROMX_POOL_BYPASS)
  return false;
#else
  return true;
#endif
}
