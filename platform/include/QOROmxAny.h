// Platform stand-in: the variant value.
//
// A QOROmxAny holds nothing (omx_void), one scalar (int, bool, UUID, text, object) or a list of
// variants, or a small map (error maps). It has value semantics and is safe to copy and read
// from several threads: texts longer than the inline room and lists live in immutable,
// reference-counted payloads that are copied only when a shared one is written (Append).
// Ints, bools, UUIDs, short texts, empty lists and no value allocate nothing.
#pragma once

#include "QORPlatformStrings.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

enum QOROmxKind : unsigned char
{
  omx_int = 0,
  omx_bool = 2,
  omx_string = 4,   // text
  omx_srfield = 8,  // only the empty semantic-relation field
  omx_void = 11,    // no value
  omx_object = 12,  // a sharable object's IUnknown*
  omx_map = 13,     // text keys to variants (error maps)
  omx_uuid = 16,
};

// Shared, immutable-once-shared storage of long texts, lists and maps. A text's bytes, a list's
// items or a map's entries (their address) follow the header.
struct QOROmxAnyPayload
{
  std::atomic<int> refs;
  unsigned char type;  // 1 text, 2 list, 3 map
  unsigned char forms; // a list: the forms of all items ever placed in it, or-ed
  unsigned short tail; // a list: 16-byte units after its items for an object of its own (0: none)
  int size;            // bytes of text, items of a list
  int capacity;        // items a list has room for
  char* Text() { return reinterpret_cast<char*>(this + 1); }
  class QOROmxAny* Items() { return reinterpret_cast<class QOROmxAny*>(this + 1); }
};
static_assert(sizeof(QOROmxAnyPayload) % 8 == 0, "items after the header stay aligned");

class QORPLATFORM_API QOROmxAny
{
public:
  constexpr QOROmxAny() { _Clear(); }
  QOROmxAny(const QOROmxAny& iOther) { _CopyFrom(iOther); }
  QOROmxAny(QOROmxAny&& iOther) noexcept { _MoveFrom(iOther); }
  ~QOROmxAny() { if (_form >= _FormFirstCounted) _ReleaseSlow(); }

  explicit QOROmxAny(int iValue) { _Clear(); _kind = omx_int; _form = _FormScalar; _u.i = iValue; }
  explicit QOROmxAny(const QORUuid& iValue) { _Clear(); SetUuid(iValue); }
  explicit QOROmxAny(const QORUnicodeString& iText) { _Clear(); SetText(iText.View()); }
  explicit QOROmxAny(const char* iText) { _Clear(); SetText(iText ? std::string_view(iText) : std::string_view()); }
  explicit QOROmxAny(std::string_view iText) { _Clear(); SetText(iText); }
  explicit QOROmxAny(IUnknown* iObject) { _Clear(); *this = iObject; }
  static QOROmxAny FromBool(bool iValue) { QOROmxAny v; v.SetBoolean(iValue); return v; }

  QOROmxAny& operator=(const QOROmxAny& iOther)
  {
    if (this != &iOther)
    {
      QOROmxAny tmp(iOther);
      Swap(tmp);
    }
    return *this;
  }
  QOROmxAny& operator=(QOROmxAny&& iOther) noexcept
  {
    if (this != &iOther)
    {
      Unset();
      _MoveFrom(iOther);
    }
    return *this;
  }
  QOROmxAny& operator=(const QORUnicodeString& iText) { SetText(iText.View()); return *this; }
  QOROmxAny& operator=(const char* iText) { SetText(iText ? std::string_view(iText) : std::string_view()); return *this; }
  QOROmxAny& operator=(int iValue) { Unset(); _kind = omx_int; _form = _FormScalar; _u.i = iValue; return *this; }
  // The variant takes its own reference on the object.
  QOROmxAny& operator=(IUnknown* iObject);
  // The variant takes over the caller's reference on the object (no count changes hands).
  void AdoptObject(IUnknown* iObject)
  {
    Unset();
    _kind = omx_object;
    _form = _FormObject;
    _u.obj = iObject;
  }

