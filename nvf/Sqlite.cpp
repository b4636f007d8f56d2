#include "nvf/Sqlite.h"

#include <memory>
#include <optional>
#include <set>

#include "nvf/Batch.h"
#include "nvf/Output.h"
#include "nvf/Progress.h"
#include "platform/SysUtils.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/sqlite/NVArchiveDb.h"
#include "records/sqlite/NVSha256.h"

namespace nvtool {

using namespace nv;

namespace {

// The tree of a source's bytes, read in the form its name gives.
std::unique_ptr<TNVFObj> LoadSourceBytes(const std::string& name, const std::string& bytes) {
  std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
  TSourceForm form = SourceForm(name);
  if (form == TSourceForm::Json) {
    LoadJson(*file, bytes);
  } else {
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.Seek(0, soBeginning);
    LoadTree(*file, in, form == TSourceForm::Asc ? TNVForm::Asc : TNVForm::Binary);
  }
  return file;
}

class TRun {
 public:
  TRun(TArchiveDb& db, TSqliteSummary& summary, std::FILE* err, TProgress* progress)
      : FDb(db), FSummary(summary), FErr(err), FProgress(progress) {}

  // Brings the database's rows of one source up to date.
  void Source(const std::string& path) {
    TArchiveFileVersion v;
    v.Path = path;
    std::optional<TArchiveFileRow> old = FDb.Find(path);
    std::string bytes;
    try {
      v.Mtime = FileMtimeText(path, v.Size);
      // Size and time as they were: the content is as it was.
      if (old && old->Size == v.Size && old->Mtime == v.Mtime) return Unchanged(*old);
      bytes = ReadWholeFile(path);
    } catch (const Exception&) {
      return Failed(v, CurrentErrorText(path));
    }
    v.Size = static_cast<int64_t>(bytes.size());
    v.Sha256 = Sha256Hex(bytes);
    if (old && old->Size == v.Size && old->Sha256 == v.Sha256) {
      // Touched, or copied back: the same bytes.
      FDb.SetMtime(old->Id, v.Mtime);
      return Unchanged(*old);
    }
    std::unique_ptr<TNVFObj> root;
    try {
      root = LoadSourceBytes(path, bytes);
    } catch (const Exception&) {
      return Failed(v, CurrentErrorText(path));
    } catch (const std::bad_alloc&) {
      return Failed(v, CurrentErrorText(path));
    }
    bytes.clear();
    bytes.shrink_to_fit();
    int64_t records = 0;
    if (!FDb.Put(v, root.get(), std::string(), records)) ++FSummary.Unchanged;
    else if (old) ++FSummary.Replaced;
    else ++FSummary.Added;
  }

 private:
  void Unchanged(const TArchiveFileRow& old) {
    if (old.Status != "failed") {
      ++FSummary.Unchanged;
      return;
    }
    // Still the file that failed: its error stands.
    Report(TErrorText{old.Path, old.Message, std::string()});
  }

  void Failed(const TArchiveFileVersion& v, const TErrorText& error) {
    int64_t records = 0;
    FDb.Put(v, nullptr, error.MessageWithPlace(), records);
    Report(error);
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
  TProgress* FProgress;
};

EArchiveDbError DatabaseError(const std::string& database, const std::string& message) {
  EArchiveDbError e(message);
  e.Place().File = database;
  return e;
}

}  // namespace

TSqliteSummary ExportSqlite(const std::vector<std::string>& paths, const std::string& database,
                            const TSqliteOptions& options, std::FILE* err) {
  TSqliteSummary summary;
  TSourceSearch found = FindSources(paths, [](TSourceForm) { return true; });

  // A new database is made in a temporary file and put in place when
  // complete; an existing archive database is updated in place.
  std::unique_ptr<TOutputFile> fresh;
  std::unique_ptr<TArchiveDb> db;
  auto create = [&](bool replace) {
    fresh = std::make_unique<TOutputFile>(database, replace);
    db = std::make_unique<TArchiveDb>(fresh->Temp(), options.BusyTimeoutMs);
    db->Create(true);
  };
  if (!PathExists(database)) {
    create(false);
  } else {
    db = std::make_unique<TArchiveDb>(database, options.BusyTimeoutMs);
    switch (db->Content()) {
      case TArchiveDb::TContent::Archive:
        if (options.Force) db->Rebuild();
        else db->OpenForUpdate();
        break;
      case TArchiveDb::TContent::OtherLayout:
        if (!options.Force)
          throw DatabaseError(database, "holds the tables of another version of nvf; use --force to make them anew");
        db->Rebuild();
        break;
      case TArchiveDb::TContent::NotAnArchive:
        if (!options.Force) {
          EOutputExists e("already exists and is no archive database of nvf; use --force to replace it");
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

  int64_t bytes = 0;
  for (const TBatchSource& s : found.Sources) bytes += s.Bytes;
  std::unique_ptr<TProgress> progress;
  if (err) progress = std::make_unique<TProgress>(err, static_cast<int64_t>(found.Sources.size()), bytes);
  TRun run(*db, summary, err, progress.get());
  for (const TErrorText& e : found.Errors) {
    ++summary.Failed;
    summary.Errors.push_back(e);
    if (err) progress->Print(err, e.Line());
  }
  for (const TBatchSource& s : found.Sources) {
    run.Source(s.Path);
    if (progress) progress->Done(s.Bytes);
  }

  if (options.Prune) {
    // The files that are no longer there (a file not named this time but
    // still there stays).
    std::set<std::string> seen;
    for (const TBatchSource& s : found.Sources) seen.insert(s.Path);
    for (const TArchiveFileRow& f : db->Files()) {
      if (seen.count(f.Path) || PathExists(f.Path)) continue;
      db->Remove(f.Id);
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
      TSqliteSummary again = ExportSqlite(paths, database, options, nullptr);
      again.Failed = summary.Failed;
      again.Errors = summary.Errors;
      return again;
    }
  }
  return summary;
}

}  // namespace nvtool
