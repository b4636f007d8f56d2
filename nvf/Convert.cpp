// nvf convert: whole folders of data files into another form, several files
// at a time, each output written as nvf2asc writes it.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "nvf/Batch.h"
#include "nvf/Common.h"
#include "nvf/Output.h"
#include "nvf/Progress.h"
#include "platform/TempFiles.h"
#include "records/io/NVAscCarry.h"
#include "records/io/NVConvert.h"
#include "records/io/NVConvertPlan.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "support/FileUtl.h"

namespace nvtool {

using namespace nv;
namespace fs = std::filesystem;

namespace {

enum class TStatus { Pending, Converted, Skipped, Failed };

const char* StatusName(TStatus s) {
  switch (s) {
    case TStatus::Converted: return "converted";
    case TStatus::Failed: return "failed";
    case TStatus::Skipped:
    case TStatus::Pending: break;
  }
  return "skipped";
}

// One source and what became of it.
struct TJob {
  TBatchSource Source;
  std::string Dest;
  TNVForm To = TNVForm::Asc;
  TStatus Status = TStatus::Pending;
  TErrorText Error;  // of a failed or skipped file: why
  bool Exists = false;  // failed because its output exists
  int64_t BytesOut = 0;
  double Ms = 0;
  std::string Warning;  // of a converted file: the values its output does not carry
};

TNVForm ParseForm(const std::string& option, const std::string& value) {
  if (TNVForm f = TNVForm::Binary; FormNamed(value, f)) return f;
  throw TUsageError{option + " takes nvf, asc or json, not " + value};
}

// The form a source is converted into: --to, else the other one of NVF and
// ASC (JSON into NVF).
TNVForm TargetForm(TNVForm from, const TArgs& a) {
  if (a.Has("--to")) return ParseForm("--to", a.Get("--to"));
  return from == TNVForm::Binary ? TNVForm::Asc : TNVForm::Binary;
}

// Beside the source, or in -o DIR at the source's place below its operand.
std::string Destination(const TBatchSource& s, TNVForm to, const std::string& outDir) {
  return ConversionOutput(s.Path, s.Below, FormName(to), outDir);
}

void Fail(TJob& job, const std::string& message) {
  job.Status = TStatus::Failed;
  job.Error = TErrorText{job.Source.Path, message, std::string()};
}

// What can be told before anything is written (the library's plan, shared
// with the Python module): a source of the form it would become, two
// sources of one output, a source that is another one's output.
void Plan(std::vector<TJob>& jobs, const TArgs& a) {
  std::string only;
  if (a.Has("--from")) only = FormName(ParseForm("--from", a.Get("--from")));
  std::vector<TConversion> list;
  list.reserve(jobs.size());
  for (const TJob& job : jobs)
    list.push_back({job.Source.Path, job.Source.Below, FormName(job.Source.Form), FormName(job.To), job.Dest,
                    job.Status == TStatus::Pending ? std::string() : job.Error.Message});
  PlanConversions(list, only, {"--from", "--from says which form to convert"});
  for (size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].Status == TStatus::Pending && !list[i].Refusal.empty()) Fail(jobs[i], list[i].Refusal);
}

// The output folders of a run into -o OUTDIR, each made (when missing) by
// the first file that goes into it, not looked for again by every file.
class TOutputFolders {
 public:
  void Make(const fs::path& dir) {
    if (dir.empty()) return;
    std::string key = dir.string();
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FMade.count(key)) return;
    }
    fs::create_directories(dir);
    std::lock_guard<std::mutex> lock(FLock);
    FMade.insert(std::move(key));
  }

 private:
  std::mutex FLock;
  std::set<std::string> FMade;
};

// The values of one file that its .ASC output does not give back: how many,
// and the first one's place and what became of it.
struct TAscLosses {
  int64_t Count = 0;
  std::string First;