  void Swap(QOROmxAny& iOther) noexcept
  {
    QOROmxAny tmp;
    std::memcpy(static_cast<void*>(&tmp), static_cast<const void*>(this), sizeof(QOROmxAny));
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&iOther), sizeof(QOROmxAny));
    std::memcpy(static_cast<void*>(&iOther), static_cast<const void*>(&tmp), sizeof(QOROmxAny));
    tmp._Clear();
  }

  // Kind code; a list carries the kind it was built with (or of its first item).
  int Kind() const { return _kind; }
  bool IsList() const { return _form == _FormList || _form == _FormEmptyList; }
  bool IsVoid() const { return _kind == omx_void && !IsList(); }
  // 1 for a single value, n for a list of n, 0 for an empty list or no value.
  // (Declared inline here too, so that modules built with hidden inlines keep them hidden.)
  inline int Size() const;
  // Item iIndex (1-based); item 1 of a single value is the value itself. Any other index
  // gives an empty variant.
  inline const QOROmxAny& operator[](int iIndex) const;

  // 0 (S_OK) on success, E_FAIL when the value is not of a fitting kind.
  HRESULT GetInteger(int& oValue) const
  {
    if (_form != _FormScalar || (_kind != omx_int && _kind != omx_bool))
      return E_FAIL;
    oValue = _kind == omx_int ? _u.i : (_u.b ? 1 : 0);
    return S_OK;
  }
  HRESULT GetBoolean(unsigned char& oValue) const
  {
    bool b;
    HRESULT hr = GetBoolean(b);
    if (SUCCEEDED(hr))
      oValue = b ? 1 : 0;
    return hr;
  }
  HRESULT GetBoolean(bool& oValue) const
  {
    if (_form != _FormScalar || (_kind != omx_int && _kind != omx_bool))
      return E_FAIL;
    oValue = _kind == omx_bool ? _u.b : _u.i != 0;
    return S_OK;
  }
  HRESULT GetUuid(QORUuid& oValue) const;
  void SetUuid(const QORUuid& iValue);
  void SetBoolean(bool iValue)
  {
    Unset();
    _kind = omx_bool;
    _u.b = iValue;
  }
  void SetInteger(int iValue) { *this = iValue; }
  void SetText(std::string_view iText);
  void SetText(const char* iText, int iLength) { SetText(iLength > 0 && iText ? std::string_view(iText, static_cast<size_t>(iLength)) : std::string_view()); }

  // The text of a text value, without a copy; empty for any other kind.
  std::string_view TextView() const
  {
    if (_form == _FormInlineText)
      return std::string_view(_u.text, _inlineLength);
    if (_form == _FormHeapText)
      return std::string_view(_u.payload->Text(), static_cast<size_t>(_u.payload->size));
    return std::string_view();
  }
  // Text form: a text as it is, an int in decimal, a bool as TRUE/FALSE, a UUID as 32
  // hexadecimal digits; anything else gives the empty text.
  operator QORUnicodeString() const;
  // Borrowed object pointer, null when the value is not an object.
  operator IUnknown*() const { return (_form == _FormObject) ? _u.obj : nullptr; }

  // Adds a last list item. A value of no kind becomes a list of the item's kind; a single
  // value becomes a list holding it and the new item.
  void Append(const QOROmxAny& iItem);
  void Append(QOROmxAny&& iItem)
  {
    // Most appends go to an unshared list with room left (lists are reserved to their size).
    if (_form == _FormList)
    {
      QOROmxAnyPayload* p = _u.payload;
      if (p->size < p->capacity && p->refs.load(std::memory_order_acquire) == 1)
      {
        if (p->size == 0 && _kind == omx_void)
          _kind = iItem._kind;
        p->forms |= iItem._form;
        std::memcpy(static_cast<void*>(p->Items() + p->size), static_cast<const void*>(&iItem), sizeof(QOROmxAny));
        iItem._Clear();
        ++p->size;
        return;
      }
    }
    _AppendSlow(std::move(iItem));
  }
  void Reserve(int iCount);
  // Becomes a list of the iCount items (not items of this variant), moved in (each is left
  // without value), with room for exactly those: the list takes the kind of the first item, or stays of no kind when empty.
  void MakeList(QOROmxAny* ioItems, int iCount);
  // Becomes an empty list of the kind with room for iCapacity items, as BuildDefaultValue(iKind,
  // 1, omx_void) and Reserve(iCapacity) do, in one step.
  void MakeEmptyList(int iKind, int iCapacity);
  // As MakeEmptyList(iKind, iCapacity) (iCapacity >= 1), in one block with room for an object of
  // iObjectBytes after the items: the object that one of the items will hold (a box made for
  // that list). Returns the room (16-aligned), or null when memory runs out (then this variant
  // is unchanged). The block goes when both the list and the object have gone: the object,
  // once destroyed in place, gives its share back with ReleaseObjectRoom(room), never to the pool.
  void* MakeEmptyListWithObject(int iKind, int iCapacity, size_t iObjectBytes);
  // The share of the block that a list's object room holds, given back on any thread.
  static void ReleaseObjectRoom(void* iRoom) noexcept;
  // Becomes a list of the kind (kept whatever the items are) with room for exactly iCount items,
  // item k (0-based) made in place by iMake(k, item) from no value, in order. iMake must not
  // touch this variant.
  template <class TMake>
  void MakeListInPlace(int iKind, int iCount, TMake&& iMake)
  {
    MakeEmptyList(iKind, iCount);
    if (iCount <= 0)
      return;
    // The loop of FillListInPlace, written out: the callers' inlining stays as it was.
    QOROmxAnyPayload* p = _u.payload;
    for (int k = 0; k < iCount; ++k)
    {
      QOROmxAny* item = new (p->Items() + k) QOROmxAny();
      p->size = k + 1; // the list stays whole if making an item fails
      iMake(k, *item);
      p->forms |= item->_form;
    }
  }
  // As MakeListInPlace(omx_int, iCount, ...) making item k the int iValues[k] (iCount >= 1), in
  // one pass: the common list of an integer column. ioKept: a list kept by ReleaseAllKeeping
  // (or null), whose block is taken when it has room for exactly iCount items.
  void MakeIntList(const int* iValues, int iCount, QOROmxAny* ioKept = nullptr);
  // As MakeListInPlace(iKind, iCount, ...) making item k the text iText(k) (a std::string_view
  // that does not point into this variant; asked in order, once for each item): a short text is written into its item without a
  // call. (For the platform's own code: a long text takes an internal call.)
  template <class TText>
  void MakeTextListInPlace(int iKind, int iCount, TText&& iText, QOROmxAny* ioKept = nullptr)
  {
    if (iCount <= 0 || !_TakeKeptList(iKind, iCount, ioKept))
      MakeEmptyList(iKind, iCount);
    if (iCount <= 0)
      return;
    QOROmxAnyPayload* p = _u.payload;
    QOROmxAny* item = p->Items();
    unsigned char forms = 0;
    for (int k = 0; k < iCount; ++k, ++item)
    {
      const std::string_view text = iText(k);
      if (__builtin_expect(text.size() <= _InlineTextCapacity, 1))
        item->_WriteInlineText(text.data(), text.size());
      else
      {
        new (item) QOROmxAny();
        p->size = k + 1; // the list stays whole if making the text fails
        item->_SetTextSlow(text);
      }
      forms |= item->_form;
    }
    p->size = iCount;
    p->forms |= forms;
  }
  // Fills a list just made empty with room for at least iCount items (MakeEmptyList,
  // MakeEmptyListWithObject), as MakeListInPlace does.
  template <class TMake>
  void FillListInPlace(int iCount, TMake&& iMake)
  {
    QOROmxAnyPayload* p = _u.payload;
    for (int k = 0; k < iCount; ++k)
    {
      QOROmxAny* item = new (p->Items() + k) QOROmxAny();
      p->size = k + 1; // the list stays whole if making an item fails
      iMake(k, *item);
      p->forms |= item->_form;
    }
  }
  void Unset() { if (_form >= _FormFirstCounted) _ReleaseSlow(); _Clear(); }
  // Unsets the iCount values at ioValues in one pass (a row's values, a list's items).
  static void ReleaseAll(QOROmxAny* ioValues, size_t iCount);
  // As ReleaseAll, but a value that is a short list held by nobody else, none of whose items
  // held a reference, moves to ioKept[i] instead, for the block to be made again in place
  // (MakeIntList, MakeTextListInPlace) without going back to the pool; what ioKept[i] held
  // before is then released. (A list kept for a field whose next values are not such lists
  // stays until the field is one again, or ioKept is destroyed.)
  static void ReleaseAllKeeping(QOROmxAny* ioValues, size_t iCount, QOROmxAny* ioKept);
  // iIsList 1: an empty list of the kind; 0: a single value holding the kind's default (0,
  // false, "", the null UUID, a null object). iDefault 11 (omx_void) asks for that default.
  void BuildDefaultValue(int iKind, int iIsList, int iDefault);

  // Maps: text keys in insertion order; setting a key again replaces its value.
  void MakeEmptyMap();
  HRESULT MapSetValue(std::string_view iKey, const QOROmxAny& iValue);
  int MapSize() const;
  std::string_view MapKeyAt(int iIndex) const;          // 1-based
  const QOROmxAny& MapValueAt(int iIndex) const;        // 1-based
  const QOROmxAny* MapFind(std::string_view iKey) const;

  // Deep equality of kind and content (objects compare by pointer).
  bool operator==(const QOROmxAny& iOther) const;
  bool operator!=(const QOROmxAny& iOther) const { return !(*this == iOther); }

  static const QOROmxAny& Empty() { return _empty; }

