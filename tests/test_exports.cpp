// What the library exports: the marker function, its exported classes, and nothing of the
// platform (whose types it only uses).
#include "QORTCLThreadSafeExport.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  std::string type; // nm's letter
  std::string name; // demangled
};

// The library's defined dynamic symbols, demangled.
std::vector<Symbol> DefinedSymbols()
{
  std::string command = std::string("nm -D --defined-only -C '") + QORTCL_LIBRARY_FILE + "' 2>&1";
  std::vector<Symbol> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  std::string line;
  char buffer[4096];
  while (fgets(buffer, sizeof(buffer), pipe))
  {
    line += buffer;
    if (line.empty() || line.back() != '\n')
      continue;
    line.pop_back();
    // "<address> <letter> <name>"
    std::istringstream in(line);
    std::string address;
    Symbol s;
    in >> address >> s.type;
    std::getline(in, s.name);
    if (!s.name.empty() && s.name.front() == ' ')
      s.name.erase(0, 1);
    out.push_back(s);
    line.clear();
  }
  EXPECT_EQ(pclose(pipe), 0) << "nm failed on " << QORTCL_LIBRARY_FILE;
  return out;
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

// The symbol's own name without the "vtable for " kind of prefix.
std::string Subject(std::string iName)
{
  static const char* const prefixes[] = {"vtable for ",         "typeinfo for ",       "typeinfo name for ",
                                         "VTT for ",            "construction vtable for ", "non-virtual thunk to ",
                                         "virtual thunk to ",   "covariant return thunk to ", "guard variable for "};
  for (bool again = true; again;)
  {
    again = false;
    for (const char* p : prefixes)
      if (iName.rfind(p, 0) == 0)
      {
        iName.erase(0, std::string(p).size());
        again = true;
      }
  }
  return iName;
}

bool BelongsTo(const std::string& iSubject, const std::string& iName)
{
  // The name itself, a member of it, or the name inside a namespace.
  size_t pos = 0;
  while ((pos = iSubject.find(iName, pos)) != std::string::npos)
  {
    bool startOk = pos == 0 || (pos >= 2 && iSubject.compare(pos - 2, 2, "::") == 0 &&
                                iSubject.find_first_of(" <(") > pos);
    size_t after = pos + iName.size();
    bool endOk = after == iSubject.size() || iSubject.compare(after, 2, "::") == 0 || iSubject[after] == '(' ||
                 iSubject[after] == '<' || iSubject[after] == ' ';
    if (startOk && endOk)
      return true;
    pos = after;
  }
  return false;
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

// Every defined symbol that names a type of this system belongs to a name the public headers
// export: platform code (collections, variants, rows, traces) and template instantiations
// over platform types stay hidden. Symbols of the standard library over standard types only
// are tolerated (inline helpers of the standard library's headers).
TEST(Exports, NothingElseOfThisSystemLeaks)
{
  std::set<std::string> exported = ExportedNames();
  ASSERT_TRUE(exported.count("ORVANE_BRIX2_INTERNAL_QORTCLThreadSafe"));
  ASSERT_TRUE(exported.count("QORA5TCLCsvRowDefinition_TS"));
  std::vector<Symbol> symbols = DefinedSymbols();
  ASSERT_FALSE(symbols.empty());
  std::vector<std::string> leaks;
  for (const Symbol& s : symbols)
  {
    std::string subject = Subject(s.name);
    bool own = false;
    for (const std::string& name : exported)
      own = own || BelongsTo(subject, name);
    if (own)
    {
      // An exported class's member must not be a platform template instantiated here.
      if (subject.rfind("QOROmx", 0) == 0 || subject.rfind("QORA5::", 0) == 0 || subject.rfind("QORAsync", 0) == 0)
        leaks.push_back(s.type + " " + s.name);
      continue;
    }
    if (s.name.find("QOR") != std::string::npos || s.name.find("ORVANE") != std::string::npos)
      leaks.push_back(s.type + " " + s.name);
  }
  EXPECT_TRUE(leaks.empty()) << [&] {
    std::string text = "symbols that should stay hidden:\n";
    for (const std::string& l : leaks)
      text += "  " + l + "\n";
    return text;
  }();
}
