#include "records/archive/NVArchiveExport.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/SysUtils.h"
#include "records/archive/NVDigest.h"
#include "records/archive/NVSources.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/sqlite/NVArchiveDb.h"
#include "support/SafeFile.h"

namespace nv {

namespace fs = std::filesystem;

namespace {

// What a source needs, found out without the database (on a worker
// thread): hashed only when its size or time changed. Its rows are read
// record by record as they go into the database (TApply), so that no file
// is ever held whole.
struct TPrepared {
  enum class TWhat { Unchanged, Touched, Failed, Put } What = TWhat::Put;
  TArchiveFileVersion Version;
  const TArchiveFileRow* Old = nullptr;  // what the database held at the start
  TErrorText Error;
  std::string Source;  // the path it was found under (key is its name in the database)
};

TPrepared Prepare(const std::string& path, const std::string& key, const TArchiveFileRow* old) {
  TPrepared p;
  p.Version.Path = key;
  p.Source = path;
  p.Old = old;
  try {
    TArchiveFileVersion& v = p.Version;
    v.Mtime = FileMtimeText(path, v.Size);
    // Size and time as they were: the content is as it was.
    if (old && old->Size == v.Size && old->Mtime == v.Mtime) {
      p.What = TPrepared::TWhat::Unchanged;
      return p;
    }
    // (A file that changes between this and the reading of its rows is
    // read again by the next run: its size or time differs from what was
    // put.)
    v.Sha256 = FileDigestHex(path, "sha256", &v.Size);
    if (old && old->Size == v.Size && old->Sha256 == v.Sha256) {
      // Touched, or copied back: the same bytes.
      p.What = TPrepared::TWhat::Touched;
      return p;
    }
  } catch (...) {
    p.What = TPrepared::TWhat::Failed;
    p.Error = CurrentErrorText(path);
  }
  return p;
}

// Puts what was prepared into the database (on the one thread that writes).
class TApply {
 public:
  TApply(TArchiveDb& db, TSqliteSummary& summary, std::FILE* err, TArchiveProgress* progress)
      : FDb(db), FSummary(summary), FErr(err), FProgress(progress) {}

  void operator()(TPrepared& p) {
    switch (p.What) {
      case TPrepared::TWhat::Unchanged: return Unchanged(*p.Old, p.Source);
      case TPrepared::TWhat::Touched:
        FDb.SetMtime(p.Old->Id, p.Version.Mtime);
        return Unchanged(*p.Old, p.Source);
      case TPrepared::TWhat::Failed: {
        int64_t records = 0;
        FDb.Put(p.Version, nullptr, p.Error.MessageWithPlace(), records);
        return Report(p.Error);
      }
      case TPrepared::TWhat::Put: {
        int64_t records = 0;
        bool put = false;
        try {
          put = FDb.Put(p.Version, RowsOf(p), records);
        } catch (const EArchiveDbError&) {
          throw;  // the database's own error ends the run
        } catch (...) {
          // The file could not be read (its rows undone with their
          // transaction): it is put as failed.
          p.Error = CurrentErrorText(p.Source);
          FDb.Put(p.Version, nullptr, p.Error.MessageWithPlace(), records);
          return Report(p.Error);
        }
        if (!put) ++FSummary.Unchanged;
        else if (p.Old) ++FSummary.Replaced;
        else ++FSummary.Added;
        return;
      }
    }
  }

 private:
  // The rows of a source, read record by record from its file
  // (through its tree where that cannot follow, as the CSV export).
  static TArchiveDb::TTableRowsOf RowsOf(const TPrepared& p) {
    return [&p](const TTableRecordVisit& visit, const std::function<void()>& restart) {
      const TOpenSource open = [&](const std::function<void(TStream&)>& read) {
        TFileStream in(p.Source, fmOpenRead);
        read(in);
      };
      if (ForEachTableRecordOfFile(open, FormOfFileName(p.Source), visit, restart) == 0)
        throw ENoRecords(NoRecordsMessage(p.Version.Size));
    };
  }

  void Unchanged(const TArchiveFileRow& old, const std::string& source) {
    if (old.Status != "failed") {
      ++FSummary.Unchanged;
      return;
    }
    // Still the file that failed: its error stands.
    Report(TErrorText{source, old.Message, std::string()});
  }

