// Builder objects of the relation and path-type processor: each turns the values of one path
// into one boxed value appended to the processor's output. A builder lives inside one call
// of a row builder and is deleted through the base.
#pragma once

#include "QORPlatform.h"

class QORPLMElementH_TS;
class QORPLMSynchronizationDomains_TS;

// Reading reply values as texts and numbers, shared by the processor and the builders.
namespace QORA5TCLSRAndPTValues
{
// Text of a variant into a reused string: texts without a temporary, other kinds through the
// variant's text form.
inline void AssignText(QORUnicodeString& oText, const QOROmxAny& iValue)
{
  if (iValue.Kind() == omx_string || iValue.IsVoid())
  {
    std::string_view t = iValue.TextView();
    oText.BuildFromUTF8(t.data(), static_cast<int>(t.size()));
  }
  else
    oText = static_cast<QORUnicodeString>(iValue);
}

// Text of a variant read in place; other kinds through their text form, kept in ioScratch
// (the view lasts as long as the variant and the scratch stay unchanged).
inline std::string_view TextOf(const QOROmxAny& iValue, QORUnicodeString& ioScratch)
{
  if (iValue.Kind() == omx_string || iValue.IsVoid())
    return iValue.TextView();
  AssignText(ioScratch, iValue);
  return ioScratch.View();
}

// Whether a text holds at least one character as the platform counts them (a lead or stray
// byte, not a UTF-8 continuation byte): GetLengthInChar() != 0 without a copy.
inline bool HasCharacters(std::string_view iText)
{
  for (const char c : iText)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      return true;
  return false;
}

// An entry of another kind reads as 0.
inline int IntegerOf(const QOROmxAny& iValue)
{
  int value = 0;
  iValue.GetInteger(value);
  return value;
}
} // namespace QORA5TCLSRAndPTValues

class QORA5TCLSROrPTBuilder
{
public:
  QORA5TCLSROrPTBuilder() = default;
  QORA5TCLSROrPTBuilder(const QORA5TCLSROrPTBuilder&) = delete;
  QORA5TCLSROrPTBuilder& operator=(const QORA5TCLSROrPTBuilder&) = delete;

  virtual HRESULT BuildSRSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                                  int RoleToUse, const QORUnicodeString& identifier, const QOROmxAny& IDRelToUse,
                                  const QOROmxArray<QORPLMElementH_TS>& arrayOfElem, QOROmxAny& ioOutVal) = 0;
  virtual HRESULT BuildSRNoSlimMode(const QORUnicodeString& type, const QORUnicodeString& pathType,
                                    int CategoryToUse, int RoleToUse, const QORUnicodeString& identifier,
                                    const QOROmxAny& IDRelToUse, const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                                    const QOROmxAny& PrivateDataToUse, const QOROmxAny& AppIndexToUse,
                                    const QOROmxArray<QORPLMSynchronizationDomains_TS>& syncDomains,
                                    const QOROmxAny& interfaces, QOROmxAny& ioOutVal) = 0;
  virtual HRESULT BuildPurePTMode(const QORUnicodeString& type, const QORUnicodeString& pathType, int CategoryToUse,
                                  int RoleToUse, const QORUnicodeString& identifier,
                                  const QOROmxArray<QORPLMElementH_TS>& arrayOfElem,
                                  const QOROmxMap<QOROmxKeyString, QOROmxAny>& attributeValues,
                                  QOROmxAny& ioOutVal) = 0;
  virtual ~QORA5TCLSROrPTBuilder();
};
