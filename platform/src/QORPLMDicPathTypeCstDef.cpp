/*
 * Names the structural lists of path rows and tells them from attribute values. Callers reach the
 * key members through the instance that s() returns, and IsMandAttr compares a key with those
 * members in two groups.
 */
#include "QORPLMDicPathTypeCstDef.h"

QORPLMDicPathTypeCstDef::QORPLMDicPathTypeCstDef()
  : PathOrders(QOROmxKeyString::putPermanent("PathOrders")),
    PathElements(QOROmxKeyString::putPermanent("PathElements")),
    IDRel(QOROmxKeyString::putPermanent("IDRel")),
    Roles(QOROmxKeyString::putPermanent("Roles")),
    Categories(QOROmxKeyString::putPermanent("Categories")),
    AppIndexes(QOROmxKeyString::putPermanent("AppIndexes")),
    PrivateDatas(QOROmxKeyString::putPermanent("PrivateDatas")),
    SyncDomain(QOROmxKeyString::putPermanent("SyncDomain")),
    SyncSpec(QOROmxKeyString::putPermanent("SyncSpec")),
    SyncValue(QOROmxKeyString::putPermanent("SyncValue")),
    OutOfScopes(QOROmxKeyString::putPermanent("OutOfScopes")),
    interfaces(QOROmxKeyString::putPermanent("interfaces"))
{
}

const QORPLMDicPathTypeCstDef& QORPLMDicPathTypeCstDef::s()
{
  // Built on the first call; C++ makes concurrent first callers wait until it is complete.
  static const QORPLMDicPathTypeCstDef instance;
  return instance;
}

unsigned char QORPLMDicPathTypeCstDef::IsMandAttr(const QOROmxKeyString& iKey, unsigned char iIsKindOfSR,
                                                  unsigned char iIsSlimSR) const
{
  // Slim rows carry fewer lists, but the lists they lack are still structure, never attribute
  // values: the slim flag does not change the answer.
  (void)iIsSlimSR;
  if (iKey.IsNull())
    return 0;
  // These two count whatever iIsKindOfSR says, so they are tested before it.
  if (iKey == PathOrders || iKey == PathElements)
    return 1;
  // Only the exact value 1 admits the relation lists: Roles gives 1 with iIsKindOfSR 1, but 0 with
  // 0 or 2.
  if (iIsKindOfSR != 1)
    return 0;
  const QOROmxKeyString relationLists[] = {IDRel,      Roles,    Categories, AppIndexes,  PrivateDatas,
                                           SyncDomain, SyncSpec, SyncValue,  OutOfScopes, interfaces};
  for (const QOROmxKeyString& k : relationLists)
    if (iKey == k)
      return 1;
  return 0;
}
