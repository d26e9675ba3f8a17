/*
 * Renders a UUID as 32 uppercase hex digits, passing the length because the buffer has no
 * terminator.
 */
#include "QORPLMToolbox.h"
#include "QORPlatformConversions.h"

#include <string_view>

QORUnicodeString QORPLMToolbox::Convert(const QORUuid& iUuid)
{
  char hex[32];
  QOROmx::UuidToHex(iUuid, hex, 32, 0);
  return QORUnicodeString(std::string_view(hex, 32));
}
