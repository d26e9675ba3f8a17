// Synchronization attribute-names and value texts: both platform parsers on arbitrary text.
// The input is cut at its first LF: attribute-names text before, value text after.
#include "QORPlatform.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  std::string_view input(reinterpret_cast<const char*>(iData), iSize);
  size_t lf = input.find('\n');
  std::string_view namesText = input.substr(0, lf);
  std::string_view valueText = lf == std::string_view::npos ? input : input.substr(lf + 1);

  QORUnicodeString names(namesText);
  QORListValQORUnicodeString typeNameExt, attrName;
  if (SUCCEEDED(QORPLMQLMarshallingFactory::ParseAttributeName(names, typeNameExt, attrName)))
  {
    // The two lists always pair up.
    if (typeNameExt.Size() != attrName.Size())
      std::abort();
  }

  QORUnicodeString values(valueText);
  QORListValQORUnicodeString attrValues;
  (void)QORPLMQLMarshallingFactory::ParseAttributeValue(values, attrValues);
  for (int i = 1; i <= attrValues.Size(); ++i)
    (void)attrValues[i].GetLengthInBytes();
  return 0;
}
