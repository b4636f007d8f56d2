// nvf export: the lossless JSON form, or CSV tables.
#include <chrono>
#include <filesystem>
#include <map>

#include "nvf/Export.h"

#include "nvf/Batch.h"
#include "nvf/Common.h"
#include "nvf/Csv.h"
#include "nvf/Output.h"
#include "nvf/Progress.h"
#include "nvf/Sqlite.h"
#include "platform/TempFiles.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"
#include "support/SafeText.h"

namespace nvtool {

using namespace nv;

// Touches no disk: a table's output file is made at the first Write under its name, so a record
// type that does not occur in the run gets no file.
TCsvTables::TCsvTables(std::string dir, bool force) : FDir(std::move(dir)), FForce(force) {}

// Defined here and not in the header, which only declares TOutputFile: destroying the unique_ptr
// in each TTable needs the complete type.
TCsvTables::~TCsvTables() = default;

// Works in memory and changes no table, so an error while the tree is walked leaves the tables as
// they were; Append writes the result afterwards.
TTableRows TCsvTables::RowsOf(TNVObj& root, const std::string& file) {
  TTableRows rows;
  // The file's name as UTF-8 like every other cell (a name that is none
  // shown by the one sanitiser).
  const std::string name = SafeText(file, TTextFrom::Mixed);
  // Records are grouped by the name of their layout, whatever order they come in. The result keeps
  // a pointer to each layout, so the layouts must outlive the rows.
  ForEachTableRecord(root, [&](TNVObj& r, const TRowPlace& place) {
    const TTableLayout& l = TableLayout(r);
    auto& t = rows[l.Name];
    t.first = &l;
    AppendCsvRow(t.second, r, name, place);
  });
  return rows;
}

// Rows gather per table in pending and go to the table's stream once a block is full, so a large
// file does not have to fit in memory as CSV text. Since blocks may be out before the file proves
// readable, takeBack can undo them; it serves both as the callback for a second reading and as the
// clean-up after an error.
void TCsvTables::AddSource(const std::string& source, TFileProgress* progress) {
  const std::string name = SafeText(source, TTextFrom::Mixed);
  // The file name is the same in each row of this source, so it is quoted once here and handed to
  // AppendCsvRowOf as a finished field.
  std::string fileField;
  AppendCsvField(fileField, name);
  // Where each table stood before this file: its rows are taken back when
  // the file is read again (through its tree) or fails.
  std::map<std::string, int64_t> before;
  // A table missing from this map did not exist before this source; takeBack relies on that to
  // tell tables to cut back from tables to drop.
  for (auto& [n, t] : FTables) before[n] = t.Out->Stream().GetPosition();
  // The rows go out in blocks, each table's as Append writes them.
  constexpr size_t kBlock = size_t{1} << 20;
  TTableRows pending;
  // The table of the previous row, which spares a map lookup while records of one type follow each
  // other. Inserting into a std::map leaves its iterators valid, but clearing it does not, so
  // takeBack must set this to end() again.
  TTableRows::iterator last = pending.end();
  // Only the text is emptied, not the entry erased: last may point to this entry and goes on being
  // used after the write.
  auto write = [&](TTableRows::value_type& t) {
    Write(t.first, *t.second.first, t.second.second);
    t.second.second.clear();
  };
  // Example: peaks stood at 5000 bytes and this file's blocks took it to 9000; it is cut back to
  // 5000. If samples was first made for this file, it is erased whole, header row included, so no
  // table without rows is left behind.
  auto takeBack = [&] {
    pending.clear();
    last = pending.end();
    // Once a table could not be written, Commit puts none in place, so there is nothing worth
    // cutting back.
    if (FBroken) return;
    for (auto it = FTables.begin(); it != FTables.end();) {
      auto was = before.find(it->first);
      if (was == before.end()) {
        it = FTables.erase(it);  // made for this file: its temporary file goes
        continue;
      }
      Guard(it->second.Out->Dest(), [&] {
        TStream& s = it->second.Out->Stream();
        // Both are put back: the size drops the rows of this file, and the position decides where
        // the next append lands.
        s.SetPosition(was->second);
        s.SetSize(was->second);
      });
      ++it;
    }
  };
  const TTableRecordVisit row = [&](const TTableLayout& l, const TRowValues& v, const TRowPlace& place) {
    if (FBroken) return;  // a table could not be written: the files are still read, their errors told
    // Layouts are compared by address. try_emplace leaves an existing entry alone, so when the
    // records return to an earlier table its unwritten text is continued, not replaced.
    if (last == pending.end() || last->second.first != &l) last = pending.try_emplace(l.Name, &l, std::string()).first;
    // Tested before the row is added, so a block may pass the limit by its last row: at 1048500
    // bytes, below 1048576, a row of 200 is still added, and the next row of that table first
    // writes out the 1048700.
    if (last->second.second.size() >= kBlock) write(*last);
    AppendCsvRowOf(last->second.second, v, l, fileField, place);
  };
  try {
    int64_t size = 0, top = 0;
    if (source == "-") {
      // Standard input, read once: the form by its first bytes.
      TMemoryStream bytes;
      ReadStandardInput(bytes);
      size = bytes.GetSize();
      // Sized to what there is, at most 64 bytes: an input of 10 bytes gives a head of 10, and
      // ReadBuffer is not asked for more than the stream holds.
      std::string head(static_cast<size_t>(std::min<int64_t>(size, 64)), '\0');
      bytes.ReadBuffer(head.data(), static_cast<int64_t>(head.size()));
      top = ForEachTableRecordOfFile(
          [&](const std::function<void(TStream&)>& read) {
            // The look at the head moved the position, and a second reading would start where the
            // first one stopped; each reading has to begin at the first byte. Standard input
            // itself cannot be read twice, hence the copy in memory.
            bytes.SetPosition(0);
            read(bytes);
          },
          FormOfInput(head), row, takeBack);
    } else {
      top = ForEachTableRecordOfFile(
          [&](const std::function<void(TStream&)>& read) {
            ReadSource(source, progress, [&](TStream& in) {
              // Noted on the way for the message about a file without records, as the stream is
              // gone by then.
              size = in.GetSize();
              read(in);
            });
          },
          FormOfFileName(source), row, takeBack);
    }
    // Thrown inside the try, so the handler below takes back whatever this source added. The
    // remaining partial blocks are written only after this check, when the whole source has been
    // read.
    if (top == 0) throw ENoRecords(NoRecordsMessage(size));
    if (!FBroken)
      for (auto& t : pending) write(t);
  } catch (...) {
    // FBroken may stem from this source or an earlier one; either way the error goes on unchanged
    // and the tables are left for Commit to discard.
    if (FBroken) throw;  // a table could not be written
    takeBack();
    throw;
  }
}

// Table is called inside Guard, so failing to open the output or to write its header ends the
// run's writing just as a failed append does.
void TCsvTables::Write(const std::string& name, const TTableLayout& l, const std::string& text) {
  std::string dest = Dest(name);
  Guard(dest, [&] {
    TTable& table = Table(name, dest, l);
    table.Out->Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  });
}

// FBroken is set here before the error goes on, and nothing resets it: from then on AddSource
// writes no rows, Append returns at once and Commit renames nothing. Errors of reading a source
// must therefore stay outside body, or one bad file would cost the run its tables.
void TCsvTables::Guard(const std::string& dest, const std::function<void()>& body) {
  try {
    InOutput(dest, body);
  } catch (...) {
    FBroken = true;
    throw;
  }
}

void TCsvTables::Append(const TTableRows& rows) {
  if (FBroken) return;
  for (auto& [name, t] : rows) Write(name, *t.first, t.second);
}

// Works in two passes, since closing can still fail when the last buffered bytes are written. Call
// it once, after the last source; without it the tables are not put in place.
bool TCsvTables::Commit(std::FILE* err) {
  // Every table closed first; when one could not be written none is renamed
  // into place (their temporary files go), so a full disk leaves every table
  // as it was.
  // (Each table by a name of its own: clang 14 captures no structured binding.)
  for (auto& entry : FTables) {
    if (FBroken) break;
    auto& t = entry.second;
    if (!Guarded(err, t.Out->Dest(), [&] { InOutput(t.Out->Dest(), [&] { t.Out->Close(); }); })) FBroken = true;
  }
  if (FBroken) {
    // Destroys the uncommitted outputs, and Files gives an empty list from here on.
    FTables.clear();
    return false;
  }
  bool ok = true;
  for (auto& entry : FTables) {
    auto& t = entry.second;
    // The &= does not short-circuit, so each table gets its rename and its own error line even
    // after another one failed.
    ok &= Guarded(err, t.Out->Dest(), [&] { t.Out->Commit(); });
  }
  return ok;
}

std::vector<std::string> TCsvTables::Files() const {
  std::vector<std::string> files;
  for (auto& [name, t] : FTables) files.push_back(t.Out->Dest());
  return files;
}

// With the folder out, peaks becomes out/peaks.csv; with no folder given, ./peaks.csv in the
// current one.
std::string TCsvTables::Dest(const std::string& name) const {
  return (std::filesystem::path(FDir.empty() ? "." : FDir) / (name + ".csv")).string();
}

// The header is written before the table enters the map, so a failure there leaves no entry
// without a header. The returned reference stays good while further tables are added, because a
// std::map does not move its elements.
TCsvTables::TTable& TCsvTables::Table(const std::string& name, const std::string& dest, const TTableLayout& l) {
  auto it = FTables.find(name);
  if (it != FTables.end()) return it->second;
  TTable t{std::make_unique<TOutputFile>(dest, FForce)};
  std::vector<std::string> header;
  for (const TTableColumn& c : l.Columns) header.push_back(c.Header);
  std::string text;
  AppendCsvRecord(text, header);
  t.Out->Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  return FTables.emplace(name, std::move(t)).first->second;
}

namespace {

// Checks the options against the chosen form first, then runs one of three branches, each with its
// own summary and exit status. Usage errors are thrown before any output is opened, so a wrong
// command line changes nothing on disk.
int RunExport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TArgs a = ParseArgs(args, {"--to", "-o", "-j", "--report"}, {"--force", "--prune", "--compact"});
  auto to = a.Values.find("--to");
  if (to == a.Values.end()) throw TUsageError{"--to json, --to csv or --to sqlite is required"};
  bool force = a.Values.count("--force") > 0;
  if (a.Has("--prune") && to->second != "sqlite") throw TUsageError{"--prune is for --to sqlite"};
  if (a.Has("--report") && to->second != "json") throw TUsageError{"--report is for --to json"};
  // The tables of --to csv take the files' rows in their order: one at a time.
  if (a.Has("-j") && to->second == "csv") throw TUsageError{"-j is for --to json and --to sqlite"};
  if (a.Has("--compact") && to->second != "json") throw TUsageError{"--compact is for --to json"};
  const TJsonLayout layout = a.Has("--compact") ? TJsonLayout::Compact : TJsonLayout::Indented;
  if (to->second == "sqlite") {
    if (a.Files.empty()) throw TUsageError{"no PATH given"};
    if (!a.Has("-o") || a.Get("-o").empty() || a.Get("-o") == "-")
      throw TUsageError{"--to sqlite needs -o ARCHIVE.sqlite, the database to make or update"};
    // An interruption starts no further file; the files put stay, the
    // summary is still written, then the run ends with 128 + signal.
    TInterruptDeferral interrupts;
    TSqliteOptions options;
    options.Prune = a.Has("--prune");
    options.Force = force;
    options.Jobs = JobsOption(a);
    // Asked by the export while it works; it refers to interrupts, which therefore has to be
    // declared before the export and outlive it.
    options.Stop = [&] { return interrupts.Signal() != 0; };
    const auto start = std::chrono::steady_clock::now();
    const std::string database = a.Get("-o");
    TSqliteSummary summary;
    if (!Guarded(err, database, [&] { summary = ExportSqliteShowing(a.Files, database, options, err); })) return 1;
    // Read once, so that the summary line and the exit status agree even if another signal comes
    // in between.
    const int signal = interrupts.Signal();
    std::string line = "nvf export: " + std::to_string(summary.Added) + " added, " +
                       std::to_string(summary.Replaced) + " refreshed, " + std::to_string(summary.Unchanged) +
                       " unchanged, " + std::to_string(summary.Removed) + " pruned, " +
                       std::to_string(summary.Failed) + " failed" +
                       (summary.NotStarted ? ", " + std::to_string(summary.NotStarted) + " not started" : "") +
                       (signal ? ", interrupted by " + SignalName(signal) : "") + "; " + FormatBytes(summary.Bytes) +
                       " in, " +
                       FormatDuration(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()) +
                       "; " +
                       (summary.Untouched ? database + " left as it was (--prune needs every PATH read)"
                                          : (summary.Created ? "wrote " : "updated ") + database);
    std::fprintf(err, "%s\n", SafeText(line, TTextFrom::Mixed).c_str());
    if (signal) {
      interrupts.Finish();
      // For SIGINT, signal 2, this gives 130, as shells report it.
      return 128 + signal;
    }
    return summary.Failed ? 1 : 0;
  }
  RequireFiles(a);
  int failed = 0;
  if (to->second == "json") {
    TFileRun run(err, {.Jobs = JobsOption(a)});
    bool reportOk = true;
    // A null report is also what a run without --report has, so failure to open one is told by
    // reportOk.
    std::unique_ptr<TCsvReport> report = OpenRunReport(a, force, err, reportOk);
    if (!reportOk) return 1;
    // In a folder the JSON documents are no sources of JSON.
    std::vector<TErrorText> refused;
    std::vector<TPlannedOutput> plan =
        PlanOutputs(a, ".json", [](TNVForm f) { return f != TNVForm::Json; }, err, failed, &refused);
    // Item i belongs to plan entry i. The work below finds its entry from the item's address, so
    // neither vector may be resized or reordered while the run is on.
    std::vector<TFileItem> items = PlannedItems(plan);
    TProgress progress(err, static_cast<int64_t>(plan.size()), PlannedBytes(plan),
                       DrawsProgress(err, WritesStandardOutput(plan) ? out : nullptr));
    TProgressLines lines(progress);
    run.Run(items, &lines, [&](TFileItem& item) {
      // The distance from the first item is the index: the third item gives 2 and so plan[2]. This
      // holds on whichever thread the item is worked.
      const TPlannedOutput& p = plan[static_cast<size_t>(&item - items.data())];
      TFileProgress reading(progress, p.Bytes);
      // The filter above concerns folders; a JSON file named outright is refused here, as a
      // failure of that file alone. Standard input is let through because its name tells no form.
      if (p.Source != "-" && FormOfFileName(p.Source) == TNVForm::Json) throw EConvertError("is JSON already");
      auto noRecords = [&] { throw ENoRecords(NoRecordsMessage(p.Bytes)); };
      // A file into a file, record by record. The whole file first where the
      // output cannot seek back (standard output), or may not be replaced: a
      // fault of the file is told before that.
      std::error_code ec;
      // The error_code overload does not throw; a path that cannot be examined counts as absent.
      if (p.Source != "-" && p.Dest != "-" && (force || !std::filesystem::exists(p.Dest, ec))) {
        std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
        file->SetFileName(p.Source);
        ReadSource(p.Source, &reading, [&](TStream& in) {
          item.BytesOut = WriteOutput(p.Dest, force, out,
                      [&](TStream& s) { ExportJson(*file, in, FormOfFileName(p.Source), s, layout, noRecords); });
        });
      } else {
        std::unique_ptr<TNVFObj> file = LoadSource(p.Source, &reading);
        item.BytesOut = WriteOutput(p.Dest, force, out, [&](TStream& s) { SaveJson(*file, s, layout); });
      }
      return TFileStatus::Done;
    });
    failed += TFileRun::Count(items, TFileStatus::Failed);
    std::fprintf(err, "%s\n", WrittenSummary("nvf export", items, run, failed, progress.Seconds()).c_str());
    // Comes after the summary line, so a report that cannot be written shows in the exit status
    // but not in the failed count printed above.
    if (report && !WriteRunReport(*report, refused, items, plan, run, err)) ++failed;
    return run.ExitStatus(failed != 0);
  } else if (to->second == "csv") {
    // One job only: the sources share one TCsvTables, which has no locking, and its taking back
    // assumes that the rows at the end of a table belong to the current source.
    TFileRun run(err, {.Jobs = 1});
    auto o = a.Values.find("-o");
    if (o != a.Values.end() && o->second == "-") throw TUsageError{"--to csv writes files; -o - is for JSON"};
    std::string dir = o == a.Values.end() ? std::string() : o->second;
    // Each operand as given: a file named twice gives its rows twice; "-"
    // (standard input, read once) gives rows whose file is "-".
    bool stdinSource = false;
    WithoutStandardInput(a.Files, stdinSource);
    TSourceSearch found;
    for (const std::string& operand : a.Files) {
      if (operand == "-") {
        // The form and the size 0 are placeholders: AddSource tells the form from the first bytes
        // and takes the size from what it read.
        found.Sources.push_back(TBatchSource{"-", "stdin", TNVForm::Binary, 0, true});
        continue;
      }
      TSourceSearch one = FindSources({operand}, [](TNVForm) { return true; }, dir);
      found.Sources.insert(found.Sources.end(), one.Sources.begin(), one.Sources.end());
      found.Errors.insert(found.Errors.end(), one.Errors.begin(), one.Errors.end());
    }
    for (const TErrorText& e : found.Errors) std::fprintf(err, "%s\n", e.Line().c_str());
    failed += static_cast<int>(found.Errors.size());
    std::error_code ec;
    // A folder that exists already is no error here, so ec is set only when the folder cannot be
    // had.
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    if (ec) {
      std::fprintf(err, "%s\n", TErrorText{dir, "cannot make the folder: " + ec.message(), ""}.Line().c_str());
      return 1;
    }
    {
      // The tables a killed run was writing: their temporary files go.
      std::vector<std::string> tablesThere;
      for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A temporary file is recognised as a dot, the table's file name and a further suffix. For
        // .peaks.csv.123 the match is at 6, and the 9 characters from 1 on give peaks.csv, the
        // table it was meant for.
        const size_t csv = name.find(".csv.");
        if (name.size() > 1 && name[0] == '.' && csv != std::string::npos)
          tablesThere.push_back((std::filesystem::path(dir.empty() ? "." : dir) / name.substr(1, csv + 3)).string());
      }
      ec.clear();
      // Has to come before the first AddSource, while this run has no temporary files of its own
      // in the folder. A folder that could not be listed does not stop the export.
      RemoveKilledRunsTemps(tablesThere, err);
    }
    TCsvTables tables(dir, force);
    std::vector<TFileItem> items(found.Sources.size());
    int64_t bytes = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].Name = found.Sources[i].Path;
      items[i].Bytes = found.Sources[i].Bytes;
      bytes += found.Sources[i].Bytes;
    }
    TProgress progress(err, static_cast<int64_t>(found.Sources.size()), bytes);
    TProgressLines lines(progress);
    run.Run(items, &lines, [&](TFileItem& item) {
      const TBatchSource& src = found.Sources[static_cast<size_t>(&item - items.data())];
      TFileProgress reading(progress, src.Bytes);
      // An error thrown here fails this source only; its rows have been taken back, and the next
      // source appends where the last good one ended.
      tables.AddSource(src.Path, &reading);
      return TFileStatus::Done;
    });
    failed += TFileRun::Count(items, TFileStatus::Failed);
    // Tables of some files only are no export of them all: an interrupted
    // run leaves the tables as they were.
    std::string outcome;
    // Tested before Commit, so after a signal the finished tables are dropped with their temporary
    // files when tables goes out of scope.
    if (run.Signal()) {
      outcome = "no table written";
    } else if (tables.Commit(err)) {
      // Commit keeps the entries on success, so Files still counts them. When no source gave a row
      // this reads 0 tables written.
      outcome = std::to_string(tables.Files().size()) + " tables written";
    } else {
      ++failed;
      outcome = "the tables not written";
    }
    int64_t in = 0;
    // Counts the sources read in full only. Standard input adds 0, its size not being known when
    // the items were made.
    for (const TFileItem& item : items)
      if (item.Status == TFileStatus::Done) in += item.Bytes;
    std::fprintf(err, "nvf export: %d read, %d failed%s; %s in, %s; %s\n",
                 TFileRun::Count(items, TFileStatus::Done), failed, run.StopText(items).c_str(),
                 FormatBytes(in).c_str(), FormatDuration(progress.Seconds()).c_str(), outcome.c_str());
    return run.ExitStatus(failed != 0);
  } else {
    throw TUsageError{"--to takes json, csv or sqlite, not " + to->second};
  }
  return failed ? 1 : 0;
}

}  // namespace