private:
  // The forms that hold a reference all have bit 2 set, and no other form has: a pass over many
  // values tests several at once.
  enum : unsigned char
  {
    _FormScalar = 0,     // void, int, bool, uuid
    _FormInlineText = 1, // text in _u.text, length in _inlineLength
    _FormEmptyList = 2,  // a list with no item and no payload
    _FormFirstCounted = 4,
    _FormObject = 4,     // _u.obj, one reference held
    _FormHeapText = 5,   // _u.payload
    _FormList = 6,       // _u.payload
    _FormMap = 7,        // _u.payload
  };
  static constexpr size_t _InlineTextCapacity = 24;
  static const QOROmxAny _empty;

  constexpr void _Clear()
  {
    _kind = omx_void;
    _form = _FormScalar;
    _inlineLength = 0;
    _u.payload = nullptr;
  }
  void _CopyFrom(const QOROmxAny& iOther)
  {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&iOther), sizeof(QOROmxAny));
    if (_form >= _FormFirstCounted)
      _AddRefSlow();
  }
  void _MoveFrom(QOROmxAny& iOther)
  {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&iOther), sizeof(QOROmxAny));
    iOther._Clear();
  }
  // Makes this variant, whatever its bytes held (nothing to release), the text of the iLength
  // (<= _InlineTextCapacity) bytes at iFrom, which may point into it: they are read into
  // registers first, two or three overlapping words, so that no byte outside them is read.
  void _WriteInlineText(const char* iFrom, size_t iLength)
  {
    const size_t n = iLength;
    uint64_t w0 = 0, w1 = 0, w2 = 0;
    uint32_t h0 = 0, h1 = 0;
    if (n >= 8)
    {
      std::memcpy(&w0, iFrom, 8);
      if (n > 16)
        std::memcpy(&w1, iFrom + 8, 8);
      std::memcpy(&w2, iFrom + n - 8, 8);
    }
    else if (n >= 4)
    {
      std::memcpy(&h0, iFrom, 4);
      std::memcpy(&h1, iFrom + n - 4, 4);
    }
    else if (n > 0)
      w0 = static_cast<uint64_t>(static_cast<unsigned char>(iFrom[0])) |
           static_cast<uint64_t>(static_cast<unsigned char>(iFrom[n / 2])) << 8 |
           static_cast<uint64_t>(static_cast<unsigned char>(iFrom[n - 1])) << 16;
    _kind = omx_string;
    _form = _FormInlineText;
    _inlineLength = static_cast<unsigned char>(n);
    _u.payload = nullptr;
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
  // This variant, which holds nothing that needs a release, becomes an empty list of the kind
  // in the block of ioKept when that has room for exactly iCapacity items (ioKept then holds
  // nothing); false otherwise.
  bool _TakeKeptList(int iKind, int iCapacity, QOROmxAny* ioKept)
  {
    if (!ioKept || ioKept->_form != _FormList || _form >= _FormFirstCounted)
      return false;
    QOROmxAnyPayload* p = ioKept->_u.payload;
    if (p->capacity != iCapacity || p->refs.load(std::memory_order_acquire) != 1)
      return false;
    ioKept->_Clear();
    p->size = 0;
    p->forms = 0;
    _kind = static_cast<unsigned char>(iKind);
    _form = _FormList;
    _inlineLength = 0;
    _u.payload = p;
    return true;
  }
  void _AddRefSlow();
  void _ReleaseSlow();
  // Called only from the platform's own code.
  QORPLATFORM_INTERNAL void _SetTextSlow(std::string_view iText);
  QORPLATFORM_INTERNAL inline void _ReleaseAndClearForm();
  QORPLATFORM_INTERNAL static inline bool _KeepList(QOROmxAny& ioValue, QOROmxAny& ioKept);
  template <class TRelease>
  static inline void _ReleaseCounted(QOROmxAny* ioValues, size_t iCount, QOROmxAny* ioSide, TRelease&& iRelease);
  QORPLATFORM_INTERNAL static inline void _ReleaseHeld(unsigned char iForm, const QOROmxAny& iValue);
  QORPLATFORM_INTERNAL static void _DestroyPayload(QOROmxAnyPayload* p);
  QORPLATFORM_INTERNAL static inline void _FreePayload(QOROmxAnyPayload* p);
  QORPLATFORM_INTERNAL static inline void _FreeListBlock(QOROmxAnyPayload* p);
  QORPLATFORM_INTERNAL static void _DestroyHolding(QOROmxAnyPayload* p);
  QORPLATFORM_INTERNAL static inline void _ReleaseItems(const QOROmxAny* iItems, int iCount);
  QORPLATFORM_INTERNAL void _MakeEmptyListSlow(int iKind, int iCapacity);
  QORPLATFORM_INTERNAL void* _MakeEmptyListWithObjectSlow(int iKind, int iCapacity, size_t iObjectBytes);
  QORPLATFORM_INTERNAL void _MakeListSlow(QOROmxAny* ioItems, int iCount);
  QORPLATFORM_INTERNAL inline void _TakeItems(QOROmxAnyPayload* p, QOROmxAny* ioItems, int iCount);
  QOROmxAnyPayload* _MutableList(int iExtra);
  void _AppendSlow(QOROmxAny&& iItem);

  unsigned char _kind;
  unsigned char _form;
  unsigned char _inlineLength;
  // 5 bytes of padding up to the 8-byte aligned value.
  union
  {
    int i;
    bool b;
    unsigned char uuid[16];
    char text[_InlineTextCapacity];
    IUnknown* obj;
    QOROmxAnyPayload* payload;
  } _u;
};

static_assert(sizeof(QOROmxAny) <= 32, "a variant fits in 32 bytes");

inline int QOROmxAny::Size() const
{
  // Lists first, without the jump of the switch: rows ask their lists' sizes most.
  if (_form == _FormList)
    return _u.payload->size;
  switch (_form)
  {
  case _FormList:
    return _u.payload->size;
  case _FormEmptyList:
    return 0;
  case _FormScalar:
    return _kind == omx_void ? 0 : 1;
  default:
    return 1;
  }
}

inline const QOROmxAny& QOROmxAny::operator[](int iIndex) const
{
  if (_form == _FormList)
  {
    if (iIndex >= 1 && iIndex <= _u.payload->size)
      return _u.payload->Items()[iIndex - 1];
    return Empty();
  }
  if (iIndex == 1 && Size() == 1)
    return *this;
  return Empty();
}
