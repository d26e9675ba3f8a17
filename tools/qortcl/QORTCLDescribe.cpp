/*
 * Builds one ordered JSON object from a loaded query and replaces the caller's string with its
 * indented text. The columns are walked first, and the names gathered there resolve the column
 * numbers that the processors refer to. Each processor entry then joins what the query recorded
 * about it with what its built object reports.
 */
#include "QORTCLDescribe.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace
{
// A kind without a case of its own is reported as "text", so a new kind stays hidden until it gets
// one.
const char* KindName(int iKind)
{
  switch (iKind)
  {
  case QORA5::FieldInt:
    return "int";
  case QORA5::FieldBool:
    return "bool";
  case QORA5::FieldUuid:
    return "uuid";
  default:
    return "text";
  }
}
} // namespace

void QORTCLDescribe::Write(const QORTCLQuery& iQuery, std::string& oText)
{
  using Json = nlohmann::ordered_json;
  Json out = Json::object();
  const QORA5TCLCsvRowDefinition_TS& def = *iQuery.definition;

  Json columns = Json::array();
  const QOROmxArray<QORA5::FieldDescription>& descs = def.GetColumns();
  std::vector<std::string> columnNames;
  // The array counts from 1, as do the column numbers written out.
  for (int i = 1; i <= descs.Size(); ++i)
  {
    const QORA5::FieldDescription& d = descs.GetR(i);
    Json c = Json::object();
    c["column"] = i;
    c["name"] = std::string(d.GetName().View());
    c["kind"] = KindName(d.GetKind());
    if (d.GetListDepth() > 0)
      c["list"] = d.GetListDepth();
    if (d.GetParser())
      c["parser"] = std::string(d.GetParser()->GetIdentifier().View());
    columnNames.push_back(c["name"].get<std::string>());
    columns.push_back(std::move(c));
  }

  // Kind, sub-info and classification as the built processors hold them, in the merged order
  // (the builders' order is the processors').
  std::vector<const QORA5AbstractProcessor*> built;
  auto it = def.GetBuildersIterator();
  QORA5AbstractProcessor* processor = nullptr;
  QORA5AbstractRecordBuilder* builder = nullptr;
  while (it.Next(processor, builder))
    built.push_back(processor);

  Json processors = Json::array();
  for (size_t i = 0; i < iQuery.processors.size(); ++i)
  {
    const QORTCLProcessorInfo& info = iQuery.processors[i];
    Json p = Json::object();
    p["name"] = info.name;
    p["op"] = info.op;
    // Paired by position alone: when fewer processors were built than the query lists, the entry
    // goes out without these three members.
    const QORA5AbstractProcessor* proc = i < built.size() ? built[i] : nullptr;
    if (proc)
    {
      p["kind"] = proc->GetKind();
      p["subInfo"] = proc->GetSubInfo();
      p["classification"] = static_cast<int>(proc->GetClassification());
    }
    Json uses = Json::array();
    for (const auto& use : info.columns)
    {
      Json u = Json::object();
      u["role"] = use.first;
      u["column"] = use.second;
      // A number out of range keeps its entry but gets no name: with three columns, 3 reads
      // columnNames[2] and 4 is written bare. Without the first test, 0 would pass the size check
      // and index far outside the vector.
      if (use.second >= 1 && static_cast<size_t>(use.second) <= columnNames.size())
        u["name"] = columnNames[static_cast<size_t>(use.second - 1)];
      uses.push_back(std::move(u));
    }
    p["columns"] = std::move(uses);
    p["query"] = info.path;
    processors.push_back(std::move(p));
  }

  out["expand"] = iQuery.expand;
  out["columns"] = std::move(columns);
  out["processors"] = std::move(processors);
  // Names are checked UTF-8 only as far as JSON texts go: replace, do not throw.
  oText = out.dump(2, ' ', false, Json::error_handler_t::replace);
  oText.push_back('\n');
}
