#include "QOROmxAny.h"
#include "QOROmxMemoryPoolInternal.h"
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

// A map payload keeps its entries' address right after the header.
MapEntries*& Entries(QOROmxAnyPayload* p) { return *reinterpret_cast<MapEntries**>(p + 1); }

constexpr size_t ListBytes(int iCapacity) { return sizeof(QOROmxAnyPayload) + sizeof(QOROmxAny) * static_cast<size_t>(iCapacity); }
constexpr size_t TextBytes(size_t iLength) { return sizeof(QOROmxAnyPayload) + iLength + 1; }
constexpr size_t PayloadMapBytes = sizeof(QOROmxAnyPayload) + sizeof(MapEntries*);

inline QOROmxAnyPayload* AllocatePayload(unsigned char iType, size_t iBytes)
{
  void* m = QOROmxPool::TryAllocate(iBytes);
  if (__builtin_expect(!m, 0))
    QOROmxMemoryManager::OutOfMemory();
  QOROmxAnyPayload* p = static_cast<QOROmxAnyPayload*>(m);
  new (&p->refs) std::atomic<int>(1);
  p->type = iType;
  p->forms = 0;
  p->tail = 0;
  p->size = 0;
  p->capacity = 0;
  return p;
}

// iCapacity >= 1.
inline QOROmxAnyPayload* AllocateList(int iCapacity)
{
  QOROmxAnyPayload* p = AllocatePayload(PayloadList, ListBytes(iCapacity));
  p->capacity = iCapacity;
  return p;
}

// The bytes a payload was allocated with, as the pool wants them back.
inline size_t PayloadBytes(const QOROmxAnyPayload* p)
{
  switch (p->type)
  {
  case PayloadText:
    return TextBytes(static_cast<size_t>(p->size));
  case PayloadList:
    return ListBytes(p->capacity) + 16 * static_cast<size_t>(p->tail);
  default:
    return PayloadMapBytes;
  }
}

// What precedes a list's object room: the shares of the block (2 while both the list and the
// object live) and the block. Each side gives its share back once; the last one frees the block.
struct ObjectRoomHeader
{
  std::atomic<int> shares;
  QOROmxAnyPayload* block;
};
static_assert(sizeof(ObjectRoomHeader) == 16, "the object room stays 16-aligned");

inline ObjectRoomHeader* RoomHeaderOf(QOROmxAnyPayload* p)
{
  return reinterpret_cast<ObjectRoomHeader*>(reinterpret_cast<char*>(p) + ListBytes(p->capacity));
}

// The last share is given back without an atomic write: while the count is 1 the other side
// has given its share back, and the acquiring load sees its writes.
inline void ReleaseBlockShare(ObjectRoomHeader* h)
{
  if (h->shares.load(std::memory_order_acquire) == 1 || h->shares.fetch_sub(1, std::memory_order_acq_rel) == 1)
  {
    QOROmxAnyPayload* p = h->block;
    h->shares.~atomic<int>();
    p->refs.~atomic<int>();
    QOROmxPool::Free(p, ListBytes(p->capacity) + 16 * static_cast<size_t>(p->tail));
  }
}

inline void FreePayloadBlock(QOROmxAnyPayload* p)
{
  if (p->type == PayloadList && p->tail)
  {
    ReleaseBlockShare(RoomHeaderOf(p));
    return;
  }
  size_t bytes = PayloadBytes(p);
  p->refs.~atomic<int>();
  QOROmxPool::Free(p, bytes);
}

// The last holder's reference is dropped without an atomic write: while the count is 1 no
// other thread holds one that could change it, and the acquiring load sees every write made by
// the holders that dropped theirs before.
inline bool DropLastOrShared(QOROmxAnyPayload* p)
{
  return p->refs.load(std::memory_order_acquire) == 1 || p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}
} // namespace

constinit const QOROmxAny QOROmxAny::_empty;

