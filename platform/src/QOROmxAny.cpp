#include "QOROmxAny.h"
#include "QOROmxMemoryPool.h"
#include "QORPlatformConversions.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
enum : unsigned char
{
  PayloadText = 1,
  PayloadList = 2,
  PayloadMap = 3,
};

struct MapEntries
{
  std::vector<std::pair<std::string, QOROmxAny>> entries;
};

QOROmxAnyPayload* AllocatePayload(unsigned char iType, size_t iExtraBytes)
{
  QOROmxAnyPayload* p = static_cast<QOROmxAnyPayload*>(QOROmxMemoryPool::Allocate(sizeof(QOROmxAnyPayload) + iExtraBytes));
  new (&p->refs) std::atomic<int>(1);
  p->type = iType;
  p->size = 0;
  p->capacity = 0;
  p->extra = nullptr;
  return p;
}

QOROmxAnyPayload* AllocateList(int iCapacity)
{
  if (iCapacity < 1)
    iCapacity = 1;
  QOROmxAnyPayload* p = AllocatePayload(PayloadList, sizeof(QOROmxAny) * static_cast<size_t>(iCapacity));
  p->capacity = iCapacity;
  return p;
}

// The bytes a payload was allocated with, as the pool wants them back.
size_t PayloadBytes(const QOROmxAnyPayload* p)
{
  switch (p->type)
  {
  case PayloadText:
    return sizeof(QOROmxAnyPayload) + static_cast<size_t>(p->size) + 1;
  case PayloadList:
    return sizeof(QOROmxAnyPayload) + sizeof(QOROmxAny) * static_cast<size_t>(p->capacity);
  default:
    return sizeof(QOROmxAnyPayload);
  }
}

void FreePayloadBlock(QOROmxAnyPayload* p)
{
  size_t bytes = PayloadBytes(p);
  p->refs.~atomic<int>();
  QOROmxMemoryPool::Free(p, bytes);
}

void DestroyPayload(QOROmxAnyPayload* p)
{
  if (p->type == PayloadList)
    QOROmxAny::ReleaseAll(p->Items(), static_cast<size_t>(p->size));
  else if (p->type == PayloadMap)
  {
    delete static_cast<MapEntries*>(p->extra);
  }
  FreePayloadBlock(p);
}

MapEntries* Entries(QOROmxAnyPayload* p) { return static_cast<MapEntries*>(p->extra); }
} // namespace

const QOROmxAny& QOROmxAny::Empty()
{
  static const QOROmxAny empty;
  return empty;
}

void QOROmxAny::_AddRefSlow()
{
  if (_form == _FormObject)
  {
    if (_u.obj)
      _u.obj->AddRef();
  }
  else
    _u.payload->refs.fetch_add(1, std::memory_order_relaxed);
}

