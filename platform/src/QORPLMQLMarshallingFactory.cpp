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
  size_t start = 0;
  while (true)
  {
    size_t end = names.find(SyncSeparator, start);
    std::string_view entry = names.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view ext;
    std::string_view attr;
    if (!SplitNameEntry(entry, ext, attr))
    {
      oTypeNameExt.RemoveAll();
      oAttrName.RemoveAll();
      return E_FAIL;
    }
    oTypeNameExt.Append(QORUnicodeString(ext));
    oAttrName.Append(QORUnicodeString(attr));
    if (end == std::string_view::npos)
      break;
    start = end + 1;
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
  std::string current;
  for (size_t i = 0; i < text.size(); ++i)
  {
    char c = text[i];
    if (c == SyncEscape)
    {
      if (i + 1 >= text.size() || (text[i + 1] != SyncSeparator && text[i + 1] != SyncEscape))
      {
        oValues.RemoveAll();
        return E_FAIL;
      }
      current.push_back(text[++i]);
    }
    else if (c == SyncSeparator)
    {
      oValues.Append(QORUnicodeString(std::string_view(current)));
      current.clear();
    }
    else
      current.push_back(c);
  }
  oValues.Append(QORUnicodeString(std::string_view(current)));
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
  oCount = 0;
  if (iSpec.empty())
    return S_OK;
  size_t start = 0;
  while (true)
  {
    size_t end = iSpec.find(SyncSeparator, start);
    std::string_view entry = iSpec.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view ext;
    std::string_view attr;
    if (!SplitNameEntry(entry, ext, attr))
    {
      oCount = 0;
      return E_FAIL;
    }
    if (oCount < iCapacity)
    {
      oTypeNameExt[oCount] = ext;
      oAttrName[oCount] = attr;
    }
    ++oCount;
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return oCount > iCapacity ? S_FALSE : S_OK;
}

HRESULT QORPLMQLMarshallingFactory::ParseAttributeValue(std::string_view iText, std::string& ioUnescaped,
                                                        std::string_view* oValues, int iCapacity, int& oCount)
try
{
  oCount = 0;
  if (iText.find(SyncEscape) == std::string_view::npos)
  {
    // No escape: every value is a part of the text itself.
    size_t start = 0;
    while (true)
    {
      size_t end = iText.find(SyncSeparator, start);
      if (oCount < iCapacity)
        oValues[oCount] = iText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      ++oCount;
      if (end == std::string_view::npos)
        break;
      start = end + 1;
    }
    return oCount > iCapacity ? S_FALSE : S_OK;
  }
  // Unescaped values never outgrow the text: sized once, so the views stay valid.
  ioUnescaped.clear();
  ioUnescaped.reserve(iText.size());
  size_t begin = 0;
  auto endValue = [&]() {
    if (oCount < iCapacity)
      oValues[oCount] = std::string_view(ioUnescaped.data() + begin, ioUnescaped.size() - begin);
    ++oCount;
    begin = ioUnescaped.size();
  };
  for (size_t i = 0; i < iText.size(); ++i)
  {
    char c = iText[i];
    if (c == SyncEscape)
    {
      if (i + 1 >= iText.size() || (iText[i + 1] != SyncSeparator && iText[i + 1] != SyncEscape))
      {
        oCount = 0;
        return E_FAIL;
      }
      ioUnescaped.push_back(iText[++i]);
    }
    else if (c == SyncSeparator)
      endValue();
    else
      ioUnescaped.push_back(c);
  }
  endValue();
  return oCount > iCapacity ? S_FALSE : S_OK;
}
catch (const std::bad_alloc&)
{
  oCount = 0;
  return E_OUTOFMEMORY;
}
