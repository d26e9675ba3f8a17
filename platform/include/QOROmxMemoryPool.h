// Platform stand-in: per-thread reuse of the small blocks that values are made of.
//
// Variant payloads (long texts, lists, maps), key-value blocks and sharable objects (boxes,
// value-type bodies) take their memory here. Blocks up to MaxSmallSize bytes come from 64 KiB pages of one size
// class each, owned by the thread that took them; a thread allocates and frees on its own pages
// without a lock or an atomic operation. A block freed on another thread goes back to its page
// through a lock-free list that the owner collects when its pages run dry. When a thread ends,
// its pages whose blocks are all free are given back at once, the others when their last block
// is freed, wherever that happens. Pages left empty beyond a small reserve per thread are given
// back to the system. Larger blocks go to malloc. The pool serves the platform's own values
// only: the program's operator new and malloc stay untouched.
#pragma once

#include "QORPlatformBase.h"

#include <cstddef>

class QORPLATFORM_API QOROmxMemoryPool
{
public:
  // The allocation entry point of the values: a block of at least iSize bytes, aligned to 16,
  // or null when memory runs out (or the failure hook says so).
  static void* TryAllocate(std::size_t iSize) noexcept;
  // The same, but never null: running out of memory ends in QOROmxMemoryManager::OutOfMemory().
  static void* Allocate(std::size_t iSize)
  {
    void* p = TryAllocate(iSize);
    if (!p)
      QOROmxMemoryManager::OutOfMemory();
    return p;
  }
  // Gives back a block from TryAllocate or Allocate, on any thread; iSize is the size it was
  // asked with. A null block is ignored.
  static void Free(void* iBlock, std::size_t iSize) noexcept;

  // Test hook, off (null) by default: when set, it is called with the size of every allocation
  // and a true result makes that allocation fail, so that tests can fail the Nth one.
  typedef bool (*FailureHook)(std::size_t iSize);
  static void SetFailureHook(FailureHook iHook) noexcept;

  // Pages that hold blocks of some thread, in the whole process (for tests of the give-back).
  static long long PagesInUse() noexcept;
  // False where blocks go straight to malloc (AddressSanitizer builds, so that it keeps
  // watching every value's memory and reporting leaks).
  static bool IsPooling() noexcept;

  static constexpr std::size_t MaxSmallSize = 1024;
};
