#include "QORPlatformStrings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

// Interning. The table is striped (64 stripes, each behind a shared mutex) and each thread
// keeps a small direct-mapped cache of the entries it met last in front of it, indexed without
// hashing the whole text, so that the same type names met on every row take no lock and are
// not hashed again.
//
// Lifetime. An entry counts the handles that refer to it and is freed with the last one, so
// names that come from reply data do not accumulate. Entries in steady use (met or copied
// UsesForPermanent times) become permanent while a budget lasts: they are never freed and
// their handles no longer touch the counts, which keeps the common names of a reply free of
// shared atomic traffic on every thread. Dictionary keys are permanent from the start.

namespace
{
inline uint64_t Load64(const char* iText)
{
  uint64_t v;
  std::memcpy(&v, iText, 8);
  return v;
}

// Up to 8 bytes, zero-padded.
inline uint64_t LoadShort(const char* iText, size_t iLength)
{
  uint64_t v = 0;
  std::memcpy(&v, iText, iLength);
  return v;
}

inline uint64_t Mix(uint64_t iA, uint64_t iB)
{
  __uint128_t m = static_cast<__uint128_t>(iA ^ 0xa0761d6478bd642full) * (iB ^ 0xe7037ed1a0b428dbull);
  return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
}

// Index of a text's slot in the thread cache: its length and its first and last 8 bytes, so
// that a cache lookup costs the same for any length.
inline size_t CacheIndexOf(const char* iText, size_t iLength)
{
  uint64_t first, last;
  if (iLength >= 8)
  {
    first = Load64(iText);
    last = Load64(iText + iLength - 8);
  }
  else
  {
    first = LoadShort(iText, iLength);
    last = 0;
  }
  return static_cast<size_t>(Mix(first ^ iLength, last) >> 56);
}

// Budget of the entries that become permanent by steady use, in bytes; entries beyond it stay
// counted, so no input can make the table grow without bound.
constexpr size_t SteadyUseBudget = size_t(4) << 20;
std::atomic<size_t> g_steadyUseBytes{0};

// Hashes of texts whose entry was freed lately. A text interned again soon after its entry
// went is a name that recurs (whose handles all happen to go between rows): its new entry is
// permanent at once, within the budget, rather than being freed and made again on every row.
constexpr size_t RecentlyFreedSize = 4096;
std::atomic<size_t> g_recentlyFreed[RecentlyFreedSize];

bool TakeSteadyUseBudget(const QOROmxKeyStringEntry* iEntry);

constexpr size_t StripeCount = 64;

struct Stripe
{
  std::shared_mutex mutex;
  std::unordered_map<std::string_view, QOROmxKeyStringEntry*> map;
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

size_t EntryBytes(const QOROmxKeyStringEntry* iEntry)
{
  // The entry and its node in the table.
  return sizeof(QOROmxKeyStringEntry) + iEntry->length + 64;
}

QOROmxKeyStringEntry* MakeEntry(const char* iText, size_t iLength, size_t iHash, bool iPermanent)
{
  size_t size = sizeof(QOROmxKeyStringEntry) + iLength;
  void* mem = QOROmxMemoryManager::TestAllocationFails(size) ? nullptr : std::malloc(size);
  if (!mem)
    QOROmxMemoryManager::OutOfMemory();
  QOROmxKeyStringEntry* e = static_cast<QOROmxKeyStringEntry*>(mem);
  e->hash = iHash;
  e->length = iLength;
  new (&e->counts) std::atomic<uint64_t>(0);
  new (&e->permanent) std::atomic<bool>(iPermanent);
  std::memcpy(e->text, iText, iLength);
  e->text[iLength] = '\0';
  return e;
}

// One more reference (and use) of an entry found in the table, unless its last reference is
// already gone (it is being freed): then false.
bool TryAcquire(QOROmxKeyStringEntry* iEntry)
{
  if (iEntry->permanent.load(std::memory_order_acquire))
    return true;
  uint64_t c = iEntry->counts.load(std::memory_order_relaxed);
  do
  {
    if ((c & 0xffffffffu) == 0)
      return iEntry->permanent.load(std::memory_order_acquire);
  } while (!iEntry->counts.compare_exchange_weak(c, c + (uint64_t(1) << 32) + 1, std::memory_order_relaxed));
  return true;
}

// The cache is plain thread-local data (initial-exec: no call to reach it from this shared
// library); an object with a destructor is touched on the first miss only, so that the cache's
// references are given back when the thread ends.
constexpr size_t CacheSize = 256;
enum : unsigned char
{
  CacheFresh,
  CacheInUse,
  CacheGone
};
__attribute__((tls_model("initial-exec"))) thread_local const QOROmxKeyStringEntry* t_cache[CacheSize];
__attribute__((tls_model("initial-exec"))) thread_local unsigned char t_cacheState = CacheFresh;
} // namespace

struct QOROmxKeyStringThreadCache
{
  bool live = true;
  ~QOROmxKeyStringThreadCache()
  {
    t_cacheState = CacheGone;
    for (const QOROmxKeyStringEntry*& e : t_cache)
      if (e)
        QOROmxKeyString::_Drop(std::exchange(e, nullptr));
  }
};

namespace
{
thread_local QOROmxKeyStringThreadCache t_cacheOwner;

// True when the thread's cache may be used.
bool CacheUsable()
{
  if (t_cacheState == CacheInUse)
    return true;
  if (t_cacheState == CacheGone)
    return false;
  // Reaching it constructs it, so that its destructor runs at the thread's end.
  if (!t_cacheOwner.live)
    return false;
  t_cacheState = CacheInUse;
  return true;
}
} // namespace

QOROmxKeyStringEntry QOROmxKeyString::s_nullEntry{0, 0, {0}, {true}, {'\0'}};

size_t QOROmx::HashText(const char* iText, size_t iLength)
{
  uint64_t h = 0x9e3779b97f4a7c15ull ^ iLength;
  size_t i = 0;
  for (; i + 16 <= iLength; i += 16)
    h = Mix(Load64(iText + i) ^ h, Load64(iText + i + 8) ^ 0x8ebc6af09c88c6e3ull);
  if (i + 8 <= iLength)
  {
    h = Mix(Load64(iText + i) ^ h, 0x589965cc75374cc3ull);
    i += 8;
  }
  if (i < iLength)
    h = Mix(LoadShort(iText + i, iLength - i) ^ h, 0x1d8e4e27c47d124full);
  return static_cast<size_t>(Mix(h, 0x9e3779b97f4a7c15ull ^ iLength));
}

const QOROmxKeyStringEntry* QOROmxKeyString::NullEntry()
{
  return &s_nullEntry;
}

QOROmxKeyString QOROmxKeyString::put(const char* iText)
{
  return put(iText, iText ? std::strlen(iText) : 0);
}

QOROmxKeyString QOROmxKeyString::put(const char* iText, size_t iLength)
try
{
  if (!iText || iLength == 0)
    return QOROmxKeyString();
  // A slot holds an entry only while the cache is in use.
  const QOROmxKeyStringEntry** slot = &t_cache[CacheIndexOf(iText, iLength)];
  const QOROmxKeyStringEntry* cached = *slot;
  if (cached && cached->length == iLength && std::memcmp(cached->text, iText, iLength) == 0)
  {
    _Acquire(cached); // the cache's own reference keeps it alive meanwhile
    return QOROmxKeyString(cached);
  }
  if (!CacheUsable())
    slot = nullptr;

  const size_t h = QOROmx::HashText(iText, iLength);
  Table& table = GetTable();
  Stripe& stripe = table.stripes[h % StripeCount];
  std::string_view key(iText, iLength);
  QOROmxKeyStringEntry* found = nullptr;
  {
    std::shared_lock<std::shared_mutex> lock(stripe.mutex);
    auto it = stripe.map.find(key);
    if (it != stripe.map.end() && TryAcquire(it->second))
      found = it->second;
  }
  if (!found)
  {
    std::unique_lock<std::shared_mutex> lock(stripe.mutex);
    auto it = stripe.map.find(key);
    if (it != stripe.map.end() && TryAcquire(it->second))
      found = it->second;
    else
    {
      // Absent, or its last reference is gone and its owner is about to free it: a new entry
      // takes its place in the table.
      std::atomic<size_t>& recent = g_recentlyFreed[(h >> 20) % RecentlyFreedSize];
      const bool recurs = recent.load(std::memory_order_relaxed) == h;
      found = MakeEntry(iText, iLength, h, false);
      found->counts.store(OneUse | OneReference, std::memory_order_relaxed);
      if (recurs && TakeSteadyUseBudget(found))
        found->permanent.store(true, std::memory_order_relaxed);
      if (it != stripe.map.end())
        stripe.map.erase(it);
      stripe.map.emplace(std::string_view(found->text, found->length), found);
      table.count.fetch_add(1, std::memory_order_relaxed);
    }
  }
  QOROmxKeyString result(found); // holds the reference acquired above
  if (slot)
  {
    const QOROmxKeyStringEntry* old = *slot;
    _Acquire(found);
    *slot = found;
    _Drop(old ? old : &s_nullEntry);
  }
  return result;
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

QOROmxKeyString QOROmxKeyString::putPermanent(std::string_view iText)
{
  QOROmxKeyString k = put(iText);
  const_cast<QOROmxKeyStringEntry*>(k._e)->permanent.store(true, std::memory_order_release);
  return k;
}

namespace
{
bool TakeSteadyUseBudget(const QOROmxKeyStringEntry* iEntry)
{
  const size_t bytes = EntryBytes(iEntry);
  if (g_steadyUseBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes > SteadyUseBudget)
  {
    g_steadyUseBytes.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  return true;
}
} // namespace

void QOROmxKeyString::_InSteadyUse(QOROmxKeyStringEntry* iEntry)
{
  if (TakeSteadyUseBudget(iEntry))
    iEntry->permanent.store(true, std::memory_order_release);
}

void QOROmxKeyString::_LastReferenceGone(QOROmxKeyStringEntry* iEntry)
{
  Stripe& stripe = GetTable().stripes[iEntry->hash % StripeCount];
  {
    std::unique_lock<std::shared_mutex> lock(stripe.mutex);
    // Made permanent meanwhile by a holder of a reference that is never dropped.
    if (iEntry->permanent.load(std::memory_order_acquire))
      return;
    auto it = stripe.map.find(std::string_view(iEntry->text, iEntry->length));
    if (it != stripe.map.end() && it->second == iEntry)
      stripe.map.erase(it);
  }
  g_recentlyFreed[(iEntry->hash >> 20) % RecentlyFreedSize].store(iEntry->hash, std::memory_order_relaxed);
  GetTable().count.fetch_sub(1, std::memory_order_relaxed);
  iEntry->counts.~atomic<uint64_t>();
  iEntry->permanent.~atomic<bool>();
  std::free(iEntry);
}

size_t QOROmxKeyString::InternedCount()
{
  return GetTable().count.load(std::memory_order_relaxed);
}
