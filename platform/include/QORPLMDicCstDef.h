// Platform stand-in: the dictionary constants of identifiers and interfaces.
#pragma once

#include "QORPlatformStrings.h"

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
