// QORA5StringParser: the field parser that splits the text of one reply field into a list of
// strings at a separator, so that one field can carry several values.
//
// Give it to the description of a column whose field holds several values; the reply reader
// then calls Build on the text of that field in every row. It is also the base of the
// semantic-relation field parser, which reuses its separator search.
//
// Example:
//
//   QOROmxComPtr<QORA5FieldParser> tags;
//   tags.Attach(new QORA5StringParser(';', 0)); // Attach keeps the creator's reference
//   def->AddColumn(QORA5::FieldDescription("tags", QORA5::FieldText, 0, tags.Get()));
//   // The description holds its own reference: releasing `tags` here is fine. The field
//   // text "a;b;;c" becomes the list "a", "b", "", "c".
//
// Ownership: a counted object; `new` gives one reference, the creator's. A
// QORA5::FieldDescription takes its own reference to its parser, so the creator releases
// theirs (handing `new QORA5StringParser(...)` straight to a description leaks it).
// Threads: Build only reads the parser, so one parser may parse fields on several threads at
// once.
#pragma once

#include "QORTCLThreadSafeExport.h"

#include "QORA5CsvRow.h"

class QORTCLTHREADSAFE_API QORA5StringParser : public QORA5FieldParser
{
public:
  // iDefaultWhenEmpty 0: an empty field gives a list of one empty string; otherwise the
  // default value of a text list (an empty list of texts).
  QORA5StringParser(char iSeparator, unsigned char iDefaultWhenEmpty);
  QORA5StringParser(const QORA5StringParser& iOther);
  ~QORA5StringParser() override;

  // BuildMultiString of the text with the parser's separator; the field description is not
  // used. Always S_OK.
  HRESULT Build(const char* iText, int iLength, const QORA5::FieldDescription& iDesc,
                QOROmxAny& oValue) const override;
  // "QORA5StringParser".
  QORUnicodeString GetIdentifier() const override;

  // Appends the pieces of the first iLength bytes of iText to ioValue (passed in empty), as
  // texts. Every separator or NUL byte ends a piece; a separator at the very end adds no empty
  // piece; two in a row give an empty piece. The bytes are taken as UTF-8, unchecked. An empty
  // field (length 0, or a null iText) gives what the constructor's flag says. Always S_OK; a
  // negative length appends nothing. Reads no byte at or beyond iLength.
  HRESULT BuildMultiString(const char* iText, int iLength, QOROmxAny& ioValue, char iSeparator) const;
  // First position p >= iStart where iText[p] is iSeparator or NUL, or iLength when there is
  // none; -1 when iStart is not within [0, iLength).
  int FindNextSeparator(const char* iText, int iLength, int iStart, char iSeparator) const;

  char GetSeparator() const { return _separator; }
  unsigned char GetDefaultWhenEmpty() const { return _defaultWhenEmpty; }

protected:
  char _separator;
  unsigned char _defaultWhenEmpty;
};
