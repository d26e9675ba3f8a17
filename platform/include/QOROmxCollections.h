// Platform stand-in: arrays, sets, maps, pairs, key-value blocks and collection managers.
#pragma once

#include "QOROmxAny.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Element handling of a collection: default-constructs, copy-constructs, assigns and destroys
// runs of elements. Such elements are never hashed or ordered (no compare manager).
template <class T>
class QOROmxDefaultCollecManager
{
public:
  static const QOROmxDefaultCollecManager& manager()
  {
    static const QOROmxDefaultCollecManager instance;
    return instance;
  }
  void Construct(T* oItems, int iCount) const
  {
    for (int i = 0; i < iCount; ++i)
      new (oItems + i) T();
  }
  void CopyConstruct(T* oItems, const T* iFrom, int iCount) const
  {
    for (int i = 0; i < iCount; ++i)
      new (oItems + i) T(iFrom[i]);
  }
  void MoveConstruct(T* oItems, T* iFrom, int iCount) const
  {
    for (int i = 0; i < iCount; ++i)
      new (oItems + i) T(std::move(iFrom[i]));
  }
  // Assigns backwards when the source starts at or before the target, so overlapping runs
  // come out right.
  void Assign(T* oItems, const T* iFrom, int iCount) const
  {
    if (iFrom <= oItems)
      for (int i = iCount - 1; i >= 0; --i)
        oItems[i] = iFrom[i];
    else
      for (int i = 0; i < iCount; ++i)
        oItems[i] = iFrom[i];
  }
  void Destroy(T* ioItems, int iCount) const
  {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (int i = 0; i < iCount; ++i)
        ioItems[i].~T();
  }
};

// Ordered array with value semantics: a pointer-sized handle to a counted body that copies
// share; writing to a shared body copies it first. Positions are 1-based.
template <class T>
class QOROmxArray
{
  struct Body
  {
    std::atomic<int> refs;
    int size;
    int capacity;
    int pad;
    T* Items() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + _HeaderSize()); }
  };
  static constexpr size_t _HeaderSize()
  {
    return (sizeof(Body) + alignof(T) - 1) / alignof(T) * alignof(T);
  }
  static const QOROmxDefaultCollecManager<T>& _M() { return QOROmxDefaultCollecManager<T>::manager(); }

public:
  QOROmxArray() = default;
  explicit QOROmxArray(int iCount)
  {
    if (iCount > 0)
    {
      _b = _Allocate(iCount);
      _M().Construct(_b->Items(), iCount);
      _b->size = iCount;
    }
  }
  QOROmxArray(const QOROmxArray& iOther) : _b(iOther._b)
  {
    if (_b)
      _b->refs.fetch_add(1, std::memory_order_relaxed);
  }
  QOROmxArray(QOROmxArray&& iOther) noexcept : _b(iOther._b) { iOther._b = nullptr; }
  ~QOROmxArray() { _Release(); }
  QOROmxArray& operator=(const QOROmxArray& iOther)
  {
    if (_b != iOther._b)
    {
      if (iOther._b)
        iOther._b->refs.fetch_add(1, std::memory_order_relaxed);
      _Release();
      _b = iOther._b;
    }
    return *this;
  }
  QOROmxArray& operator=(QOROmxArray&& iOther) noexcept
  {
    if (this != &iOther)
    {
      _Release();
      _b = iOther._b;
      iOther._b = nullptr;
    }
    return *this;
  }

  int Size() const { return _b ? _b->size : 0; }
  // Item iIndex (1-based); out of range gives a default-constructed item.
  const T& GetR(int iIndex) const
  {
    if (_b && iIndex >= 1 && iIndex <= _b->size)
      return _b->Items()[iIndex - 1];
    static const T empty{};
    return empty;
  }
  // Writable item iIndex; an index out of range is a programming error (fatal).
  T& GetW(int iIndex)
  {
    if (!_b || iIndex < 1 || iIndex > _b->size)
      QOROmx::Internals::NullPointerAssertion();
    _Detach(0);
    return _b->Items()[iIndex - 1];
  }
  HRESULT Set(int iIndex, const T& iItem)
  {
    if (!_b || iIndex < 1 || iIndex > _b->size)
      return E_INVALIDARG;
    _Detach(0);
    _b->Items()[iIndex - 1] = iItem;
    return S_OK;
  }
  void Append(const T& iItem)
  {
    T copy(iItem); // iItem may live in this array
    Append(std::move(copy));
  }
  void Append(T&& iItem)
  {
    _Detach(1);
    new (_b->Items() + _b->size) T(std::move(iItem));
    ++_b->size;
  }
  // Makes this array an unshared copy of iOther's items.
  void Copy(const QOROmxArray& iOther)
  {
    QOROmxArray tmp;
    int n = iOther.Size();
    if (n > 0)
    {
      tmp._b = _Allocate(n);
      _M().CopyConstruct(tmp._b->Items(), iOther._b->Items(), n);
      tmp._b->size = n;
    }
    *this = std::move(tmp);
  }
  // New items are default-constructed; items beyond iCount are destroyed.
  void Resize(int iCount)
  {
    if (iCount < 0)
      iCount = 0;
    int n = Size();
    if (iCount == n)
      return;
    if (iCount < n)
    {
      _Detach(0);
      _M().Destroy(_b->Items() + iCount, n - iCount);
      _b->size = iCount;
      return;
    }
    _Detach(iCount - n);
    _M().Construct(_b->Items() + n, iCount - n);
    _b->size = iCount;
  }
  void Reserve(int iCount)
  {
    if (iCount > Size())
      _Detach(iCount - Size());
  }
  void RemoveAll() { _Release(); }

  const T* begin() const { return _b ? _b->Items() : nullptr; }
  const T* end() const { return _b ? _b->Items() + _b->size : nullptr; }
  bool IsShared() const { return _b && _b->refs.load(std::memory_order_acquire) > 1; }

