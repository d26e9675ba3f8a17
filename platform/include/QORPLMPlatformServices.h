// Platform stand-in: the attribute-position map, the dictionary constants and the PLM
// services the library calls (switches, type-name table, text parsers and converters).
#pragma once

#include "QORA5CsvRow.h"

#include <string_view>

// Attribute names to columns. The attributes are the nbAttr columns that start at column
// firstAttrIndex (1-based); each is named by the field description of its column in the
// description array (the array is indexed by column, 1-based). Columns the array does not
// describe are left out, so the map never reads beyond the array.
class QORPLATFORM_API QORTCLMapAttrNameWithPos
{
public:
  QORTCLMapAttrNameWithPos(const QOROmxArray<QORA5::FieldDescription>& iDescs, int iFirstAttrIndex, int iNbAttr);
  QORTCLMapAttrNameWithPos(const QORTCLMapAttrNameWithPos&) = default;
  QORTCLMapAttrNameWithPos& operator=(const QORTCLMapAttrNameWithPos&) = default;
  ~QORTCLMapAttrNameWithPos();

  // oValue becomes a copy of the attribute's field. E_FAIL for a name that is not mapped or a
  // column beyond the row (oValue unchanged).
  HRESULT GetValue(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName, QOROmxAny& oValue) const;
  // The field itself without a copy, or null (same rules as GetValue).
  const QOROmxAny* Find(const QORA5::CsvRow& iRow, const QOROmxKeyString& iName) const;
  // Replaces oNames with the mapped names, in column order (a shared copy: no allocation).
  void ListAttribute(QOROmxArray<QOROmxKeyString>& oNames) const;
  void ShiftColumns(int iShift);
  // Column of a name, 0 when not mapped.
  int GetColumn(const QOROmxKeyString& iName) const;

private:
  QOROmxArray<QOROmxPair<QOROmxKeyString, int>> _map;
  QOROmxArray<QOROmxKeyString> _names; // the names of _map, in its order
};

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

// Key-value block key read by the identifier processor of sub-info 3: value 0 accepts a row
// without an identifier.
class QORPLATFORM_API QORPLMDicCstDef
{
public:
  static const QORPLMDicCstDef& s();
  QOROmxKeyString PLMIDMandatory;

private:
  QORPLMDicCstDef();
};

class QORPLATFORM_API QORPLMDicCstDefPrivate
{
public:
  static const QORPLMDicCstDefPrivate& s();
  // The interface name that never becomes an extension of a relation.
  QORUnicodeString ExcludedInterfaceName;

private:
  QORPLMDicCstDefPrivate();
};

// Switch of the identifier marshalling: off by default.
class QORPLATFORM_API QORBrisolLevel
{
public:
  static unsigned char InstanceTypeMappingSuppressed();
  static void SetInstanceTypeMappingSuppressed(bool iOn);
};

// Type-name replacements applied by the semantic-relation field parser. Filled during set-up,
// only read while replies are parsed.
class QORPLATFORM_API QORPLMTarvikHardCoding
{
public:
  static QORPLMTarvikHardCoding& get();
  // The replacement of a type name, or null when the table has none. Takes no lock and
  // allocates nothing; the pointer stays valid for the life of the process.
  const QORUnicodeString* LookupTypeName(std::string_view iTypeName) const;
  void SetTypeName(std::string_view iFrom, std::string_view iTo);
  // Back to the documented default table.
  void ResetToDefault();
  void Clear();
  int Size() const;

private:
  QORPLMTarvikHardCoding();
  struct Impl;
  Impl* _impl;
};

// Synchronization texts (syntax in docs/platform.md): "Name;Ext1.Weight" names attributes of
// the type and of extensions; values are ';'-separated with "\;" and "\\" as escapes.
class QORPLATFORM_API QORPLMQLMarshallingFactory
{
public:
  // Splits a synchronization attribute-names text into extension type names (empty for the type's
  // own attributes) and attribute names, both of the same length. Negative when malformed.
  static HRESULT ParseAttributeName(const QORUnicodeString& iSpec, QORListValQORUnicodeString& oTypeNameExt,
                                    QORListValQORUnicodeString& oAttrName);
  // Splits a synchronization value text into one text per attribute. Negative when malformed.
  static HRESULT ParseAttributeValue(const QORUnicodeString& iText, QORListValQORUnicodeString& oValues);
};

class QORPLATFORM_API QORPLMBase64Converter
{
public:
  // Standard alphabet, padding optional. Malformed text gives an empty buffer and E_FAIL.
  static HRESULT Base64StringToQORBinary(const QORUnicodeString& iText, QORBinary& oBinary);
  // The encoder, for renderers and tests (with padding).
  static QORUnicodeString QORBinaryToBase64String(const QORBinary& iBinary);
};

class QORPLATFORM_API QORPLMToolbox
{
public:
  // The UUID as text (32 upper-case hexadecimal digits).
  static QORUnicodeString Convert(const QORUuid& iUuid);
};

class QORPLATFORM_API QORPLMxDataSetStreamUnstreamToolbox
{
public:
  // The bytes as upper-case hexadecimal text, two digits per byte, in order.
  static QORUnicodeString GetHexaName(const QORBinary& iBytes);
};
