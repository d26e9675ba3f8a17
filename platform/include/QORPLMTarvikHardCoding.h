// Platform stand-in: the type-name table.
#pragma once

#include "QORPlatformStrings.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Type-name replacements applied by the semantic-relation field parser. Filled during set-up,
// only read while replies are parsed.
class QORPLATFORM_API QORPLMTarvikHardCoding
{
public:
  static QORPLMTarvikHardCoding& get();
  // The replacement of a type name, or null when the table has none. Takes no lock and
  // allocates nothing; the pointer stays valid for the life of the process.
  const QORUnicodeString* LookupTypeName(std::string_view iTypeName) const;
  // Identity of the table lookups read now: it changes with every change of the table (and a
  // table once replaced never comes back), so that a caller may keep what it derived from
  // lookups for as long as the identity stays the same.
  const void* TableIdentity() const;
  void SetTypeName(std::string_view iFrom, std::string_view iTo);
  // Adds or replaces every entry, in order (a later entry for the same name wins), as one
  // change: the table is built once, whatever the number of entries.
  void SetTypeNames(const std::vector<std::pair<std::string, std::string>>& iEntries);
  // Back to the documented default table.
  void ResetToDefault();
  void Clear();
  int Size() const;

private:
  QORPLMTarvikHardCoding();
  struct Impl;
  Impl* _impl;
};
