#include "QORPLMQLMarshallingFactory.h"

#include <algorithm>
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
    size_t dot = entry.find(SyncExtensionMark);
    std::string_view ext;
    std::string_view attr = entry;
    if (dot != std::string_view::npos)
    {
      ext = entry.substr(0, dot);
      attr = entry.substr(dot + 1);
    }
    bool malformed = attr.empty() || (dot != std::string_view::npos && ext.empty()) ||
                     attr.find(SyncExtensionMark) != std::string_view::npos ||
                     entry.find(SyncEscape) != std::string_view::npos;
    if (malformed)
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
