#include "QORPlatformStrings.h"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

namespace
{
size_t HashText(const char* iText, size_t iLength)
{
  // FNV-1a: cheap and good enough for type and attribute names.
  size_t h = 1469598103934665603ull;
  for (size_t i = 0; i < iLength; ++i)
  {
    h ^= static_cast<unsigned char>(iText[i]);
    h *= 1099511628211ull;
  }
  return h;
}

struct NullEntryStorage
{
  QOROmxKeyStringEntry entry{HashText("", 0), 0, {'\0'}};
};

// Striped table: a lookup of a text already interned takes only its stripe's shared lock, and
// each thread keeps a small direct-mapped cache in front of it, so that the common case takes
// no lock at all. Entries are never freed: key strings live as long as the process.
constexpr size_t StripeCount = 64;

struct Stripe
{
  std::shared_mutex mutex;
  std::unordered_map<std::string_view, const QOROmxKeyStringEntry*> map;
};

struct Table
{
  Stripe stripes[StripeCount];
  std::atomic<size_t> count{0};
};

Table& GetTable()
{
  static Table* table = new Table(); // never destroyed: key strings may be used at exit
  return *table;
}

constexpr size_t CacheSize = 256;
struct CacheSlot
{
  const QOROmxKeyStringEntry* entry = nullptr;
};
thread_local CacheSlot t_cache[CacheSize];

const QOROmxKeyStringEntry* MakeEntry(const char* iText, size_t iLength, size_t iHash)
{
  void* mem = std::malloc(sizeof(QOROmxKeyStringEntry) + iLength);
  if (!mem)
    QOROmxMemoryManager::OutOfMemory();
  QOROmxKeyStringEntry* e = static_cast<QOROmxKeyStringEntry*>(mem);
  e->hash = iHash;
  e->length = iLength;
  std::memcpy(e->text, iText, iLength);
  e->text[iLength] = '\0';
  return e;
}
} // namespace

const QOROmxKeyStringEntry* QOROmxKeyString::NullEntry()
{
  static NullEntryStorage storage;
  return &storage.entry;
}

QOROmxKeyString QOROmxKeyString::put(const char* iText)
{
  return put(iText, iText ? std::strlen(iText) : 0);
}

QOROmxKeyString QOROmxKeyString::put(const char* iText, size_t iLength)
{
  if (!iText || iLength == 0)
    return QOROmxKeyString();
  size_t h = HashText(iText, iLength);
  CacheSlot& slot = t_cache[(h >> 7) % CacheSize];
  if (slot.entry && slot.entry->hash == h && slot.entry->length == iLength &&
      std::memcmp(slot.entry->text, iText, iLength) == 0)
    return QOROmxKeyString(slot.entry);

  Table& table = GetTable();
  Stripe& stripe = table.stripes[h % StripeCount];
  std::string_view key(iText, iLength);
  {
    std::shared_lock<std::shared_mutex> lock(stripe.mutex);
    auto it = stripe.map.find(key);
    if (it != stripe.map.end())
    {
      slot.entry = it->second;
      return QOROmxKeyString(it->second);
    }
  }
  std::unique_lock<std::shared_mutex> lock(stripe.mutex);
  auto it = stripe.map.find(key);
  if (it != stripe.map.end())
  {
    slot.entry = it->second;
    return QOROmxKeyString(it->second);
  }
  const QOROmxKeyStringEntry* e = MakeEntry(iText, iLength, h);
  stripe.map.emplace(std::string_view(e->text, e->length), e);
  table.count.fetch_add(1, std::memory_order_relaxed);
  slot.entry = e;
  return QOROmxKeyString(e);
}

size_t QOROmxKeyString::InternedCount()
{
  return GetTable().count.load(std::memory_order_relaxed);
}
