// Platform stand-in: the parsers of synchronization texts.
#pragma once

#include "QORPlatformStrings.h"

// Synchronization texts (syntax in docs/platform.md): "Name;Ext1.Weight" names attributes of
// the type and of extensions; values are ';'-separated with "\;" and "\\" as escapes.
class QORPLATFORM_API QORPLMQLMarshallingFactory
{
public:
  // Splits a synchronization attribute-names text into extension type names (empty for the type's
  // own attributes) and attribute names, both of the same length. Negative when malformed.
  static HRESULT ParseAttributeName(const QORUnicodeString& iSpec, QORListValQORUnicodeString& oTypeNameExt,
                                    QORListValQORUnicodeString& oAttrName);
  // Splits a synchronization value text into one text per attribute. Negative when malformed;
  // E_OUTOFMEMORY (and no texts) when memory runs out.
  static HRESULT ParseAttributeValue(const QORUnicodeString& iText, QORListValQORUnicodeString& oValues);
};
