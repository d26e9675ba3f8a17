// Platform stand-in: element handling of the collections.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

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
