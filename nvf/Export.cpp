// nvf export: the lossless JSON form, or CSV tables.
#include <filesystem>
#include <map>

#include "nvf/Export.h"

#include "nvf/Common.h"
#include "nvf/Csv.h"
#include "nvf/Output.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"

namespace nvtool {

using namespace nv;

TCsvTables::TCsvTables(std::string dir, bool force) : FDir(std::move(dir)), FForce(force) {}

TCsvTables::~TCsvTables() = default;

TTableRows TCsvTables::RowsOf(TNVObj& root, const std::string& file) {
  TTableRows rows;
  ForEachTableRow(root, file, [&](const TTableLayout& l, std::vector<std::string>& cells) {
    auto& t = rows[l.Name];
    t.first = &l;
    AppendCsvRecord(t.second, cells);
  });
  return rows;
}

void TCsvTables::Append(const TTableRows& rows) {
  for (auto& [name, t] : rows) {
    TTable& table = Table(name, *t.first);
    table.Out->Stream().WriteBuffer(t.second.data(), static_cast<int64_t>(t.second.size()));
  }
}

bool TCsvTables::Commit(std::FILE* err) {
  bool ok = true;
  for (auto& [name, t] : FTables) ok &= Guarded(err, t.Out->Dest(), [&] { t.Out->Commit(); });
  return ok;
}

std::vector<std::string> TCsvTables::Files() const {
  std::vector<std::string> files;
  for (auto& [name, t] : FTables) files.push_back(t.Out->Dest());
  return files;
}

TCsvTables::TTable& TCsvTables::Table(const std::string& name, const TTableLayout& l) {
  auto it = FTables.find(name);
  if (it != FTables.end()) return it->second;
  std::string dest = (std::filesystem::path(FDir.empty() ? "." : FDir) / (name + ".csv")).string();
  TTable t{std::make_unique<TOutputFile>(dest, FForce)};
  std::vector<std::string> header;
  for (const TTableColumn& c : l.Columns) header.push_back(c.Header);
  std::string text;
  AppendCsvRecord(text, header);
  t.Out->Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  return FTables.emplace(name, std::move(t)).first->second;
}

namespace {

int RunExport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TArgs a = ParseArgs(args, {"--to", "-o"}, {"--force"});
  auto to = a.Values.find("--to");
  if (to == a.Values.end()) throw TUsageError{"--to json or --to csv is required"};
  bool force = a.Values.count("--force") > 0;
  RequireFiles(a);
  int failed = 0;
  if (to->second == "json") {
    for (const std::string& src : a.Files) {
      if (!Guarded(err, src, [&] {
            if (SourceForm(src) == TSourceForm::Json) throw EConvertError("is JSON already");
            std::unique_ptr<TNVFObj> file = LoadSource(src);
            WriteOutput(OutputFor(src, a, ".json"), force, out, [&](TStream& s) { SaveJson(*file, s); });
          }))
        ++failed;
    }
  } else if (to->second == "csv") {
    auto o = a.Values.find("-o");
    if (o != a.Values.end() && o->second == "-") throw TUsageError{"--to csv writes files; -o - is for JSON"};
    TCsvTables tables(o == a.Values.end() ? std::string() : o->second, force);
    for (const std::string& src : a.Files) {
      if (!Guarded(err, src, [&] {
            std::unique_ptr<TNVFObj> file = LoadSource(src);
            tables.Add(*file, src);
          }))
        ++failed;
    }
    if (!tables.Commit(err)) ++failed;
  } else {
    throw TUsageError{"--to takes json or csv, not " + to->second};
  }
  return failed ? 1 : 0;
}

}  // namespace

const TCommand kExportCommand = {"export", "Write data files as lossless JSON or as CSV tables",
    "usage: nvf export --to json|csv [-o DIR] [--force] FILE...\n"
    "\n"
    "Reads each FILE (.NVF, or its .ASC text form; .json for --to csv) and writes\n"
    "  --to json   one JSON document per file: FILE with the extension .json, every\n"
    "              value exact, texts as UTF-8; NVF -> JSON -> NVF gives the same bytes\n"
    "  --to csv    one table per record type (peaks.csv, samples.csv, ...), one row per\n"
    "              record with the file, record path and sample it came from; the\n"
    "              tables of all FILEs go into the same CSV files\n"
    "\n"
    "Options:\n"
    "  --to FORM   json or csv\n"
    "  -o DIR      write into DIR (default: beside each FILE for json, the current\n"
    "              folder for csv); -o - writes JSON to standard output\n"
    "  --force     replace outputs that exist (never done without it)\n",
    RunExport};

}  // namespace nvtool
