/*
 * Builds synthetic rows as small trees of nodes and writes each tree as reply text and, on
 * request, as a JSON line, so both forms carry the same values. RowMaker draws the values from one
 * seeded engine, and its draws follow each other from row to row. Columns and QueryJson describe
 * the same layout separately, by position, so a column added, removed or moved in RowMaker has to
 * change there too. Generate keeps everything in memory, while GenerateReplyStream passes on the
 * reply text alone in chunks.
 */
#include "ReplyGenerator.h"

#include <cstdio>
#include <random>

namespace QORBench
{
namespace
{
// One field of a generated row, before it is written in either format.
struct Node
{
  // Tells which members count: a Leaf uses kind and text, while List and SR use items and leave
  // text empty.
  enum Form : unsigned char
  {
    Leaf,
    List,
    SR, // the seven tokens in items
  };
  Form form = Leaf;
  LeafKind kind = LeafKind::Text;
  std::string text;
  std::vector<Node> items;
};

Node LeafNode(LeafKind iKind, std::string iText)
{
  Node n;
  n.kind = iKind;
  n.text = std::move(iText);
  return n;
}

// The kind only labels the list; both writers look at the form first and take the kind from the
// leaves inside.
Node ListNode(LeafKind iKind)
{
  Node n;
  n.form = Node::List;
  n.kind = iKind;
  return n;
}

// The bounds given to _Next for these tables are literals (4, 3 and 3). A new entry is not drawn
// until its bound grows, and removing one without lowering the bound would index past the end.
const char* const kTypes[] = {"VPMReference", "VPMInstance", "VPMRepReference", "PLMDocument"};
const char* const kPathTypes[] = {"SemanticRelation", "PLMInstanceOf", "VPMRelationPath"};
const char* const kInterfaces[] = {"XP_Part_Ext", "XP_Mech_Ext", "XP_Elec_Ext"};
const char* const kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Row layout of every relation and path-type shape: path orders 0,1,0,1,2,0 cut six elements
// into paths of 2, 3 and 1 elements.
const int kPathOrders[] = {0, 1, 0, 1, 2, 0};
// Gives the inner list sizes of the OutOfScopes column. It must agree with kPathOrders by hand:
// one entry per relation, adding up to kElements (2 + 3 + 1 = 6).
const int kPathLengths[] = {2, 3, 1};
constexpr int kRelations = 3;
constexpr int kElements = 6;

// Makes one row per call. The engine is its only changing state, so a row depends on the seed, the
// shape and the number of draws before it; adding or reordering a draw changes the values that
// follow.
class RowMaker
{
public:
  // Mixing the shape into the seed gives each shape its own stream for the same seed. The product
  // wraps modulo 2^64, which is well defined for unsigned values; the first shape has value 0 and
  // uses the seed as it is.
  RowMaker(Shape iShape, uint64_t iSeed) : _shape(iShape), _rng(iSeed ^ (static_cast<uint64_t>(iShape) * 0x9E3779B97F4A7C15ull)) {}

  void Make(std::vector<Node>& oRow)
  {
    // The caller passes the same vector for every row, so the previous row has to go first.
    oRow.clear();
    switch (_shape)
    {
    case Shape::Attribute:
      _Attribute(oRow);
      break;
    case Shape::Identifier:
      _Identifier(oRow);
      break;
    case Shape::RelationSlim:
      _Relation(oRow, true);
      break;
    case Shape::RelationNonSlim:
      _Relation(oRow, false);
      break;
    case Shape::PathTypeAll:
      _PathTypeAll(oRow);
      break;
    case Shape::PathTypeById:
      _PathTypeById(oRow);
      break;
    }
  }

private:
  // Returns a value from 0 to iBound - 1; iBound must not be 0. A plain modulo keeps the result
  // tied to the engine, whose sequence the standard fixes, unlike that of the standard
  // distributions.
  uint32_t _Next(uint32_t iBound) { return static_cast<uint32_t>(_rng() % iBound); }

