// One run of a command over many files, what every bulk command shares: the
// files started in their order on up to Jobs threads, a file that fails
// told on its own line as it fails (the progress line cleared first) while
// the others go on, SIGINT, SIGTERM or SIGHUP noted so that the files under
// way are finished and no further one is started, and the counts and exit
// status of the summary at the end.
//
//   TFileRun run(err, {.Jobs = jobs});
//   run.Run(items, &progress, [&](TFileItem& item) { ...; return TFileStatus::Done; });
//   std::fprintf(err, "nvf export: %d written%s\n", run.Count(items, TFileStatus::Done), run.StopText(items).c_str());
//   return run.ExitStatus(failed);
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/TempFiles.h"
#include "records/archive/NVErrorText.h"

namespace nv {

class TArchiveProgress;

// What became of a file of a run.
enum class TFileStatus : uint8_t {
  Pending,  // not started (yet)
  Done,
  Skipped,  // left as it was, for a reason its Error tells
  Failed,
};

// One file of a run.
struct TFileItem {
  std::string Name;  // as its error line names it
  int64_t Bytes = 0;
  TFileStatus Status = TFileStatus::Pending;
  TErrorText Error;  // of a file that failed or was skipped
  int64_t BytesOut = 0;
  double Ms = 0;     // how long its work took
};

struct TFileRunOptions {
  unsigned Jobs = 1;      // files at a time
  bool FailFast = false;  // no further file once one failed
};

class TFileRun {
 public:
  // From here on a signal is noted, not acted on at once (TInterruptDeferral:
  // one run at a time), so that what a run does before its files (the
  // search for them, its plan) is not cut short either.
  TFileRun(std::FILE* err, const TFileRunOptions& options);
  TFileRun(const TFileRun&) = delete;
  TFileRun& operator=(const TFileRun&) = delete;

  // Does work(item) for each pending item: its status is what work returns,
  // or Failed with the error's text when work throws (its line printed at
  // once, through progress when set; progress is finished at the end).
  // Items not started when a signal came, or after a failure with FailFast,
  // stay Pending; items settled before (not Pending) are passed over, and
  // counted on progress as done.
  void Run(std::vector<TFileItem>& items, TArchiveProgress* progress,
           const std::function<TFileStatus(TFileItem&)>& work);
  // A failure before the run (an operand not there): with FailFast no file
  // is started.
  void NoteFailure() { FFailed = true; }

  // The signal noted, or 0.
  int Signal() const { return FInterrupts.Signal(); }
  static int Count(const std::vector<TFileItem>& items, TFileStatus status);
  // The tail of a summary's counts: ", 3 not started" for items still
  // pending, ", interrupted by SIGINT" after a signal; or "".
  std::string StopText(const std::vector<TFileItem>& items) const;
  // "not started: interrupted by SIGINT", or "not started after a failure
  // (--fail-fast)": what a report says of a pending item.
  std::string NotStartedText() const;
  // The run's exit status: 128 + the signal once one came (the signal then
  // handled), else 1 when failed, else 0.
  int ExitStatus(bool failed);

 private:
  std::FILE* FErr;
  TFileRunOptions FOptions;
  TInterruptDeferral FInterrupts;
  std::atomic<bool> FFailed{false};
};

}  // namespace nv
