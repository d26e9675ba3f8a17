/*
 * Turns the JSON text of a query definition into a row definition in stages. SafeDomSax reads the
 * text into a DOM, Checker copies the DOM into plain plan structs while checking it,
 * NameProcessors works out names and final column numbers, and Build makes the row definition from
 * the plan. The first error ends the work and leaves a one-line message, with the JSON path where
 * one is known. The caller's query is assigned only after every stage has succeeded. Type names
 * are merely collected here and take effect through ApplyTypeNames.
 */
#include "QORTCLQueryDefinition.h"

#include "QORA5SRParser.h"
#include "QORA5StringParser.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <mutex>

#include <sys/stat.h>
#include <set>
#include <unordered_map>
#include <unordered_set>

using Json = nlohmann::json;

namespace
{
// Above this the library's fixed slots end (element counts, attribute maps).
constexpr int MaxElements = 49;
// Bounds the recursion of Definition, and with it that of Flatten and Build, which walk the same
// tree. The top level has depth 0, so 32 nested appends pass and the next one is refused with a
// message instead of using up the stack.
constexpr int MaxAppendDepth = 32;

// One value for each operation that the JSON may name. Operation sets it from the text and Build
// switches on it to choose the call on the row definition, so a new operation needs a branch in
// both.
enum class Op
{
  Attribute,
  AttributeInterface,
  AttributeReserved,
  SD,
  PLMID,
  SRAndPathData,
};

// A checked column, still without library objects: parser is only the registered name, from which
// Build creates the parser with args. An empty name means that the column has none.
struct ColumnPlan
{
  std::string name;
  int kind = QORA5::FieldText;
  int list = 0;
  std::string parser;
  QORA5FieldParserArgs args;
};

// A column a processor reads, with its role, and whether appending the processor behind other
// columns moves it (as the processor's ShiftColumns does).
struct ColumnUse
{
  // Points to a string literal, so the struct can be copied freely without owning the text.
  const char* role;
  // Wider than int because Flatten adds the widths of the definitions in front. The total is
  // compared with INT32_MAX only afterwards, in NameProcessors.
  long long column;
  bool shifts;
};

// One struct serves all operations: Operation fills the members its op needs, the others keep
// their defaults, and Build reads those of the op. Column numbers count from 1 within the
// definition that holds the processor, before any move by appending.
struct ProcessorPlan
{
  Op op = Op::Attribute;
  std::string opName;
  // The JSON path of the processor. It is kept so that NameProcessors and Build can still name the
  // place when they no longer look at the JSON.
  std::string path;
  std::string name; // empty: the default name
  std::vector<ColumnUse> uses;
  int subInfo = 0;
  int column = 0;
  int classification = 0;
  bool shiftable = true;
  bool flag = false; // allExtensionName or irpc
  int firstColumn = 0;
  int count = 0;
  int physicalIdColumn = 0;
  int secondIdColumn = 0;
  int thirdIdColumn = 0;
  int typeColumn = 0;
  bool typeColumnShifts = true;
  // True when the JSON has builderClassification. It selects both the allowed range of subInfo and
  // the AddPLMIDProcessor overload.
  bool eightArguments = false;
  int builderClassification = 0;
  int iprocName = 0;
  int pathTypeNamesColumn = 0;
  // -1 stands for "no such column". Zero could not be mistaken for a column either, but it is
  // refused in the JSON.
  int identifierColumn = -1;
  int isKindOfSR = 0;
  int firstAttrIndex = 0;
  int nbAttr = 0;
  int isSlimSR = 0;
  int pathStateOfLoading = 0;
};

// A tree with the same nesting as the append members. Flatten hands out pointers to the processors
// inside it, so a plan must be neither changed nor moved while they are in use.
struct DefinitionPlan
{
  std::vector<ColumnPlan> columns;
  std::vector<ProcessorPlan> processors;
  std::vector<DefinitionPlan> appended;
};

// Declared ahead because SafeDomSax builds paths before Checker, which holds the escaping, is
// defined.
std::string PathStep(const std::string& iKey);

// Collects the DOM without ever throwing; the first syntax error is kept as text. It also
// refuses what the DOM would silently lose: a member given twice (the DOM keeps the last) and
// a text holding U+0000 (names are C strings further on, cut at the NUL).
class SafeDomSax : public nlohmann::json_sax<Json>
{
public:
  // The false turns off the DOM parser's exceptions, so that errors are reported by return values
  // and kept in _error.
  explicit SafeDomSax(Json& oRoot) : _dom(oRoot, false) {}
  // Each callback that starts a value calls _Value first, so that the element index is right
  // before anything can be refused, and then passes the value on to the DOM parser.
  bool null() override { return _Value() && _dom.null(); }
  bool boolean(bool iValue) override { return _Value() && _dom.boolean(iValue); }
  bool number_integer(number_integer_t iValue) override { return _Value() && _dom.number_integer(iValue); }
  bool number_unsigned(number_unsigned_t iValue) override { return _Value() && _dom.number_unsigned(iValue); }
  bool number_float(number_float_t iValue, const string_t& iText) override
  {
    return _Value() && _dom.number_float(iValue, iText);
  }
  // Returning false makes the reader stop at once. A refused text never reaches the DOM, and no
  // later error can take the place of this one.
  bool string(string_t& iValue) override
  {
    if (!_Value())
      return false;
    if (iValue.find('\0') != std::string::npos)
      return _Refuse(_Path(), "a text holding U+0000 (NUL)");
    return _dom.string(iValue);
  }
  bool binary(binary_t& iValue) override { return _Value() && _dom.binary(iValue); }
  // _Value must come before the new frame is pushed: it counts this object as an element of the
  // enclosing array. With the new frame on top, the array's index would not move and later paths
  // would be wrong.
  bool start_object(std::size_t iCount) override
  {
    if (!_Value())
      return false;
    _frames.emplace_back();
    _frames.back().object = true;
    return _dom.start_object(iCount);
  }
  // Called by the reader only inside an object, so a frame exists. The key is stored before the
  // tests because _Path reads it: a repeated "name" in the second column is reported at
  // /columns/1/name.
  bool key(string_t& iValue) override
  {
    Frame& frame = _frames.back();
    frame.key = iValue;
    if (iValue.find('\0') != std::string::npos)
      return _Refuse(_Path(), "a member name holding U+0000 (NUL)");
    // insert reports whether the key was new. The set belongs to the frame of one object, so the
    // same name may occur again in another object.
    if (!frame.keys.insert(iValue).second)
      return _Refuse(_Path(), "the member \"" + PathStep(iValue) + "\" appears twice");
    return _dom.key(iValue);
  }
  bool end_object() override
  {
    _frames.pop_back();
    return _dom.end_object();
  }
  bool start_array(std::size_t iCount) override
  {
    if (!_Value())
      return false;
    _frames.emplace_back();
    return _dom.start_array(iCount);
  }
  bool end_array() override
  {
    _frames.pop_back();
    return _dom.end_array();
  }
  bool parse_error(std::size_t iPosition, const std::string&, const nlohmann::detail::exception& iError) override
  {
    if (_error.empty())
    {
      _error = iError.what();
      // The library's text starts with its own tag: keep only the explanation.
      size_t at = _error.find("] ");
      if (at != std::string::npos)
        _error = _error.substr(at + 2);
      (void)iPosition;
    }
    return false;
  }
  const std::string& Error() const { return _error; }
  // A refusal that names a JSON path (no "not valid JSON" prefix).
  bool HasPathError() const { return _pathError; }

private:
  // One open object or array. Read from the outermost to the innermost, the frames spell the path
  // of the value being read; texts, numbers and other simple values need none.
  struct Frame
  {
    bool object = false;
    // Starts at -1 because _Value adds one as each element begins, which gives the first element
    // index 0.
    long long index = -1; // arrays: the element being read
    std::string key;      // objects: the member being read
    std::unordered_set<std::string> keys;
  };

