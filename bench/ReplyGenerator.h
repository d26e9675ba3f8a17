// Seeded generator of synthetic replies for the benchmarks, one per query shape.
//
// For a shape and a row count it writes, deterministically from the seed:
// - the reply text in the reader's format (one row per line, braced lists, semantic-relation
//   fields as seven tokens inside braces);
// - the matching query definition (JSON) for the decoder's loader;
// - the same rows as JSON Lines (one array of field values per row: lists as arrays, each
//   semantic-relation field as an array of its seven token strings), for the JSON peer;
// - the column schema, for the hand-written floor decoder and the peer walker.
// It depends on the standard library only, so the baselines measure nothing of the project.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QORBench
{
enum class Shape
{
  Attribute,       // single-value columns and a multi-value run
  Identifier,      // type and three UUID columns
  RelationSlim,    // relation rows, slim (sub-info 19)
  RelationNonSlim, // relation rows, non-slim (sub-info 18)
  PathTypeAll,     // pure path types with all attributes (sub-info 20)
  PathTypeById,    // path types by identifier, with IDRel (state of loading 4)
};

// Every shape, in report order.
const std::vector<Shape>& AllShapes();
// Short name used in benchmark names and on the generator's command line.
const char* ShapeName(Shape iShape);
// false when the name is unknown.
bool ShapeFromName(std::string_view iName, Shape& oShape);

enum class LeafKind : unsigned char
{
  Text,
  Int,
  Bool,
  Uuid,
  SRField, // a semantic-relation field: seven tokens
};

struct ColumnSpec
{
  std::string name;
  LeafKind kind = LeafKind::Text;
  int listDepth = 0; // 0 leaf, 1 list, 2 list of lists
};

struct GeneratedReply
{
  Shape shape = Shape::Attribute;
  int rows = 0;
  std::vector<ColumnSpec> columns;
  std::string reply;     // reply text, LF-ended rows
  std::string jsonLines; // the same rows as JSON Lines
  std::string queryJson; // the query definition
};

// Fills oReply with iRows rows of the shape. The same seed gives the same bytes.
void Generate(Shape iShape, int iRows, uint64_t iSeed, GeneratedReply& oReply);

// Hands the reply text of iRows rows, chunk by chunk, to iWrite (for replies too large to
// hold); the rows are those Generate makes with the same seed.
typedef void (*ChunkWriter)(void* iContext, const char* iBytes, size_t iLength);
void GenerateReplyStream(Shape iShape, long long iRows, uint64_t iSeed, ChunkWriter iWrite, void* iContext);
std::string QueryJson(Shape iShape);
} // namespace QORBench