  void Add(const TAscLossAt& loss) {
    if (loss.Kind == TAscLoss::NotStored) return;  // no form writes those
    if (Count++ > 0) return;
    std::string detail = loss.Secret() ? std::string() : loss.Detail();
    if (detail.empty()) detail = Why(loss.Kind);
    First = loss.Path() + " " + loss.FieldName() + ": " + detail;
  }
  // "3 values the text form does not carry (first: NVA "Std 1" > NVM > NVP >
  // NVPR #3 Area: 1.23456 is written as 1.235)"
  std::string Text() const {
    return std::to_string(Count) + (Count == 1 ? " value" : " values") + " the text form does not carry (first: " +
           First + ")";
  }

  static const char* Why(TAscLoss k) {
    switch (k) {
      case TAscLoss::FloatDigits: return "more digits than the 4 the text form writes";
      case TAscLoss::LineBreak: return "a line break in a field of one line";
      case TAscLoss::LineEnds: return "a line break other than CR LF";
      case TAscLoss::BlockKeyword: return "a line that reads as a block line (\" begin\" in it, or \"end\" alone)";
      case TAscLoss::LineLength: return "a line longer than the text form's 255 characters";
      case TAscLoss::TrailingBreak: return "a line break at the end";
      case TAscLoss::DataLen: return "a DataLen in a record without a data part";
      case TAscLoss::HeaderFlags: return "header flags other than a new record's";
      case TAscLoss::Value:
      case TAscLoss::NotStored: break;
    }
    return "read back otherwise";
  }
};

// Converts one file: the output is refused first when it exists, then the
// source is loaded and the output written through a temporary file (to out
// for the output "-"). With update, a file whose output is not older is
// skipped; with folders (a run into -o OUTDIR), the output's folder is made
// first. The source "-" is input, standard input read already.
void ConvertOne(TJob& job, bool force, bool update, bool strict, TOutputFolders* folders, TFileProgress& reading,
                std::FILE* out, const std::string& input) {
  std::string newer;
  if (update && OutputIsNewer(job.Source.Path, job.Dest, newer)) {
    job.Status = TStatus::Skipped;
    job.Error = TErrorText{job.Source.Path, newer, std::string()};
    return;
  }
  if (folders) folders->Make(fs::path(job.Dest).parent_path());
  const bool standardInput = job.Source.Path == "-";
  const TNVForm to = job.To;
  // Into the text form, each record is written alone and read back as it
  // goes: the values that do not come back are told (with --strict, the
  // file is refused).
  TAscLosses losses;
  std::unique_ptr<TNVFObj> scratch;
  std::unique_ptr<TAscCarryCheck> check;
  if (to == TNVForm::Asc) {
    scratch = TNVFObj::Create(nullptr);
    check = std::make_unique<TAscCarryCheck>(
        *scratch, [&losses](const TAscLossAt& loss) { losses.Add(loss); }, [&losses] { losses = TAscLosses(); });
  }
  auto write = [&](TStream& output) {
    if (job.To != TNVForm::Json) {
      // Into a file form record by record, in little memory (a JSON source
      // as nvf import reads it); a record in either file form gives bytes,
      // so an empty output had none.
      std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
      auto convert = [&](TStream& in) {
        if (job.Source.Form == TNVForm::Json) {
          ImportJson(*file, in, output, nullptr, nullptr, to, check.get());
        } else {
          Convert(*file, in, job.Source.Form, output, to, check.get());
        }
      };
      if (standardInput) {
        TMemoryStream in;
        in.LoadFromString(input);
        convert(in);
      } else {
        TFileStream in(job.Source.Path, fmOpenRead);
        TSourceStream source(in, &reading);
        convert(source.Stream());
      }
      // No bytes written: no record, or none that is stored. The tree tells
      // which (a file without records fails).
      if (output.GetSize() == 0) {
        if (standardInput) LoadBytes(input);
        else LoadSource(job.Source.Path);
      }
    } else {
      std::unique_ptr<TNVFObj> file = standardInput ? LoadBytes(input) : LoadSource(job.Source.Path, &reading);
      file->SetFileName(job.Dest);
      SaveTree(*file, output, to);
    }
    job.BytesOut = output.GetSize();
    // Refused: the temporary file goes, the destination stays as it was.
    if (strict && losses.Count > 0) {
      throw Exception(losses.Text() + "; not written (--strict)");
    }
  };
  if (strict && check && job.Dest == "-") {
    // Standard output cannot take back what it was given: the output is
    // made first, and goes out whole or not at all.
    TMemoryStream whole;
    write(whole);
    WriteOutput(job.Dest, force, out, [&](TStream& output) {
      whole.SetPosition(0);
      whole.ReadTo(output, whole.GetSize());
    });
  } else {
    WriteOutput(job.Dest, force, out, write);
  }
  if (losses.Count > 0)
    job.Warning = TErrorText{job.Source.Path, "warning: " + losses.Text() + "; nvf check lists them", ""}.Line();
  job.Status = TStatus::Converted;
}