  // A value starts: in an array it is the next element.
  bool _Value()
  {
    // At the root no frame is open, and in an object the key already names the value, so only
    // arrays count.
    if (!_frames.empty() && !_frames.back().object)
      ++_frames.back().index;
    return true;
  }
  std::string _Path() const
  {
    std::string path;
    for (const Frame& f : _frames)
      path += "/" + (f.object ? PathStep(f.key) : std::to_string(f.index));
    return path.empty() ? std::string("/") : path;
  }
  // _pathError tells Load that the text already names its place and is to be shown without the
  // "not valid JSON" prefix. As elsewhere in the class, the first error is kept.
  bool _Refuse(const std::string& iPath, const std::string& iWhat)
  {
    if (_error.empty())
    {
      _error = iPath + ": " + iWhat;
      _pathError = true;
    }
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> _dom;
  std::vector<Frame> _frames;
  std::string _error;
  bool _pathError = false;
};

// Walks the DOM and fills the plans as it checks. A method that finds a mistake writes the message
// through Fail and returns false, and its callers pass the false straight up. The order of the
// checks therefore decides which of several mistakes is reported.
class Checker
{
public:
  explicit Checker(std::string& oMessage) : _message(oMessage) {}

  // Returns false in every case, so that a check can end with return Fail(...). The top-level
  // definition has the empty path, which is shown as "/".
  bool Fail(const std::string& iPath, const std::string& iWhat)
  {
    _message = (iPath.empty() ? std::string("/") : iPath) + ": " + iWhat;
    return false;
  }

  // Only the listed members may appear.
  bool Members(const Json& iObject, const std::string& iPath, std::initializer_list<const char*> iAllowed)
  {
    // Unknown members are refused and not skipped: a misspelt optional member would otherwise
    // leave its default in force without a word.
    for (auto it = iObject.begin(); it != iObject.end(); ++it)
    {
      bool known = false;
      for (const char* a : iAllowed)
        known = known || it.key() == a;
      if (!known)
        return Fail(iPath + "/" + Escape(it.key()), "unknown member");
    }
    return true;
  }

  // A name from the definition as it may stand in the one-line message: control bytes (a LF,
  // a CR, a NUL) are written as \u00XX so that they cannot break or cut the line.
  static std::string Printable(const std::string& iName)
  {
    std::string out;
    for (char c : iName)
    {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F)
      {
        char buf[8];
        std::snprintf(buf, sizeof(buf), "\\u%04X", u);
        out += buf;
      }
      else
        out += c;
    }
    return out;
  }

  // A member name as a JSON-pointer step (~ and / escaped), printable.
  static std::string Escape(const std::string& iKey)
  {
    // Each character of the key is looked at once, so the ~ written for a slash is not escaped
    // again: "a/b~c" becomes "a~1b~0c".
    std::string out;
    for (char c : iKey)
    {
      if (c == '~')
        out += "~0";
      else if (c == '/')
        out += "~1";
      else
        out += c;
    }
    return Printable(out);
  }