// The last holder's reference is dropped without an atomic write: while the count is 1 no
// other thread holds one that could change it, and the acquiring load sees every write made by
// the holders that dropped theirs before.
static inline bool DropLastOrShared(QOROmxAnyPayload* p)
{
  return p->refs.load(std::memory_order_acquire) == 1 || p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

void QOROmxAny::ReleaseAll(QOROmxAny* ioValues, size_t iCount)
{
  for (size_t i = 0; i < iCount; ++i)
    if (ioValues[i]._form >= _FormFirstCounted)
      ioValues[i]._ReleaseSlow();
}

void QOROmxAny::_ReleaseSlow()
{
  if (_form == _FormObject)
  {
    IUnknown* obj = _u.obj;
    _u.obj = nullptr;
    if (obj)
      obj->Release();
  }
  else
  {
    QOROmxAnyPayload* p = _u.payload;
    _u.payload = nullptr;
    if (p && DropLastOrShared(p))
      DestroyPayload(p);
  }
  _form = _FormScalar;
  _kind = omx_void;
}

QOROmxAny& QOROmxAny::operator=(IUnknown* iObject)
{
  if (iObject)
    iObject->AddRef();
  Unset();
  _kind = omx_object;
  _form = _FormObject;
  _u.obj = iObject;
  return *this;
}

HRESULT QOROmxAny::GetInteger(int& oValue) const
{
  if (_form != _FormScalar)
    return E_FAIL;
  if (_kind == omx_int)
  {
    oValue = _u.i;
    return S_OK;
  }
  if (_kind == omx_bool)
  {
    oValue = _u.b ? 1 : 0;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT QOROmxAny::GetBoolean(bool& oValue) const
{
  if (_form != _FormScalar)
    return E_FAIL;
  if (_kind == omx_bool)
  {
    oValue = _u.b;
    return S_OK;
  }
  if (_kind == omx_int)
  {
    oValue = _u.i != 0;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT QOROmxAny::GetBoolean(unsigned char& oValue) const
{
  bool b = false;
  HRESULT hr = GetBoolean(b);
  if (SUCCEEDED(hr))
    oValue = b ? 1 : 0;
  return hr;
}

HRESULT QOROmxAny::GetUuid(QORUuid& oValue) const
{
  if (_form != _FormScalar || _kind != omx_uuid)
    return E_FAIL;
  oValue.set(_u.uuid);
  return S_OK;
}

void QOROmxAny::SetUuid(const QORUuid& iValue)
{
  Unset();
  _kind = omx_uuid;
  _form = _FormScalar;
  iValue.get(_u.uuid);
}

void QOROmxAny::SetBoolean(bool iValue)
{
  Unset();
  _kind = omx_bool;
  _form = _FormScalar;
  _u.payload = nullptr;
  _u.b = iValue;
}

void QOROmxAny::SetText(std::string_view iText)
{
  QOROmxAnyPayload* p = nullptr;
  if (iText.size() > _InlineTextCapacity)
  {
    p = AllocatePayload(PayloadText, iText.size() + 1);
    p->size = static_cast<int>(iText.size());
    std::memcpy(p->Text(), iText.data(), iText.size());
    p->Text()[iText.size()] = '\0';
  }
  // A short text is read into registers before this variant is cleared (iText may point into
  // it): two or three overlapping words, so that no byte outside the text is read or written.
  const size_t n = iText.size();
  const char* from = iText.data();
  uint64_t w0 = 0, w1 = 0, w2 = 0;
  uint32_t h0 = 0, h1 = 0;
  if (!p)
  {
    if (n >= 8)
    {
      std::memcpy(&w0, from, 8);
      if (n > 16)
        std::memcpy(&w1, from + 8, 8);
      std::memcpy(&w2, from + n - 8, 8);
    }
    else if (n >= 4)
    {
      std::memcpy(&h0, from, 4);
      std::memcpy(&h1, from + n - 4, 4);
    }
    else if (n > 0)
      w0 = static_cast<uint64_t>(static_cast<unsigned char>(from[0])) |
           static_cast<uint64_t>(static_cast<unsigned char>(from[n / 2])) << 8 |
           static_cast<uint64_t>(static_cast<unsigned char>(from[n - 1])) << 16;
  }
  Unset();
  _kind = omx_string;
  if (p)
  {
    _form = _FormHeapText;
    _u.payload = p;
    return;
  }
  _form = _FormInlineText;
  _inlineLength = static_cast<unsigned char>(n);
  char* to = _u.text;
  if (n >= 8)
  {
    std::memcpy(to, &w0, 8);
    if (n > 16)
      std::memcpy(to + 8, &w1, 8);
    std::memcpy(to + n - 8, &w2, 8);
  }
  else if (n >= 4)
  {
    std::memcpy(to, &h0, 4);
    std::memcpy(to + n - 4, &h1, 4);
  }
  else if (n > 0)
  {
    to[0] = static_cast<char>(w0);
    to[n / 2] = static_cast<char>(w0 >> 8);
    to[n - 1] = static_cast<char>(w0 >> 16);
  }
}

std::string_view QOROmxAny::TextView() const
{
  if (_form == _FormInlineText)
    return std::string_view(_u.text, _inlineLength);
  if (_form == _FormHeapText)
    return std::string_view(_u.payload->Text(), static_cast<size_t>(_u.payload->size));
  return std::string_view();
}

QOROmxAny::operator QORUnicodeString() const
{
  if (_form == _FormInlineText || _form == _FormHeapText)
    return QORUnicodeString(TextView());
  if (_form == _FormScalar)
  {
    switch (_kind)
    {
    case omx_int:
      return QORUnicodeString(std::string_view(std::to_string(_u.i)));
    case omx_bool:
      return QORUnicodeString(_u.b ? "TRUE" : "FALSE");
    case omx_uuid:
    {
      char hex[33];
      QORUuid u(_u.uuid);
      QOROmx::UuidToHex(u, hex, 32, 0);
      hex[32] = '\0';
      return QORUnicodeString(hex);
    }
    default:
      break;
    }
  }
  return QORUnicodeString();
}

QOROmxAnyPayload* QOROmxAny::_MutableList(int iExtra)
{
  // Precondition: _form is _FormList or _FormEmptyList.
  if (_form == _FormEmptyList)
  {
    QOROmxAnyPayload* p = AllocateList(iExtra > 0 ? iExtra : 4);
    _u.payload = p;
    _form = _FormList;
    return p;
  }
  QOROmxAnyPayload* p = _u.payload;
  bool shared = p->refs.load(std::memory_order_acquire) != 1;
  if (!shared && p->size + iExtra <= p->capacity)
    return p;
  int capacity = p->size + iExtra;
  if (iExtra > 0 && capacity < p->capacity * 2)
    capacity = p->capacity * 2;
  QOROmxAnyPayload* np = AllocateList(capacity);
  QOROmxAny* from = p->Items();
  QOROmxAny* to = np->Items();
  if (shared)
  {
    for (int i = 0; i < p->size; ++i)
      new (to + i) QOROmxAny(from[i]);
    np->size = p->size;
    if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      DestroyPayload(p);
  }
  else
  {
    // Items are relocatable: move the bytes and free the old block without destroying them.
    std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(QOROmxAny) * static_cast<size_t>(p->size));
    np->size = p->size;
    FreePayloadBlock(p);
  }
  _u.payload = np;
  return np;
}

void QOROmxAny::Append(const QOROmxAny& iItem)
{
  QOROmxAny copy(iItem); // iItem may be an item of this list
  Append(std::move(copy));
}

// What the inline Append leaves: a list that is shared or full, or a value that is no list.
void QOROmxAny::_AppendSlow(QOROmxAny&& iItem)
{
  if (!IsList())
  {
    if (_kind == omx_void && _form == _FormScalar)
    {
      _kind = static_cast<unsigned char>(iItem.Kind());
      _form = _FormEmptyList;
      _u.payload = nullptr;
    }
    else
    {
      // A single value becomes the first item of a list.
      QOROmxAny first(std::move(*this));
      _kind = first._kind;
      _form = _FormEmptyList;
      _u.payload = nullptr;
      QOROmxAnyPayload* p = _MutableList(2);
      new (p->Items() + p->size) QOROmxAny(std::move(first));
      ++p->size;
    }
  }
  // A list reserved before its first item still takes that item's kind.
  if (_kind == omx_void && Size() == 0)
    _kind = static_cast<unsigned char>(iItem.Kind());
  // A list begun by appending gets room for a few items at once: most lists built item by
  // item are short, and growing 1, 2, 4 would cost three allocations for three items.
  QOROmxAnyPayload* p = _MutableList(_form == _FormEmptyList ? 4 : 1);
  new (p->Items() + p->size) QOROmxAny(std::move(iItem));
  ++p->size;
}

void QOROmxAny::MakeList(QOROmxAny* ioItems, int iCount)
{
  QOROmxAnyPayload* p = iCount > 0 ? AllocateList(iCount) : nullptr;
  Unset();
  if (!p)
  {
    _form = _FormEmptyList;
    return;
  }
  _kind = ioItems[0]._kind;
  _form = _FormList;
  _u.payload = p;
  // Items are relocatable: their bytes move, the sources are cleared.
  QOROmxAny* to = p->Items();
  for (int i = 0; i < iCount; ++i)
  {
    std::memcpy(static_cast<void*>(to + i), static_cast<const void*>(ioItems + i), sizeof(QOROmxAny));
    ioItems[i]._Clear();
  }
  p->size = iCount;
}

void QOROmxAny::MakeEmptyList(int iKind, int iCapacity)
{
  QOROmxAnyPayload* p = iCapacity > 0 ? AllocateList(iCapacity) : nullptr;
  Unset();
  _kind = static_cast<unsigned char>(iKind);
  if (!p)
  {
    _form = _FormEmptyList;
    return;
  }
  _form = _FormList;
  _u.payload = p;
}

void QOROmxAny::Reserve(int iCount)
{
  if (iCount <= 0)
    return;
  if (!IsList())
  {
    if (!(_kind == omx_void && _form == _FormScalar))
      return;
    _form = _FormEmptyList;
    _u.payload = nullptr;
  }
  int have = Size();
  if (iCount > have)
    _MutableList(iCount - have);
}

void QOROmxAny::BuildDefaultValue(int iKind, int iIsList, int iDefault)
{
  (void)iDefault;
  Unset();
  if (iIsList)
  {
    _kind = static_cast<unsigned char>(iKind);
    _form = _FormEmptyList;
    return;
  }
  switch (iKind)
  {
  case omx_int:
    *this = 0;
    break;
  case omx_bool:
    SetBoolean(false);
    break;
  case omx_string:
    SetText(std::string_view());
    break;
  case omx_uuid:
    SetUuid(QORUuid());
    break;
  case omx_object:
    _kind = omx_object;
    _form = _FormObject;
    _u.obj = nullptr;
    break;
  case omx_map:
    MakeEmptyMap();
    break;
  default:
    _kind = static_cast<unsigned char>(iKind);
    _form = _FormScalar;
    break;
  }
}

void QOROmxAny::MakeEmptyMap()
{
  MapEntries* entries = new (std::nothrow) MapEntries();
  if (!entries)
    QOROmxMemoryManager::OutOfMemory();
  QOROmxAnyPayload* p = AllocatePayload(PayloadMap, 0);
  p->extra = entries;
  Unset();
  _kind = omx_map;
  _form = _FormMap;
  _u.payload = p;
}

HRESULT QOROmxAny::MapSetValue(std::string_view iKey, const QOROmxAny& iValue)
try
{
  if (_form != _FormMap)
    return E_FAIL;
  QOROmxAny value(iValue);
  QOROmxAnyPayload* p = _u.payload;
  if (p->refs.load(std::memory_order_acquire) != 1)
  {
    MapEntries* copy = new MapEntries(*Entries(p)); // first: nothing to undo if it fails
    QOROmxAnyPayload* np = AllocatePayload(PayloadMap, 0);
    np->extra = copy;
    if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      DestroyPayload(p);
    _u.payload = p = np;
  }
  for (auto& e : Entries(p)->entries)
    if (e.first == iKey)
    {
      e.second = std::move(value);
      return S_OK;
    }
  Entries(p)->entries.emplace_back(std::string(iKey), std::move(value));
  return S_OK;
}
catch (const std::bad_alloc&)
{
  // The map is as it was.
  return E_OUTOFMEMORY;
}

int QOROmxAny::MapSize() const
{
  return _form == _FormMap ? static_cast<int>(Entries(_u.payload)->entries.size()) : 0;
}

std::string_view QOROmxAny::MapKeyAt(int iIndex) const
{
  if (iIndex < 1 || iIndex > MapSize())
    return std::string_view();
  return Entries(_u.payload)->entries[static_cast<size_t>(iIndex - 1)].first;
}

const QOROmxAny& QOROmxAny::MapValueAt(int iIndex) const
{
  if (iIndex < 1 || iIndex > MapSize())
    return Empty();
  return Entries(_u.payload)->entries[static_cast<size_t>(iIndex - 1)].second;
}

const QOROmxAny* QOROmxAny::MapFind(std::string_view iKey) const
{
  if (_form != _FormMap)
    return nullptr;
  for (const auto& e : Entries(_u.payload)->entries)
    if (e.first == iKey)
      return &e.second;
  return nullptr;
}

bool QOROmxAny::operator==(const QOROmxAny& iOther) const
{
  if (_kind != iOther._kind || IsList() != iOther.IsList())
    return false;
  if (IsList())
  {
    int n = Size();
    if (n != iOther.Size())
      return false;
    for (int i = 1; i <= n; ++i)
      if ((*this)[i] != iOther[i])
        return false;
    return true;
  }
  if (_form == _FormMap || iOther._form == _FormMap)
  {
    if (_form != iOther._form || MapSize() != iOther.MapSize())
      return false;
    for (int i = 1; i <= MapSize(); ++i)
      if (MapKeyAt(i) != iOther.MapKeyAt(i) || MapValueAt(i) != iOther.MapValueAt(i))
        return false;
    return true;
  }
  switch (_kind)
  {
  case omx_int:
    return _u.i == iOther._u.i;
  case omx_bool:
    return _u.b == iOther._u.b;
  case omx_uuid:
    return std::memcmp(_u.uuid, iOther._u.uuid, 16) == 0;
  case omx_string:
    return TextView() == iOther.TextView();
  case omx_object:
    return static_cast<IUnknown*>(*this) == static_cast<IUnknown*>(iOther);
  default:
    return true;
  }
}
