// Platform stand-in: pairs and the collection manager of int pairs.
#pragma once

#include "QOROmxDefaultCollecManager.h"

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