int RunConvert(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const auto start = std::chrono::steady_clock::now();
  TArgs a = ParseArgs(args, {"--from", "--to", "-o", "-j", "--report"},
                      {"--force", "--update", "--keep-going", "--fail-fast", "--strict"});
  if (a.Files.empty()) throw TUsageError{"no PATH given"};
  std::optional<TNVForm> from, to;
  if (a.Has("--from")) from = ParseForm("--from", a.Get("--from"));
  if (a.Has("--to")) to = ParseForm("--to", a.Get("--to"));
  if (from && to && *from == *to) throw TUsageError{"--from and --to name the same form"};
  const unsigned jobs = JobsOption(a);
  const bool failFast = FailFastOption(a);
  const bool force = a.Has("--force"), update = a.Has("--update"), strict = a.Has("--strict");
  const std::string outDir = a.Get("-o");
  if (a.Has("-o") && (outDir.empty() || outDir == "-")) throw TUsageError{"-o takes a folder"};

  // An interruption starts no further file; the summary and the report of
  // what finished are still written, then the run ends with 128 + signal.
  TFileRun run(err, {.Jobs = jobs, .FailFast = failFast});
  bool reportOk = true;
  std::unique_ptr<TCsvReport> report = OpenRunReport(a, force, err, reportOk);
  if (!reportOk) return 1;

  // Sources of any form but the one they become; with --from, of that form.
  // The outputs of an earlier run into a folder below a PATH are no sources.
  bool stdinSource = false;
  std::vector<std::string> paths = WithoutStandardInput(a.Files, stdinSource);
  TSourceSearch found =
      FindSources(paths, [&](TNVForm f) { return from ? f == *from : !(to && f == *to); }, outDir);
  // One file in several forms in a folder (a folder converted before): its
  // binary form, whose output is the other form (skipped, as it exists).
  KeepOneFormEach(found);
  if (std::string line = OtherFormsLine(found); !line.empty()) std::fprintf(err, "%s\n", line.c_str());
  // "-": standard input, its form told by its first bytes, converted to
  // standard output, or into OUTDIR as stdin.EXT.
  std::string input;
  std::optional<TErrorText> inputError;
  if (stdinSource) {
    try {
      input = ReadStandardInput();
    } catch (...) {
      inputError = CurrentErrorText("-");
    }
    found.Sources.insert(found.Sources.begin(), TBatchSource{"-", "stdin", FormOfInput(input),
                                                             static_cast<int64_t>(input.size()), true});
  }
  std::vector<TJob> list;
  list.reserve(found.Sources.size());
  int64_t bytesIn = 0;
  for (const TBatchSource& s : found.Sources) {
    TJob job;
    job.Source = s;
    job.To = TargetForm(s.Form, a);
    job.Dest = s.Path == "-" && outDir.empty() ? "-" : Destination(s, job.To, outDir);
    if (s.Path == "-" && inputError) {
      job.Status = TStatus::Failed;
      job.Error = *inputError;
    } else if (job.Dest == "-" && job.To != TNVForm::Json && RefusesFileBytes(out, force)) {
      Fail(job, TerminalRefusal(job.To == TNVForm::Asc ? "an .ASC file" : "a binary file"));
    }
    bytesIn += s.Bytes;
    list.push_back(std::move(job));
  }
  Plan(list, a);
  {
    std::vector<std::string> dests;
    for (const TJob& job : list)
      if (job.Status == TStatus::Pending && job.Dest != "-") dests.push_back(job.Dest);
    RemoveKilledRunsTemps(dests, err);
  }

  bool planFailed = !found.Errors.empty();
  for (const TErrorText& e : found.Errors) std::fprintf(err, "%s\n", e.Line().c_str());
  for (const TJob& job : list)
    if (job.Status == TStatus::Failed) {
      std::fprintf(err, "%s\n", job.Error.Line().c_str());
      planFailed = true;
    }
  std::fflush(err);

  if (planFailed) run.NoteFailure();
  TOutputFolders folders;
  TProgress progress(err, static_cast<int64_t>(list.size()), bytesIn,
                     DrawsProgress(err, stdinSource && outDir.empty() ? out : nullptr));
  TProgressLines lines(progress);
  std::vector<TFileItem> items(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    items[i].Name = list[i].Source.Path;
    items[i].Bytes = list[i].Source.Bytes;
    if (list[i].Status != TStatus::Pending) items[i].Status = TFileStatus::Failed;
  }
  run.Run(items, &lines, [&](TFileItem& item) {
    TJob& job = list[static_cast<size_t>(&item - items.data())];
    TFileProgress reading(progress, job.Source.Bytes);
    try {
      ConvertOne(job, force, update, strict, outDir.empty() ? nullptr : &folders, reading, out, input);
      if (!job.Warning.empty()) progress.Print(err, job.Warning);
    } catch (const EOutputExists&) {
      // Not asked to replace it: skipped, and told at the end.
      job.Status = TStatus::Skipped;
      job.Error = CurrentErrorText(job.Source.Path);
      job.Exists = true;
      job.BytesOut = 0;
    } catch (...) {
      job.BytesOut = 0;
      throw;
    }
    return job.Status == TStatus::Skipped ? TFileStatus::Skipped : TFileStatus::Done;
  });
  const int signal = run.Signal();
  for (size_t i = 0; i < list.size(); ++i) {
    TJob& job = list[i];
    job.Ms = items[i].Ms;
    if (items[i].Status == TFileStatus::Failed && job.Status == TStatus::Pending) {
      job.Status = TStatus::Failed;
      job.Error = items[i].Error;
    }
  }

  int converted = 0, skipped = 0, failed = static_cast<int>(found.Errors.size()), notStarted = 0;
  int64_t bytesDone = 0, bytesOut = 0;
  for (TJob& job : list) {
    switch (job.Status) {
      case TStatus::Converted:
        ++converted;
        bytesDone += job.Source.Bytes;
        bytesOut += job.BytesOut;
        break;
      case TStatus::Skipped: ++skipped; break;
      case TStatus::Failed: ++failed; break;
      case TStatus::Pending:
        ++notStarted;
        job.Status = TStatus::Skipped;
        job.Error = TErrorText{job.Source.Path, run.NotStartedText(), std::string()};
        break;
    }
  }

  std::vector<const TJob*> existing;
  for (const TJob& job : list)
    if (job.Exists) existing.push_back(&job);
  if (existing.size() == 1)
    std::fprintf(err, "%s\n", existing[0]->Error.Line().c_str());
  else if (existing.size() > 1)
    std::fprintf(err, "nvf convert: %zu outputs exist: --update skips those up to date, --force replaces them\n",
                 existing.size());

  std::string summary = "nvf convert: " + std::to_string(converted) + " converted, " + std::to_string(skipped) +
                        " skipped, " + std::to_string(failed) + " failed";
  if (notStarted) summary += ", " + std::to_string(notStarted) + " not started";
  if (signal) summary += ", interrupted by " + SignalName(signal);
  summary += "; " + FormatBytes(bytesDone) + " in, " + FormatBytes(bytesOut) + " out, " +
             FormatDuration(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::fprintf(err, "%s\n", summary.c_str());

  if (report) {
    for (const TErrorText& e : found.Errors) report->Row({e.File, "", "failed", e.MessageWithPlace(), "0", "0", "0"});
    for (const TJob& job : list) {
      bool done = job.Status == TStatus::Converted;
      report->Row({job.Source.Path, job.Dest, StatusName(job.Status), done ? "" : job.Error.MessageWithPlace(),
                   std::to_string(job.Source.Bytes), std::to_string(job.BytesOut), FormatMilliseconds(job.Ms)});
    }
    if (!report->CommitReporting(err)) ++failed;
  }
  return run.ExitStatus(failed != 0);
}

}  // namespace

