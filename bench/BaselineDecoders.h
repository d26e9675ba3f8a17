// The two baselines every figure of the suite is compared with, on the same content:
// - the floor: a minimal hand-written decoder of the reply text (rows, fields, braces, list
//   items, the seven tokens of each semantic-relation field), decoding each UUID into its 16
//   bytes and each number, writing into reused buffers, no allocation per row;
// - the peer: simdjson's DOM parser on the same rows as JSON Lines, walking every value and
//   decoding every UUID text into the same buffers.
// Both fold every decoded value into the same checksum, so one can check the other.
#pragma once

#include "ReplyGenerator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QORBench
{
// The values of one row, reused from row to row (cleared, capacity kept).
struct RowValues
{
  struct TextRef
  {
    const char* text;
    uint32_t length;
  };
  struct Uuid
  {
    uint64_t lo;
    uint64_t hi;
  };
  std::vector<Uuid> uuids;
  std::vector<int64_t> ints;
  std::vector<unsigned char> bools;
  std::vector<TextRef> texts;
  std::string scratch; // unescaped texts
  int errors = 0;

  void Clear()
  {
    uuids.clear();
    ints.clear();
    bools.clear();
    texts.clear();
    scratch.clear();
  }
  // Touches every value of the row.
  uint64_t Fold(uint64_t iHash) const;
};

class FloorDecoder
{
public:
  explicit FloorDecoder(const std::vector<ColumnSpec>& iColumns);
  // Decodes every row of the reply text; returns the number of rows.
  long long Decode(std::string_view iReply);
  uint64_t Checksum() const { return _hash; }
  int Errors() const { return _values.errors; }

private:
  void _Row(const char* iBegin, const char* iEnd);
  // Decodes the field or list item at iPos; returns the position after it.
  const char* _Field(const char* iPos, const char* iEnd, const ColumnSpec& iColumn, int iDepth, bool iInList);
  void _Leaf(const char* iBegin, const char* iEnd, bool iEscaped, LeafKind iKind);

  std::vector<ColumnSpec> _columns;
  RowValues _values;
  uint64_t _hash = 0;
};

class PeerDecoder
{
public:
  explicit PeerDecoder(const std::vector<ColumnSpec>& iColumns);
  ~PeerDecoder();
  // Copies the JSON Lines into simdjson's padded buffer (outside any timing).
  void Load(std::string_view iJsonLines);
  // Parses and walks every row; returns the number of rows.
  long long Decode();
  uint64_t Checksum() const { return _hash; }
  int Errors() const { return _values.errors; }

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
  std::vector<ColumnSpec> _columns;
  RowValues _values;
  uint64_t _hash = 0;
};

// Shared leaf decoding.
bool DecodeHex32(const char* iText, size_t iLength, RowValues::Uuid& oUuid);
bool DecodeInt(const char* iText, size_t iLength, int64_t& oValue);
bool DecodeBool(const char* iText, size_t iLength, unsigned char& oValue);
// The seven tokens of a semantic-relation field, as texts.
void DecodeSRTokens(const std::string_view* iTokens, RowValues& ioValues);
// Cuts a semantic-relation field into its seven tokens; false when it has fewer.
bool CutSRTokens(const char* iText, size_t iLength, std::string_view oTokens[7]);
} // namespace QORBench
