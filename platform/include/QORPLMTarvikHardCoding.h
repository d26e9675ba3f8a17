// Platform stand-in: the type-name table.
#pragma once

#include "QORPlatformStrings.h"

#include <string_view>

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
