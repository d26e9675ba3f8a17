// Field parser that splits the text of one reply field into a list of strings at a separator,
// so that one field can carry several values. Base of the semantic-relation field parser,
// which reuses its separator search.
#pragma once

#include "QORTCLThreadSafeExport.h"

#include "QORA5CsvRow.h"

class QORTCLTHREADSAFE_API QORA5StringParser : public QORA5FieldParser
{
public:
  // iDefaultWhenEmpty 0: an empty field gives a list of one empty string; otherwise the
  // default value of a text list.
  QORA5StringParser(char iSeparator, unsigned char iDefaultWhenEmpty);
  QORA5StringParser(const QORA5StringParser& iOther);
  ~QORA5StringParser() override;

  // The field description is not used: the text is split at the parser's separator.
  HRESULT Build(const char* iText, int iLength, const QORA5::FieldDescription& iDesc,
                QOROmxAny& oValue) const override;
  // "QORA5StringParser".
  QORUnicodeString GetIdentifier() const override;

  // Appends the pieces of the first iLength bytes of iText to ioValue (passed in empty). Every
  // separator or NUL byte ends a piece; a separator at the very end adds no empty piece.
  // Always S_OK; a negative length appends nothing.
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