  // An integer member within [iMin, iMax]; absent gives iDefault unless required.
  bool Int(const Json& iObject, const std::string& iPath, const char* iName, bool iRequired, int iMin, int iMax,
           int& oValue)
  {
    auto it = iObject.find(iName);
    std::string path = iPath + "/" + iName;
    // The default is whatever the caller already holds in oValue: an absent optional member leaves
    // it untouched, so the initial values in the plan structs are the defaults of the JSON format.
    if (it == iObject.end())
      return iRequired ? Fail(path, "missing") : true;
    // The unsigned test comes first because is_number_integer is true for unsigned numbers as
    // well. A value above INT64_MAX must be caught before the cast, or it would turn negative.
    // true and false count as 1 and 0 only where the range holds both, as for list with 0..2 but
    // not for count, which starts at 1. A number such as 3.0 is no integer here.
    long long v = 0;
    if (it->is_number_unsigned())
    {
      uint64_t u = it->get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX))
        return Fail(path, "out of range");
      v = static_cast<long long>(u);
    }
    else if (it->is_number_integer())
      v = it->get<int64_t>();
    else if (it->is_boolean() && iMin <= 0 && iMax >= 1)
      v = it->get<bool>() ? 1 : 0;
    else
      return Fail(path, "must be an integer");
    if (v < iMin || v > iMax)
      return Fail(path, std::to_string(v) + " is outside " + std::to_string(iMin) + ".." + std::to_string(iMax));
    // The range was compared in 64 bits and its bounds are ints, so this narrowing loses nothing.
    oValue = static_cast<int>(v);
    return true;
  }

  // Goes through Int with the range 0..1, so 0 and 1 are accepted besides false and true. The
  // present value goes in as the default and comes back unchanged when the member is absent.
  bool Flag(const Json& iObject, const std::string& iPath, const char* iName, bool iRequired, bool& oValue)
  {
    int v = oValue ? 1 : 0;
    if (!Int(iObject, iPath, iName, iRequired, 0, 1, v))
      return false;
    oValue = v != 0;
    return true;
  }

  // A column reference is required and counts from 1. A definition without columns is reported on
  // its own, because the range 1..0 in the usual message would tell the reader nothing.
  bool Column(const Json& iObject, const std::string& iPath, const char* iName, int iColumns, int& oValue)
  {
    if (iColumns < 1)
      return Fail(iPath + "/" + iName, "the definition has no columns");
    return Int(iObject, iPath, iName, true, 1, iColumns, oValue);
  }

  // Calls itself for each appended definition. expand and keyValues go straight from the top level
  // into oQuery, while typeNames of all levels are gathered there, a definition's own before those
  // it appends. Columns are read before processors because the processors are checked against
  // their number.
  bool Definition(const Json& iDef, const std::string& iPath, bool iTop, int iDepth, DefinitionPlan& oPlan,
                  QORTCLQuery& oQuery)
  {
    if (!iDef.is_object())
      return Fail(iPath, "a definition must be an object");
    if (iDepth > MaxAppendDepth)
      return Fail(iPath, "definitions appended more than " + std::to_string(MaxAppendDepth) + " deep");
    if (iTop)
    {
      if (!Members(iDef, iPath, {"columns", "processors", "expand", "keyValues", "append", "typeNames"}))
        return false;
    }
    else
    {
      // Asked before Members, which would call these two merely unknown and hide that they are
      // allowed at the top level.
      for (const char* topOnly : {"expand", "keyValues"})
        if (iDef.contains(topOnly))
          return Fail(iPath + "/" + topOnly, "only the top-level definition takes this member");
      if (!Members(iDef, iPath, {"columns", "processors", "append", "typeNames"}))
        return false;
    }

    auto columns = iDef.find("columns");
    if (columns == iDef.end())
      return Fail(iPath + "/columns", "missing");
    if (!columns->is_array())
      return Fail(iPath + "/columns", "must be an array");
    for (size_t i = 0; i < columns->size(); ++i)
    {
      ColumnPlan column;
      if (!Column(columns->at(i), iPath + "/columns/" + std::to_string(i), column))
        return false;
      oPlan.columns.push_back(std::move(column));
    }
    // Only the columns of this definition count. A processor refers to columns of the definition
    // it stands in; moving the numbers behind other columns is left to Flatten and to the
    // appending in Build.
    int nbColumns = static_cast<int>(oPlan.columns.size());

    auto processors = iDef.find("processors");
    if (processors != iDef.end())
    {
      if (!processors->is_array())
        return Fail(iPath + "/processors", "must be an array");
      for (size_t i = 0; i < processors->size(); ++i)
      {
        ProcessorPlan processor;
        processor.path = iPath + "/processors/" + std::to_string(i);
        if (!Processor(processors->at(i), nbColumns, processor))
          return false;
        oPlan.processors.push_back(std::move(processor));
      }
    }

    if (iTop)
    {
      auto expand = iDef.find("expand");
      if (expand != iDef.end())
      {
        if (!expand->is_boolean())
          return Fail(iPath + "/expand", "must be true or false");
        oQuery.expand = expand->get<bool>();
      }
      auto keyValues = iDef.find("keyValues");
      if (keyValues != iDef.end() && !KeyValues(*keyValues, iPath + "/keyValues", oQuery.keyValues))
        return false;
    }

    auto typeNames = iDef.find("typeNames");
    if (typeNames != iDef.end())
    {
      std::string path = iPath + "/typeNames";
      if (!typeNames->is_object())
        return Fail(path, "must be an object of type names to their replacements");
      for (auto it = typeNames->begin(); it != typeNames->end(); ++it)
      {
        if (!it->is_string())
          return Fail(path + "/" + Escape(it.key()), "must be a text");
        // Nothing is merged here: a name replaced in two definitions is kept twice, in the order
        // in which the definitions are read.
        oQuery.typeNames.emplace_back(it.key(), it->get<std::string>());
      }
    }

    auto append = iDef.find("append");
    if (append != iDef.end())
    {
      if (!append->is_array())
        return Fail(iPath + "/append", "must be an array of definitions");
      for (size_t i = 0; i < append->size(); ++i)
      {
        DefinitionPlan appended;
        if (!Definition(append->at(i), iPath + "/append/" + std::to_string(i), false, iDepth + 1, appended, oQuery))
          return false;
        oPlan.appended.push_back(std::move(appended));
      }
    }
    return true;
  }

  bool Column(const Json& iColumn, const std::string& iPath, ColumnPlan& oColumn)
  {
    if (!iColumn.is_object())
      return Fail(iPath, "a column must be an object");
    if (!Members(iColumn, iPath, {"name", "kind", "list", "parser", "separator", "defaultWhenEmpty"}))
      return false;
    auto name = iColumn.find("name");
    if (name == iColumn.end())
      return Fail(iPath + "/name", "missing");
    if (!name->is_string() || name->get_ref<const std::string&>().empty())
      return Fail(iPath + "/name", "must be a non-empty text");
    oColumn.name = name->get<std::string>();
    auto kind = iColumn.find("kind");
    if (kind != iColumn.end())
    {
      // A kind that is not a text becomes the empty string, which matches no branch below and so
      // gets the same message as an unknown kind.
      std::string k = kind->is_string() ? kind->get<std::string>() : std::string();
      if (k == "text")
        oColumn.kind = QORA5::FieldText;
      else if (k == "int")
        oColumn.kind = QORA5::FieldInt;
      else if (k == "bool")
        oColumn.kind = QORA5::FieldBool;
      else if (k == "uuid")
        oColumn.kind = QORA5::FieldUuid;
      else
        return Fail(iPath + "/kind", "must be \"text\", \"int\", \"bool\" or \"uuid\"");
    }
    if (!Int(iColumn, iPath, "list", false, 0, 2, oColumn.list))
      return false;
    auto parser = iColumn.find("parser");
    if (parser != iColumn.end())
    {
      if (!parser->is_string())
        return Fail(iPath + "/parser", "must be a text");
      oColumn.parser = parser->get<std::string>();
      // The registry must be filled by now, or even the known names would be refused. Load sees to
      // that by calling RegisterParsers first.
      if (!QORA5FieldParserRegistry::IsKnown(oColumn.parser.c_str()))
        return Fail(iPath + "/parser", "unknown parser \"" + Printable(oColumn.parser) + "\" (known: \"QORA5StringParser\", \"QORSRParser\")");
    }
    bool stringParser = oColumn.parser == "QORA5StringParser";
    auto separator = iColumn.find("separator");
    if (separator != iColumn.end())
    {
      if (!stringParser)
        return Fail(iPath + "/separator", "only a QORA5StringParser column takes a separator");
      // size counts bytes and not characters: an accented letter, which takes two bytes in UTF-8,
      // is refused.
      if (!separator->is_string() || separator->get_ref<const std::string&>().size() != 1)
        return Fail(iPath + "/separator", "must be a text of one byte");
      oColumn.args.separator = separator->get_ref<const std::string&>()[0];
    }
    // The test for presence keeps the default in args when the member is absent. Calling Flag
    // without it would overwrite that default with false.
    if (iColumn.contains("defaultWhenEmpty"))
    {
      if (!stringParser)
        return Fail(iPath + "/defaultWhenEmpty", "only a QORA5StringParser column takes defaultWhenEmpty");
      bool b = false;
      if (!Flag(iColumn, iPath, "defaultWhenEmpty", false, b))
        return false;
      oColumn.args.defaultWhenEmpty = b ? 1 : 0;
    }
    return true;
  }

  // The caller sets oProc.path first, since every message here starts with it. Operation reads the
  // members of the op; the switch then lists the columns in use for the operations with a fixed
  // set of them. SD and SRAndPathData depend on a count and list theirs in Operation.
  bool Processor(const Json& iProc, int iColumns, ProcessorPlan& oProc)
  {
    const std::string& path = oProc.path;
    if (!iProc.is_object())
      return Fail(path, "a processor must be an object");
    auto name = iProc.find("name");
    if (name != iProc.end())
    {
      if (!name->is_string() || !IsProcessorName(name->get_ref<const std::string&>()))
        return Fail(path + "/name", "must be a non-empty text of letters, digits, '_' and '-'");
      oProc.name = name->get<std::string>();
    }
    if (!Operation(iProc, iColumns, oProc))
      return false;
    switch (oProc.op)
    {
    case Op::Attribute:
      // Build passes shiftable to the row definition as well. Here it makes the column number in
      // the processor's description follow the same choice.
      oProc.uses = {{"column", oProc.column, oProc.shiftable}};
      break;
    case Op::AttributeInterface:
    case Op::AttributeReserved:
      oProc.uses = {{"column", oProc.column, true}};
      break;
    case Op::PLMID:
      oProc.uses = {{"physicalIdColumn", oProc.physicalIdColumn, true},
                    {"secondIdColumn", oProc.secondIdColumn, true},
                    {"thirdIdColumn", oProc.thirdIdColumn, true},
                    {"typeColumn", oProc.typeColumn, oProc.typeColumnShifts}};
      break;
    default:
      break; // filled while checking
    }
    return true;
  }

  static bool IsProcessorName(const std::string& iName)
  {
    if (iName.empty())
      return false;
    // Compared by ranges and not with isalnum, so the answer does not depend on the locale. Bytes
    // of non-ASCII characters are refused.
    for (char c : iName)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
        return false;
    return true;
  }

  // Chooses the branch by the text of op. In the && chains a check runs only when the one before
  // it held, so the message of the first mistake is not overwritten by a later one.
  bool Operation(const Json& iProc, int iColumns, ProcessorPlan& oProc)
  {
    const std::string& path = oProc.path;
    auto op = iProc.find("op");
    if (op == iProc.end())
      return Fail(path + "/op", "missing");
    std::string name = op->is_string() ? op->get<std::string>() : std::string();
    oProc.opName = name;
    // The full int range, for codes that are not judged here: they are passed on as given, and a
    // refusal by the row definition is reported in Build.
    const int imin = INT32_MIN, imax = INT32_MAX;
    if (name == "AddAttributeProcessor")
    {
      oProc.op = Op::Attribute;
      return Members(iProc, path, {"op", "name", "subInfo", "column", "classification", "shiftable"}) &&
             Int(iProc, path, "subInfo", true, imin, imax, oProc.subInfo) &&
             Column(iProc, path, "column", iColumns, oProc.column) &&
             Int(iProc, path, "classification", false, imin, imax, oProc.classification) &&
             Flag(iProc, path, "shiftable", false, oProc.shiftable);
    }
    if (name == "AddAttributeInterfaceProcessor" || name == "AddAttributeReservedProcessor")
    {
      bool isInterface = name == "AddAttributeInterfaceProcessor";
      oProc.op = isInterface ? Op::AttributeInterface : Op::AttributeReserved;
      // The two operations differ in this one member. Naming it here makes irpc an unknown member
      // of the interface form, and allExtensionName one of the reserved form.
      const char* flag = isInterface ? "allExtensionName" : "irpc";
      return Members(iProc, path, {"op", "name", "column", flag, "classification"}) &&
             Column(iProc, path, "column", iColumns, oProc.column) && Flag(iProc, path, flag, false, oProc.flag) &&
             Int(iProc, path, "classification", false, imin, imax, oProc.classification);
    }
    if (name == "AddSDProcessor")
    {
      oProc.op = Op::SD;
      if (!(Members(iProc, path, {"op", "name", "subInfo", "firstColumn", "count", "classification"}) &&
            Int(iProc, path, "subInfo", true, imin, imax, oProc.subInfo) &&
            Column(iProc, path, "firstColumn", iColumns, oProc.firstColumn) &&
            Int(iProc, path, "count", true, 1, MaxElements, oProc.count) &&
            Int(iProc, path, "classification", false, imin, imax, oProc.classification)))
        return false;
      // In 64 bits: the sum must not overflow whatever the JSON says.
      long long last = static_cast<long long>(oProc.firstColumn) + oProc.count - 1;
      // With firstColumn 4 and count 3 the last column is 6, which a definition of 5 columns
      // refuses. firstColumn alone has already been checked, so only the end of the block can lie
      // outside.
      if (last > iColumns)
        return Fail(path + "/count", "columns " + std::to_string(oProc.firstColumn) + ".." + std::to_string(last) +
                                       " go beyond the " + std::to_string(iColumns) + " columns");
      for (int i = 0; i < oProc.count; ++i)
        oProc.uses.push_back({"element", static_cast<long long>(oProc.firstColumn) + i, true});
      return true;
    }
    if (name == "AddPLMIDProcessor")
    {
      oProc.op = Op::PLMID;
      // The presence of the member decides, not its value: builderClassification 0 also selects
      // the eight-argument form.
      oProc.eightArguments = iProc.contains("builderClassification");
      if (!(Members(iProc, path, {"op", "name", "subInfo", "physicalIdColumn", "secondIdColumn", "thirdIdColumn", "typeColumn",
                                  "typeColumnShifts", "classification", "builderClassification"}) &&
            Int(iProc, path, "subInfo", true, imin, imax, oProc.subInfo)))
        return false;
      if (!oProc.eightArguments && (oProc.subInfo < 1 || oProc.subInfo > 3))
        return Fail(path + "/subInfo", std::to_string(oProc.subInfo) +
                                         " is outside 1..3 (sub-infos 4..7 take the eight-argument form: give "
                                         "builderClassification)");
      // Only remembered here, because Definition reads the processors before keyValues: whether
      // the key exists cannot be known yet. Load makes the test, and the first path is enough for
      // its message.
      if (oProc.subInfo == 3 && firstSubInfo3.empty())
        firstSubInfo3 = path + "/subInfo";
      if (oProc.eightArguments && (oProc.subInfo < 4 || oProc.subInfo > 7))
        return Fail(path + "/subInfo", std::to_string(oProc.subInfo) +
                                         " is outside 4..7 (the eight-argument form, with builderClassification)");
      return Column(iProc, path, "physicalIdColumn", iColumns, oProc.physicalIdColumn) &&
             Column(iProc, path, "secondIdColumn", iColumns, oProc.secondIdColumn) &&
             Column(iProc, path, "thirdIdColumn", iColumns, oProc.thirdIdColumn) &&
             Column(iProc, path, "typeColumn", iColumns, oProc.typeColumn) &&
             Flag(iProc, path, "typeColumnShifts", false, oProc.typeColumnShifts) &&
             Int(iProc, path, "classification", false, imin, imax, oProc.classification) &&
             Int(iProc, path, "builderClassification", false, imin, imax, oProc.builderClassification);
    }
    if (name == "AddSRAndPathDataProcessor")
    {
      oProc.op = Op::SRAndPathData;
      if (!(Members(iProc, path, {"op", "name", "iprocName", "typeColumn", "physicalIdColumn", "pathTypeNamesColumn",
                                  "identifierColumn", "isKindOfSR", "firstAttrIndex", "nbAttr", "isSlimSR",
                                  "pathStateOfLoading", "classification"}) &&
            Int(iProc, path, "iprocName", true, 3, 4, oProc.iprocName) &&
            Int(iProc, path, "isKindOfSR", true, 0, 1, oProc.isKindOfSR)))
        return false;
      if (oProc.iprocName == 3 && oProc.isKindOfSR != 1)
        return Fail(path + "/isKindOfSR", "must be 1 with iprocName 3: relations are never pure path types");
      if (!(Column(iProc, path, "typeColumn", iColumns, oProc.typeColumn) &&
            Column(iProc, path, "physicalIdColumn", iColumns, oProc.physicalIdColumn) &&
            Column(iProc, path, "pathTypeNamesColumn", iColumns, oProc.pathTypeNamesColumn) &&
            Int(iProc, path, "nbAttr", true, 0, MaxElements, oProc.nbAttr) &&
            Int(iProc, path, "firstAttrIndex", true, 1, imax, oProc.firstAttrIndex) &&
            Int(iProc, path, "isSlimSR", false, 0, 1, oProc.isSlimSR) &&
            Int(iProc, path, "pathStateOfLoading", false, 0, 4, oProc.pathStateOfLoading) &&
            Int(iProc, path, "classification", false, imin, imax, oProc.classification)))
        return false;
      // In 64 bits: firstAttrIndex may be as large as the JSON allows.
      long long lastAttr = static_cast<long long>(oProc.firstAttrIndex) + oProc.nbAttr - 1;
      // Without attributes no column is read, so firstAttrIndex is then not compared with the
      // column count. With firstAttrIndex 3 and nbAttr 4 the last column is 6.
      if (oProc.nbAttr > 0 && lastAttr > iColumns)
        return Fail(path + "/nbAttr", "attribute columns " + std::to_string(oProc.firstAttrIndex) + ".." +
                                        std::to_string(lastAttr) + " go beyond the " + std::to_string(iColumns) +
                                        " columns");
      if (iProc.contains("identifierColumn"))
      {
        if (!Int(iProc, path, "identifierColumn", true, -1, iColumns, oProc.identifierColumn))
          return false;
        // The range -1..iColumns lets 0 through, which is neither the mark for "no column" nor a
        // column, so it needs a test of its own.
        if (oProc.identifierColumn == 0)
          return Fail(path + "/identifierColumn", "must be -1 (no such column) or a column 1.." +
                                                    std::to_string(iColumns));
      }
      oProc.uses = {{"typeColumn", oProc.typeColumn, true},
                    {"physicalIdColumn", oProc.physicalIdColumn, true},
                    {"pathTypeNamesColumn", oProc.pathTypeNamesColumn, true}};
      // The processor keeps its identifier column where it is when it is appended.
      if (oProc.identifierColumn != -1)
        oProc.uses.push_back({"identifierColumn", oProc.identifierColumn, false});
      for (int i = 0; i < oProc.nbAttr; ++i)
        oProc.uses.push_back({"attribute", static_cast<long long>(oProc.firstAttrIndex) + i, true});
      return true;
    }
    // Reached when no branch matched. An op that is not a text left name empty, and it gets its
    // own message here.
    return Fail(path + "/op", op->is_string() ? "unknown operation \"" + Printable(name) + "\"" : std::string("must be a text"));
  }

  // The JSON type of a member decides the type stored: boolean, text or 32-bit integer. Fractions,
  // null, arrays and objects are refused.
  bool KeyValues(const Json& iBlock, const std::string& iPath, QOROmxKeyValueBlock& oBlock)
  {
    if (!iBlock.is_object())
      return Fail(iPath, "must be an object");
    for (auto it = iBlock.begin(); it != iBlock.end(); ++it)
    {
      std::string path = iPath + "/" + Escape(it.key());
      if (it.key().empty())
        return Fail(path, "a key must not be empty");
      QOROmxAny value;
      // Booleans are tested for themselves so that they are stored as booleans. Int would accept
      // them too, but as 0 and 1.
      if (it->is_boolean())
        value.SetBoolean(it->get<bool>());
      else if (it->is_string())
        value.SetText(it->get_ref<const std::string&>());
      else if (it->is_number_integer())
      {
        int v = 0;
        // Int has already written a message with its own path and range; this Fail replaces it
        // with a shorter one. A value of 3000000000 ends here.
        if (!Int(iBlock, iPath, it.key().c_str(), true, INT32_MIN, INT32_MAX, v))
          return Fail(path, "out of the 32-bit range");
        value = v;
      }
      else
        return Fail(path, "must be an integer, a text or a boolean");
      QOROmx::Internals::OutOfMemoryIsFatal(oBlock.SetValue(QOROmxKeyString::put(it.key()), value));
    }
    return true;
  }

  // The first identifier processor of sub-info 3: it reads a key of the key-value block.
  std::string firstSubInfo3;

