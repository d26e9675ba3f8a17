// Platform stand-in: the parsers of synchronization texts.
#pragma once

#include "QORPlatformStrings.h"

#include <string>
#include <string_view>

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

  // The same parsers without copies, for texts read in place: the parts are views into iSpec
  // (into ioUnescaped for values that held escapes; it is reused and must outlive the views).
  // oCount is the number of entries of a well-formed text; when it exceeds iCapacity only the
  // first iCapacity entries are stored and the result is S_FALSE. Negative when malformed;
  // E_OUTOFMEMORY (oCount 0) when the unescaped values find no memory.
  static HRESULT ParseAttributeName(std::string_view iSpec, std::string_view* oTypeNameExt, std::string_view* oAttrName,
                                    int iCapacity, int& oCount);
  static HRESULT ParseAttributeValue(std::string_view iText, std::string& ioUnescaped, std::string_view* oValues,
                                     int iCapacity, int& oCount);
};
