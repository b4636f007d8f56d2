// An archive of data files as one SQLite database: the tables of the CSV
// export (records/tables), typed, with the files they came from.
//
//   files(id, path, size, mtime, sha256, records, status, message)
//   columns(table_name, column_name, unit, caption, stored_type)
//   one table per record type: file_id, record, sample, then the fields
//   peak_details: each peak with the fields of its sample and its method
//
// Values are those of the tables, typed: whole numbers INTEGER, other
// numbers REAL, Booleans 0/1, texts and dates (ISO 8601) TEXT; NULL where a
// value is missing (no date, no sample above the record, NaN).
//
// The database is written in WAL mode, each file in one transaction, so
// that an interrupted run leaves the files put before it whole and a reader
// or a second writer never sees half a file. A second writer waits for the
// first's transaction up to the busy timeout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/SysUtils.h"
#include "records/core/NVObju.h"
#include "records/tables/NVTables.h"

struct sqlite3;

namespace nv {

// A database that cannot be opened, read or written; Place().File names it.
NV_EXCEPTION_CLASS(EArchiveDbError, Exception)

// What the database holds of one file.
struct TArchiveFileRow {
  int64_t Id = 0;
  std::string Path;
  int64_t Size = 0;
  std::string Mtime;   // ISO 8601, UTC, nanoseconds: 2026-12-15T18:00:00.123456789Z
  std::string Sha256;  // lower-case hex
  int64_t Records = 0;
  std::string Status;  // "loaded" or "failed"
  std::string Message; // of a failed file: why, with the place
};

// A file as found now.
struct TArchiveFileVersion {
  std::string Path;
  int64_t Size = 0;
  std::string Mtime;
  std::string Sha256;
};

// The modification time of a file as the files table keeps it; throws
// EFOpenError when the file cannot be examined. size gets its size.
std::string FileMtimeText(const std::string& path, int64_t& size);

class TArchiveDb {
 public:
  enum class TContent {
    Archive,       // an archive database with the tables of this library
    OtherLayout,   // an archive database with other tables (another version)
    EarlierKeys,   // of an earlier version: these tables, files named as typed (BringForward)
    EarlierValues, // of an earlier version: empty texts and non-dates as '' and numbers (BringValuesForward)
    NotAnArchive,  // another file, another SQLite database, or an empty file
  };

  // Opens file, which must exist: an archive database, or an empty file
  // that Create makes into one. Waits up to busyTimeoutMs for another
  // writer's transaction.
  explicit TArchiveDb(const std::string& file, int busyTimeoutMs = 60000);
  ~TArchiveDb();
  TArchiveDb(const TArchiveDb&) = delete;
  TArchiveDb& operator=(const TArchiveDb&) = delete;

  const std::string& FileName() const { return FFile; }
  TContent Content();

  // Makes an empty file into an archive database (tables, indexes, view), in
  // one transaction. With quick (a new database that nobody else sees yet),
  // the files are put in one transaction, with the journal in memory and
  // without waiting for the disk; Finish makes the indexes, commits, puts
  // the database in WAL mode and flushes it.
  void Create(bool quick);
  // Opens an existing archive database for updates (WAL mode).
  void OpenForUpdate();
  // Opens a database of the earlier version (EarlierKeys) for updates and,
  // in one transaction, names each file by keyOf(the path it was typed
  // under) and makes it a database of this version. Rows of one file under
  // several names become one: the row that loaded, else the latest, is
  // kept, the others removed (counted in Merged).
  struct TBroughtForward {
    int64_t Rows = 0, Merged = 0;
  };
  TBroughtForward BringForward(const std::function<std::string(const std::string&)>& keyOf);
  // Opens a database of the earlier version (EarlierValues) for updates and,
  // in one transaction, makes its values those of this version: an empty
  // text and a stored date that is no date NULL (they were '' and the
  // packed number), as a new row has them. BringForward does it too.
  void BringValuesForward();
  // Drops the tables of an archive database (of any layout) and makes them
  // anew, in one transaction.
  void Rebuild();

  std::optional<TArchiveFileRow> Find(const std::string& path);
  std::vector<TArchiveFileRow> Files();
  // A file whose content is as it was but whose time changed.
  void SetMtime(int64_t id, const std::string& mtime);
  // In one transaction, puts the rows of root (nullptr for a file that
  // failed to load: message says why) in place of what the database held
  // for v.Path. Returns false, writing nothing, when the database holds this
  // version already (another run put it meanwhile); records gets the number
  // of rows put.
  bool Put(const TArchiveFileVersion& v, TNVObj* root, const std::string& message, int64_t& records);
  // The rows of one file as a reader gives them: rows calls visit for each
  // record that has a table (as ForEachTableRecordOfFile does), and restart
  // before it gives them all again.
  using TTableRowsOf =
      std::function<void(const TTableRecordVisit& visit, const std::function<void()>& restart)>;
  // Put with the rows rows gives, in the same transaction: an error it
  // throws (the file cannot be read) is thrown on, the transaction rolled
  // back; within the one transaction of a new database (Create(true)) the
  // caller puts the file again as failed, which removes what went in.
  bool Put(const TArchiveFileVersion& v, const TTableRowsOf& rows, int64_t& records);
  // Removes a file and its rows, in one transaction.
  void Remove(int64_t id);
  // Ends the work: a database made with Create(quick = true) is put in WAL
  // mode and written to the disk. Closes the connection.
  void Finish();

  // "ok", or what PRAGMA integrity_check and foreign_key_check report.
  std::string Check();

  class TImpl;

 private:
  bool PutRows(const TArchiveFileVersion& v, const TTableRowsOf* rows, const std::string& message, int64_t& records);

  std::string FFile;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace nv