const TCommand kConvertCommand = {"convert", "Convert whole folders of data files, several at a time",
    "usage: nvf convert [--from nvf|asc|json] [--to asc|nvf|json] [-o OUTDIR] [-j N]\n"
    "                   [--force] [--update] [--strict] [--keep-going|--fail-fast]\n"
    "                   [--report FILE.csv] PATH...\n"
    "\n"
    "Converts every data file that a PATH names or that a folder PATH holds (in its\n"
    "subfolders too; .NVF, .ASC and .json, letter case ignored): .NVF into .ASC,\n"
    ".ASC into .NVF, .json into .NVF, each output byte for byte what nvf2asc writes.\n"
    "Outputs go beside their sources, or into OUTDIR with the folders below each\n"
    "PATH. A file that a folder holds in several forms (a.NVF beside a.ASC, as a\n"
    "run leaves them) is one file, read in its binary form, else as JSON, else as\n"
    "text (one line says so); --from chooses. Nothing is written for two sources\n"
    "of one output name, nor for a file named twice as both a source and an output\n"
    "(a.NVF a.ASC). An output that exists is skipped (one line tells them). A\n"
    "PATH - reads standard input (its form told by its first bytes) and writes to\n"
    "standard output (an .ASC or .NVF not to a terminal without --force), or into\n"
    "OUTDIR as stdin.EXT. Progress on standard error when it is a terminal, one\n"
    "line per failed file and a summary at the end.\n"
    "\n"
    "Into .ASC, each record is written and read back as it goes: a file with\n"
    "values that the text form does not give back as they were (a float of more\n"
    "than 4 significant digits, a line break in a field of one line...) is\n"
    "written all the same, with one warning line (how many, and the first);\n"
    "nvf check lists them all.\n"
    "\n"
    "Options:\n"
    "  --from FORM     convert only the sources of this form (nvf, asc or json)\n"
    "  --to FORM       write this form (asc, nvf or json; default: the other of NVF\n"
    "                  and ASC, NVF for JSON)\n"
    "  -o OUTDIR       write into OUTDIR (made when missing) instead of beside the\n"
    "                  sources\n"
    "  -j N            convert N files at a time (default: the number of cores)\n"
    "  --force         replace outputs that exist (never done without it)\n"
    "  --update        skip a file whose output is up to date (not older than it; an\n"
    "                  older output is replaced with --force only)\n"
    "  --strict        refuse a file that would lose values in .ASC: nothing is\n"
    "                  written for it, and it counts as failed\n"
    "  --keep-going    go on after a failed file (the default)\n"
    "  --fail-fast     start no further file after the first failure\n"
    "  --report FILE   write one CSV row per file: source, output, status (converted,\n"
    "                  skipped, failed), message, bytes in, bytes out, ms\n"
    "\n"
    "Exit status: 0 when every file was converted or skipped, 1 when any failed,\n"
    "2 for a usage error.\n",
    RunConvert};

}  // namespace nvtool
