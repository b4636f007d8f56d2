/*
 * Runs one piece of work per file through RunParallel and turns each outcome, a thrown exception
 * included, into the item's status. An item is written only by the thread that took it, and the
 * failure flag the threads share is atomic. The counts and the exit status are meant to be asked
 * once Run has returned.
 */
#include "records/archive/NVFileRun.h"

#include <chrono>

#include "records/archive/NVArchiveExport.h"
#include "records/archive/NVSources.h"

namespace nv {

TFileRun::TFileRun(std::FILE* err, const TFileRunOptions& options) : FErr(err), FOptions(options) {}

void TFileRun::Run(std::vector<TFileItem>& items, TArchiveProgress* progress,
                   const std::function<TFileStatus(TFileItem&)>& work) {
  // Asked before an item is taken, not during its work, so files under way are finished even with
  // FailFast.
  auto stop = [&] { return Signal() != 0 || (FOptions.FailFast && FFailed.load()); };
  RunParallel(items.size(), FOptions.Jobs, stop, [&](size_t i) {
    TFileItem& item = items[i];
    if (item.Status != TFileStatus::Pending) {
      // Settled before the run (refused by its plan): counted as done.
      if (progress) progress->Done(item.Bytes);
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    bool threw = false;
    try {
      item.Status = work(item);
    } catch (...) {
      threw = true;
      item.Status = TFileStatus::Failed;
      item.Error = CurrentErrorText(item.Name);
      // Work may have set this before it threw; a failed file claims no output.
      item.BytesOut = 0;
    }
    item.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (item.Status != TFileStatus::Failed) return;
    // Set for returned and thrown failures alike, so FailFast stops the run after either.
    FFailed.store(true);
    // A failure that work returned is told by work.
    if (!threw) return;
    if (progress) progress->Print(FErr, item.Error.Line());
    else if (FErr) std::fprintf(FErr, "%s\n", item.Error.Line().c_str());
  });
  if (progress) progress->Finish();
}

int TFileRun::Count(const std::vector<TFileItem>& items, TFileStatus status) {
  int n = 0;
  for (const TFileItem& item : items) n += item.Status == status;
  return n;
}

std::string TFileRun::StopText(const std::vector<TFileItem>& items) const {
  std::string text;
  if (int pending = Count(items, TFileStatus::Pending)) text += ", " + std::to_string(pending) + " not started";
  if (int sig = Signal()) text += ", interrupted by " + SignalName(sig);
  return text;
}

std::string TFileRun::NotStartedText() const {
  return Signal() ? "not started: interrupted by " + SignalName(Signal())
                  : std::string("not started after a failure (--fail-fast)");
}

int TFileRun::ExitStatus(bool failed) {
  // A signal outweighs failed: SIGINT, number 2, gives 130 even when files failed too.
  if (int sig = Signal()) {
    FInterrupts.Finish();
    return 128 + sig;
  }
  return failed ? 1 : 0;
}

}  // namespace nv
