/*
 * Counts heap requests by standing in front of the C library: malloc, calloc and realloc each add
 * one to a counter of the calling thread, then forward to the __libc_ entry point. The replaced
 * operator new goes through this malloc, so one new raises both counters. Releases are not
 * counted, so the figures only grow; measure a stretch of code by the difference of two readings.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The replacements need these names: calling malloc from within malloc would recurse without end.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace
{
// Trivial thread-locals of the executable: reading them never allocates.
thread_local uint64_t tAllocations = 0;
thread_local uint64_t tNews = 0;
} // namespace

uint64_t QORBench::ThreadAllocations() { return tAllocations; }
uint64_t QORBench::ThreadNews() { return tNews; }

extern "C" void* malloc(size_t iSize)
{
  ++tAllocations;
  return __libc_malloc(iSize);
}

extern "C" void* calloc(size_t iCount, size_t iSize)
{
  ++tAllocations;
  return __libc_calloc(iCount, iSize);
}

extern "C" void* realloc(void* iPtr, size_t iSize)
{
  // Counted even when the block is resized in place.
  ++tAllocations;
  return __libc_realloc(iPtr, iSize);
}

extern "C" void free(void* iPtr) { __libc_free(iPtr); }

namespace
{
void* CountedNew(std::size_t iSize)
{
  ++tNews;
  // A size of 0 asks for one byte, because new must return a non-null pointer even then.
  void* p = malloc(iSize ? iSize : 1);
  if (!p)
    std::abort(); // the suite cannot go on without memory; nothing throws here
  return p;
}
} // namespace

void* operator new(std::size_t iSize) { return CountedNew(iSize); }
void* operator new[](std::size_t iSize) { return CountedNew(iSize); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept
{
  // Failure returns null here instead of stopping the process.
  ++tNews;
  return malloc(iSize ? iSize : 1);
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept
{
  ++tNews;
  return malloc(iSize ? iSize : 1);
}
void operator delete(void* iPtr) noexcept { free(iPtr); }
void operator delete[](void* iPtr) noexcept { free(iPtr); }
void operator delete(void* iPtr, std::size_t) noexcept { free(iPtr); }
void operator delete[](void* iPtr, std::size_t) noexcept { free(iPtr); }
