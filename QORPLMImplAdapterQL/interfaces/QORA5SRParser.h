// QORA5SRParser: the field parser of a reply field that points to one object of a semantic
// relation (an entry of the PathElements attribute of relation and path-type rows).
//
// The text packs seven comma-separated tokens: a kind word ("businessobject" gives
// classification 1, "connection" 2, anything else 7), a type name (replaced through the
// platform's type-name table), three identifiers in 32 hexadecimal digits, a padded number or a
// fourth identifier (32 characters: 22 to 31 leading 'A' for a number of 0 or more, 'F' for a
// negative one), and a flag (everything after the sixth comma). The value is a list of three
// items: the boxed PLM identifier (QORPLMOmxHelpers_TS::GetPLMID_TS), the number (int) or the
// UUID, and the flag (bool, false only when the last token starts with "FALSE").
//
// Example:
//
//   QOROmxComPtr<QORA5FieldParser> elements;
//   elements.Attach(new QORA5SRParser());
//   def->AddColumn(QORA5::FieldDescription("PathElements", QORA5::FieldText, 1, elements.Get()));
//   // "businessobject,Part,<32 hex>,<32 hex>,<32 hex>,AAAAAAAAAAAAAAAAAAAAAAAAAAAAA123,TRUE"
//   // gives (boxed identifier of classification 1, 123, true).
//
// Not checked: the hexadecimal and decimal digits (a malformed token gives whatever the
// conversion read).
// Ownership: as for QORA5StringParser; the column description takes its own reference.
// Threads: Build only reads the parser and process-wide tables built once, so one parser may
// parse fields on several threads at once.
#pragma once

#include "QORA5StringParser.h"

class QORTCLTHREADSAFE_API QORA5SRParser : public QORA5StringParser
{
public:
  // Separator ',' and default-when-empty 1 for the base; Build uses neither.
  QORA5SRParser();
  QORA5SRParser(const QORA5SRParser& iOther);
  ~QORA5SRParser() override;

  // S_OK with the three items appended to oValue (passed in empty). E_FAIL with oValue
  // unchanged when the layout is wrong (fewer than seven tokens, an empty last token, a '}' or
  // NUL in it), when iLength is negative or iText null, or when no identifier can be built (an
  // empty type name). An empty field gives the default value of an empty semantic-relation
  // list, S_OK. The field description is not used. Never reads at or beyond iLength.
  HRESULT Build(const char* iText, int iLength, const QORA5::FieldDescription& iDesc,
                QOROmxAny& oValue) const override;
  // "QORSRParser".
  QORUnicodeString GetIdentifier() const override;

private:
  // What the seven tokens of a field give, cut and converted (defined with Build).
  struct _Tokens;
  // The value of a field from its tokens: S_OK, or E_FAIL / E_OUTOFMEMORY with oValue
  // unchanged. Not exported: Build calls it in place.
  __attribute__((visibility("hidden"))) static HRESULT _MakeValue(const _Tokens& iTokens, QOROmxAny& oValue);
};