// The way into RunExport, which is local to this file. The text repeats rules that RunExport
// enforces, such as which form takes -j, --prune, --compact or --report, so a change to one needs
// the other.
const TCommand kExportCommand = {"export", "Write data files as lossless JSON, CSV tables or a SQLite database",
    "usage: nvf export --to json [-o DIR] [--compact] [--force] [-j N]\n"
    "                  [--report CSV] FILE...\n"
    "       nvf export --to csv [-o DIR] [--force] FILE...\n"
    "       nvf export --to sqlite -o ARCHIVE.sqlite [--prune] [--force] [-j N]\n"
    "                  PATH...\n"
    "\n"
    "Reads each FILE (.NVF, or its .ASC text form; .json for --to csv), or every\n"
    "data file below a folder FILE, and writes\n"
    "  --to json       one JSON document per file: FILE with the extension .json,\n"
    "                  every value exact, texts as UTF-8; NVF -> JSON -> NVF gives\n"
    "                  the same bytes\n"
    "  --to csv        one table per record type (peaks.csv, samples.csv, ...), one\n"
    "                  row per record with the file, record path and sample it came\n"
    "                  from; the tables of all FILEs go into the same CSV files\n"
    "  --to sqlite     the tables of --to csv, typed, in one SQLite database, with\n"
    "                  the tables files (one row per file: path, size, mtime,\n"
    "                  sha256, status and the error of a file that failed) and\n"
    "                  columns (unit, caption and stored type of each column), and\n"
    "                  the view peak_details. PATH is a file or a folder (its .NVF,\n"
    "                  .ASC and .json files, below it too)\n"
    "\n"
    "A FILE - reads standard input (its form told by its first bytes); its JSON\n"
    "goes to standard output, or into DIR as stdin.json. Progress on standard\n"
    "error when it is a terminal, a summary line at the end. SIGINT, SIGTERM or\n"
    "SIGHUP starts no further file: the files under way are finished, the summary\n"
    "tells how many were not started, and the run ends with 128 + the signal.\n"
    "\n"
    "A new ARCHIVE.sqlite is written into a temporary file and put in place when\n"
    "complete. An existing one is brought up to date in place, one transaction per\n"
    "file: new files are added, files whose size and time changed are read again\n"
    "and replaced when their SHA-256 differs, unchanged files are left alone. An\n"
    "interrupted run leaves a consistent database that the next run completes, and\n"
    "the temporary file of a killed first run is removed by the next one (with a\n"
    "line). SIGINT, SIGTERM or SIGHUP starts no further file: what was put stays,\n"
    "the summary is written and the run ends with 128 + the signal's number. One\n"
    "run at a time: a second run on the same database waits for the first (up to\n"
    "a minute, then it stops). A summary line on standard error.\n"
    "\n"
    "Options:\n"
    "  --to FORM       json, csv or sqlite\n"
    "  -o DIR          write into DIR, made when missing (default: beside each FILE\n"
    "                  for json, the current folder for csv); -o - writes JSON to\n"
    "                  standard output\n"
    "  -o ARCHIVE      the database of --to sqlite (required)\n"
    "  --compact       (json) no line breaks or indentation: a smaller document,\n"
    "                  faster to write and to import, with the same values\n"
    "  --prune         (sqlite) remove the files of the database under a PATH that\n"
    "                  are no longer there; a PATH that is missing or cannot be read\n"
    "                  leaves the database as it was, and a prune of every file needs\n"
    "                  --force\n"
    "  -j N            (json, sqlite) work on N files at a time (default: one per\n"
    "                  core)\n"
    "  --report CSV    (json) write a CSV report of one row per file: source, output,\n"
    "                  status (written, failed, skipped), message, bytes in, bytes\n"
    "                  out, ms\n"
    "  --force         replace outputs that exist (never done without it); with\n"
    "                  sqlite: replace a file that is no archive database, or make\n"
    "                  the tables of an archive database anew (in place)\n"
    "\n"
    "Exit status: 0 when every file went well, 1 when any failed (or the database\n"
    "could not be written), 2 for a usage error, 128 + N when signal N ended the\n"
    "run.\n",
    RunExport};

}  // namespace nvtool
