#include "QORPLMDicPathTypeCstDef.h"

QORPLMDicPathTypeCstDef::QORPLMDicPathTypeCstDef()
  : PathOrders(QOROmxKeyString::put("PathOrders")),
    PathElements(QOROmxKeyString::put("PathElements")),
    IDRel(QOROmxKeyString::put("IDRel")),
    Roles(QOROmxKeyString::put("Roles")),
    Categories(QOROmxKeyString::put("Categories")),
    AppIndexes(QOROmxKeyString::put("AppIndexes")),
    PrivateDatas(QOROmxKeyString::put("PrivateDatas")),
    SyncDomain(QOROmxKeyString::put("SyncDomain")),
    SyncSpec(QOROmxKeyString::put("SyncSpec")),
    SyncValue(QOROmxKeyString::put("SyncValue")),
    OutOfScopes(QOROmxKeyString::put("OutOfScopes")),
    interfaces(QOROmxKeyString::put("interfaces"))
{
}

const QORPLMDicPathTypeCstDef& QORPLMDicPathTypeCstDef::s()
{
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
  if (iKey == PathOrders || iKey == PathElements)
    return 1;
  if (iIsKindOfSR != 1)
    return 0;
  const QOROmxKeyString relationLists[] = {IDRel,      Roles,    Categories, AppIndexes,  PrivateDatas,
                                           SyncDomain, SyncSpec, SyncValue,  OutOfScopes, interfaces};
  for (const QOROmxKeyString& k : relationLists)
    if (iKey == k)
      return 1;
  return 0;
}