private:
  static Body* _Allocate(int iCapacity)
  {
    void* mem = ::operator new(_HeaderSize() + sizeof(T) * static_cast<size_t>(iCapacity), std::nothrow);
    if (!mem)
      QOROmxMemoryManager::OutOfMemory();
    Body* b = static_cast<Body*>(mem);
    new (&b->refs) std::atomic<int>(1);
    b->size = 0;
    b->capacity = iCapacity;
    return b;
  }
  // Makes the body unshared with room for iExtra more items.
  void _Detach(int iExtra)
  {
    int n = Size();
    if (_b && _b->refs.load(std::memory_order_acquire) == 1 && n + iExtra <= _b->capacity)
      return;
    int capacity = n + iExtra;
    if (_b && iExtra > 0)
      capacity = std::max(capacity, _b->capacity * 2);
    if (capacity < 1)
      capacity = 1;
    Body* nb = _Allocate(capacity);
    if (_b)
    {
      if (_b->refs.load(std::memory_order_acquire) == 1)
        _M().MoveConstruct(nb->Items(), _b->Items(), n);
      else
        _M().CopyConstruct(nb->Items(), _b->Items(), n);
      nb->size = n;
      _Release();
    }
    _b = nb;
  }
  void _Release()
  {
    if (_b)
    {
      if (_b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      {
        _M().Destroy(_b->Items(), _b->size);
        _b->refs.~atomic<int>();
        ::operator delete(_b);
      }
      _b = nullptr;
    }
  }

  Body* _b = nullptr;
};
static_assert(sizeof(QOROmxArray<int>) == sizeof(void*), "arrays are pointer-sized handles");

template <class A, class B>
struct QOROmxPair
{
  QOROmxPair() = default;
  QOROmxPair(const A& iFirst, const B& iSecond) : first(iFirst), second(iSecond) {}
  A first{};
  B second{};
  bool operator==(const QOROmxPair& iOther) const { return first == iOther.first && second == iOther.second; }
};

namespace QORPLMxOmxCollectionsPrivate
{
inline const QOROmxDefaultCollecManager<QOROmxPair<int, int>>& mngrPairOfIntInt()
{
  return QOROmxDefaultCollecManager<QOROmxPair<int, int>>::manager();
}
} // namespace QORPLMxOmxCollectionsPrivate

