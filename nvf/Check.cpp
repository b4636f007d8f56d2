// nvf check: reads whole folders of data files, writes nothing, and lists
// what the per-file check finds in each.
#include <atomic>
#include <cerrno>
#include <chrono>

#include "nvf/Check.h"

#include "nvf/Batch.h"
#include "nvf/Common.h"
#include "nvf/Progress.h"
#include "platform/TempFiles.h"
#include "records/io/NVConvertPlan.h"

#include <cstdlib>
#include <unistd.h>

namespace nvtool {

using namespace nv;

// A file that did not load is Failed even with an empty list of findings. strict acts only inside
// the loop, so a file without findings stays Ok under it. Example: a loaded file with one finding
// whose Failure is false gives Findings, and with strict Failed.
TCheckStatus CheckStatus(const TCheckResult& r, bool strict) {
  bool failure = !r.Loaded;
  for (const TCheckFinding& f : r.Findings) failure |= f.Failure || strict;
  if (failure) return TCheckStatus::Failed;
  return r.Findings.empty() ? TCheckStatus::Ok : TCheckStatus::Findings;
}

const char* CheckStatusName(TCheckStatus s) {
  switch (s) {
    case TCheckStatus::Ok: return "ok";
    case TCheckStatus::Findings: return "findings";
    case TCheckStatus::Failed: break;
  }
  // Failed leaves the switch to end here, so that a value outside the enum also gives a text and
  // never a null pointer.
  return "failed";
}

namespace {

// One source and what its check left. The worker that gets the job fills it; the totals and the
// report read it after the run has ended.
struct TCheckJob {
  TBatchSource Source;
  // Status begins as Ok, so this must be tested before Status: without it a file that was never
  // read would count as ok.
  bool Started = false;
  TCheckStatus Status = TCheckStatus::Ok;
  TCheckResult Result;
  double Ms = 0;
};

// A finding as its line and its report cell give it.
TErrorText FindingText(const std::string& file, const TCheckFinding& f) {
  return TErrorText{f.Place.File.empty() ? file : f.Place.File, f.Message, f.Place.Text()};
}

// Standard input ("-") in a temporary file with the extension of its form,
// for the check that reads a file by its name; removed when this goes, or
// by an interruption.
class TInputFile {
 public:
  // The extension decides how the bytes are read, because CheckFile picks its reader by the file
  // name. mkstemps writes the real letters over XXXXXX in name and must be told how many
  // characters follow them: 5 for ".json".
  explicit TInputFile(const std::string& bytes) {
    const char* tmp = std::getenv("TMPDIR");
    std::string ext = FormExtension(FormOfInput(bytes));
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/nvf-stdin-XXXXXX" + ext;
    {
      // Held over both the creation and the guard, so that an interruption does not fall between
      // them and leave a file that nobody removes.
      TInterruptBlock held;
      int fd = ::mkstemps(name.data(), static_cast<int>(ext.size()));
      if (fd < 0) {
        EFCreateError e(FmtS(SFCreateError, name));
        e.SetSysError(errno);
        throw e;
      }
      ::close(fd);
      FName = name;
      FGuard = std::make_unique<TTempFileGuard>(FName);
    }
    // Written and closed before the constructor ends, since the check opens the file again by its
    // name and must find all the bytes there.
    TFileStream f(FName, fmOpenReadWrite);
    f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    f.Close();
  }
  // The body runs before the members go, so the file is unlinked while its guard still exists.
  ~TInputFile() {
    if (!FName.empty()) ::unlink(FName.c_str());
  }
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
  std::unique_ptr<TTempFileGuard> FGuard;
};

// The check of standard input: as a file's, the file named "-".
TCheckResult CheckInput(const std::string& bytes) {
  TInputFile file(bytes);
  TCheckResult result = CheckFile(file.Name());
  // Puts "-" for each mention of the temporary name, so the user sees the operand as given. Every
  // replacement makes the text shorter, which ends the loop.
  auto rename = [&](std::string& text) {
    for (size_t at; (at = text.find(file.Name())) != std::string::npos;) text.replace(at, file.Name().size(), "-");
  };
  for (TCheckFinding& f : result.Findings) {
    rename(f.Message);
    rename(f.Place.File);
  }
  return result;
}

// Options are settled first, then the report is opened, the sources are searched, checked in
// parallel and counted. Workers print findings as they come, while the report is written at the
// end from list and so keeps the order of the sources.
int RunCheck(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const auto start = std::chrono::steady_clock::now();
  TArgs a = ParseArgs(args, {"-j", "--report"}, {"--strict", "--force", "--keep-going", "--fail-fast"});
  if (a.Files.empty()) throw TUsageError{"no PATH given"};
  const unsigned jobs = JobsOption(a);
  const bool failFast = FailFastOption(a);
  const bool strict = a.Has("--strict");

  // An interruption starts no further file; the summary and the report of
  // what finished are still written, then the run ends with 128 + signal.
  TFileRun run(err, {.Jobs = jobs, .FailFast = failFast});
  // Opened before any source is read: a report that exists and may not be replaced ends the
  // command at once, not after a long run.
  std::unique_ptr<TCsvReport> report;
  if (a.Has("--report")) {
    try {
      report = std::make_unique<TCsvReport>(a.Get("--report"), a.Has("--force"),
                                            std::vector<std::string>{"source", "status", "kind", "message", "bytes", "ms"});
    } catch (...) {
      std::fprintf(err, "%s\n", CurrentErrorText(a.Get("--report")).Line().c_str());
      return 1;
    }
  }

  bool stdinSource = false;
  TSourceSearch found = FindSources(WithoutStandardInput(a.Files, stdinSource), [](TNVForm) { return true; });
  // "-": standard input, read first.
  std::string input;
  if (stdinSource) {
    try {
      input = ReadStandardInput();
      // Placed at the front, so it is also first in the report. Its size is that of the bytes
      // already held in memory.
      found.Sources.insert(found.Sources.begin(), TBatchSource{"-", "stdin", FormOfInput(input),
                                                               static_cast<int64_t>(input.size()), true});
    } catch (...) {
      // Counted and reported like a PATH that could not be searched; the other sources are still
      // checked.
      found.Errors.insert(found.Errors.begin(), CurrentErrorText("-"));
    }
  }
  std::vector<TCheckJob> list;
  list.reserve(found.Sources.size());
  int64_t bytes = 0;
  for (const TBatchSource& s : found.Sources) {
    TCheckJob job;
    job.Source = s;
    list.push_back(std::move(job));
    bytes += s.Bytes;
  }
  for (const TErrorText& e : found.Errors) std::fprintf(err, "%s\n", e.Line().c_str());
  std::fflush(err);

  if (!found.Errors.empty()) run.NoteFailure();
  std::atomic<int> outError{0};  // the first refused write of a finding
  TProgress progress(err, static_cast<int64_t>(list.size()), bytes);
  TProgressLines lines(progress);
  // Items and jobs share their index, and neither vector may change its size while workers hold
  // references into it.
  std::vector<TFileItem> items(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    items[i].Name = list[i].Source.Path;
    items[i].Bytes = list[i].Source.Bytes;
  }
  run.Run(items, &lines, [&](TFileItem& item) {
    // The index comes from the item's address: the item at items.data() + 3 belongs to list[3].
    // This needs Run to pass the elements themselves, not copies. Each worker touches its own job
    // only, so list needs no lock.
    TCheckJob& job = list[static_cast<size_t>(&item - items.data())];
    try {
      job.Result = job.Source.Path == "-" ? CheckInput(input) : CheckFile(job.Source.Path);
    } catch (...) {
      // Standard input that could not be put into a file.
      TErrorText e = CurrentErrorText(job.Source.Path);
      job.Result = TCheckResult{};
      TCheckFinding f;
      f.Kind = "check-error";
      f.Message = e.Message;
      f.Failure = true;
      job.Result.Findings.push_back(f);
    }
    job.Status = CheckStatus(job.Result, strict);
    job.Started = true;
    for (const TCheckFinding& f : job.Result.Findings) {
      int refused = progress.Print(out, FindingText(job.Source.Path, f).Line());
      int none = 0;
      // Stores the code only while outError is still 0, so the first refusal stays: 28 and then 32
      // leaves 28. none is made anew each time because a failed exchange overwrites it.
      if (refused) outError.compare_exchange_strong(none, refused);
    }
    progress.Done(job.Source.Bytes);
    // A file that fails is told by its findings.
    return job.Status == TCheckStatus::Failed ? TFileStatus::Failed : TFileStatus::Done;
  });
  for (size_t i = 0; i < list.size(); ++i) list[i].Ms = items[i].Ms;
  const int signal = run.Signal();
  // Findings that could not be written (standard output full or closed)
  // leave the run without its result.
  errno = 0;
  // errno is cleared above so that an old value is not taken for the reason. EIO fills in when the
  // flush fails without one, because 0 would mean no error.
  if (std::fflush(out) != 0 && outError.load() == 0) outError.store(errno ? errno : EIO);
  const bool outputFailed = outError.load() != 0 || std::ferror(out) != 0;
  if (outputFailed)
    std::fprintf(err, "nvf check: cannot write the findings to standard output%s\n",
                 outError.load() ? (": " + SysErrorMessage(outError.load())).c_str() : "");
  const std::string notStartedText = run.NotStartedText();

  // Search errors start the count of failures. Two of them and five sources, of which three are
  // ok, one fails and one is never started, give "3 ok, 0 with findings, 3 failed, 1 not started".
  int ok = 0, findings = 0, failed = static_cast<int>(found.Errors.size()), notStarted = 0;
  for (const TCheckJob& job : list) {
    if (!job.Started) ++notStarted;
    else if (job.Status == TCheckStatus::Ok) ++ok;
    else if (job.Status == TCheckStatus::Findings) ++findings;
    else ++failed;
  }
  std::string summary = "nvf check: " + std::to_string(ok) + " ok, " + std::to_string(findings) +
                        " with findings, " + std::to_string(failed) + " failed";
  if (notStarted) summary += ", " + std::to_string(notStarted) + " not started";
  if (signal) summary += ", interrupted by " + SignalName(signal);
  summary += "; " + FormatBytes(bytes) + ", " +
             FormatDuration(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::fprintf(err, "%s\n", summary.c_str());

  if (report) {
    for (const TErrorText& e : found.Errors) report->Row({e.File, "failed", "", e.MessageWithPlace(), "0", "0"});
    for (const TCheckJob& job : list) {
      // The size measured by the check comes first; when it is 0, as for a file not started, the
      // size from the search is given.
      std::string size = std::to_string(job.Result.Bytes > 0 ? job.Result.Bytes : job.Source.Bytes);
      std::string ms = FormatMilliseconds(job.Ms);
      // A file with three findings gets three rows that repeat its size and time, so adding up
      // those columns counts it three times.
      if (!job.Started)
        report->Row({job.Source.Path, "skipped", "", notStartedText, size, ms});
      else if (job.Result.Findings.empty())
        report->Row({job.Source.Path, CheckStatusName(job.Status), "", "", size, ms});
      else
        for (const TCheckFinding& f : job.Result.Findings)
          report->Row({job.Source.Path, CheckStatusName(job.Status), f.Kind,
                       FindingText(job.Source.Path, f).MessageWithPlace(), size, ms});
    }
    // The summary is already printed, so a report that cannot be written shows in its own error
    // line and the exit status.
    if (!report->CommitReporting(err)) ++failed;
  }
  return run.ExitStatus(failed || outputFailed);
}

}  // namespace

// The options in this text are typed by hand and must be kept in step with the two lists that
// RunCheck gives to ParseArgs.
const TCommand kCheckCommand = {"check", "Read whole folders of data files and list what is wrong",
    "usage: nvf check [-j N] [--strict] [--keep-going|--fail-fast]\n"
    "                 [--report FILE.csv [--force]] PATH...\n"
    "\n"
    "Reads every data file that a PATH names or that a folder PATH holds (in its\n"
    "subfolders too; .NVF, .ASC and .json, letter case ignored), writes nothing,\n"
    "and prints what it finds on standard output, one line each:\n"
    "'nvf: FILE: message (place)'. A PATH - reads standard input (its form told\n"
    "by its first bytes). Progress on standard error when it is a terminal, and a\n"
    "summary at the end.\n"
    "\n"
    "Options:\n"
    "  -j N            read N files at a time (default: the number of cores)\n"
    "  --strict        count a file with any finding as failed (else only a file that\n"
    "                  does not load)\n"
    "  --keep-going    go on after a failed file (the default)\n"
    "  --fail-fast     start no further file after the first failure\n"
    "  --report FILE   write CSV rows: source, status (ok, findings, failed), kind,\n"
    "                  message, bytes, ms; one row per finding, one for a file\n"
    "                  without any\n"
    "  --force         replace the report when it exists\n"
    "\n"
    "Exit status: 0 when no file failed, 1 when any failed, 2 for a usage error.\n",
    RunCheck};

}  // namespace nvtool