private:
  std::string& _message;
};

// The processors of the merged definition in its order (this definition's, then each
// appended one's, merged the same way), their columns moved as appending moves them. Returns
// the merged definition's column count.
long long Flatten(const DefinitionPlan& iPlan, std::vector<const ProcessorPlan*>& oPlans,
                  std::vector<std::vector<ColumnUse>>& oUses)
{
  for (const ProcessorPlan& p : iPlan.processors)
  {
    oPlans.push_back(&p);
    // A copy, because the numbers are moved below. The plan keeps the unmoved ones, which Build
    // passes to the row definition before it appends.
    oUses.push_back(p.uses);
  }
  long long columns = static_cast<long long>(iPlan.columns.size());
  for (const DefinitionPlan& a : iPlan.appended)
  {
    size_t first = oUses.size();
    // The inner call has already moved the columns within the appended definition; the loop then
    // adds the width of all that stands in front of it. With 5 columns here and appended
    // definitions of 3 and 2, column 1 of the second one becomes 1 + 5 + 3 = 9, and the total
    // returned is 10.
    long long appended = Flatten(a, oPlans, oUses);
    for (size_t i = first; i < oUses.size(); ++i)
      for (ColumnUse& u : oUses[i])
        if (u.shifts)
          u.column += columns;
    columns += appended;
  }
  return columns;
}