// Set of unique items in insertion order.
template <class T>
class QOROmxOSet
{
public:
  // 1 when the item was added, 0 when it was already there.
  int Insert(const T& iItem)
  {
    if (Contains(iItem))
      return 0;
    _items.push_back(iItem);
    return 1;
  }
  bool Contains(const T& iItem) const { return std::find(_items.begin(), _items.end(), iItem) != _items.end(); }
  int Size() const { return static_cast<int>(_items.size()); }
  // Item iIndex (1-based); out of range gives a default-constructed item.
  const T& GetR(int iIndex) const
  {
    if (iIndex >= 1 && iIndex <= Size())
      return _items[static_cast<size_t>(iIndex - 1)];
    static const T empty{};
    return empty;
  }
  void RemoveAll() { _items.clear(); }
  typename std::vector<T>::const_iterator begin() const { return _items.begin(); }
  typename std::vector<T>::const_iterator end() const { return _items.end(); }

private:
  std::vector<T> _items;
};

// Iterator over a map's entries in the map's order (insertion order here).
template <class K, class V>
class QOROmxMapIter
{
public:
  QOROmxMapIter() = default;
  explicit QOROmxMapIter(const std::vector<std::pair<K, V>>& iEntries) : _entries(&iEntries) {}
  bool Next(K& oKey, V& oValue)
  {
    if (!_entries || _pos >= _entries->size())
      return false;
    oKey = (*_entries)[_pos].first;
    oValue = (*_entries)[_pos].second;
    ++_pos;
    return true;
  }
  void Reset() { _pos = 0; }

private:
  const std::vector<std::pair<K, V>>* _entries = nullptr;
  size_t _pos = 0;
};

// Map in insertion order; keys compare with operator==.
template <class K, class V>
class QOROmxMap
{
public:
  // 1 for a new key; an existing key keeps its old entry and gives 0.
  int Insert(const K& iKey, const V& iValue)
  {
    if (Find(iKey))
      return 0;
    _entries.emplace_back(iKey, iValue);
    return 1;
  }
  void Replace(const K& iKey, const V& iValue)
  {
    if (V* v = Find(iKey))
      *v = iValue;
    else
      _entries.emplace_back(iKey, iValue);
  }
  // The value under iKey, inserted default-constructed when absent.
  V& Require(const K& iKey)
  {
    if (V* v = Find(iKey))
      return *v;
    _entries.emplace_back(iKey, V());
    return _entries.back().second;
  }
  V* Find(const K& iKey)
  {
    for (auto& e : _entries)
      if (e.first == iKey)
        return &e.second;
    return nullptr;
  }
  const V* Find(const K& iKey) const { return const_cast<QOROmxMap*>(this)->Find(iKey); }
  int Size() const { return static_cast<int>(_entries.size()); }
  void RemoveAll() { _entries.clear(); }
  QOROmxMapIter<K, V> Iter() const { return QOROmxMapIter<K, V>(_entries); }
  const std::vector<std::pair<K, V>>& Entries() const { return _entries; }

private:
  std::vector<std::pair<K, V>> _entries;
};

// Map from counted pointer to counted pointer, in insertion order: it holds one reference on
// every key and value it keeps.
template <class K, class V>
class QOROmxBaseMap
{
public:
  QOROmxBaseMap() = default;
  QOROmxBaseMap(const QOROmxBaseMap& iOther) : _entries(iOther._entries)
  {
    for (auto& e : _entries)
      _Ref(e);
  }
  QOROmxBaseMap& operator=(const QOROmxBaseMap&) = delete;
  ~QOROmxBaseMap() { RemoveAll(); }

