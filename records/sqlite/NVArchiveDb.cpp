#include "records/sqlite/NVArchiveDb.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <map>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

#include "records/tables/NVTables.h"
#include "records/types/NVFObju.h"
#include "records/types/NVRecordClasses.h"
#include "support/RunLock.h"
#include "support/SafeText.h"

namespace nv {

namespace {

// 'NVFA' in the database header: the file is an archive database.
constexpr int kApplicationId = 0x4E564641;

// ---- the tables ------------------------------------------------------------------------

// A column's SQL type: whole numbers INTEGER, other numbers REAL, Booleans
// INTEGER 0/1, texts and dates TEXT.
const char* SqlType(const TTableColumn& c) {
  switch (c.Kind) {
    case TCellKind::Text:
    case TCellKind::DateTime: return "TEXT";
    case TCellKind::Bool: return "INTEGER";
    case TCellKind::Number:  // a key has no field
      return !c.Field || (!c.Field->Scaled() && c.Field->Kind() == TValueKind::Int) ? "INTEGER" : "REAL";
  }
  return "TEXT";
}

std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

std::string Literal(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

// The provenance columns in the database: the file by its id in files, the
// keys as whole numbers (NULL for none).
const char* const kProvenance[] = {"file_id", "record", "sample", "key", "parent_key", "sample_key", "method_key"};
const char* const kProvenanceCaption[] = {
    "The file the record is in (files.id)",
    "The record's path in its file",
    "The name of the nearest sample at or above the record",
    "The record's number in its file (file order, from 1): with file_id, the row's key",
    "The key of the record's parent (NULL at the top of the file)",
    "The key of the nearest sample at or above the record",
    "The key of the nearest method at or above the record"};
const char* const kProvenanceSql =
    "file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE, record TEXT NOT NULL, sample TEXT, "
    "key INTEGER NOT NULL, parent_key INTEGER, sample_key INTEGER, method_key INTEGER";
static_assert(std::size(kProvenance) == kProvenanceColumns && std::size(kProvenanceCaption) == kProvenanceColumns);

// The layouts of every record type that has a table, in the order of the
// type list, with a fingerprint of their names and types: a database made
// with other tables is told by it.
struct TLayouts {
  std::vector<TTableLayout> List;
  std::map<TRecID, size_t> Index;
  int Fingerprint = 0;
  // The same tables as earlier versions wrote them: with an empty text and
  // a stored date that is no date as '' and the packed number
  // (ValuesFingerprint); before that, also with files named by their paths
  // as typed (relative, through links, one file under several names).
  int ValuesFingerprint = 0;
  int EarlierFingerprint = 0;
};

const TLayouts& AllLayouts() {
  static const TLayouts layouts = [] {
    TLayouts l;
    auto file = TNVFObj::Create(nullptr);
    for (const TNVRecordClass& c : RecordClasses()) {
      std::unique_ptr<TNVObj> r = file->CreateObj(file.get(), c.RecID);
      if (!HasTable(*r)) continue;
      l.Index[c.RecID] = l.List.size();
      l.List.push_back(TableLayout(*r));
    }
    auto fingerprint = [&](const char* version) {
      uint32_t h = 2166136261u;  // FNV-1a
      auto mix = [&](const std::string& s) {
        for (unsigned char ch : s) h = (h ^ ch) * 16777619u;
        h = (h ^ 0xFF) * 16777619u;
      };
      mix(version);
      for (const TTableLayout& t : l.List) {
        mix(t.Name);
        for (const TTableColumn& c : t.Columns) {
          mix(c.Header);
          mix(SqlType(c));
        }
      }
      return static_cast<int>(h & 0x7FFFFFFF);
    };
    // 3: files.path is the file's real path (ArchivePathText).
    // 4: an empty text and a date that is no date are NULL.
    l.Fingerprint = fingerprint("nvf archive 4");
    l.ValuesFingerprint = fingerprint("nvf archive 3");
    l.EarlierFingerprint = fingerprint("nvf archive 2");
    return l;
  }();
  return layouts;
}

}  // namespace

// ---- SQLite handles ----------------------------------------------------------------------

class TArchiveDb::TImpl {
 public:
  TImpl(const std::string& file, int busyMs) : FFile(file), FBusyMs(busyMs) {
    // No counting of SQLite's memory (a lock on every allocation); refused,
    // and harmless, once the library is in use in this process.
    static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)once;
    int rc = sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) Fail("cannot open the database", rc);
    sqlite3_busy_timeout(FDb, busyMs);
    sqlite3_extended_result_codes(FDb, 1);
  }
  ~TImpl() {
    for (auto& [k, s] : FStatements) sqlite3_finalize(s);
    if (FDb) sqlite3_close_v2(FDb);
  }