  // Makes 32 hexadecimal digits from two draws, 16 from each, lowest four bits first: a first draw
  // of 0x1F starts the text with "F1" followed by fourteen zeros.
  std::string _Hex()
  {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(32, '0');
    uint64_t a = _rng(), b = _rng();
    for (int i = 0; i < 16; ++i)
    {
      s[static_cast<size_t>(i)] = digits[(a >> (4 * i)) & 15];
      s[static_cast<size_t>(16 + i)] = digits[(b >> (4 * i)) & 15];
    }
    return s;
  }

  std::string _Type() { return kTypes[_Next(4)]; }

  // A padded number: the digits left-padded with 'A' to 32 characters.
  static std::string _Padded(uint32_t iValue)
  {
    // A 32-bit value has at most 10 digits, so the padding length cannot wrap. 42 becomes thirty
    // 'A' characters followed by "42".
    std::string digits = std::to_string(iValue);
    return std::string(32 - digits.size(), 'A') + digits;
  }

  // The tokens are written to the reply without escaping, so none may hold a comma, brace or
  // backslash. Their kinds affect neither output: in JSON even the number and the boolean become
  // strings.
  Node _SRField()
  {
    Node n;
    n.form = Node::SR;
    n.kind = LeafKind::SRField;
    n.items.push_back(LeafNode(LeafKind::Text, "businessobject"));
    n.items.push_back(LeafNode(LeafKind::Text, _Type()));
    n.items.push_back(LeafNode(LeafKind::Uuid, _Hex()));
    n.items.push_back(LeafNode(LeafKind::Uuid, _Hex()));
    n.items.push_back(LeafNode(LeafKind::Uuid, _Hex()));
    n.items.push_back(LeafNode(LeafKind::Int, _Padded(_Next(100000))));
    n.items.push_back(LeafNode(LeafKind::Bool, _Next(8) == 0 ? "FALSE" : "TRUE"));
    return n;
  }

  Node _IntList(const int* iValues, int iCount)
  {
    Node n = ListNode(LeafKind::Int);
    for (int i = 0; i < iCount; ++i)
      n.items.push_back(LeafNode(LeafKind::Int, std::to_string(iValues[i])));
    return n;
  }

  Node _RandomIntList(int iCount, uint32_t iBound)
  {
    Node n = ListNode(LeafKind::Int);
    for (int i = 0; i < iCount; ++i)
      n.items.push_back(LeafNode(LeafKind::Int, std::to_string(_Next(iBound))));
    return n;
  }

  Node _PathTypes(int iCount)
  {
    Node n = ListNode(LeafKind::Text);
    for (int i = 0; i < iCount; ++i)
      n.items.push_back(LeafNode(LeafKind::Text, kPathTypes[_Next(3)]));
    return n;
  }

  // These are leaves of kind Text although they look like UUIDs, in line with the idsOfPathType
  // column.
  Node _Ids(int iCount)
  {
    Node n = ListNode(LeafKind::Text);
    for (int i = 0; i < iCount; ++i)
      n.items.push_back(LeafNode(LeafKind::Text, _Hex()));
    return n;
  }

  // Type, owner, path-type names and path identifiers: the fixed columns of relation and
  // path-type rows.
  void _Fixed(std::vector<Node>& oRow)
  {
    // These must stay columns 1 to 4 in this order: the processor definition in QueryJson names
    // them by number and starts its attributes at column 5.
    oRow.push_back(LeafNode(LeafKind::Text, _Type()));
    oRow.push_back(LeafNode(LeafKind::Uuid, _Hex()));
    oRow.push_back(_PathTypes(kRelations));
    oRow.push_back(_Ids(kRelations));
  }

  // Pushes two parallel lists of kElements entries: entry i of the first is the path order of
  // element i of the second.
  void _Paths(std::vector<Node>& oRow)
  {
    oRow.push_back(_IntList(kPathOrders, kElements));
    Node elements = ListNode(LeafKind::SRField);
    for (int i = 0; i < kElements; ++i)
      elements.items.push_back(_SRField());
    oRow.push_back(std::move(elements));
  }