  void Report(const TErrorText& error) {
    ++FSummary.Failed;
    FSummary.Errors.push_back(error);
    if (!FErr) return;
    if (FProgress) FProgress->Print(FErr, error.Line());
    else std::fprintf(FErr, "%s\n", error.Line().c_str());
  }

  TArchiveDb& FDb;
  TSqliteSummary& FSummary;
  std::FILE* FErr;
  TArchiveProgress* FProgress;
};

// Prepares the sources on up to jobs threads, a few files ahead of the
// writer, and applies them in their order on the calling thread. Once stop
// says so, no further file is applied (those prepared meanwhile are let go
// unsaid) or started. Returns the number of files applied.
size_t RunSources(const std::vector<TBatchSource>& sources, const std::vector<std::string>& keys,
                  const std::map<std::string, TArchiveFileRow>& known, unsigned jobs, TApply& apply, TArchiveProgress* progress, const std::function<bool()>& stop) {
  auto stopped = [&] { return stop && stop(); };
  struct TSlot {
    bool Ready = false;
    TPrepared Prepared;
  };
  std::vector<TSlot> slots(sources.size());
  std::mutex lock;
  std::condition_variable changed;
  size_t applied = 0;
  bool abort = false, producerDone = false;
  const size_t window = 2 * static_cast<size_t>(jobs) + 2;  // trees held at most
  std::thread producer([&] {
    RunParallel(
        sources.size(), jobs,
        [&] {
          {
            std::lock_guard<std::mutex> g(lock);
            if (abort) return true;
          }
          return stopped();
        },
        [&](size_t i) {
          {
            std::unique_lock<std::mutex> l(lock);
            changed.wait(l, [&] { return abort || i < applied + window; });
            if (abort) return;
          }
          auto it = known.find(keys[i]);
          TPrepared p = Prepare(sources[i].Path, keys[i], it == known.end() ? nullptr : &it->second);
          {
            std::lock_guard<std::mutex> g(lock);
            slots[i].Prepared = std::move(p);
            slots[i].Ready = true;
          }
          changed.notify_all();
        });
    std::lock_guard<std::mutex> g(lock);
    producerDone = true;
    changed.notify_all();
  });
  size_t done = 0;
  try {
    for (size_t i = 0; i < slots.size(); ++i) {
      if (stopped()) break;
      {
        std::unique_lock<std::mutex> l(lock);
        // A worker that saw stop leaves its file unprepared: wait for it no
        // longer than for the workers to end.
        changed.wait(l, [&] { return slots[i].Ready || producerDone; });
        if (!slots[i].Ready) break;
      }
      if (stopped()) break;
      apply(slots[i].Prepared);
      done = i + 1;
      slots[i].Prepared = TPrepared();
      {
        std::lock_guard<std::mutex> g(lock);
        applied = i + 1;
      }
      changed.notify_all();
      if (progress) progress->Done(sources[i].Bytes);
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> g(lock);
      abort = true;
    }
    changed.notify_all();
    producer.join();
    throw;
  }
  {
    std::lock_guard<std::mutex> g(lock);
    abort = true;
  }
  changed.notify_all();
  producer.join();
  return done;
}

EArchiveDbError DatabaseError(const std::string& database, const std::string& message) {
  EArchiveDbError e(message);
  e.Place().File = database;
  return e;
}

// A temporary file of a new database (TOutputFile's), or a file SQLite
// keeps beside one (its log, its shared memory, its rollback journal).
bool IsDatabaseTempName(const std::string& database, const std::string& name) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const size_t n = std::strlen(suffix);
    if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0 &&
        IsHiddenTempName(database, name.substr(0, name.size() - n)))
      return true;
  }
  return false;
}