// A payload whose last reference was dropped. A text, and a list none of whose items ever held a
// reference (most lists: numbers and short texts), go back to the pool in line: no call, so no
// registers to save, for most of a row's payloads.
inline void QOROmxAny::_FreePayload(QOROmxAnyPayload* p)
{
  if (p->type == PayloadList && !(p->forms & _FormFirstCounted))
  {
    p->refs.~atomic<int>();
    QOROmxPool::Free(p, ListBytes(p->capacity));
    return;
  }
  if (p->type == PayloadText)
  {
    p->refs.~atomic<int>();
    QOROmxPool::Free(p, TextBytes(static_cast<size_t>(p->size)));
    return;
  }
  _DestroyHolding(p);
}

// The block of a list whose items are released or moved out.
inline void QOROmxAny::_FreeListBlock(QOROmxAnyPayload* p)
{
  if (__builtin_expect(p->tail != 0, 0))
  {
    ReleaseBlockShare(RoomHeaderOf(p));
    return;
  }
  p->refs.~atomic<int>();
  QOROmxPool::Free(p, ListBytes(p->capacity));
}

// Releases what a value of the counted form iForm holds (the value's form may already be
// cleared: the release may read the value again).
inline void QOROmxAny::_ReleaseHeld(unsigned char iForm, const QOROmxAny& iValue)
{
  if (iForm == _FormObject)
  {
    if (IUnknown* obj = iValue._u.obj)
      obj->Release();
    return;
  }
  QOROmxAnyPayload* p = iValue._u.payload;
  if (DropLastOrShared(p))
    _FreePayload(p);
}

void QOROmxAny::_DestroyPayload(QOROmxAnyPayload* p)
{
  _FreePayload(p);
}

// The items of a list whose last reference was dropped, released (not cleared: their memory
// goes with the payload).
inline void QOROmxAny::_ReleaseItems(const QOROmxAny* iItems, int iCount)
{
  const QOROmxAny* item = iItems;
  const QOROmxAny* end = item + iCount;
  for (; end - item >= 4; item += 4)
  {
    if (!((item[0]._form | item[1]._form | item[2]._form | item[3]._form) & _FormFirstCounted))
      continue;
    for (int k = 0; k < 4; ++k)
      if (item[k]._form & _FormFirstCounted)
        _ReleaseHeld(item[k]._form, item[k]);
  }
  for (; item != end; ++item)
    if (item->_form & _FormFirstCounted)
      _ReleaseHeld(item->_form, *item);
}

