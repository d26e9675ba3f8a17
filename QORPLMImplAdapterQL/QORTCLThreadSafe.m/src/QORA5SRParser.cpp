#include "QORA5SRParser.h"

#include "QORPLMID_TS.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPlatformServices.h"
#include "QORPLMTCLMarshallingFactory_TS.h"
#include "QORPlatformConversions.h"

#include <cstring>
#include <string_view>

namespace
{
constexpr int k_paddedTokenLength = 32;
constexpr int k_minPadding = 22; // at most 10 digits
constexpr int k_maxPadding = 31; // at least 1 digit

// End of the token starting at iStart: the first comma or NUL, or iLength.
inline int TokenEnd(const char* iText, int iLength, int iStart)
{
  int p = iStart;
  while (p < iLength && iText[p] != ',' && iText[p] != '\0')
    ++p;
  return p;
}

// The conversion gets the token and the byte that ends it, but only when that byte is part of
// the field.
inline void TokenToUuid(const char* iText, int iLength, int iStart, int iEnd, QORUuid& oUuid)
{
  int available = iEnd - iStart + 1;
  if (available > iLength - iStart)
    available = iLength - iStart;
  QOROmx::HexToUuid(iText + iStart, available, oUuid, 0);
}

QORPLMTypeId_Classification ClassificationOf(std::string_view iKind)
{
  if (iKind == "businessobject")
    return QORPLMTypeId_BusinessObject;
  if (iKind == "connection")
    return QORPLMTypeId_Connection;
  return QORPLMTypeId_Other;
}
} // namespace

QORA5SRParser::QORA5SRParser() : QORA5StringParser(',', 1)
{
}

QORA5SRParser::QORA5SRParser(const QORA5SRParser& iOther) : QORA5StringParser(iOther)
{
}

QORA5SRParser::~QORA5SRParser() = default;

QORUnicodeString QORA5SRParser::GetIdentifier() const
{
  return QORUnicodeString("QORSRParser");
}

HRESULT QORA5SRParser::Build(const char* iText, int iLength, const QORA5::FieldDescription& iDesc,
                             QOROmxAny& oValue) const
{
  (void)iDesc;
  if (iLength == 0)
  {
    oValue.BuildDefaultValue(omx_srfield, 1, omx_void);
    return S_OK;
  }
  if (iLength < 0 || !iText)
    return E_FAIL;

  // Layout: T1 to T6 end at a comma or NUL, T7 runs to the end of the field.
  const int end1 = TokenEnd(iText, iLength, 0);
  const int start2 = end1 + 1;
  if (start2 >= iLength)
    return E_FAIL;
  const int end2 = TokenEnd(iText, iLength, start2);
  const int start3 = end2 + 1;
  if (start3 >= iLength)
    return E_FAIL;
  const int end3 = FindNextSeparator(iText, iLength, start3, ',');
  const int start4 = end3 + 1;
  const int end4 = FindNextSeparator(iText, iLength, start4, ',');
  if (end4 < 0)
    return E_FAIL;
  const int start5 = end4 + 1;
  const int end5 = FindNextSeparator(iText, iLength, start5, ',');
  if (end5 < 0)
    return E_FAIL;
  const int start6 = end5 + 1;
  const int end6 = FindNextSeparator(iText, iLength, start6, ',');
  if (end6 < 0)
    return E_FAIL;
  // T7 must be non-empty and hold neither '}' nor NUL. So T6 ends at a comma or NUL that lies
  // inside the field, which bounds every read of T6 below.
  const int start7 = end6 + 1;
  if (FindNextSeparator(iText, iLength, start7, '}') != iLength)
    return E_FAIL;

  const QORPLMTypeId_Classification classification =
    ClassificationOf(std::string_view(iText, static_cast<size_t>(end1)));

  // The type name, replaced through the platform's table; interned so that it ends with a NUL
  // (the field's bytes do not), which costs no allocation for a name seen before.
  std::string_view typeText(iText + start2, static_cast<size_t>(end2 - start2));
  if (const QORUnicodeString* replacement = QORPLMTarvikHardCoding::get().LookupTypeName(typeText))
    typeText = replacement->View();
  const QOROmxKeyString typeName = QOROmxKeyString::put(typeText);

  QORUuid physicalId, secondId, thirdId;
  TokenToUuid(iText, iLength, start3, end3, physicalId);
  TokenToUuid(iText, iLength, start4, end4, secondId);
  TokenToUuid(iText, iLength, start5, end5, thirdId);

  QORPLMID_TS id;
  HRESULT hr = QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(physicalId, secondId, thirdId, typeName.asCUS(),
                                                              classification, id);
  if (FAILED(hr) || id == QORPLMID_TS_Null)
    return E_FAIL;

  QOROmxAny boxed;
  QORPLMOmxHelpers_TS::SetPLMID_TS(boxed, id);
  // The first item gives the list its kind (object), so the list is sized after it.
  oValue.Append(std::move(boxed));
  oValue.Reserve(3);

  // T6: a number padded with 'A' (0 or more) or 'F' (negative), or a UUID.
  int padding = 0;
  while (start6 + padding < end6 && (iText[start6 + padding] == 'A' || iText[start6 + padding] == 'F'))
    ++padding;
  if (padding >= k_minPadding && padding <= k_maxPadding)
  {
    QOROmxAny number;
    _RemovePadding(iText, end5, padding, number);
    oValue.Append(std::move(number));
  }
  else
  {
    QORUuid uuid;
    TokenToUuid(iText, iLength, start6, end6, uuid);
    oValue.Append(QOROmxAny(uuid));
  }

  const int length7 = iLength - start7;
  const bool flag = !(length7 >= 5 && std::memcmp(iText + start7, "FALSE", 5) == 0);
  oValue.Append(QOROmxAny::FromBool(flag));
  return hr;
}

void QORA5SRParser::_RemovePadding(const char* iText, int iStart, int iPadding, QOROmxAny& oValue) const
{
  // A token shorter than 32 characters gives only the digits it holds: the copy stops at the
  // comma or NUL that ends the token.
  char digits[k_paddedTokenLength + 1];
  const char* from = iText + iStart + 1 + iPadding;
  int n = 0;
  for (const int count = k_paddedTokenLength - iPadding; n < count && from[n] != ',' && from[n] != '\0'; ++n)
    digits[n] = from[n];
  digits[n] = '\0';

  // Digits that do not read as a number leave what was read before the fault, from 0.
  int64_t number = 0;
  omxatoint64(digits, number);
  uint64_t bits = static_cast<uint64_t>(number);
  if (iText[iStart + 1] == 'F')
    bits = 0 - bits;
  oValue = static_cast<int>(static_cast<uint32_t>(bits));
}
