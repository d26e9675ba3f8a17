// Field parser of a reply field that points to one object of a semantic relation. The text
// packs seven comma-separated tokens:
//   kind word, type name, three identifiers in 32 hexadecimal digits, a padded number or a
//   fourth identifier (32 characters), and a flag (everything after the sixth comma).
// The value is a list of three items: the boxed PLM identifier, the number (int) or UUID, and
// the flag (bool, false only when the last token starts with "FALSE").
#pragma once

#include "QORA5StringParser.h"

class QORTCLTHREADSAFE_API QORA5SRParser : public QORA5StringParser
{
public:
  QORA5SRParser();
  QORA5SRParser(const QORA5SRParser& iOther);
  ~QORA5SRParser() override;

  // S_OK with the three items appended to oValue, or E_FAIL with oValue unchanged when the
  // layout is wrong or no identifier can be built. An empty field gives the default value of
  // an empty semantic-relation list. Never reads at or beyond iLength.
  HRESULT Build(const char* iText, int iLength, const QORA5::FieldDescription& iDesc,
                QOROmxAny& oValue) const override;
  // "QORSRParser".
  QORUnicodeString GetIdentifier() const override;

private:
  // Reads the padded number of the token that follows the comma at iStart, after iPadding
  // padding characters, into oValue (an int). The caller guarantees that the token ends with
  // a comma or NUL inside the field: the digits are read up to it, never beyond.
  void _RemovePadding(const char* iText, int iStart, int iPadding, QOROmxAny& oValue) const;
};