  [[noreturn]] void Fail(const std::string& what, int rc) {
    std::string message;
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
      message = InUseMessage(FBusyMs);
    else
      message = what + ": " + (FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc));
    EArchiveDbError e(message);
    e.Place().File = FFile;
    throw e;
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      std::string text = error ? error : sqlite3_errstr(rc);
      sqlite3_free(error);
      if ((rc & 0xFF) == SQLITE_BUSY) Fail("", rc);
      EArchiveDbError e(text);
      e.Place().File = FFile;
      throw e;
    }
  }

  // A statement prepared once and kept (by its text).
  sqlite3_stmt* Statement(const std::string& sql) {
    auto it = FStatements.find(sql);
    if (it != FStatements.end()) {
      sqlite3_reset(it->second);
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(FDb, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) Fail("cannot prepare a statement", rc);
    FStatements.emplace(sql, s);
    return s;
  }

  // Steps s; true while it gives a row.
  bool Step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(s);
    Fail("cannot write the database", rc);
  }

  void Done(sqlite3_stmt* s) {
    while (Step(s)) {
    }
  }

  int64_t IntOf(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(FDb, sql.c_str(), -1, &s, nullptr);
    if (rc != SQLITE_OK) Fail("cannot read the database", rc);
    rc = sqlite3_step(s);
    int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("cannot read the database", rc);
    return v;
  }

  void BindText(sqlite3_stmt* s, int i, const std::string& t) {
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  // t outlives the statement's step.
  void BindKeptText(sqlite3_stmt* s, int i, const std::string& t) {
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
  }

  void Pragmas(bool quick) {
    Exec("PRAGMA foreign_keys=ON");
    // 16 MiB of pages: most of what a run holds (its files are read record
    // by record); more made no run faster.
    Exec("PRAGMA cache_size=-16384");
    if (quick) {
      Exec("PRAGMA locking_mode=EXCLUSIVE");
      Exec("PRAGMA journal_mode=MEMORY");
      Exec("PRAGMA synchronous=OFF");
    } else {
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=NORMAL");
    }
  }

  // The indexes of every table: its key (file_id first, for a file's rows
  // too) and sample.
  std::string Indexes() {
    std::string sql;
    for (const TTableLayout& t : AllLayouts().List) {
      sql += "CREATE UNIQUE INDEX " + Quoted(t.Name + "_key") + " ON " + Quoted(t.Name) + "(file_id, key);\n";
      sql += "CREATE INDEX " + Quoted(t.Name + "_sample") + " ON " + Quoted(t.Name) + "(sample);\n";
    }
    return sql;
  }

  // withIndexes false: a new database filled before anyone reads it gets
  // its indexes at the end (one sort instead of an insert per row).
  void CreateTables(bool withIndexes) {
    const TLayouts& all = AllLayouts();
    std::string sql =
        "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL, "
        "mtime TEXT NOT NULL, sha256 TEXT, records INTEGER NOT NULL DEFAULT 0, "
        "status TEXT NOT NULL CHECK (status IN ('loaded', 'failed')), message TEXT);\n"
        "CREATE TABLE columns(table_name TEXT NOT NULL, column_name TEXT NOT NULL, unit TEXT, caption TEXT, "
        "stored_type TEXT, PRIMARY KEY (table_name, column_name));\n";
    std::string columns;
    for (const TTableLayout& t : all.List) {
      sql += "CREATE TABLE " + Quoted(t.Name) + "(" + kProvenanceSql;
      for (size_t i = 0; i < kProvenanceColumns; ++i)
        columns += "INSERT INTO columns VALUES(" + Literal(t.Name) + ", " + Literal(kProvenance[i]) + ", NULL, " +
                   Literal(kProvenanceCaption[i]) + ", NULL);\n";
      for (size_t i = kProvenanceColumns; i < t.Columns.size(); ++i) {
        const TTableColumn& c = t.Columns[i];
        sql += ", " + Quoted(c.Header) + " " + SqlType(c);
        columns += "INSERT INTO columns VALUES(" + Literal(t.Name) + ", " + Literal(c.Header) + ", " +
                   (*c.Field->Unit() ? Literal(c.Field->Unit()) : "NULL") + ", " + Literal(c.Field->Caption()) + ", " +
                   Literal(FieldTypeName(c.Field->Type())) + ");\n";
      }
      sql += ");\n";
    }
    if (withIndexes) sql += Indexes();
    sql += columns;
    sql += PeakView();
    sql += "PRAGMA application_id=" + std::to_string(kApplicationId) + ";\n";
    sql += "PRAGMA user_version=" + std::to_string(all.Fingerprint) + ";\n";
    Exec(sql);
  }

  // Each peak with the fields of its sample and of its method: the sample
  // and the method records above it in its file, by their keys (a row for
  // every peak, whatever the samples' names).
  std::string PeakView() {
    const TLayouts& all = AllLayouts();
    auto table = [&](const char* type) -> const TTableLayout* {
      auto it = all.Index.find(MakeRecID(type));
      return it == all.Index.end() ? nullptr : &all.List[it->second];
    };
    const TTableLayout* peaks = table("NVPR");
    const TTableLayout* samples = table("NVA");
    const TTableLayout* methods = table("NVM");
    if (!peaks || !samples || !methods) return std::string();
    std::string sql = "CREATE VIEW peak_details AS SELECT p.*";
    for (auto [alias, t, prefix] : {std::tuple{"s", samples, "sample."}, std::tuple{"m", methods, "method."}})
      for (size_t i = kProvenanceColumns; i < t->Columns.size(); ++i)
        sql += std::string(", ") + alias + "." + Quoted(t->Columns[i].Header) + " AS " +
               Quoted(prefix + t->Columns[i].Header);
    sql += " FROM " + Quoted(peaks->Name) + " AS p LEFT JOIN " + Quoted(samples->Name) +
           " AS s ON s.file_id = p.file_id AND s.key = p.sample_key LEFT JOIN " + Quoted(methods->Name) +
           " AS m ON m.file_id = p.file_id AND m.key = p.method_key;\n";
    return sql;
  }

  void DropTables() {
    // Every table, index and view there is, whatever version made them.
    std::vector<std::pair<std::string, std::string>> objects;
    sqlite3_stmt* s = Statement("SELECT type, name FROM sqlite_schema WHERE type IN ('view', 'table') "
                                "AND name NOT LIKE 'sqlite_%' ORDER BY type = 'table'");
    while (Step(s))
      objects.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                           reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    sqlite3_reset(s);
    Exec("PRAGMA foreign_keys=OFF");
    std::string sql;
    for (auto& [type, name] : objects) sql += (type == "view" ? "DROP VIEW " : "DROP TABLE ") + Quoted(name) + ";\n";
    Exec(sql);
    Exec("PRAGMA foreign_keys=ON");
  }

  TArchiveFileRow RowOf(sqlite3_stmt* s) {
    auto text = [&](int i) {
      const unsigned char* t = sqlite3_column_text(s, i);
      return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    TArchiveFileRow r;
    r.Id = sqlite3_column_int64(s, 0);
    r.Path = ArchivePathName(text(1));
    r.Size = sqlite3_column_int64(s, 2);
    r.Mtime = text(3);
    r.Sha256 = text(4);
    r.Records = sqlite3_column_int64(s, 5);
    r.Status = text(6);
    r.Message = text(7);
    return r;
  }

  static constexpr const char* kFileColumns = "SELECT id, path, size, mtime, sha256, records, status, message FROM files";

  std::optional<TArchiveFileRow> Find(const std::string& path) {
    sqlite3_stmt* s = Statement(std::string(kFileColumns) + " WHERE path = ?1");
    BindText(s, 1, ArchivePathText(path));
    std::optional<TArchiveFileRow> row;
    if (Step(s)) row = RowOf(s);
    sqlite3_reset(s);
    return row;
  }

  // The statements that delete and insert the rows of the table of layout
  // k (AllLayouts), prepared once.
  sqlite3_stmt* TableStatement(size_t k, bool insert) {
    std::vector<sqlite3_stmt*>& cache = insert ? FInserts : FDeletes;
    if (cache.empty()) cache.resize(AllLayouts().List.size(), nullptr);
    sqlite3_stmt*& s = cache[k];
    if (s) {
      sqlite3_reset(s);
      return s;
    }
    const TTableLayout& t = AllLayouts().List[k];
    std::string sql;
    if (insert) {
      sql = "INSERT INTO " + Quoted(t.Name) + " VALUES(?1";
      for (size_t i = 1; i < t.Columns.size(); ++i) sql += ", ?" + std::to_string(i + 1);
      sql += ")";
    } else {
      sql = "DELETE FROM " + Quoted(t.Name) + " WHERE file_id = ?1";
    }
    s = Statement(sql);
    return s;
  }

  void DeleteRows(int64_t id) {
    for (size_t k = 0; k < AllLayouts().List.size(); ++k) {
      sqlite3_stmt* s = TableStatement(k, false);
      sqlite3_bind_int64(s, 1, id);
      Done(s);
    }
  }

  // The values of rows an earlier version wrote made those a row of this
  // one has: an empty text NULL, and in a date column (ISO 8601 text) a
  // packed date that is no date, which it wrote as its number, NULL.
  void ValuesForward() {
    for (const TTableLayout& t : AllLayouts().List)
      for (size_t i = kProvenanceColumns; i < t.Columns.size(); ++i) {
        const std::string c = Quoted(t.Columns[i].Header);
        if (t.Columns[i].Kind == TCellKind::Text)
          Exec("UPDATE " + Quoted(t.Name) + " SET " + c + " = NULL WHERE " + c + " = ''");
        else if (t.Columns[i].Kind == TCellKind::DateTime)
          Exec("UPDATE " + Quoted(t.Name) + " SET " + c + " = NULL WHERE " + c + " NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T*'");
      }
  }

  // One record's row: its provenance, then each field's typed value (the
  // value its CSV cell prints) bound as its column's type.
  void InsertRow(size_t k, int64_t id, const TRowValues& r, const TRowPlace& place) {
    const TTableLayout& t = AllLayouts().List[k];
    sqlite3_stmt* s = TableStatement(k, true);
    sqlite3_bind_int64(s, 1, id);
    BindKeptText(s, 2, place.Path);
    if (place.Sample.empty()) sqlite3_bind_null(s, 3);
    else BindKeptText(s, 3, place.Sample);
    int n = static_cast<int>(kFirstKeyColumn);
    for (int64_t key : {place.Key, place.ParentKey, place.SampleKey, place.MethodKey}) {
      ++n;
      if (key > 0) sqlite3_bind_int64(s, n, key);
      else sqlite3_bind_null(s, n);
    }
    std::string text;
    for (size_t i = kProvenanceColumns; i < t.Columns.size(); ++i) {
      using T = TFieldValue::TType;
      const TFieldValue v = r.Value(t.Columns[i]);
      n = static_cast<int>(i + 1);
      switch (v.Type) {
        case T::None:
        case T::NoDate: sqlite3_bind_null(s, n); break;
        case T::Bool:
        case T::Int: sqlite3_bind_int64(s, n, v.Int); break;
        case T::Real:
        case T::Single:
          if (std::isnan(v.Real)) sqlite3_bind_null(s, n);
          else sqlite3_bind_double(s, n, v.Real);
          break;
        case T::Text:
        case T::Date:
          text.clear();
          AppendCellText(text, v);
          sqlite3_bind_text(s, n, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
          break;
      }
    }
    Done(s);
  }

  sqlite3* FDb = nullptr;
  std::string FFile;
  int FBusyMs;
  bool FQuick = false;
  bool FOuter = false;  // a new database: one transaction around all files
  std::map<std::string, sqlite3_stmt*> FStatements;
  std::vector<sqlite3_stmt*> FInserts, FDeletes;  // of FStatements, by layout
};

namespace {

// A write transaction (BEGIN IMMEDIATE: the write lock at once, waiting for
// another writer up to the busy timeout); rolled back unless committed.
//
// A new database that nobody sees yet is made in one transaction instead:
// committing every file would write the pages of every table again and
// again. A file's work is then not undone on its own (a savepoint for each
// would copy every page it changes once more): a file that fails as it is
// read is put again as failed, which removes its rows; an error of the
// database ends the run, and the unfinished file is removed.
class TTransaction {
 public:
  explicit TTransaction(TArchiveDb::TImpl& db) : FDb(db) {
    if (!FDb.FOuter) FDb.Exec("BEGIN IMMEDIATE");
  }
  ~TTransaction() {
    if (!FDone && !FDb.FOuter) sqlite3_exec(FDb.FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    if (!FDb.FOuter) FDb.Exec("COMMIT");
    FDone = true;
  }

 private:
  TArchiveDb::TImpl& FDb;
  bool FDone = false;
};

}  // namespace

// ---- the database ------------------------------------------------------------------------

std::string FileMtimeText(const std::string& path, int64_t& size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    EFOpenError e(std::string("Cannot open file \"") + path + "\". " + std::strerror(errno));
    e.Place().File = path;
    throw e;
  }
  size = static_cast<int64_t>(st.st_size);
  struct tm t;
  time_t sec = st.st_mtim.tv_sec;
  gmtime_r(&sec, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%09ldZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<long>(st.st_mtim.tv_nsec));
  return buf;
}

TArchiveDb::TArchiveDb(const std::string& file, int busyTimeoutMs)
    : FFile(file), FImpl(std::make_unique<TImpl>(file, busyTimeoutMs)) {}

TArchiveDb::~TArchiveDb() = default;

TArchiveDb::TContent TArchiveDb::Content() {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(FImpl->FDb, "PRAGMA application_id", -1, &s, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  int64_t app = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
  sqlite3_finalize(s);
  if ((rc & 0xFF) == SQLITE_BUSY) FImpl->Fail("", rc);
  if ((rc & 0xFF) == SQLITE_NOTADB) return TContent::NotAnArchive;
  if (rc != SQLITE_ROW) FImpl->Fail("cannot read the database", rc);
  if (app != kApplicationId) return TContent::NotAnArchive;
  const int64_t version = FImpl->IntOf("PRAGMA user_version");
  if (version == AllLayouts().Fingerprint) return TContent::Archive;
  if (version == AllLayouts().ValuesFingerprint) return TContent::EarlierValues;
  return version == AllLayouts().EarlierFingerprint ? TContent::EarlierKeys : TContent::OtherLayout;
}

TArchiveDb::TBroughtForward TArchiveDb::BringForward(const std::function<std::string(const std::string&)>& keyOf) {
  FImpl->Pragmas(false);
  TBroughtForward result;
  TTransaction t(*FImpl);
  // Every row read as it was written: the path as it was typed, its bytes
  // as they were.
  struct TOld {
    int64_t Id;
    std::string Key, Status, Mtime;
  };
  std::vector<TOld> rows;
  sqlite3_stmt* s = FImpl->Statement("SELECT id, CAST(path AS BLOB), status, mtime FROM files ORDER BY id");
  while (FImpl->Step(s)) {
    const void* b = sqlite3_column_blob(s, 1);
    const std::string typed(b ? static_cast<const char*>(b) : "", static_cast<size_t>(sqlite3_column_bytes(s, 1)));
    auto text = [&](int i) {
      const unsigned char* v = sqlite3_column_text(s, i);
      return v ? std::string(reinterpret_cast<const char*>(v)) : std::string();
    };
    rows.push_back({sqlite3_column_int64(s, 0), keyOf(typed), text(2), text(3)});
  }
  sqlite3_reset(s);
  result.Rows = static_cast<int64_t>(rows.size());
  // One file under several names: the row kept is the one that loaded, then
  // the one of the latest time, then the first; the next run brings it up
  // to date with the file as it is now.
  std::map<std::string, const TOld*> kept;
  for (const TOld& r : rows) {
    const TOld*& k = kept[r.Key];
    auto better = [](const TOld& a, const TOld& b) {
      if ((a.Status == "loaded") != (b.Status == "loaded")) return a.Status == "loaded";
      return a.Mtime > b.Mtime;
    };
    if (!k || better(r, *k)) k = &r;
  }
  for (const TOld& r : rows) {
    if (kept.at(r.Key) == &r) continue;
    FImpl->DeleteRows(r.Id);
    sqlite3_stmt* d = FImpl->Statement("DELETE FROM files WHERE id = ?1");
    sqlite3_bind_int64(d, 1, r.Id);
    FImpl->Done(d);
    ++result.Merged;
  }
  // Out of the way first, so that no new path meets an old one (paths are
  // unique), then each row under its key.
  FImpl->Exec("UPDATE files SET path = char(1) || id");
  for (const auto& [key, r] : kept) {
    sqlite3_stmt* u = FImpl->Statement("UPDATE files SET path = ?2 WHERE id = ?1");
    sqlite3_bind_int64(u, 1, r->Id);
    FImpl->BindText(u, 2, ArchivePathText(key));
    FImpl->Done(u);
  }
  FImpl->ValuesForward();
  FImpl->Exec("PRAGMA user_version=" + std::to_string(AllLayouts().Fingerprint));
  t.Commit();
  return result;
}

void TArchiveDb::BringValuesForward() {
  FImpl->Pragmas(false);
  TTransaction t(*FImpl);
  FImpl->ValuesForward();
  FImpl->Exec("PRAGMA user_version=" + std::to_string(AllLayouts().Fingerprint));
  t.Commit();
}

void TArchiveDb::Create(bool quick) {
  FImpl->FQuick = quick;
  FImpl->Pragmas(quick);
  TTransaction t(*FImpl);
  FImpl->CreateTables(!quick);
  t.Commit();
  if (quick) {
    FImpl->Exec("BEGIN IMMEDIATE");
    FImpl->FOuter = true;
  }
}

void TArchiveDb::OpenForUpdate() { FImpl->Pragmas(false); }

void TArchiveDb::Rebuild() {
  FImpl->Pragmas(false);
  TTransaction t(*FImpl);
  FImpl->DropTables();
  FImpl->CreateTables(true);
  t.Commit();
}

std::optional<TArchiveFileRow> TArchiveDb::Find(const std::string& path) { return FImpl->Find(path); }

std::vector<TArchiveFileRow> TArchiveDb::Files() {
  std::vector<TArchiveFileRow> rows;
  sqlite3_stmt* s = FImpl->Statement(std::string(TImpl::kFileColumns) + " ORDER BY id");
  while (FImpl->Step(s)) rows.push_back(FImpl->RowOf(s));
  sqlite3_reset(s);
  return rows;
}

void TArchiveDb::SetMtime(int64_t id, const std::string& mtime) {
  TTransaction t(*FImpl);
  sqlite3_stmt* s = FImpl->Statement("UPDATE files SET mtime = ?2 WHERE id = ?1");
  sqlite3_bind_int64(s, 1, id);
  FImpl->BindText(s, 2, mtime);
  FImpl->Done(s);
  t.Commit();
}

bool TArchiveDb::Put(const TArchiveFileVersion& v, TNVObj* root, const std::string& message, int64_t& records) {
  if (!root) return PutRows(v, nullptr, message, records);
  const TTableRowsOf rows = [&](const TTableRecordVisit& visit, const std::function<void()>&) {
    ForEachTableRecordRow(*root, visit);
  };
  return PutRows(v, &rows, message, records);
}

bool TArchiveDb::Put(const TArchiveFileVersion& v, const TTableRowsOf& rows, int64_t& records) {
  return PutRows(v, &rows, std::string(), records);
}

bool TArchiveDb::PutRows(const TArchiveFileVersion& v, const TTableRowsOf* rows, const std::string& message,
                     int64_t& records) {
  records = 0;
  TTransaction t(*FImpl);
  std::optional<TArchiveFileRow> old = FImpl->Find(v.Path);
  std::string status = rows ? "loaded" : "failed";
  if (old && old->Size == v.Size && old->Mtime == v.Mtime && old->Sha256 == v.Sha256 && old->Status == status &&
      !v.Sha256.empty())
    return false;
  int64_t id;
  if (old) {
    id = old->Id;
    FImpl->DeleteRows(id);
  } else {
    sqlite3_stmt* s = FImpl->Statement(
        "INSERT INTO files(path, size, mtime, sha256, records, status, message) VALUES(?1, 0, '', NULL, 0, 'failed', NULL)");
    FImpl->BindText(s, 1, ArchivePathText(v.Path));
    FImpl->Done(s);
    id = sqlite3_last_insert_rowid(FImpl->FDb);
  }
  if (rows) {
    const TLayouts& all = AllLayouts();
    (*rows)(
        [&](const TTableLayout& l, const TRowValues& r, const TRowPlace& place) {
          // The layouts of the database are those of the record types; a
          // record of a type outside the type list has no table in it.
          auto it = all.Index.find(l.RecID);
          if (it == all.Index.end()) return;
          FImpl->InsertRow(it->second, id, r, place);
          ++records;
        },
        [&] {
          // The rows are given again (read through the file's tree).
          FImpl->DeleteRows(id);
          records = 0;
        });
  }
  sqlite3_stmt* s = FImpl->Statement(
      "UPDATE files SET size = ?2, mtime = ?3, sha256 = ?4, records = ?5, status = ?6, message = ?7 WHERE id = ?1");
  sqlite3_bind_int64(s, 1, id);
  sqlite3_bind_int64(s, 2, v.Size);
  FImpl->BindText(s, 3, v.Mtime);
  if (v.Sha256.empty()) sqlite3_bind_null(s, 4);
  else FImpl->BindText(s, 4, v.Sha256);
  sqlite3_bind_int64(s, 5, records);
  FImpl->BindText(s, 6, status);
  if (rows) sqlite3_bind_null(s, 7);
  else FImpl->BindText(s, 7, message);
  FImpl->Done(s);
  t.Commit();
  return true;
}

void TArchiveDb::Remove(int64_t id) {
  TTransaction t(*FImpl);
  FImpl->DeleteRows(id);
  sqlite3_stmt* s = FImpl->Statement("DELETE FROM files WHERE id = ?1");
  sqlite3_bind_int64(s, 1, id);
  FImpl->Done(s);
  t.Commit();
}

void TArchiveDb::Finish() {
  if (FImpl->FOuter) {
    FImpl->Exec(FImpl->Indexes());
    FImpl->Exec("COMMIT");
    FImpl->FOuter = false;
  }
  if (FImpl->FQuick) {
    FImpl->Exec("PRAGMA locking_mode=NORMAL");
    FImpl->Exec("PRAGMA synchronous=FULL");
    FImpl->Exec("PRAGMA journal_mode=WAL");
  }
  for (auto& [k, s] : FImpl->FStatements) sqlite3_finalize(s);
  FImpl->FStatements.clear();
  FImpl->FInserts.clear();
  FImpl->FDeletes.clear();
  int rc = sqlite3_close(FImpl->FDb);
  if (rc != SQLITE_OK) FImpl->Fail("cannot close the database", rc);
  FImpl->FDb = nullptr;
  if (FImpl->FQuick) {
    int fd = ::open(FFile.c_str(), O_RDONLY | O_CLOEXEC);
    bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) {
      EArchiveDbError e(std::string("cannot write the database to the disk: ") + std::strerror(errno));
      e.Place().File = FFile;
      throw e;
    }
  }
}

std::string TArchiveDb::Check() {
  std::string out;
  sqlite3_stmt* s = FImpl->Statement("PRAGMA integrity_check");
  while (FImpl->Step(s)) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    std::string line = t ? reinterpret_cast<const char*>(t) : "";
    if (line != "ok") out += line + "\n";
  }
  sqlite3_reset(s);
  s = FImpl->Statement("PRAGMA foreign_key_check");
  while (FImpl->Step(s)) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    out += std::string("foreign key of ") + (t ? reinterpret_cast<const char*>(t) : "") + " row " +
           std::to_string(sqlite3_column_int64(s, 1)) + "\n";
  }
  sqlite3_reset(s);
  return out.empty() ? "ok" : out;
}

}  // namespace nv