  void _Attribute(std::vector<Node>& oRow)
  {
    uint32_t n = _Next(1000000);
    // One row in eight carries an escaped comma, so the unescaping path is measured too.
    std::string name = "Part-" + std::to_string(n);
    // With n = 16 the name is "Part-16, spare", written as "Part-16\, spare" in the reply and
    // without the backslash in JSON.
    if (n % 8 == 0)
      name += ", spare";
    oRow.push_back(LeafNode(LeafKind::Text, name));
    // The cast comes before the subtraction so that it is signed: a draw of 5 gives -99995 instead
    // of a huge unsigned number. The range is -100000 to 99999.
    oRow.push_back(LeafNode(LeafKind::Int, std::to_string(static_cast<int>(_Next(200000)) - 100000)));
    oRow.push_back(LeafNode(LeafKind::Bool, _Next(2) ? "TRUE" : "FALSE"));
    oRow.push_back(LeafNode(LeafKind::Uuid, _Hex()));
    oRow.push_back(LeafNode(LeafKind::Text, "Designed by team " + std::to_string(_Next(100))));
    oRow.push_back(LeafNode(LeafKind::Text, "Site " + std::to_string(_Next(20))));
    oRow.push_back(LeafNode(LeafKind::Text, "A." + std::to_string(_Next(10))));
    oRow.push_back(LeafNode(LeafKind::Text, "Approved"));
    Node tags = ListNode(LeafKind::Text);
    // One to three tags, so the list is never empty.
    int nbTags = 1 + static_cast<int>(_Next(3));
    for (int i = 0; i < nbTags; ++i)
      tags.items.push_back(LeafNode(LeafKind::Text, "tag" + std::to_string(_Next(50))));
    oRow.push_back(std::move(tags));
  }

  void _Identifier(std::vector<Node>& oRow)
  {
    oRow.push_back(LeafNode(LeafKind::Text, _Type()));
    oRow.push_back(LeafNode(LeafKind::Uuid, _Hex()));
    oRow.push_back(LeafNode(LeafKind::Uuid, _Hex()));
    oRow.push_back(LeafNode(LeafKind::Uuid, _Hex()));
  }

  // A slim row ends after nine columns; a non-slim row has the same nine and then seven more,
  // sixteen in all. Columns breaks off at the same point.
  void _Relation(std::vector<Node>& oRow, bool iSlim)
  {
    _Fixed(oRow);
    _Paths(oRow);
    oRow.push_back(_RandomIntList(kRelations, 1000)); // IDRel
    oRow.push_back(_RandomIntList(kRelations, 8));    // Roles
    oRow.push_back(_RandomIntList(kRelations, 8));    // Categories
    if (iSlim)
      return;
    oRow.push_back(_RandomIntList(kRelations, 100)); // AppIndexes
    Node priv = ListNode(LeafKind::Text);
    for (int i = 0; i < kRelations; ++i)
    {
      std::string s = "B"; // a leading character, then Base64 of 12 bytes
      for (int k = 0; k < 16; ++k)
        s.push_back(kBase64[_Next(64)]);
      priv.items.push_back(LeafNode(LeafKind::Text, s));
    }
    oRow.push_back(std::move(priv));
    // Relations 1 and 3 are synchronized, relation 2 is not.
    Node domain = ListNode(LeafKind::Text), syncSpec = ListNode(LeafKind::Text), value = ListNode(LeafKind::Text);
    // The three lists grow together so that index i means the same relation in each. The
    // unsynchronized one gets an empty text rather than no entry, which gives {DomainA,,DomainA}
    // in the reply.
    for (int i = 0; i < kRelations; ++i)
    {
      bool sync = (i != 1);
      domain.items.push_back(LeafNode(LeafKind::Text, sync ? "DomainA" : ""));
      syncSpec.items.push_back(LeafNode(LeafKind::Text, sync ? SyncSpecText() : ""));
      value.items.push_back(LeafNode(LeafKind::Text, sync ? SyncValueText(_Next(1000), _Next(1000)) : ""));
    }
    oRow.push_back(std::move(domain));
    oRow.push_back(std::move(syncSpec));
    oRow.push_back(std::move(value));
    // A list of lists with one inner list per relation and one entry per path element, for example
    // {{0,0},{0,1,0},{0}}. About one entry in ten is "1", one in ten "2", the others "0".
    Node oos = ListNode(LeafKind::Text);
    for (int i = 0; i < kRelations; ++i)
    {
      Node perPath = ListNode(LeafKind::Text);
      for (int k = 0; k < kPathLengths[i]; ++k)
      {
        uint32_t r = _Next(10);
        perPath.items.push_back(LeafNode(LeafKind::Text, r == 0 ? "1" : (r == 1 ? "2" : "0")));
      }
      oos.items.push_back(std::move(perPath));
    }
    oRow.push_back(std::move(oos));
    // Two independent draws, so both names can be the same.
    Node ifaces = ListNode(LeafKind::Text);
    ifaces.items.push_back(LeafNode(LeafKind::Text, kInterfaces[_Next(3)]));
    ifaces.items.push_back(LeafNode(LeafKind::Text, kInterfaces[_Next(3)]));
    oRow.push_back(std::move(ifaces));
  }

