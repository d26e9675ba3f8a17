/*
 * Builds a simple identifier from a store name, a flag, three UUIDs, a classification and a type
 * name, and writes it as text. The constructor taking a C string turns the type name into a key
 * string and delegates.
 */
#include "QORPLMIDSimple_TS.h"

const QORPLMIDSimple_TS QORPLMIDSimple_TS_Null;

QORPLMIDSimple_TS::QORPLMIDSimple_TS(const QOROmxKeyString& iStoreName, const unsigned char& iFlag,
                                     const QORUuid& iPhysicalId, const QORUuid& iSecondId, const QORUuid& iThirdId,
                                     int iClassification, const char* iTypeName)
  : QORPLMIDSimple_TS(iStoreName, iFlag, iPhysicalId, iSecondId, iThirdId, iClassification,
                      QOROmxKeyString::put(iTypeName))
{
}

namespace
{
void AppendHexaName(const QORUuid& iUuid, QORUnicodeString& ioText)
{
  unsigned char bytes[16];
  iUuid.get(bytes);
  ioText.Append(QORPLMxDataSetStreamUnstreamToolbox::GetHexaName(QORBinary(sizeof(bytes), bytes)));
}
} // namespace

void QORPLMIDSimple_TS::GetPLMIDAsString(QORUnicodeString& ioText) const
{
  // Text is appended without clearing ioText, so the parts of a complex identifier follow each
  // other, as in (1,2,3,T)(4,5,6,U).
  ioText.Append("(");
  AppendHexaName(_physicalId, ioText);
  ioText.Append(",");
  AppendHexaName(_secondId, ioText);
  ioText.Append(",");
  AppendHexaName(_thirdId, ioText);
  ioText.Append(",");
  ioText.Append(_typeName.View());
  ioText.Append(")");
}
