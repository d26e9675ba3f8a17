#include "QORPLMPlatformServices.h"
#include "QORPlatformConversions.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Attribute-position map

QORTCLMapAttrNameWithPos::QORTCLMapAttrNameWithPos(const QOROmxArray<QORA5::FieldDescription>& iDescs,
                                                   int iFirstAttrIndex, int iNbAttr)
{
  if (iNbAttr <= 0)
    return;
  // 64-bit bounds: a huge count or first column must not wrap around.
  long long first = std::max<long long>(iFirstAttrIndex, 1);
  long long last = std::min<long long>(static_cast<long long>(iFirstAttrIndex) + iNbAttr - 1, iDescs.Size());
  if (first > last)
    return;
  _map.Reserve(static_cast<int>(last - first + 1));
  _names.Reserve(static_cast<int>(last - first + 1));
  for (long long col = first; col <= last; ++col)
  {
    const QOROmxKeyString& name = iDescs.GetR(static_cast<int>(col)).GetName();
    // An unnamed column cannot be asked for; a repeated name keeps its first column.
    if (name.IsNull() || GetColumn(name) != 0)
      continue;
    _map.Append(QOROmxPair<QOROmxKeyString, int>(name, static_cast<int>(col)));
    _names.Append(name);
  }
}

QORTCLMapAttrNameWithPos::~QORTCLMapAttrNameWithPos() = default;

int QORTCLMapAttrNameWithPos::GetColumn(const QOROmxKeyString& iName) const
{
  for (const auto& e : _map)
    if (e.first == iName)
      return e.second;
  return 0;
}

const QOROmxAny* QORTCLMapAttrNameWithPos::Find(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName) const
{
  for (const auto& e : _map)
    if (e.first == iName)
    {
      if (e.second < 1 || e.second > iRow.GetNbData())
        return nullptr;
      return &iRow.GetData(e.second);
    }
  return nullptr;
}

HRESULT QORTCLMapAttrNameWithPos::GetValue(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName,
                                           QOROmxAny& oValue) const
{
  const QOROmxAny* field = Find(iRow, iName);
  if (!field)
    return E_FAIL;
  oValue = *field;
  return S_OK;
}

void QORTCLMapAttrNameWithPos::ListAttribute(QOROmxArray<QOROmxKeyString>& oNames) const
{
  // Asked once per row by pure path-type rows: hand out the shared list.
  oNames = _names;
}

void QORTCLMapAttrNameWithPos::ShiftColumns(int iShift)
{
  for (int i = 1; i <= _map.Size(); ++i)
    _map.GetW(i).second += iShift;
}

// ---------------------------------------------------------------------------------------------
// Dictionary constants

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

QORPLMDicCstDef::QORPLMDicCstDef() : PLMIDMandatory(QOROmxKeyString::put("PLMIDMandatory")) {}

const QORPLMDicCstDef& QORPLMDicCstDef::s()
{
  static const QORPLMDicCstDef instance;
  return instance;
}

QORPLMDicCstDefPrivate::QORPLMDicCstDefPrivate() : ExcludedInterfaceName("PLMReservedInterface") {}

const QORPLMDicCstDefPrivate& QORPLMDicCstDefPrivate::s()
{
  static const QORPLMDicCstDefPrivate instance;
  return instance;
}

// ---------------------------------------------------------------------------------------------
// Switch

namespace
{
std::atomic<bool> g_instanceTypeMappingSuppressed{false};
}

unsigned char QORBrisolLevel::InstanceTypeMappingSuppressed()
{
  return g_instanceTypeMappingSuppressed.load(std::memory_order_relaxed) ? 1 : 0;
}

