/*
 * Runs the library's SQLite export with nvf's progress line: an adapter hands the archive's Start,
 * Done, Print and Finish calls on to a TProgress that exists only from Start on.
 */
#include "nvf/Sqlite.h"

#include <memory>

#include "nvf/Progress.h"

namespace nvtool {

namespace {

// The progress line of the run, made once it knows its files.
class TSqliteProgress : public nv::TArchiveProgress {
 public:
  explicit TSqliteProgress(std::FILE* err) : FErr(err) {}
  void Start(int64_t files, int64_t bytes) override { FLine = std::make_unique<TProgress>(FErr, files, bytes); }
  void Done(int64_t bytes) override {
    if (FLine) FLine->Done(bytes);
  }
  void Print(std::FILE* err, const std::string& line) override {
    // A line printed before Start has no progress line to work around and goes straight to err.
    if (FLine) FLine->Print(err, line);
    else std::fprintf(err, "%s\n", line.c_str());
  }
  void Finish() override {
    if (FLine) FLine->Finish();
  }

 private:
  std::FILE* FErr;
  std::unique_ptr<TProgress> FLine;
};

}  // namespace

TSqliteSummary ExportSqliteShowing(const std::vector<std::string>& paths, const std::string& database,
                                   const TSqliteOptions& options, std::FILE* err) {
  TSqliteProgress progress(err);
  // Without err the library gets a null progress pointer instead of the adapter.
  return nv::ExportSqlite(paths, database, options, err, err ? &progress : nullptr);
}

}  // namespace nvtool
