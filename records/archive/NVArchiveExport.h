// An archive of data files as one SQLite database (records/sqlite), made
// anew or brought up to date from the files under some paths: what
// nvf export --to sqlite and the Python module's nvf.to_sqlite run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "records/archive/NVErrorText.h"
#include "support/RunLock.h"

namespace nv {

struct TSqliteOptions {
  bool Prune = false;         // remove the files of the database under the paths that are gone
  bool Force = false;         // replace a file that is no archive database; make an archive's tables anew
  int BusyTimeoutMs = kRunLockWaitMs;  // how long to wait for another run, or its transaction
  unsigned Jobs = 0;          // files read and loaded at a time (0: one per core)
  // Asked before each file: once true (an interruption), no further file is
  // started and nothing is pruned; what was put stays, the database whole.
  std::function<bool()> Stop;
  // How the caller names the options in its messages: the command's
  // "--force" and "--prune", the module's "force=True" and "prune=True".
  std::string ForceName = "--force", PruneName = "--prune";
};

struct TSqliteSummary {
  int64_t Added = 0, Replaced = 0, Unchanged = 0, Failed = 0, Removed = 0;
  int64_t NotStarted = 0;          // files left when Stop said so
  int64_t Merged = 0;              // rows of a database of the earlier version merged into one of the same file
  std::string BroughtForward;      // what became of a database of the earlier version ("" for none)
  std::vector<TErrorText> Errors;  // of every file that failed, and of operands not there
  int64_t Bytes = 0;               // of the files found
  bool Created = false;            // the database is new
  bool Untouched = false;          // --prune with a path not read: nothing done
};

// What a run shows while it goes (a program's progress line on a
// terminal): told the files and bytes once they are known, each file as it
// is done, and every line the run prints meanwhile, so that it can clear
// its line before it.
class TArchiveProgress {
 public:
  virtual ~TArchiveProgress() = default;
  virtual void Start(int64_t files, int64_t bytes) = 0;
  virtual void Done(int64_t bytes) = 0;
  // Prints line and a line break on err.
  virtual void Print(std::FILE* err, const std::string& line) = 0;
  // The files are done (before the run's summary).
  virtual void Finish() = 0;
};

// Puts the data files under paths (files and folders, as FindSources finds
// them) into the database, each named by its real path (absolute, links
// resolved: one file is one row however it is reached), a database of the
// earlier version, which named files as typed, brought forward first
// (TArchiveDb::BringForward, told on err): a new one is made through a temporary file put
// in place when complete; an existing archive database is updated in place,
// one transaction per file. Files are read and loaded on several threads,
// written in their order by the calling thread. Errors of files are reported on err (when not
// null; through progress when given) and counted; an error of the database
// itself is raised.
//
// The run holds the database's lock (support/RunLock.h) from start to end,
// waiting for another run's up to BusyTimeoutMs, and first removes the
// temporary files that killed runs left beside the database (each named on
// err). With Prune, a path that is not there or cannot be read leaves the
// database untouched (counted as failed), and without Force a prune of
// every file the database holds is refused (EArchiveDbError).
TSqliteSummary ExportSqlite(const std::vector<std::string>& paths, const std::string& database,
                            const TSqliteOptions& options, std::FILE* err, TArchiveProgress* progress = nullptr);

}  // namespace nv