  void _PathTypeAll(std::vector<Node>& oRow)
  {
    _Fixed(oRow);
    _Paths(oRow);
    oRow.push_back(LeafNode(LeafKind::Text, "Path description " + std::to_string(_Next(1000))));
    oRow.push_back(LeafNode(LeafKind::Int, std::to_string(_Next(100000))));
  }

  void _PathTypeById(std::vector<Node>& oRow)
  {
    _Fixed(oRow);
    oRow.push_back(_RandomIntList(kRelations, 1000)); // IDRel
    oRow.push_back(_RandomIntList(kRelations, 8));    // Roles
    oRow.push_back(_RandomIntList(kRelations, 8));    // Categories
  }

public:
  // Synchronization texts: two attributes of the type itself and one of an extension.
  static std::string SyncSpecText() { return "V_Name;V_Revision;XP_Part_Ext.V_Mass"; }
  // Gives three values in the order of the three attributes in SyncSpecText, separated by
  // semicolons too. iA = 12 and iB = 30 give "Name12;4;30.5", since 30 % 26 is 4.
  static std::string SyncValueText(uint32_t iA, uint32_t iB)
  {
    return "Name" + std::to_string(iA) + ";" + std::to_string(iB % 26) + ";" + std::to_string(iB) + ".5";
  }

private:
  Shape _shape;
  std::mt19937_64 _rng;
};

// Lists the columns in the order in which RowMaker pushes them. The four relation and path-type
// shapes share one case: each leaves it once its own columns are complete.
std::vector<ColumnSpec> Columns(Shape iShape)
{
  auto text = [](const char* n, int d = 0) { return ColumnSpec{n, LeafKind::Text, d}; };
  auto integer = [](const char* n, int d = 0) { return ColumnSpec{n, LeafKind::Int, d}; };
  auto uuid = [](const char* n) { return ColumnSpec{n, LeafKind::Uuid, 0}; };
  std::vector<ColumnSpec> c;
  switch (iShape)
  {
  case Shape::Attribute:
    c = {text("name"), integer("quantity"), ColumnSpec{"released", LeafKind::Bool, 0}, uuid("owner"),
         text("designer"), text("site"), text("revision"), text("maturity"), text("tags", 1)};
    break;
  case Shape::Identifier:
    c = {text("type"), uuid("physicalid"), uuid("logicalid"), uuid("majorid")};
    break;
  case Shape::RelationSlim:
  case Shape::RelationNonSlim:
  case Shape::PathTypeAll:
  case Shape::PathTypeById:
    c = {text("type"), uuid("physicalid"), text("PathTypes", 1), text("idsOfPathType", 1)};
    // This shape has no path orders or elements, so its integer lists follow the fixed columns
    // directly.
    if (iShape == Shape::PathTypeById)
    {
      c.push_back(integer("IDRel", 1));
      c.push_back(integer("Roles", 1));
      c.push_back(integer("Categories", 1));
      break;
    }
    c.push_back(integer("PathOrders", 1));
    c.push_back(ColumnSpec{"PathElements", LeafKind::SRField, 1});
    if (iShape == Shape::PathTypeAll)
    {
      c.push_back(text("V_description"));
      c.push_back(integer("V_sequence"));
      break;
    }
    c.push_back(integer("IDRel", 1));
    c.push_back(integer("Roles", 1));
    c.push_back(integer("Categories", 1));
    if (iShape == Shape::RelationSlim)
      break;
    c.push_back(integer("AppIndexes", 1));
    c.push_back(text("PrivateDatas", 1));
    c.push_back(text("SyncDomain", 1));
    c.push_back(text("SyncSpec", 1));
    c.push_back(text("SyncValue", 1));
    c.push_back(text("OutOfScopes", 2));
    c.push_back(text("interfaces", 1));
    break;
  }
  return c;
}

// Reply text: separators, braces and backslashes inside a leaf are escaped.
void AppendLeafText(std::string& ioOut, const std::string& iText, bool iBare)
{
  for (size_t i = 0; i < iText.size(); ++i)
  {
    char ch = iText[i];
    // Commas and backslashes are escaped anywhere. With iBare set, a brace is escaped only as the
    // first character, where it would look like the start of a list: "{a}" becomes "\{a}" and
    // "a{b" stays as it is. Line feeds pass through and would end the row, so texts must not
    // contain them.
    if (ch == ',' || ch == '\\' || ((ch == '{' || ch == '}') && (i == 0 || !iBare)))
      ioOut.push_back('\\');
    ioOut.push_back(ch);
  }
}

// Writes one field, calling itself for the entries of a list, so nested lists need no extra code.
// An empty leaf writes nothing between its separators, and an empty list writes {}.
void AppendReplyNode(std::string& ioOut, const Node& iNode)
{
  switch (iNode.form)
  {
  case Node::Leaf:
    AppendLeafText(ioOut, iNode.text, true);
    break;
  case Node::SR:
    // The seven tokens are one leaf, braced so that their commas stay inside.
    ioOut.push_back('{');
    for (size_t i = 0; i < iNode.items.size(); ++i)
    {
      if (i)
        ioOut.push_back(',');
      ioOut.append(iNode.items[i].text);
    }
    ioOut.push_back('}');
    break;
  case Node::List:
    ioOut.push_back('{');
    for (size_t i = 0; i < iNode.items.size(); ++i)
    {
      if (i)
        ioOut.push_back(',');
      AppendReplyNode(ioOut, iNode.items[i]);
    }
    ioOut.push_back('}');
    break;
  }
}

// Escapes quotes and backslashes alone. Control characters would pass through and make the JSON
// invalid, so the generated texts must stay printable.
void AppendJsonString(std::string& ioOut, const std::string& iText)
{
  ioOut.push_back('"');
  for (char ch : iText)
  {
    if (ch == '"' || ch == '\\')
      ioOut.push_back('\\');
    ioOut.push_back(ch);
  }
  ioOut.push_back('"');
}

void AppendJsonNode(std::string& ioOut, const Node& iNode)
{
  if (iNode.form != Node::Leaf)
  {
    ioOut.push_back('[');
    for (size_t i = 0; i < iNode.items.size(); ++i)
    {
      if (i)
        ioOut.push_back(',');
      // Tokens go out as strings whatever their kind; a number padded with 'A' would not be valid
      // JSON if written bare.
      if (iNode.form == Node::SR)
        AppendJsonString(ioOut, iNode.items[i].text);
      else
        AppendJsonNode(ioOut, iNode.items[i]);
    }
    ioOut.push_back(']');
    return;
  }
  switch (iNode.kind)
  {
  case LeafKind::Int:
    // The text is copied unquoted, so it must already be a JSON number, as std::to_string makes
    // it.
    ioOut.append(iNode.text.empty() ? "null" : iNode.text);
    break;
  case LeafKind::Bool:
    ioOut.append(iNode.text == "TRUE" ? "true" : "false");
    break;
  default:
    AppendJsonString(ioOut, iNode.text);
    break;
  }
}

// Appends one row to each output and clears neither. Since every row ends with a line feed in
// both, line i of one matches line i of the other. A null ioJson skips the JSON work.
void AppendRow(std::string& ioReply, std::string* ioJson, const std::vector<Node>& iRow)
{
  for (size_t i = 0; i < iRow.size(); ++i)
  {
    if (i)
      ioReply.push_back(',');
    AppendReplyNode(ioReply, iRow[i]);
  }
  ioReply.push_back('\n');
  if (!ioJson)
    return;
  ioJson->push_back('[');
  for (size_t i = 0; i < iRow.size(); ++i)
  {
    if (i)
      ioJson->push_back(',');
    AppendJsonNode(*ioJson, iRow[i]);
  }
  ioJson->append("]\n");
}

// SRField falls under the default and is declared as "text"; QueryJson sets it apart by adding a
// parser.
const char* KindName(LeafKind iKind)
{
  switch (iKind)
  {
  case LeafKind::Int:
    return "int";
  case LeafKind::Bool:
    return "bool";
  case LeafKind::Uuid:
    return "uuid";
  default:
    return "text";
  }
}
} // namespace

// Built once on first use and valid until the program ends, so callers may keep the reference. A
// new shape has to be added by hand, or ShapeFromName will not find it.
const std::vector<Shape>& AllShapes()
{
  static const std::vector<Shape> shapes = {Shape::Attribute,       Shape::Identifier,  Shape::RelationSlim,
                                            Shape::RelationNonSlim, Shape::PathTypeAll, Shape::PathTypeById};
  return shapes;
}

const char* ShapeName(Shape iShape)
{
  switch (iShape)
  {
  case Shape::Attribute:
    return "attribute";
  case Shape::Identifier:
    return "identifier";
  case Shape::RelationSlim:
    return "relation_slim";
  case Shape::RelationNonSlim:
    return "relation_nonslim";
  case Shape::PathTypeAll:
    return "pathtype_all";
  case Shape::PathTypeById:
    return "pathtype_byid";
  }
  return "?";
}

// Searches through ShapeName, so there is no second table to keep in step. The match is exact and
// case-sensitive, and oShape is left untouched when nothing matches.
bool ShapeFromName(std::string_view iName, Shape& oShape)
{
  for (Shape s : AllShapes())
    if (iName == ShapeName(s))
    {
      oShape = s;
      return true;
    }
  return false;
}

// Builds the definition by joining text. Column names are inserted without escaping, so they must
// not contain quotes or backslashes. Column numbers in the processors count from 1, in the order
// of Columns.
std::string QueryJson(Shape iShape)
{
  std::vector<ColumnSpec> columns = Columns(iShape);
  std::string j = "{\n  \"columns\": [\n";
  for (size_t i = 0; i < columns.size(); ++i)
  {
    const ColumnSpec& c = columns[i];
    j += "    {\"name\": \"" + c.name + "\", \"kind\": \"" + KindName(c.kind) + "\"";
    if (c.listDepth)
      j += ", \"list\": " + std::to_string(c.listDepth);
    if (c.kind == LeafKind::SRField)
      j += ", \"parser\": \"QORSRParser\"";
    // JSON allows no comma after the last element, so the final column closes without one.
    j += i + 1 < columns.size() ? "},\n" : "}\n";
  }
  j += "  ],\n  \"processors\": [\n";
  auto sr = [&](int iProc, int iKindOfSR, int iSlim, int iState) {
    // All columns after the four fixed ones count as attributes: 12 for the non-slim relation, 5
    // for the slim one, 4 for PathTypeAll and 3 for PathTypeById.
    int nbAttr = static_cast<int>(columns.size()) - 4;
    return "    {\"op\": \"AddSRAndPathDataProcessor\", \"iprocName\": " + std::to_string(iProc) +
           ", \"typeColumn\": 1, \"physicalIdColumn\": 2, \"pathTypeNamesColumn\": 3, \"identifierColumn\": 4"
           ", \"isKindOfSR\": " + std::to_string(iKindOfSR) +
           ", \"firstAttrIndex\": 5, \"nbAttr\": " + std::to_string(nbAttr) +
           ", \"isSlimSR\": " + std::to_string(iSlim) + ", \"pathStateOfLoading\": " + std::to_string(iState) +
           ", \"classification\": 1}\n";
  };
  switch (iShape)
  {
  case Shape::Attribute:
    // Together these cover all nine columns: one processor each for columns 1 to 4, one for the
    // run of four text columns from 5 to 8, and one for the tags list in column 9.
    j += "    {\"op\": \"AddAttributeProcessor\", \"subInfo\": 1, \"column\": 1, \"classification\": 1, \"shiftable\": 1},\n"
         "    {\"op\": \"AddAttributeProcessor\", \"subInfo\": 1, \"column\": 2, \"classification\": 1, \"shiftable\": 1},\n"
         "    {\"op\": \"AddAttributeProcessor\", \"subInfo\": 1, \"column\": 3, \"classification\": 1, \"shiftable\": 1},\n"
         "    {\"op\": \"AddAttributeProcessor\", \"subInfo\": 13, \"column\": 4, \"classification\": 1, \"shiftable\": 1},\n"
         "    {\"op\": \"AddSDProcessor\", \"subInfo\": 2, \"firstColumn\": 5, \"count\": 4, \"classification\": 1},\n"
         "    {\"op\": \"AddAttributeProcessor\", \"subInfo\": 1, \"column\": 9, \"classification\": 1, \"shiftable\": 1}\n";
    break;
  case Shape::Identifier:
    j += "    {\"op\": \"AddPLMIDProcessor\", \"subInfo\": 1, \"physicalIdColumn\": 2, \"secondIdColumn\": 3, "
         "\"thirdIdColumn\": 4, \"typeColumn\": 1, \"typeColumnShifts\": true, \"classification\": 1}\n";
    break;
  case Shape::RelationSlim:
    j += sr(3, 1, 1, 3);
    break;
  case Shape::RelationNonSlim:
    j += sr(3, 1, 0, 3);
    break;
  case Shape::PathTypeAll:
    j += sr(4, 0, 0, 3);
    break;
  case Shape::PathTypeById:
    j += sr(4, 1, 0, 4);
    break;
  }
  j += "  ],\n  \"expand\": false,\n  \"keyValues\": {},\n  \"append\": []\n}\n";
  return j;
}

// Replaces whatever oReply held, so the object can be reused. With zero rows the columns and the
// query are still filled in, while both texts stay empty.
void Generate(Shape iShape, int iRows, uint64_t iSeed, GeneratedReply& oReply)
{
  oReply.shape = iShape;
  oReply.rows = iRows;
  oReply.columns = Columns(iShape);
  oReply.reply.clear();
  oReply.jsonLines.clear();
  oReply.queryJson = QueryJson(iShape);
  RowMaker maker(iShape, iSeed);
  std::vector<Node> row;
  for (int i = 0; i < iRows; ++i)
  {
    maker.Make(row);
    AppendRow(oReply.reply, &oReply.jsonLines, row);
  }
}

// Uses the same maker and the same reply writer as Generate, so the chunks joined together equal
// its reply text for the same shape, seed and row count.
void GenerateReplyStream(Shape iShape, long long iRows, uint64_t iSeed, ChunkWriter iWrite, void* iContext)
{
  RowMaker maker(iShape, iSeed);
  std::vector<Node> row;
  std::string chunk;
  for (long long i = 0; i < iRows; ++i)
  {
    maker.Make(row);
    AppendRow(chunk, nullptr, row);
    // Checked after a whole row, so a chunk never splits one and may pass 1 MB by part of a row.
    // The buffer is reused after the call, so iWrite must consume or copy the bytes before it
    // returns.
    if (chunk.size() >= (1u << 20))
    {
      iWrite(iContext, chunk.data(), chunk.size());
      chunk.clear();
    }
  }
  // Hands over the last, shorter chunk. With zero rows iWrite is not called at all.
  if (!chunk.empty())
    iWrite(iContext, chunk.data(), chunk.size());
}
} // namespace QORBench
