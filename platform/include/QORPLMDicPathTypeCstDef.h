// Platform stand-in: the path-type dictionary constants.
#pragma once

#include "QORPlatformStrings.h"

// Attribute keys of relation and path-type rows; each key's text is the attribute name.
class QORPLATFORM_API QORPLMDicPathTypeCstDef
{
public:
  static const QORPLMDicPathTypeCstDef& s();

  QOROmxKeyString PathOrders;
  QOROmxKeyString PathElements;
  QOROmxKeyString IDRel;
  QOROmxKeyString Roles;
  QOROmxKeyString Categories;
  QOROmxKeyString AppIndexes;
  QOROmxKeyString PrivateDatas;
  QOROmxKeyString SyncDomain;
  QOROmxKeyString SyncSpec;
  QOROmxKeyString SyncValue;
  QOROmxKeyString OutOfScopes;
  QOROmxKeyString interfaces;

  // 1 when the attribute is one of the structural lists of a row of this kind (see
  // docs/platform.md), 0 when it is an attribute value.
  unsigned char IsMandAttr(const QOROmxKeyString& iKey, unsigned char iIsKindOfSR, unsigned char iIsSlimSR) const;

private:
  QORPLMDicPathTypeCstDef();
};