// A list whose items may hold references, released in the same pass, four at a time while none
// of them holds one; or a map. An item that is a list of its own (a path element's identifier,
// number and flag) is released here too when this holds its last reference, rather than by a
// call per list: only lists below that take a call.
__attribute__((noinline)) void QOROmxAny::_DestroyHolding(QOROmxAnyPayload* p)
{
  if (p->type == PayloadList)
  {
    const QOROmxAny* item = p->Items();
    const QOROmxAny* end = item + p->size;
    for (; item != end; ++item)
    {
      const unsigned char form = item->_form;
      if (!(form & _FormFirstCounted))
        continue;
      if (form == _FormList)
      {
        QOROmxAnyPayload* inner = item->_u.payload;
        if (!DropLastOrShared(inner))
          continue;
        if (inner->forms & _FormFirstCounted)
          _ReleaseItems(inner->Items(), inner->size);
        _FreeListBlock(inner);
        continue;
      }
      _ReleaseHeld(form, *item);
    }
    _FreeListBlock(p);
    return;
  }
  delete Entries(p);
  FreePayloadBlock(p);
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

// Leaves a value of a counted form without value, then releases what it held.
inline void QOROmxAny::_ReleaseAndClearForm()
{
  unsigned char form = _form;
  _form = _FormScalar;
  _kind = omx_void;
  _ReleaseHeld(form, *this);
}

// Calls iRelease(value, side value) for each of the iCount values at ioValues that holds
// something counted, with the value at the same place in ioSide; four at a time skipped in one
// test when none does (a row's scalars).
template <class TRelease>
inline __attribute__((always_inline)) void QOROmxAny::_ReleaseCounted(QOROmxAny* ioValues, size_t iCount,
                                                                       QOROmxAny* ioSide, TRelease&& iRelease)
{
  QOROmxAny* v = ioValues;
  QOROmxAny* end = v + iCount;
  QOROmxAny* side = ioSide;
  for (; end - v >= 4; v += 4, side += 4)
  {
    if (!((v[0]._form | v[1]._form | v[2]._form | v[3]._form) & _FormFirstCounted))
      continue;
    for (int k = 0; k < 4; ++k)
      if (v[k]._form & _FormFirstCounted)
        iRelease(v[k], side[k]);
  }
  for (; v != end; ++v, ++side)
    if (v->_form & _FormFirstCounted)
      iRelease(*v, *side);
}

void QOROmxAny::ReleaseAll(QOROmxAny* ioValues, size_t iCount)
{
  // No side values: the values themselves stand in, unused.
  _ReleaseCounted(ioValues, iCount, ioValues, [](QOROmxAny& ioValue, QOROmxAny&) { ioValue._ReleaseAndClearForm(); });
}

namespace
{
// The longest list kept for the next row: what is kept stays small whatever the rows held.
constexpr int KeptListCapacity = 64;
} // namespace

// A list held only here (the acquiring load sees the writes of the holders that let it go),
// whose items hold no reference and which has no object room: nothing of it needs a release,
// and its block can be made again in place. What ioKept held before is released.
inline bool QOROmxAny::_KeepList(QOROmxAny& ioValue, QOROmxAny& ioKept)
{
  const QOROmxAnyPayload* p = ioValue._u.payload;
  if ((p->forms & _FormFirstCounted) || p->tail != 0 || p->capacity > KeptListCapacity ||
      p->refs.load(std::memory_order_acquire) != 1)
    return false;
  if (ioKept._form >= _FormFirstCounted)
    ioKept._ReleaseAndClearForm(); // not made again since it was kept
  std::memcpy(static_cast<void*>(&ioKept), static_cast<const void*>(&ioValue), sizeof(QOROmxAny));
  ioValue._Clear();
  return true;
}

void QOROmxAny::ReleaseAllKeeping(QOROmxAny* ioValues, size_t iCount, QOROmxAny* ioKept)
{
  _ReleaseCounted(ioValues, iCount, ioKept, [](QOROmxAny& ioValue, QOROmxAny& ioKeptList) {
    if (!(ioValue._form == _FormList && _KeepList(ioValue, ioKeptList)))
      ioValue._ReleaseAndClearForm();
  });
}

void QOROmxAny::_ReleaseSlow()
{
  _ReleaseAndClearForm();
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

// A short text into a variant that holds nothing, without a call: the commonest text a row is
// made of (iText may point into this variant).
void QOROmxAny::SetText(std::string_view iText)
{
  if (iText.size() > _InlineTextCapacity || _form >= _FormFirstCounted)
  {
    _SetTextSlow(iText);
    return;
  }
  _WriteInlineText(iText.data(), iText.size());
}

// A long text, or a variant that holds something: the new text is copied before the old value
// goes (iText may point into it).
__attribute__((noinline)) void QOROmxAny::_SetTextSlow(std::string_view iText)
{
  const size_t n = iText.size();
  if (n > _InlineTextCapacity)
  {
    QOROmxAnyPayload* p = AllocatePayload(PayloadText, TextBytes(n));
    p->size = static_cast<int>(n);
    std::memcpy(p->Text(), iText.data(), n);
    p->Text()[n] = '\0';
    Unset();
    _kind = omx_string;
    _form = _FormHeapText;
    _u.payload = p;
    return;
  }
  QOROmxAny text;
  text.SetText(iText);
  Unset();
  _MoveFrom(text);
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
  QOROmxAnyPayload* np = AllocateList(capacity > 0 ? capacity : 1);
  np->forms = p->forms;
  QOROmxAny* from = p->Items();
  QOROmxAny* to = np->Items();
  if (shared)
  {
    for (int i = 0; i < p->size; ++i)
      new (to + i) QOROmxAny(from[i]);
    np->size = p->size;
    if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      _DestroyPayload(p);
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
      p->forms |= first._form;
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
  p->forms |= iItem._form;
  new (p->Items() + p->size) QOROmxAny(std::move(iItem));
  ++p->size;
}

// This variant, holding nothing, becomes the list p of the iCount items (iCount >= 1). Items are
// relocatable: their bytes move, the sources are cleared.
inline void QOROmxAny::_TakeItems(QOROmxAnyPayload* p, QOROmxAny* ioItems, int iCount)
{
  _kind = ioItems[0]._kind;
  _form = _FormList;
  _inlineLength = 0;
  _u.payload = p;
  QOROmxAny* to = p->Items();
  unsigned char forms = 0;
  for (int i = 0; i < iCount; ++i)
  {
    forms |= ioItems[i]._form;
    std::memcpy(static_cast<void*>(to + i), static_cast<const void*>(ioItems + i), sizeof(QOROmxAny));
    ioItems[i]._Clear();
  }
  p->forms = forms;
  p->size = iCount;
}

void QOROmxAny::MakeIntList(const int* iValues, int iCount, QOROmxAny* ioKept)
{
  if (!_TakeKeptList(omx_int, iCount, ioKept))
    MakeEmptyList(omx_int, iCount);
  QOROmxAnyPayload* p = _u.payload;
  QOROmxAny* to = p->Items();
  for (int k = 0; k < iCount; ++k)
    new (to + k) QOROmxAny(iValues[k]);
  p->size = iCount; // forms stays that of scalars
}

// Without a call when this variant holds nothing and the block is at hand.
void QOROmxAny::MakeList(QOROmxAny* ioItems, int iCount)
{
  if (_form >= _FormFirstCounted)
  {
    _MakeListSlow(ioItems, iCount);
    return;
  }
  if (iCount <= 0)
  {
    _Clear();
    _form = _FormEmptyList;
    return;
  }
  QOROmxAnyPayload* p = static_cast<QOROmxAnyPayload*>(QOROmxPool::TryTake(ListBytes(iCount)));
  if (__builtin_expect(!p, 0))
  {
    _MakeListSlow(ioItems, iCount);
    return;
  }
  new (&p->refs) std::atomic<int>(1);
  p->type = PayloadList;
  p->tail = 0;
  p->capacity = iCount;
  _TakeItems(p, ioItems, iCount);
}

// A variant that holds something, or a list whose block takes more than the current page.
__attribute__((noinline)) void QOROmxAny::_MakeListSlow(QOROmxAny* ioItems, int iCount)
{
  Unset();
  if (iCount <= 0)
  {
    _form = _FormEmptyList;
    return;
  }
  _TakeItems(AllocateList(iCount), ioItems, iCount);
}

// Made once per list field of every row: no call when the variant holds nothing.
void QOROmxAny::MakeEmptyList(int iKind, int iCapacity)
{
  if (_form >= _FormFirstCounted)
  {
    _MakeEmptyListSlow(iKind, iCapacity);
    return;
  }
  _kind = static_cast<unsigned char>(iKind);
  _inlineLength = 0;
  if (iCapacity <= 0)
  {
    _form = _FormEmptyList;
    _u.payload = nullptr;
    return;
  }
  QOROmxAnyPayload* p = static_cast<QOROmxAnyPayload*>(QOROmxPool::TryTake(ListBytes(iCapacity)));
  if (__builtin_expect(!p, 0))
  {
    _MakeEmptyListSlow(iKind, iCapacity);
    return;
  }
  new (&p->refs) std::atomic<int>(1);
  p->type = PayloadList;
  p->forms = 0;
  p->tail = 0;
  p->size = 0;
  p->capacity = iCapacity;
  _form = _FormList;
  _u.payload = p;
}

namespace
{
constexpr size_t ObjectRoomUnits(size_t iObjectBytes) { return 1 + (iObjectBytes + 15) / 16; } // the header, then the object

// The list of iCapacity items with an object room of iUnits in the block m; returns the room.
inline void* SetUpListWithObject(void* m, int iCapacity, size_t iUnits)
{
  QOROmxAnyPayload* p = static_cast<QOROmxAnyPayload*>(m);
  new (&p->refs) std::atomic<int>(1);
  p->type = PayloadList;
  // As if an item held a reference: such a list always ends through _DestroyHolding, which
  // gives the list's share of the block back.
  p->forms = 4; // _FormFirstCounted
  p->tail = static_cast<unsigned short>(iUnits);
  p->size = 0;
  p->capacity = iCapacity;
  ObjectRoomHeader* h = RoomHeaderOf(p);
  new (&h->shares) std::atomic<int>(2);
  h->block = p;
  return h + 1;
}
} // namespace

// No call when this variant holds nothing and the block is at hand.
void* QOROmxAny::MakeEmptyListWithObject(int iKind, int iCapacity, size_t iObjectBytes)
{
  if (iCapacity < 1 || iObjectBytes > 16 * 1024)
    return nullptr;
  void* m = nullptr;
  if (_form < _FormFirstCounted)
    m = QOROmxPool::TryTake(ListBytes(iCapacity) + 16 * ObjectRoomUnits(iObjectBytes));
  if (__builtin_expect(!m, 0))
    return _MakeEmptyListWithObjectSlow(iKind, iCapacity, iObjectBytes);
  void* room = SetUpListWithObject(m, iCapacity, ObjectRoomUnits(iObjectBytes));
  _kind = static_cast<unsigned char>(iKind);
  _form = _FormList;
  _inlineLength = 0;
  _u.payload = static_cast<QOROmxAnyPayload*>(m);
  return room;
}

// A variant that holds something, or a block that takes more than the current page.
__attribute__((noinline)) void* QOROmxAny::_MakeEmptyListWithObjectSlow(int iKind, int iCapacity, size_t iObjectBytes)
{
  void* m = QOROmxPool::TryAllocate(ListBytes(iCapacity) + 16 * ObjectRoomUnits(iObjectBytes));
  if (!m)
    return nullptr; // this variant as it was
  void* room = SetUpListWithObject(m, iCapacity, ObjectRoomUnits(iObjectBytes));
  Unset();
  _kind = static_cast<unsigned char>(iKind);
  _form = _FormList;
  _inlineLength = 0;
  _u.payload = static_cast<QOROmxAnyPayload*>(m);
  return room;
}

void QOROmxAny::ReleaseObjectRoom(void* iRoom) noexcept
{
  ReleaseBlockShare(static_cast<ObjectRoomHeader*>(iRoom) - 1);
}

// A variant that holds something, or a list whose block takes more than the current page.
__attribute__((noinline)) void QOROmxAny::_MakeEmptyListSlow(int iKind, int iCapacity)
{
  QOROmxAnyPayload* p = iCapacity > 0 ? AllocateList(iCapacity) : nullptr;
  Unset();
  _kind = static_cast<unsigned char>(iKind);
  _form = p ? _FormList : _FormEmptyList;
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
  QOROmxAnyPayload* p = AllocatePayload(PayloadMap, PayloadMapBytes);
  Entries(p) = entries;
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
    QOROmxAnyPayload* np = AllocatePayload(PayloadMap, PayloadMapBytes);
    Entries(np) = copy;
    if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      _DestroyPayload(p);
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
