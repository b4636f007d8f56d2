// nvf export: the lossless JSON form, or CSV tables.
#include <filesystem>
#include <map>

#include "nvf/Batch.h"
#include "nvf/Common.h"
#include "nvf/Csv.h"
#include "nvf/Output.h"
#include "nvf/Sqlite.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"

namespace nvtool {

using namespace nv;

namespace {

// The CSV tables of one run: one output file per table, each with one
// header row, rows appended file after file.
class TCsvTables {
 public:
  TCsvTables(std::string dir, bool force) : FDir(std::move(dir)), FForce(force) {}

  // Adds the rows of one loaded file (all or none of them).
  void Add(TNVObj& root, const std::string& file) {
    std::map<std::string, std::string> pending;
    std::map<std::string, const TTableLayout*> layouts;
    ForEachTableRow(root, file, [&](const TTableLayout& l, std::vector<std::string>& cells) {
      layouts[l.Name] = &l;
      AppendCsvRecord(pending[l.Name], cells);
    });
    for (auto& [name, rows] : pending) {
      TTable& t = Table(name, *layouts[name]);
      t.Out->Stream().WriteBuffer(rows.data(), static_cast<int64_t>(rows.size()));
    }
  }

  // Renames every table into place; false when one failed (reported).
  bool Commit(std::FILE* err) {
    bool ok = true;
    for (auto& [name, t] : FTables) ok &= Guarded(err, t.Out->Dest(), [&] { t.Out->Commit(); });
    return ok;
  }

 private:
  struct TTable {
    std::unique_ptr<TOutputFile> Out;
  };
  TTable& Table(const std::string& name, const TTableLayout& l) {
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

  std::string FDir;
  bool FForce;
  std::map<std::string, TTable> FTables;
};

int RunExport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TArgs a = ParseArgs(args, {"--to", "-o", "-j"}, {"--force", "--prune"});
  auto to = a.Values.find("--to");
  if (to == a.Values.end()) throw TUsageError{"--to json, --to csv or --to sqlite is required"};
  bool force = a.Values.count("--force") > 0;
  for (const char* option : {"--prune", "-j"})
    if (a.Has(option) && to->second != "sqlite") throw TUsageError{std::string(option) + " is for --to sqlite"};
  if (to->second == "sqlite") {
    if (a.Files.empty()) throw TUsageError{"no PATH given"};
    if (!a.Has("-o") || a.Get("-o").empty() || a.Get("-o") == "-")
      throw TUsageError{"--to sqlite needs -o ARCHIVE.sqlite, the database to make or update"};
    TSqliteOptions options;
    options.Prune = a.Has("--prune");
    options.Force = force;
    options.Jobs = JobsOption(a);
    TSqliteSummary summary;
    if (!Guarded(err, a.Get("-o"), [&] { summary = ExportSqlite(a.Files, a.Get("-o"), options, err); })) return 1;
    return summary.Failed ? 1 : 0;
  }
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
    throw TUsageError{"--to takes json, csv or sqlite, not " + to->second};
  }
  return failed ? 1 : 0;
}

}  // namespace

const TCommand kExportCommand = {"export", "Write data files as lossless JSON, CSV tables or a SQLite database",
    "usage: nvf export --to json|csv [-o DIR] [--force] FILE...\n"
    "       nvf export --to sqlite -o ARCHIVE.sqlite [--prune] [--force] [-j N] PATH...\n"
    "\n"
    "Reads each FILE (.NVF, or its .ASC text form; .json for --to csv) and writes\n"
    "  --to json   one JSON document per file: FILE with the extension .json, every\n"
    "              value exact, texts as UTF-8; NVF -> JSON -> NVF gives the same bytes\n"
    "  --to csv    one table per record type (peaks.csv, samples.csv, ...), one row per\n"
    "              record with the file, record path and sample it came from; the\n"
    "              tables of all FILEs go into the same CSV files\n"
    "  --to sqlite the tables of --to csv, typed, in one SQLite database, with the\n"
    "              tables files (one row per file: path, size, mtime, sha256, status\n"
    "              and the error of a file that failed) and columns (unit, caption\n"
    "              and stored type of each column), and the view peak_details. PATH\n"
    "              is a file or a folder (its .NVF, .ASC and .json files, below it too)\n"
    "\n"
    "A new ARCHIVE.sqlite is written into a temporary file and put in place when\n"
    "complete. An existing one is brought up to date in place, one transaction per\n"
    "file: new files are added, files whose size and time changed are read again\n"
    "and replaced when their SHA-256 differs, unchanged files are left alone. An\n"
    "interrupted run leaves a consistent database that the next run completes; a\n"
    "second run on the same database waits for the first one's transactions.\n"
    "\n"
    "Options:\n"
    "  --to FORM   json, csv or sqlite\n"
    "  -o DIR      write into DIR (default: beside each FILE for json, the current\n"
    "              folder for csv); -o - writes JSON to standard output\n"
    "  -o ARCHIVE  the database of --to sqlite (required)\n"
    "  --prune     (sqlite) remove the files of the database that are no longer there\n"
    "  -j N        (sqlite) read and load N files at a time (default: one per core)\n"
    "  --force     replace outputs that exist (never done without it); with sqlite:\n"
    "              replace a file that is no archive database, or make the tables of\n"
    "              an archive database anew (in place)\n",
    RunExport};

}  // namespace nvtool
