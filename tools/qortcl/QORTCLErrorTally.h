// Counts the error texts of decoded rows for the decoder's end summary. The place in the line
// that the reader puts in front of its texts is left out, so that one fault counts as one
// text whatever the row.
#pragma once

#include "QORA5CsvRow.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QORTCLErrorTally
{
public:
  // Distinct texts kept; errors with further texts are only counted.
  static constexpr size_t MaxTexts = 10000;

  struct Entry
  {
    std::string text;
    long long count = 0;
    long long firstLine = 0;
  };

  // Every error recorded on iRow.
  void AddRow(const QORA5::CsvRow& iRow);
  void Add(std::string_view iText, long long iLine);
  // Adds the counts of ioOther (taken from later rows) and empties it.
  void Merge(QORTCLErrorTally& ioOther);
  void Clear();
  bool Empty() const { return _texts.empty() && _other == 0; }

  // The iCount most frequent texts, most frequent first (ties: the first seen first).
  std::vector<Entry> Top(size_t iCount) const;
  long long GetOtherCount() const { return _other; }

  // "line 5, column 10, field 2 (name): x" -> "field 2 (name): x"; trailing blanks dropped.
  static std::string_view Normalize(std::string_view iText);

private:
  struct _Count
  {
    long long count = 0;
    long long firstLine = 0;
  };
  std::unordered_map<std::string, _Count> _texts;
  long long _other = 0;
  std::string _scratch;
};