// Names every processor (its own or p<N>) and refuses a name given twice.
bool NameProcessors(const DefinitionPlan& iPlan, std::vector<QORTCLProcessorInfo>& oInfos, std::string& oMessage)
{
  std::vector<const ProcessorPlan*> plans;
  std::vector<std::vector<ColumnUse>> uses;
  long long columns = Flatten(iPlan, plans, uses);
  // Tested before the column numbers are narrowed to int below: none of them exceeds the merged
  // column count, so this one test covers them all.
  if (columns > INT32_MAX)
  {
    oMessage = "/append: the merged definition has more than " + std::to_string(INT32_MAX) + " columns";
    return false;
  }
  // Maps each name to the index of the processor that has it, so that the message about a clash
  // can point to the other one.
  std::unordered_map<std::string, size_t> named;
  named.reserve(plans.size());
  oInfos.clear();
  oInfos.reserve(plans.size());
  for (size_t i = 0; i < plans.size(); ++i)
  {
    const ProcessorPlan& p = *plans[i];
    QORTCLProcessorInfo info;
    bool given = !p.name.empty();
    // Default names count from 1 in the merged order, across appended definitions: the third
    // processor is p3 wherever it is defined. Putting a new one in front therefore renames the
    // unnamed ones behind it.
    info.name = given ? p.name : "p" + std::to_string(i + 1);
    info.op = p.opName;
    info.path = p.path;
    for (const ColumnUse& u : uses[i])
      info.columns.emplace_back(u.role, static_cast<int>(u.column));
    // emplace leaves an existing entry alone and returns it. Clashes between given and default
    // names show in either order: a first processor named "p2" meets an unnamed second, and an
    // unnamed first meets a later one named "p1".
    auto inserted = named.emplace(info.name, i);
    if (!inserted.second)
    {
      const std::string& other = plans[inserted.first->second]->path;
      oMessage = given ? p.path + "/name: \"" + info.name + "\" already names " + other
                       : p.path + ": its default name \"" + info.name + "\" is already the name of " + other +
                           "/name: give one of them another name";
      return false;
    }
    oInfos.push_back(std::move(info));
  }
  return true;
}