void QORBrisolLevel::SetInstanceTypeMappingSuppressed(bool iOn)
{
  g_instanceTypeMappingSuppressed.store(iOn, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Type-name table
//
// Readers see an immutable table through an atomic pointer: a lookup takes no lock and
// allocates nothing. A change builds a new table and publishes it; the old one stays alive
// (kept in the history) so that readers still using it, and pointers handed out by
// LookupTypeName, stay valid for the life of the process.

namespace
{
struct TypeNameTable
{
  std::vector<std::pair<std::string, QORUnicodeString>> entries; // sorted by first
};

// Neutral aliases; the table is only a hook for type renames agreed with the server.
const std::pair<const char*, const char*> g_defaultTypeNames[] = {
  {"DocumentAlias", "Document"},
  {"ProductsAlias", "Products"},
};
} // namespace

struct QORPLMTarvikHardCoding::Impl
{
  std::atomic<const TypeNameTable*> current{nullptr};
  std::mutex writeMutex;
  std::vector<std::unique_ptr<TypeNameTable>> history;

  // Caller holds writeMutex.
  void Publish(std::unique_ptr<TypeNameTable> iTable)
  {
    std::sort(iTable->entries.begin(), iTable->entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    current.store(iTable.get(), std::memory_order_release);
    history.push_back(std::move(iTable));
  }
  std::unique_ptr<TypeNameTable> DefaultTable() const
  {
    auto t = std::make_unique<TypeNameTable>();
    for (const auto& e : g_defaultTypeNames)
      t->entries.emplace_back(e.first, QORUnicodeString(e.second));
    return t;
  }
};

QORPLMTarvikHardCoding::QORPLMTarvikHardCoding() : _impl(new Impl())
{
  std::lock_guard<std::mutex> lock(_impl->writeMutex);
  _impl->Publish(_impl->DefaultTable());
}

QORPLMTarvikHardCoding& QORPLMTarvikHardCoding::get()
{
  // Never destroyed: parsers on other threads may still look up at exit.
  static QORPLMTarvikHardCoding* instance = new QORPLMTarvikHardCoding();
  return *instance;
}

const QORUnicodeString* QORPLMTarvikHardCoding::LookupTypeName(std::string_view iTypeName) const
{
  const TypeNameTable* t = _impl->current.load(std::memory_order_acquire);
  auto it = std::lower_bound(t->entries.begin(), t->entries.end(), iTypeName,
                             [](const auto& e, std::string_view k) { return std::string_view(e.first) < k; });
  if (it == t->entries.end() || std::string_view(it->first) != iTypeName)
    return nullptr;
  return &it->second;
}

void QORPLMTarvikHardCoding::SetTypeName(std::string_view iFrom, std::string_view iTo)
{
  std::lock_guard<std::mutex> lock(_impl->writeMutex);
  auto t = std::make_unique<TypeNameTable>(*_impl->current.load(std::memory_order_acquire));
  bool replaced = false;
  for (auto& e : t->entries)
    if (e.first == iFrom)
    {
      e.second = QORUnicodeString(iTo);
      replaced = true;
    }
  if (!replaced)
    t->entries.emplace_back(std::string(iFrom), QORUnicodeString(iTo));
  _impl->Publish(std::move(t));
}

void QORPLMTarvikHardCoding::ResetToDefault()
{
  std::lock_guard<std::mutex> lock(_impl->writeMutex);
  _impl->Publish(_impl->DefaultTable());
}

void QORPLMTarvikHardCoding::Clear()
{
  std::lock_guard<std::mutex> lock(_impl->writeMutex);
  _impl->Publish(std::make_unique<TypeNameTable>());
}

int QORPLMTarvikHardCoding::Size() const
{
  return static_cast<int>(_impl->current.load(std::memory_order_acquire)->entries.size());
}

// ---------------------------------------------------------------------------------------------
// Synchronization texts
//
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

// ---------------------------------------------------------------------------------------------
// Base64 (RFC 4648, standard alphabet)

namespace
{
constexpr char g_base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte as a Base64 digit, -1 for any other byte (private data of every relation
// of a reply goes through here).
struct Base64DigitTable
{
  signed char value[256];
  constexpr Base64DigitTable() : value()
  {
    for (int i = 0; i < 256; ++i)
      value[i] = -1;
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(g_base64Alphabet[i])] = static_cast<signed char>(i);
  }
};
constexpr Base64DigitTable g_base64Digits;

inline int Base64Digit(unsigned char c)
{
  return g_base64Digits.value[c];
}
} // namespace

HRESULT QORPLMBase64Converter::Base64StringToQORBinary(const QORUnicodeString& iText, QORBinary& oBinary)
{
  oBinary = QORBinary();
  std::string_view text = iText.View();
  size_t n = text.size();
  // Padding is optional, but when present it completes the last group of four.
  size_t pad = 0;
  while (pad < 2 && pad < n && text[n - 1 - pad] == '=')
    ++pad;
  if (pad && n % 4 != 0)
    return E_FAIL;
  size_t digits = n - pad;
  if (digits % 4 == 1)
    return E_FAIL;
  std::vector<unsigned char>& out = oBinary.Bytes();
  out.resize(digits * 6 / 8);
  unsigned char* o = out.data();
  unsigned int acc = 0;
  int bits = 0;
  for (size_t i = 0; i < digits; ++i)
  {
    int d = Base64Digit(static_cast<unsigned char>(text[i]));
    if (d < 0)
    {
      oBinary = QORBinary();
      return E_FAIL;
    }
    acc = (acc << 6) | static_cast<unsigned int>(d);
    bits += 6;
    if (bits >= 8)
    {
      bits -= 8;
      *o++ = static_cast<unsigned char>((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits of the last digit are ignored, as most encoders leave them zero anyway.
  return S_OK;
}

QORUnicodeString QORPLMBase64Converter::QORBinaryToBase64String(const QORBinary& iBinary)
{
  const unsigned char* b = iBinary.GetData();
  size_t n = iBinary.GetSize();
  std::string s;
  s.reserve((n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3)
  {
    unsigned int v = (unsigned(b[i]) << 16) | (unsigned(b[i + 1]) << 8) | b[i + 2];
    s.push_back(g_base64Alphabet[(v >> 18) & 63]);
    s.push_back(g_base64Alphabet[(v >> 12) & 63]);
    s.push_back(g_base64Alphabet[(v >> 6) & 63]);
    s.push_back(g_base64Alphabet[v & 63]);
  }
  if (n - i == 1)
  {
    unsigned int v = unsigned(b[i]) << 16;
    s.push_back(g_base64Alphabet[(v >> 18) & 63]);
    s.push_back(g_base64Alphabet[(v >> 12) & 63]);
    s.append("==");
  }
  else if (n - i == 2)
  {
    unsigned int v = (unsigned(b[i]) << 16) | (unsigned(b[i + 1]) << 8);
    s.push_back(g_base64Alphabet[(v >> 18) & 63]);
    s.push_back(g_base64Alphabet[(v >> 12) & 63]);
    s.push_back(g_base64Alphabet[(v >> 6) & 63]);
    s.push_back('=');
  }
  return QORUnicodeString(std::string_view(s));
}

// ---------------------------------------------------------------------------------------------
// Hexadecimal renderings

QORUnicodeString QORPLMToolbox::Convert(const QORUuid& iUuid)
{
  char hex[32];
  QOROmx::UuidToHex(iUuid, hex, 32, 0);
  return QORUnicodeString(std::string_view(hex, 32));
}

QORUnicodeString QORPLMxDataSetStreamUnstreamToolbox::GetHexaName(const QORBinary& iBytes)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(iBytes.GetSize() * 2);
  const unsigned char* b = iBytes.GetData();
  for (size_t i = 0; i < iBytes.GetSize(); ++i)
  {
    s.push_back(digits[b[i] >> 4]);
    s.push_back(digits[b[i] & 0xF]);
  }
  return QORUnicodeString(std::string_view(s));
}
