// Synchronization attribute-names and value texts: both platform parsers on arbitrary text.
// The input is cut at its first LF: attribute-names text before, value text after.
#include "QORPlatform.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  std::string_view input(reinterpret_cast<const char*>(iData), iSize);
  size_t lf = input.find('\n');
  std::string_view namesText = input.substr(0, lf);
  std::string_view valueText = lf == std::string_view::npos ? input : input.substr(lf + 1);

  QORUnicodeString names(namesText);
  QORListValQORUnicodeString typeNameExt, attrName;
  const HRESULT hrNames = QORPLMQLMarshallingFactory::ParseAttributeName(names, typeNameExt, attrName);
  if (SUCCEEDED(hrNames))
  {
    // The two lists always pair up.
    if (typeNameExt.Size() != attrName.Size())
      std::abort();
  }
  // The in-place form agrees with the lists, entry by entry (a small room: S_FALSE beyond it).
  constexpr int kRoom = 4;
  std::string_view extViews[kRoom], attrViews[kRoom], valueViews[kRoom];
  int count = 0;
  const HRESULT hrNameViews = QORPLMQLMarshallingFactory::ParseAttributeName(namesText, extViews, attrViews, kRoom, count);
  if (FAILED(hrNames) != FAILED(hrNameViews) || count != attrName.Size() || (hrNameViews == S_FALSE) != (count > kRoom))
    std::abort();
  for (int i = 0; i < count && i < kRoom; ++i)
    if (extViews[i] != typeNameExt[i + 1].View() || attrViews[i] != attrName[i + 1].View())
      std::abort();

  QORUnicodeString values(valueText);
  QORListValQORUnicodeString attrValues;
  const HRESULT hrValues = QORPLMQLMarshallingFactory::ParseAttributeValue(values, attrValues);
  for (int i = 1; i <= attrValues.Size(); ++i)
    (void)attrValues[i].GetLengthInBytes();
  std::string unescaped;
  const HRESULT hrValueViews =
    QORPLMQLMarshallingFactory::ParseAttributeValue(valueText, unescaped, valueViews, kRoom, count);
  if (FAILED(hrValues) != FAILED(hrValueViews) || count != attrValues.Size())
    std::abort();
  for (int i = 0; i < count && i < kRoom; ++i)
    if (valueViews[i] != attrValues[i + 1].View())
      std::abort();
  return 0;
}