std::string PathStep(const std::string& iKey)
{
  return Checker::Escape(iKey);
}

// Works in the order columns, processors, appended definitions. Processors name columns by number,
// so the columns must be there first. Each appended definition is built completely, with its own
// unmoved numbers, before it is added.
bool Build(const DefinitionPlan& iPlan, QOROmxComPtr<QORA5TCLCsvRowDefinition_TS>& oDef, std::string& oMessage)
{
  oDef.Attach(new QORA5TCLCsvRowDefinition_TS());
  for (const ColumnPlan& c : iPlan.columns)
  {
    QOROmxComPtr<QORA5FieldParser> parser;
    if (!c.parser.empty())
      parser.Attach(QORA5FieldParserRegistry::Create(c.parser.c_str(), c.args));
    // Without a parser name the pointer stays empty and the column is described with a null
    // parser.
    oDef->AddColumn(QORA5::FieldDescription(c.name.c_str(), c.kind, c.list, parser.Get()));
  }
  // Taken after the last AddColumn and before anything is appended, so it holds exactly the
  // columns that the attribute indexes of this definition were checked against.
  const QOROmxArray<QORA5::FieldDescription> columns = oDef->GetColumns();
  for (const ProcessorPlan& p : iPlan.processors)
  {
    auto cls = static_cast<QORPLMTypeId_Classification>(p.classification);
    auto sub = static_cast<QORA5ProcessorSubInfo>(p.subInfo);
    // Stands as a failure until a case replaces it: an operation without a case here would end in
    // the refusal below instead of being left out silently.
    HRESULT hr = E_FAIL;
    switch (p.op)
    {
    case Op::Attribute:
      hr = oDef->AddAttributeProcessor(sub, p.column, cls, p.shiftable ? 1 : 0);
      break;
    case Op::AttributeInterface:
      hr = oDef->AddAttributeInterfaceProcessor(p.column, p.flag, cls);
      break;
    case Op::AttributeReserved:
      hr = oDef->AddAttributeReservedProcessor(p.column, p.flag, cls);
      break;
    case Op::SD:
      hr = oDef->AddSDProcessor(sub, p.firstColumn, p.count, cls);
      break;
    case Op::PLMID:
      // The two overloads differ by the last argument only. Operation has already matched subInfo
      // to the form: 4..7 with the extra argument, 1..3 without.
      if (p.eightArguments)
        hr = oDef->AddPLMIDProcessor(sub, p.physicalIdColumn, p.secondIdColumn, p.thirdIdColumn, p.typeColumn,
                                     p.typeColumnShifts, cls,
                                     static_cast<QORPLMTypeId_Classification>(p.builderClassification));
      else
        hr = oDef->AddPLMIDProcessor(sub, p.physicalIdColumn, p.secondIdColumn, p.thirdIdColumn, p.typeColumn,
                                     p.typeColumnShifts, cls);
      break;
    case Op::SRAndPathData:
      hr = oDef->AddSRAndPathDataProcessor(
        static_cast<QORA5Processor>(p.iprocName), p.typeColumn, p.physicalIdColumn, p.pathTypeNamesColumn,
        p.identifierColumn, static_cast<unsigned char>(p.isKindOfSR), columns, p.firstAttrIndex, p.nbAttr,
        static_cast<unsigned char>(p.isSlimSR), 0,
        static_cast<QORPLMPathDataEnum::ePathStateOfLoading>(p.pathStateOfLoading), cls);
      break;
    }
    if (FAILED(QOROmx::Internals::OutOfMemoryIsFatal(hr)))
    {
      char code[16];
      std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
      oMessage = p.path + ": the row definition refused this processor (" + code + ")";
      return false;
    }
  }
  for (const DefinitionPlan& a : iPlan.appended)
  {
    QOROmxComPtr<QORA5TCLCsvRowDefinition_TS> appended;
    // A failure further down has already written oMessage with the path of its own processor, so
    // it is only passed on.
    if (!Build(a, appended, oMessage))
      return false;
    oDef->AppendDefinition(appended.Get());
  }
  return true;
}

