/*
 * Keeps one process-wide flag in a relaxed atomic: threads may set and read it without a lock,
 * ordering no other memory.
 */
#include "QORBrisolLevel.h"

#include <atomic>

namespace
{
std::atomic<bool> g_instanceTypeMappingSuppressed{false};
}

unsigned char QORBrisolLevel::InstanceTypeMappingSuppressed()
{
  return g_instanceTypeMappingSuppressed.load(std::memory_order_relaxed) ? 1 : 0;
}

void QORBrisolLevel::SetInstanceTypeMappingSuppressed(bool iOn)
{
  g_instanceTypeMappingSuppressed.store(iOn, std::memory_order_relaxed);
}
