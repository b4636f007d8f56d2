// nvf import: data files from their JSON form.
#include <filesystem>

#include "nvf/Batch.h"
#include "nvf/Common.h"
#include "nvf/Progress.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"

namespace nvtool {

using namespace nv;

namespace {

// Gives up with 1 before any file is touched when the CSV report cannot be opened or binary data
// would reach a terminal. After that the failures of planning, of the files and of the report add
// up in failed, which decides the exit status.
int RunImport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TArgs a = ParseArgs(args, {"-o", "-j", "--report"}, {"--force"});
  bool force = a.Values.count("--force") > 0;
  RequireFiles(a);
  TFileRun run(err, {.Jobs = JobsOption(a)});
  bool reportOk = true;
  std::unique_ptr<TCsvReport> report = OpenRunReport(a, force, err, reportOk);
  if (!reportOk) return 1;
  int failed = 0;
  std::vector<TErrorText> refused;
  // The predicate lets JSON sources through and no other form. Both failed and refused are carried
  // on to the end, so inputs turned away here still count in the summary and the report.
  std::vector<TPlannedOutput> plan =
      PlanOutputs(a, ".NVF", [](TNVForm f) { return f == TNVForm::Json; }, err, failed, &refused);
  // Binary bytes on a terminal are garbage at best and escape sequences at
  // worst: only when asked for.
  if (!plan.empty() && plan[0].Dest == "-" && RefusesFileBytes(out, force)) {
    std::fprintf(err, "nvf import: %s\n", TerminalRefusal("a binary file").c_str());
    return 1;
  }
  std::vector<TFileItem> items = PlannedItems(plan);
  TProgress progress(err, static_cast<int64_t>(plan.size()), PlannedBytes(plan),
                     DrawsProgress(err, WritesStandardOutput(plan) ? out : nullptr));
  TProgressLines lines(progress);
  run.Run(items, &lines, [&](TFileItem& item) {
    // The index comes from the item's address, so items must stay parallel to plan and must not be
    // reordered or reallocated while the run is going on.
    const TPlannedOutput& p = plan[static_cast<size_t>(&item - items.data())];
    // Lives for the whole lambda: its destructor counts the file and its remaining bytes on each
    // way out, an exception included.
    TFileProgress reading(progress, p.Bytes);
    std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
    std::vector<std::string> warnings;
    auto warn = [&] {
      for (const std::string& w : warnings) progress.Print(err, TErrorText{p.Source, "warning: " + w, ""}.Line());
    };
    // A file into a file, record by record. The whole document first where
    // the output cannot seek back (standard output), or may not be replaced:
    // a fault of the document is told before that.
    std::error_code ec;
    // With ec, a failed existence query gives false instead of an exception, and the file then
    // takes the streaming branch.
    if (p.Source != "-" && p.Dest != "-" && (force || !std::filesystem::exists(p.Dest, ec))) {
      // Reading is nested in writing: records reach s while the document is still being parsed, so
      // a fault halfway leaves as an exception through WriteOutput's callback.
      item.BytesOut = WriteOutput(p.Dest, force, out, [&](TStream& s) {
        file->SetFileName(p.Source);
        ReadSource(p.Source, &reading, [&](TStream& in) { ImportJson(*file, in, s, &warnings); });
        warn();
      });
    } else {
      if (p.Source == "-") {
        LoadJson(*file, ReadStandardInput(), &warnings);
      } else {
        ReadSource(p.Source, &reading, [&](TStream& in) { LoadJsonStream(*file, in, &warnings); });
        file->SetFileName(p.Source);
      }
      // Warnings are printed before the output is begun, so they appear even if writing then
      // fails.
      warn();
      item.BytesOut = WriteOutput(p.Dest, force, out, [&](TStream& s) { SaveTree(*file, s, TNVForm::Binary); });
    }
    return TFileStatus::Done;
  });
  failed += TFileRun::Count(items, TFileStatus::Failed);
  std::fprintf(err, "%s\n", WrittenSummary("nvf import", items, run, failed, progress.Seconds()).c_str());
  // The summary line is already printed here, so a report that cannot be written shows in the exit
  // status but not in the summary's count.
  if (report && !WriteRunReport(*report, refused, items, plan, run, err)) ++failed;
  return run.ExitStatus(failed != 0);
}

}  // namespace

// The first blank line of the usage text must directly follow the synopsis: the help and the usage
// errors both cut the text there.
const TCommand kImportCommand = {"import", "Write data files from their JSON form",
    "usage: nvf import [-o DIR] [--force] [-j N] [--report CSV] FILE.json...\n"
    "\n"
    "Reads each JSON document that nvf export --to json wrote (or that was edited\n"
    "since), or every .json below a folder FILE, checks every record and value, and\n"
    "writes FILE.NVF through a temporary file that replaces nothing until it is\n"
    "complete. A FILE - reads standard input and writes to standard output (into\n"
    "DIR as stdin.NVF). Progress on standard error when it is a terminal, a\n"
    "summary line at the end. SIGINT, SIGTERM or SIGHUP starts no further file:\n"
    "the files under way are finished, and the run ends with 128 + the signal.\n"
    "\n"
    "Options:\n"
    "  -o DIR          write into DIR, made when missing (default: beside each FILE);\n"
    "                  -o - writes to standard output (not to a terminal without\n"
    "                  --force)\n"
    "  -j N            work on N files at a time (default: one per core)\n"
    "  --report CSV    write a CSV report of one row per file: source, output, status\n"
    "                  (written, failed, skipped), message, bytes in, bytes out, ms\n"
    "  --force         replace outputs that exist (never done without it)\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when any failed, 2 for a usage\n"
    "error, 128 + N when signal N ended the run.\n",
    RunImport};

}  // namespace nvtool
