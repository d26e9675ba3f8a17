#include "QORPLMTarvikHardCoding.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Readers see an immutable table through an atomic pointer: a lookup takes no lock and
// allocates nothing. A change builds a new table and publishes it; the old one stays alive
// (kept in the history) so that readers still using it, and pointers handed out by
// LookupTypeName, stay valid for the life of the process.

namespace
{
struct TypeNameTable
{
  std::vector<std::pair<std::string, QORUnicodeString>> entries; // sorted by first
};

// Neutral aliases; the table is only a hook for type renames agreed with the server.
const std::pair<const char*, const char*> g_defaultTypeNames[] = {
  {"DocumentAlias", "Document"},
  {"ProductsAlias", "Products"},
};
} // namespace

struct QORPLMTarvikHardCoding::Impl
{
  std::atomic<const TypeNameTable*> current{nullptr};
  std::mutex writeMutex;
  std::vector<std::unique_ptr<TypeNameTable>> history;

  // Caller holds writeMutex.
  void Publish(std::unique_ptr<TypeNameTable> iTable)
  {
    std::sort(iTable->entries.begin(), iTable->entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    current.store(iTable.get(), std::memory_order_release);
    history.push_back(std::move(iTable));
  }
  std::unique_ptr<TypeNameTable> DefaultTable() const
  {
    auto t = std::make_unique<TypeNameTable>();
    for (const auto& e : g_defaultTypeNames)
      t->entries.emplace_back(e.first, QORUnicodeString(e.second));
    return t;
  }
};

QORPLMTarvikHardCoding::QORPLMTarvikHardCoding() : _impl(new Impl())
{
  std::lock_guard<std::mutex> lock(_impl->writeMutex);
  _impl->Publish(_impl->DefaultTable());
}

QORPLMTarvikHardCoding& QORPLMTarvikHardCoding::get()
try
{
  // Never destroyed: parsers on other threads may still look up at exit.
  static QORPLMTarvikHardCoding* instance = new QORPLMTarvikHardCoding();
  return *instance;
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

const QORUnicodeString* QORPLMTarvikHardCoding::LookupTypeName(std::string_view iTypeName) const
{
  const TypeNameTable* t = _impl->current.load(std::memory_order_acquire);
  auto it = std::lower_bound(t->entries.begin(), t->entries.end(), iTypeName,
                             [](const auto& e, std::string_view k) { return std::string_view(e.first) < k; });
  if (it == t->entries.end() || std::string_view(it->first) != iTypeName)
    return nullptr;
  return &it->second;
}

const void* QORPLMTarvikHardCoding::TableIdentity() const
{
  return _impl->current.load(std::memory_order_acquire);
}

void QORPLMTarvikHardCoding::SetTypeName(std::string_view iFrom, std::string_view iTo)
try
{
  std::lock_guard<std::mutex> lock(_impl->writeMutex);
  auto t = std::make_unique<TypeNameTable>(*_impl->current.load(std::memory_order_acquire));
  bool replaced = false;
  for (auto& e : t->entries)
    if (e.first == iFrom)
    {
      e.second = QORUnicodeString(iTo);
      replaced = true;
    }
  if (!replaced)
    t->entries.emplace_back(std::string(iFrom), QORUnicodeString(iTo));
  _impl->Publish(std::move(t));
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

void QORPLMTarvikHardCoding::SetTypeNames(const std::vector<std::pair<std::string, std::string>>& iEntries)
try
{
  if (iEntries.empty())
    return;
  std::lock_guard<std::mutex> lock(_impl->writeMutex);
  const TypeNameTable& current = *_impl->current.load(std::memory_order_acquire);
  // The current entries, then the new ones in order: after a stable sort, the last of each
  // run of equal names is the one that wins.
  std::vector<std::pair<std::string_view, std::string_view>> all;
  all.reserve(current.entries.size() + iEntries.size());
  for (const auto& e : current.entries)
    all.emplace_back(e.first, e.second.View());
  for (const auto& e : iEntries)
    all.emplace_back(e.first, e.second);
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto t = std::make_unique<TypeNameTable>();
  t->entries.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (i + 1 == all.size() || all[i + 1].first != all[i].first)
      t->entries.emplace_back(std::string(all[i].first), QORUnicodeString(all[i].second));
  _impl->Publish(std::move(t));
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

void QORPLMTarvikHardCoding::ResetToDefault()
try
{
  std::lock_guard<std::mutex> lock(_impl->writeMutex);
  _impl->Publish(_impl->DefaultTable());
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

void QORPLMTarvikHardCoding::Clear()
try
{
  std::lock_guard<std::mutex> lock(_impl->writeMutex);
  _impl->Publish(std::make_unique<TypeNameTable>());
}
catch (const std::bad_alloc&)
{
  QOROmxMemoryManager::OutOfMemory();
}

int QORPLMTarvikHardCoding::Size() const
{
  return static_cast<int>(_impl->current.load(std::memory_order_acquire)->entries.size());
}