QORA5FieldParser* MakeStringParser(const QORA5FieldParserArgs& iArgs)
{
  return new QORA5StringParser(iArgs.separator, iArgs.defaultWhenEmpty);
}

// The parser has no settings. The unused parameter is there because both factories are registered
// with the same signature.
QORA5FieldParser* MakeSRParser(const QORA5FieldParserArgs&)
{
  return new QORA5SRParser();
}
} // namespace

void QORTCLQueryDefinition::RegisterParsers()
{
  static std::once_flag once;
  // Run and Load both call this function. call_once makes the later calls return without
  // registering again, and a concurrent caller waits until the first has finished.
  std::call_once(once, [] {
    QORA5FieldParserRegistry::Register("QORA5StringParser", &MakeStringParser);
    QORA5FieldParserRegistry::Register("QORSRParser", &MakeSRParser);
  });
}

HRESULT QORTCLQueryDefinition::Load(std::string_view iJson, QORTCLQuery& oQuery, std::string& oMessage)
{
  RegisterParsers();
  // The JSON reader takes a NUL byte for the end of the text: whatever followed it would be
  // ignored. No NUL belongs in a JSON text (inside a string it must be written \u0000).
  size_t nul = iJson.find('\0');
  if (nul != std::string_view::npos)
  {
    oMessage = "not valid JSON: a NUL byte at offset " + std::to_string(nul);
    return E_INVALIDARG;
  }
  Json root;
  SafeDomSax sax(root);
  // The true asks for the whole text to be one JSON value, so anything but white space after it is
  // an error. The last false means that comments are not skipped but refused as syntax errors.
  bool parsed = Json::sax_parse(iJson.begin(), iJson.end(), &sax, nlohmann::json::input_format_t::json, true, false);
  if (!parsed || !sax.Error().empty())
  {
    if (sax.HasPathError())
      oMessage = sax.Error();
    else
      oMessage = "not valid JSON: " + (sax.Error().empty() ? std::string("unreadable") : sax.Error());
    return E_INVALIDARG;
  }
  // Everything is gathered in local objects, so that a failure at any later step leaves the
  // caller's query as it was.
  QORTCLQuery query;
  DefinitionPlan plan;
  Checker checker(oMessage);
  if (!checker.Definition(root, "", true, 0, plan, query))
    return E_INVALIDARG;
  // Names are settled once the whole tree has passed the checks and before Build, so a clash is
  // reported without a row definition having been made.
  if (!NameProcessors(plan, query.processors, oMessage))
    return E_INVALIDARG;
  QOROmxAny mandatory;
  // Only the presence of the key is tested, and only when some processor has sub-info 3; its value
  // is not looked at here.
  if (!checker.firstSubInfo3.empty() && FAILED(query.keyValues.GetValue(QORPLMDicCstDef::s().PLMIDMandatory, mandatory)))
  {
    // Without the key every row missing its identifier would end in an assertion report.
    checker.Fail(checker.firstSubInfo3, "sub-info 3 reads \"PLMIDMandatory\" from the key-value block: give it in /keyValues");
    return E_INVALIDARG;
  }
  if (!Build(plan, query.definition, oMessage))
    return E_INVALIDARG;
  oQuery = std::move(query);
  return S_OK;
}

