#include "QORPLMQLMarshallingFactory.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

// Attribute names: attributes separated by ';'. An attribute is either "Attr" (of the type
// itself) or "Ext.Attr" (of the extension Ext). Empty names, a second '.' and '\' are
// malformed; the empty text names no attribute.
// Values: one text per attribute separated by ';'; "\;" stands for ';' and "\\" for '\'.
// A text always holds one value more than it has unescaped separators (the empty text is one
// empty value). Any other use of '\' is malformed.

namespace
{
constexpr char SyncSeparator = ';';
constexpr char SyncExtensionMark = '.';
constexpr char SyncEscape = '\\';

// One entry of a names text; false when malformed.
bool SplitNameEntry(std::string_view iEntry, std::string_view& oExt, std::string_view& oAttr)
{
  size_t dot = iEntry.find(SyncExtensionMark);
  oExt = std::string_view();
  oAttr = iEntry;
  if (dot != std::string_view::npos)
  {
    oExt = iEntry.substr(0, dot);
    oAttr = iEntry.substr(dot + 1);
  }
  return !(oAttr.empty() || (dot != std::string_view::npos && oExt.empty()) ||
           oAttr.find(SyncExtensionMark) != std::string_view::npos ||
           iEntry.find(SyncEscape) != std::string_view::npos);
}

// Calls iEntry(ext, attr) for each entry of a names text, in order; false when malformed.
template <class TEntry>
bool ForEachNameEntry(std::string_view iSpec, TEntry&& iEntry)
{
  if (iSpec.empty())
    return true;
  size_t start = 0;
  while (true)
  {
    size_t end = iSpec.find(SyncSeparator, start);
    std::string_view entry = iSpec.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view ext;
    std::string_view attr;
    if (!SplitNameEntry(entry, ext, attr))
      return false;
    iEntry(ext, attr);
    if (end == std::string_view::npos)
      return true;
    start = end + 1;
  }
}

// Calls iValue(value) for each value of a values text, in order; false when malformed. A
// value is a part of the text itself unless the text holds escapes: then it is a part of
// ioUnescaped, sized once so that earlier values stay valid. Throws std::bad_alloc.
template <class TValue>
bool ForEachValue(std::string_view iText, std::string& ioUnescaped, TValue&& iValue)
{
  if (iText.find(SyncEscape) == std::string_view::npos)
  {
    size_t start = 0;
    while (true)
    {
      size_t end = iText.find(SyncSeparator, start);
      iValue(iText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos)
        return true;
      start = end + 1;
    }
  }
  // Unescaped values never outgrow the text.
  ioUnescaped.clear();
  ioUnescaped.reserve(iText.size());
  size_t begin = 0;
  auto endValue = [&]() {
    iValue(std::string_view(ioUnescaped.data() + begin, ioUnescaped.size() - begin));
    begin = ioUnescaped.size();
  };
  for (size_t i = 0; i < iText.size(); ++i)
  {
    char c = iText[i];
    if (c == SyncEscape)
    {
      if (i + 1 >= iText.size() || (iText[i + 1] != SyncSeparator && iText[i + 1] != SyncEscape))
        return false;
      ioUnescaped.push_back(iText[++i]);
    }
    else if (c == SyncSeparator)
      endValue();
    else
      ioUnescaped.push_back(c);
  }
  endValue();
  return true;
}
} // namespace

HRESULT QORPLMQLMarshallingFactory::ParseAttributeName(const QORUnicodeString& iSpec,
                                                       QORListValQORUnicodeString& oTypeNameExt,
                                                       QORListValQORUnicodeString& oAttrName)
{
  oTypeNameExt.RemoveAll();
  oAttrName.RemoveAll();
  std::string_view names = iSpec.View();
  if (names.empty())
    return S_OK;
  // One entry per separator and one more: sized once, not grown.
  const int count = static_cast<int>(std::count(names.begin(), names.end(), SyncSeparator)) + 1;
  oTypeNameExt.Reserve(count);
  oAttrName.Reserve(count);
  const bool wellFormed = ForEachNameEntry(names, [&](std::string_view iExt, std::string_view iAttr) {
    oTypeNameExt.Append(QORUnicodeString(iExt));
    oAttrName.Append(QORUnicodeString(iAttr));
  });
  if (!wellFormed)
  {
    oTypeNameExt.RemoveAll();
    oAttrName.RemoveAll();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT QORPLMQLMarshallingFactory::ParseAttributeValue(const QORUnicodeString& iText,
                                                        QORListValQORUnicodeString& oValues)
try
{
  oValues.RemoveAll();
  std::string_view text = iText.View();
  oValues.Reserve(static_cast<int>(std::count(text.begin(), text.end(), SyncSeparator)) + 1);
  std::string unescaped;
  if (!ForEachValue(text, unescaped, [&](std::string_view iValue) { oValues.Append(QORUnicodeString(iValue)); }))
  {
    oValues.RemoveAll();
    return E_FAIL;
  }
  return S_OK;
}
catch (const std::bad_alloc&)
{
  oValues.RemoveAll();
  return E_OUTOFMEMORY;
}

HRESULT QORPLMQLMarshallingFactory::ParseAttributeName(std::string_view iSpec, std::string_view* oTypeNameExt,
                                                       std::string_view* oAttrName, int iCapacity, int& oCount)
{
  // Counted aside: the count does not go through memory that the outputs might share.
  int count = 0;
  const bool wellFormed = ForEachNameEntry(iSpec, [&](std::string_view iExt, std::string_view iAttr) {
    if (count < iCapacity)
    {
      oTypeNameExt[count] = iExt;
      oAttrName[count] = iAttr;
    }
    ++count;
  });
  oCount = wellFormed ? count : 0;
  if (!wellFormed)
    return E_FAIL;
  return count > iCapacity ? S_FALSE : S_OK;
}

HRESULT QORPLMQLMarshallingFactory::ParseAttributeValue(std::string_view iText, std::string& ioUnescaped,
                                                        std::string_view* oValues, int iCapacity, int& oCount)
try
{
  int count = 0; // counted aside, as for the names
  const bool wellFormed = ForEachValue(iText, ioUnescaped, [&](std::string_view iValue) {
    if (count < iCapacity)
      oValues[count] = iValue;
    ++count;
  });
  oCount = wellFormed ? count : 0;
  if (!wellFormed)
    return E_FAIL;
  return count > iCapacity ? S_FALSE : S_OK;
}
catch (const std::bad_alloc&)
{
  oCount = 0;
  return E_OUTOFMEMORY;
}