  int Insert(K* iKey, V* iValue)
  {
    if (Find(iKey))
      return 0;
    _entries.emplace_back(iKey, iValue);
    _Ref(_entries.back());
    return 1;
  }
  V* Find(const K* iKey) const
  {
    for (auto& e : _entries)
      if (e.first == iKey)
        return e.second;
    return nullptr;
  }
  bool Contains(const K* iKey) const
  {
    for (auto& e : _entries)
      if (e.first == iKey)
        return true;
    return false;
  }
  int Size() const { return static_cast<int>(_entries.size()); }
  void RemoveAll()
  {
    std::vector<std::pair<K*, V*>> old;
    old.swap(_entries);
    for (auto& e : old)
    {
      if (e.second)
        e.second->Release();
      if (e.first)
        e.first->Release();
    }
  }
  QOROmxMapIter<K*, V*> Iter() const { return QOROmxMapIter<K*, V*>(_entries); }
  const std::vector<std::pair<K*, V*>>& Entries() const { return _entries; }

private:
  static void _Ref(std::pair<K*, V*>& e)
  {
    if (e.first)
      e.first->AddRef();
    if (e.second)
      e.second->AddRef();
  }
  std::vector<std::pair<K*, V*>> _entries;
};

// Set of unique counted pointers in insertion order; it holds one reference on each.
template <class T>
class QOROmxBaseOrderedOSet
{
public:
  QOROmxBaseOrderedOSet() = default;
  QOROmxBaseOrderedOSet(const QOROmxBaseOrderedOSet& iOther) : _items(iOther._items)
  {
    for (T* p : _items)
      if (p)
        p->AddRef();
  }
  QOROmxBaseOrderedOSet& operator=(const QOROmxBaseOrderedOSet&) = delete;
  ~QOROmxBaseOrderedOSet() { RemoveAll(); }

  // S_OK when added; S_FALSE when the item was already present (nothing changes).
  HRESULT InsertItem(T* iItem)
  {
    if (Contains(iItem))
      return S_FALSE;
    _items.push_back(iItem);
    if (iItem)
      iItem->AddRef();
    return S_OK;
  }
  bool Contains(const T* iItem) const { return std::find(_items.begin(), _items.end(), iItem) != _items.end(); }
  int Size() const { return static_cast<int>(_items.size()); }
  void RemoveAll()
  {
    std::vector<T*> old;
    old.swap(_items);
    for (T* p : old)
      if (p)
        p->Release();
  }

  class ConstIterator
  {
  public:
    explicit ConstIterator(const QOROmxBaseOrderedOSet& iSet) : _set(&iSet) {}
    // Next item in insertion order; false at the end.
    bool Next(T*& oItem)
    {
      if (_pos >= _set->_items.size())
        return false;
      oItem = _set->_items[_pos++];
      return true;
    }

  private:
    const QOROmxBaseOrderedOSet* _set;
    size_t _pos = 0;
  };
  const std::vector<T*>& Items() const { return _items; }

private:
  std::vector<T*> _items;
};

// Attribute values by key string, in insertion order.
class QOROmxKeyValueBlock
{
public:
  HRESULT GetValue(const QOROmxKeyString& iKey, QOROmxAny& oValue) const
  {
    for (const auto& e : _entries)
      if (e.first == iKey)
      {
        oValue = e.second;
        return S_OK;
      }
    return E_FAIL;
  }
  // Sets or replaces the value of a key; the null key is refused.
  HRESULT SetValue(const QOROmxKeyString& iKey, const QOROmxAny& iValue)
  {
    if (iKey.IsNull())
      return E_INVALIDARG;
    for (auto& e : _entries)
      if (e.first == iKey)
      {
        e.second = iValue;
        return S_OK;
      }
    _entries.emplace_back(iKey, iValue);
    return S_OK;
  }
  int Size() const { return static_cast<int>(_entries.size()); }
  // Entry iIndex (1-based); out of range gives the null key and an empty variant.
  const QOROmxKeyString& KeyAt(int iIndex) const
  {
    static const QOROmxKeyString nullKey;
    return (iIndex >= 1 && iIndex <= Size()) ? _entries[static_cast<size_t>(iIndex - 1)].first : nullKey;
  }
  const QOROmxAny& ValueAt(int iIndex) const
  {
    return (iIndex >= 1 && iIndex <= Size()) ? _entries[static_cast<size_t>(iIndex - 1)].second : QOROmxAny::Empty();
  }
  void RemoveAll() { _entries.clear(); }
  bool operator==(const QOROmxKeyValueBlock& iOther) const { return _entries == iOther._entries; }

private:
  std::vector<std::pair<QOROmxKeyString, QOROmxAny>> _entries;
};