HRESULT QORTCLQueryDefinition::LoadFile(const char* iPath, QORTCLQuery& oQuery, std::string& oMessage)
{
  std::FILE* f = std::fopen(iPath, "rb");
  if (!f)
  {
    oMessage = std::string("cannot open: ") + std::strerror(errno);
    return E_INVALIDARG;
  }
  // The shift by 20 turns bytes into whole MiB for the message. The text is made ahead because two
  // places below need it.
  const std::string tooLarge = "larger than " + std::to_string(MaxFileBytes >> 20) +
                               " MiB: a query definition is at most " + std::to_string(MaxFileBytes) + " bytes";
  struct stat st;
  // A regular file that is too large is refused before any of it is read. A file of exactly
  // MaxFileBytes passes, as it does in the reading loop.
  if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > MaxFileBytes)
  {
    std::fclose(f);
    oMessage = tooLarge;
    return E_INVALIDARG;
  }
  // Read with the cap as well: a pipe or a device (/dev/zero) has no size to check first.
  std::string text;
  char buffer[1 << 16];
  size_t n;
  bool over = false;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
  {
    // Tested before the append, so text never holds more than the cap, even for an endless source.
    // over is kept apart from a read error because the two have different messages.
    if (static_cast<long long>(text.size() + n) > MaxFileBytes)
    {
      over = true;
      break;
    }
    text.append(buffer, n);
  }
  // Both values are taken before fclose, which may change errno and after which the stream can no
  // longer be asked.
  int error = std::ferror(f) ? errno : 0;
  bool bad = !over && std::ferror(f) != 0;
  std::fclose(f);
  if (over)
  {
    oMessage = tooLarge;
    return E_INVALIDARG;
  }
  if (bad)
  {
    oMessage = std::string("cannot read the file: ") + (error ? std::strerror(error) : "read error");
    return E_INVALIDARG;
  }
  return Load(text, oQuery, oMessage);
}

// The names come in the merged order, the same as in processors, so an index is valid in both
// lists.
std::vector<std::string> QORTCLQuery::ProcessorNames() const
{
  std::vector<std::string> names;
  names.reserve(processors.size());
  for (const QORTCLProcessorInfo& p : processors)
    names.push_back(p.name);
  return names;
}

// The names go to a shared object and then hold for the whole process, not for iQuery alone.
// Loading a definition does not do this by itself: a caller that decodes has to call it first.
void QORTCLQueryDefinition::ApplyTypeNames(const QORTCLQuery& iQuery)
{
  QORPLMTarvikHardCoding::get().SetTypeNames(iQuery.typeNames);
}