// The name of a file in the database: its real path (absolute, every
// symbolic link resolved, normalized, without a trailing "/"), so that one
// file is one row whatever path led to it. Of a path that is not there (a
// file gone) the part that is there is resolved.
std::string RealPath(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  fs::path real = fs::weakly_canonical(p, ec);
  if (!ec) p = real;
  p = p.lexically_normal();
  if (p.filename().empty() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p.string();
}

// Whether path is top or below it.
bool Within(const fs::path& path, const fs::path& top) {
  return std::mismatch(top.begin(), top.end(), path.begin(), path.end()).first == top.end();
}

// The files of the database that --prune removes: under a PATH of this run
// (or that PATH itself) and no longer there, or passed over for the same
// file in another form (its rows are that file's, read once).
std::vector<const TArchiveFileRow*> GoneFiles(const std::map<std::string, TArchiveFileRow>& known,
                                              const std::vector<std::string>& paths, const TSourceSearch& found) {
  std::vector<fs::path> tops;
  for (const std::string& p : paths) tops.push_back(RealPath(p));
  std::set<std::string> seen;
  for (const TBatchSource& s : found.Sources) seen.insert(RealPath(s.Path));
  std::set<std::string> otherForms;
  for (const std::string& o : found.OtherForms) otherForms.insert(RealPath(o));
  std::vector<const TArchiveFileRow*> gone;
  for (const auto& [path, row] : known) {
    if (otherForms.count(path)) {
      gone.push_back(&row);
      continue;
    }
    if (seen.count(path) || PathExists(path)) continue;
    const fs::path real(path);
    if (std::any_of(tops.begin(), tops.end(), [&](const fs::path& top) { return Within(real, top); }))
      gone.push_back(&row);
  }
  return gone;
}

// The run under the database's lock.
TSqliteSummary ExportLocked(const std::vector<std::string>& paths, const std::string& database,
                            const TSqliteOptions& options, std::FILE* err, TArchiveProgress* shown) {
  TSqliteSummary summary;
  TSourceSearch found = FindSources(paths, [](TNVForm) { return true; });
  // A file in several forms is one file (its rows once).
  KeepOneFormEach(found);
  if (std::string line = OtherFormsLine(found); !line.empty() && err) std::fprintf(err, "%s\n", line.c_str());
  // Each file once by its real path (two links to one file are one file).
  std::vector<std::string> keys;
  {
    std::set<std::string> taken;
    std::vector<TBatchSource> once;
    for (TBatchSource& s : found.Sources) {
      std::string key = RealPath(s.Path);
      if (!taken.insert(key).second) continue;
      keys.push_back(std::move(key));
      once.push_back(std::move(s));
    }
    found.Sources = std::move(once);
  }
  for (const TBatchSource& s : found.Sources) summary.Bytes += s.Bytes;
  // What --prune removes is decided by what was read: with a PATH missing or
  // unreadable it could take files that are only out of sight, so nothing
  // is done.
  if (options.Prune && !found.Errors.empty()) {
    for (const TErrorText& e : found.Errors) {
      ++summary.Failed;
      summary.Errors.push_back(e);
      if (err) std::fprintf(err, "%s\n", e.Line().c_str());
    }
    summary.Untouched = true;
    return summary;
  }

  // A new database is made in a temporary file and put in place when
  // complete; an existing archive database is updated in place.
  std::unique_ptr<TSafeFile> fresh;
  std::unique_ptr<TArchiveDb> db;
  auto create = [&](bool replace) {
    fresh = std::make_unique<TSafeFile>(database, TSafeFileOptions{.Replace = replace, .Naming = TTempNaming::Hidden});
    db = std::make_unique<TArchiveDb>(fresh->TempName(), options.BusyTimeoutMs);
    db->Create(true);
  };
  if (!PathExists(database)) {
    summary.Created = true;
    create(false);
  } else {
    db = std::make_unique<TArchiveDb>(database, options.BusyTimeoutMs);
    switch (db->Content()) {
      case TArchiveDb::TContent::Archive:
        if (options.Force) db->Rebuild();
        else db->OpenForUpdate();
        break;
      case TArchiveDb::TContent::EarlierKeys:
        if (options.Force) {
          db->Rebuild();
          break;
        }
        {
          // Its files as they were typed become files by their real paths
          // (relative paths from the current folder, as the earlier runs
          // were most likely made), one row for each.
          const TArchiveDb::TBroughtForward f = db->BringForward(RealPath);
          summary.Merged = f.Merged;
          summary.BroughtForward =
              "an earlier version of nvf wrote it, naming each file as it was typed; each is named by its real path "
              "now" +
              (f.Merged ? " (" + std::to_string(f.Merged) + (f.Merged == 1 ? " row" : " rows") +
                              " of a file also held under another name merged into its row)"
                        : std::string());
          if (err) std::fprintf(err, "%s\n", TErrorText{database, summary.BroughtForward, ""}.Line().c_str());
        }
        break;
      case TArchiveDb::TContent::EarlierValues:
        if (options.Force) {
          db->Rebuild();
          break;
        }
        db->BringValuesForward();
        summary.BroughtForward =
            "an earlier version of nvf wrote it, with empty texts as '' and dates that are no dates as numbers; they "
            "are NULL now";
        if (err) std::fprintf(err, "%s\n", TErrorText{database, summary.BroughtForward, ""}.Line().c_str());
        break;
      case TArchiveDb::TContent::OtherLayout:
        if (!options.Force)
          throw DatabaseError(database, "holds the tables of another version of nvf; use " + options.ForceName + " to make them anew");
        db->Rebuild();
        break;
      case TArchiveDb::TContent::NotAnArchive:
        if (!options.Force) {
          EOutputExists e("already exists and is no archive database of nvf; use " + options.ForceName + " to replace it");
          e.Place().File = database;
          throw e;
        }
        db.reset();
        // The log of a database that another program has open (or that a
        // killed one left) would be read into the new file of that name.
        if (PathExists(database + "-wal"))
          throw DatabaseError(database, "is in use (" + database + "-wal is there); not replaced");
        create(true);
        break;
    }
  }

  std::map<std::string, TArchiveFileRow> known;
  for (TArchiveFileRow& f : db->Files()) known.emplace(f.Path, std::move(f));
  std::vector<const TArchiveFileRow*> gone;
  if (options.Prune) {
    gone = GoneFiles(known, paths, found);
    // An archive that is only out of sight (a folder not mounted) must not
    // empty the database unasked.
    if (!options.Force && !known.empty() && gone.size() == known.size())
      throw DatabaseError(database, options.PruneName + " would remove every file it holds (" +
                                        std::to_string(known.size()) + "), as none of them is there now; nothing was "
                                        "changed (use " + options.ForceName + " to remove them all)");
  }

  TArchiveProgress* progress = err ? shown : nullptr;
  if (progress) progress->Start(static_cast<int64_t>(found.Sources.size()), summary.Bytes);
  for (const TErrorText& e : found.Errors) {
    ++summary.Failed;
    summary.Errors.push_back(e);
    if (progress) progress->Print(err, e.Line());
    else if (err) std::fprintf(err, "%s\n", e.Line().c_str());
  }
  TApply apply(*db, summary, err, progress);
  const size_t applied =
      RunSources(found.Sources, keys, known, options.Jobs ? options.Jobs : std::max(1u, std::thread::hardware_concurrency()),
                 apply, progress, options.Stop);
  summary.NotStarted = static_cast<int64_t>(found.Sources.size() - applied);
  // An interrupted run removes nothing: it stops where it is.
  if (applied == found.Sources.size() && !(options.Stop && options.Stop())) {
    for (const TArchiveFileRow* f : gone) {
      db->Remove(f->Id);
      ++summary.Removed;
    }
  }
  if (progress) progress->Finish();
  db->Finish();
  if (fresh) {
    try {
      fresh->Commit();
    } catch (const EOutputExists&) {
      if (options.Force) throw;
      // Another run put its new database in place first: this run's files
      // go into that one (those it put are found unchanged); the errors
      // were reported already.
      fresh.reset();
      db.reset();
      TSqliteSummary again = ExportLocked(paths, database, options, nullptr, nullptr);
      again.Failed = summary.Failed;
      again.Errors = summary.Errors;
      return again;
    }
  }
  return summary;
}

}  // namespace

TSqliteSummary ExportSqlite(const std::vector<std::string>& paths, const std::string& database,
                            const TSqliteOptions& options, std::FILE* err, TArchiveProgress* progress) {
  // One run at a time on a database, for the whole run: SQLite keeps each
  // transaction whole, the lock keeps what a run decides from what it read
  // (the files it prunes, the new database it puts in place) true until it
  // ends, and tells the files a killed run left from a live run's.
  TRunLock lock(database, TLockMode::Exclusive, options.BusyTimeoutMs, [&] {
    if (err) std::fprintf(err, "%s\n", TErrorText{database, WaitingMessage(options.BusyTimeoutMs), ""}.Line().c_str());
  });
  for (const std::string& name :
       lock.RemoveLeftovers([&](const std::string& n, bool folder) { return !folder && IsDatabaseTempName(database, n); }))
    if (err)
      std::fprintf(err, "%s\n",
                   TErrorText{database, "removed the temporary file of an interrupted run (" + name + ")", ""}
                       .Line()
                       .c_str());
  return ExportLocked(paths, database, options, err, progress);
}

}  // namespace nv
