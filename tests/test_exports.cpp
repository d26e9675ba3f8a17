// What the library exports: the marker function, its exported classes, and nothing of the
// platform (whose types it only uses).
#include "QORTCLThreadSafeExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef QORTCL_LIBRARY_FILE
#error "QORTCL_LIBRARY_FILE must name the built library"
#endif
#ifndef QORTCL_INTERFACES_DIR
#error "QORTCL_INTERFACES_DIR must name the public headers"
#endif

namespace
{
struct Symbol
{
  std::string type;    // nm's letter
  std::string mangled; // as the linker sees it
  std::string name;    // demangled
};

std::vector<std::string> NmLines(const std::string& iOptions)
{
  std::string command = "nm -D --defined-only " + iOptions + " '" + QORTCL_LIBRARY_FILE + "' 2>&1";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return lines;
  std::string line;
  char buffer[4096];
  while (fgets(buffer, sizeof(buffer), pipe))
  {
    line += buffer;
    if (line.back() != '\n')
      continue;
    line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  EXPECT_EQ(pclose(pipe), 0) << "nm failed on " << QORTCL_LIBRARY_FILE;
  return lines;
}

// "<address> <letter> <name>"
void SplitNmLine(const std::string& iLine, std::string& oType, std::string& oName)
{
  std::istringstream in(iLine);
  std::string address;
  in >> address >> oType;
  std::getline(in, oName);
  if (!oName.empty() && oName.front() == ' ')
    oName.erase(0, 1);
}

// The library's defined dynamic symbols, mangled and demangled (nm lists both in one order).
std::vector<Symbol> DefinedSymbols()
{
  std::vector<std::string> mangled = NmLines("");
  std::vector<std::string> demangled = NmLines("-C");
  EXPECT_EQ(mangled.size(), demangled.size());
  std::vector<Symbol> out;
  for (size_t i = 0; i < mangled.size() && i < demangled.size(); ++i)
  {
    Symbol s;
    std::string type;
    SplitNmLine(mangled[i], s.type, s.mangled);
    SplitNmLine(demangled[i], type, s.name);
    out.push_back(s);
  }
  return out;
}

// The outermost name of what a mangled symbol defines: the class or namespace of a member,
// the name of a free function or variable, the class of a vtable or typeinfo. "std" for the
// standard library, "<function type>" for the typeinfo of a function type, "<operator>" for
// a free operator.
std::string OwnerOf(const std::string& iMangled)
{
  const std::string& m = iMangled;
  if (m.rfind("_Z", 0) != 0)
    return m; // C functions and global variables
  size_t i = 2;
  auto skipNumber = [&] {
    if (i < m.size() && m[i] == 'n')
      ++i;
    while (i < m.size() && std::isdigit(static_cast<unsigned char>(m[i])))
      ++i;
    if (i < m.size() && m[i] == '_')
      ++i;
  };
  if (m.compare(i, 2, "GV") == 0)
    i += 2;
  else if (m.compare(i, 2, "Th") == 0)
  {
    i += 2;
    skipNumber();
  }
  else if (m.compare(i, 2, "Tv") == 0)
  {
    i += 2;
    skipNumber();
    skipNumber();
  }
  else if (i < m.size() && m[i] == 'T')
    i += 2; // vtable, VTT, typeinfo, typeinfo name
  if (i < m.size() && m[i] == 'Z')
    ++i; // an entity local to a function: that function's owner
  while (i < m.size() && std::strchr("PROKVr", m[i]))
    ++i;
  if (i < m.size() && m[i] == 'F')
    return "<function type>";
  if (i < m.size() && m[i] == 'N')
  {
    ++i;
    while (i < m.size() && std::strchr("rVKRO", m[i]))
      ++i;
  }
  if (i + 1 < m.size() && m[i] == 'S' && std::strchr("tabsiod", m[i + 1]))
    return "std";
  if (i < m.size() && std::isdigit(static_cast<unsigned char>(m[i])))
  {
    size_t length = 0;
    while (i < m.size() && std::isdigit(static_cast<unsigned char>(m[i])))
      length = length * 10 + static_cast<size_t>(m[i++] - '0');
    return m.substr(i, length);
  }
  return "<operator>";
}

// Names the public headers export: classes and structs carrying the export macro, and the
// functions and variables declared with it.
std::set<std::string> ExportedNames()
{
  std::set<std::string> names;
  const std::regex classDecl(R"((?:class|struct)\s+QORTCLTHREADSAFE_API\s+(\w+))");
  const std::regex otherDecl(R"(QORTCLTHREADSAFE_API\s+([^(;={]*?)\s*(operator\s*[^\s(]+|\w+)\s*(?:\(|;|=|\[))");
  for (const auto& entry : std::filesystem::directory_iterator(QORTCL_INTERFACES_DIR))
  {
    if (entry.path().extension() != ".h")
      continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    for (std::string line; std::getline(file, line);)
      if (line.find("#define") == std::string::npos)
        text << line << '\n';
    std::string all = text.str();
    for (std::sregex_iterator it(all.begin(), all.end(), classDecl), end; it != end; ++it)
      names.insert((*it)[1]);
    for (std::sregex_iterator it(all.begin(), all.end(), otherDecl), end; it != end; ++it)
    {
      std::string head = (*it)[1];
      if (head.rfind("class", 0) == 0 || head.rfind("struct", 0) == 0)
        continue;
      std::string name = (*it)[2];
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      names.insert(name);
    }
  }
  return names;
}

} // namespace

TEST(Exports, MarkerReturnsOne)
{
  EXPECT_EQ(ORVANE_BRIX2_INTERNAL_QORTCLThreadSafe(), 1);
}

TEST(Exports, MarkerAndClassesAreExported)
{
  std::vector<Symbol> symbols = DefinedSymbols();
  ASSERT_FALSE(symbols.empty());
  auto has = [&](const std::string& iName, const char* iType) {
    for (const Symbol& s : symbols)
      if (s.name == iName && (!iType || s.type == iType))
        return true;
    return false;
  };
  EXPECT_TRUE(has("ORVANE_BRIX2_INTERNAL_QORTCLThreadSafe", "T"));
  for (const char* cls : {"QORA5TCLCsvRowDefinition_TS", "QORA5TCLSingleProcessor_TS", "QORA5TCLMultiProcessor_TS"})
  {
    SCOPED_TRACE(cls);
    EXPECT_TRUE(has(std::string("vtable for ") + cls, nullptr));
    EXPECT_TRUE(has(std::string("typeinfo for ") + cls, nullptr));
  }
  EXPECT_TRUE(has("QORA5TCLCsvRowDefinition_TS::Finish(QORA5::CsvRow&) const", "T"));
  EXPECT_TRUE(has("QORA5TCLCsvRowDefinition_TS::GetForceSynchro()", "T"));
  EXPECT_TRUE(has("QORA5TCLSingleProcessor_TS::ProcessCsvRow(QORA5::CsvRow&, QOROmxAny&)", "T"));
  EXPECT_TRUE(has("QORA5TCLMultiProcessor_TS::ProcessCsvRow(QORA5::CsvRow&, QOROmxAny&)", "T"));
}

// Every defined symbol belongs to a name the public headers export: platform code
// (collections, variants, rows, traces), template instantiations of platform templates and
// the library's internal helpers stay hidden. Tolerated: code of the standard library's own
// templates (its headers give them default visibility whatever their arguments, and clang at
// low optimisation leaves some out of line) and the typeinfo of function types that the
// sanitizers emit; neither holds platform code.
TEST(Exports, NothingElseLeaks)
{
  std::set<std::string> exported = ExportedNames();
  ASSERT_TRUE(exported.count("ORVANE_BRIX2_INTERNAL_QORTCLThreadSafe"));
  ASSERT_TRUE(exported.count("QORA5TCLCsvRowDefinition_TS"));
  std::vector<Symbol> symbols = DefinedSymbols();
  ASSERT_FALSE(symbols.empty());
  std::vector<std::string> leaks;
  for (const Symbol& s : symbols)
  {
    std::string owner = OwnerOf(s.mangled);
    if (exported.count(owner) || owner == "std" || owner.rfind("__gnu_cxx", 0) == 0 || owner.rfind("__cxx", 0) == 0 ||
        owner == "<function type>")
      continue;
    if (owner == "<operator>")
    {
      bool own = false;
      for (const std::string& name : exported)
        own = own || (name.rfind("operator", 0) == 0 && s.name.rfind(name + "(", 0) == 0);
      if (own)
        continue;
    }
    leaks.push_back(s.type + " " + s.name + "   [" + owner + "]");
  }
  EXPECT_TRUE(leaks.empty()) << [&] {
    std::string text = "symbols that should stay hidden:\n";
    for (const std::string& l : leaks)
      text += "  " + l + "\n";
    return text;
  }();
}
