// The archive database as nvf export --to sqlite makes it, reading each file
// record by record, against the one made from the files' loaded trees: the
// same files and the same cells, type and value, in every table; and a file
// that fails half-way as it is read leaves none of its rows, in a new
// database (one transaction for the run) and in one brought up to date (one
// transaction per file).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "platform/SysUtils.h"
#include "records/archive/NVArchiveExport.h"
#include "records/io/NVTreeIO.h"
#include "records/sqlite/NVArchiveDb.h"
#include "records/tables/NVTables.h"
#include "records/types/NVFObju.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// Every row of every table of a database in rowid order, each cell as its
// type and its exact value.
std::map<std::string, std::vector<std::string>> Contents(const std::string& file) {
  std::map<std::string, std::vector<std::string>> out;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> tables;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  for (const std::string& t : tables) {
    std::vector<std::string>& rows = out[t];
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\" ORDER BY rowid").c_str(), -1, &s, nullptr),
              SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        char num[64];
        switch (sqlite3_column_type(s, i)) {
          case SQLITE_NULL: row += "NULL"; break;
          case SQLITE_INTEGER: row += "i:" + std::to_string(sqlite3_column_int64(s, i)); break;
          case SQLITE_FLOAT:
            std::snprintf(num, sizeof num, "r:%.17g", sqlite3_column_double(s, i));
            row += num;
            break;
          default:
            row += "t:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                      static_cast<size_t>(sqlite3_column_bytes(s, i)));
        }
        row += '|';
      }
      rows.push_back(row);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

// The database of the same files from their loaded trees: each file of
// made (in its order, with its version) put from the tree its name's form
// loads, or as failed with the message made gave it.
void MadeFromTrees(const std::string& made, const std::string& dest) {
  std::vector<TArchiveFileRow> files = TArchiveDb(made).Files();
  nvtest::WriteFile(dest, "");
  TArchiveDb db(dest);
  db.Create(true);
  for (const TArchiveFileRow& f : files) {
    const TArchiveFileVersion v{f.Path, f.Size, f.Mtime, f.Sha256};
    int64_t records = 0;
    auto root = TNVFObj::Create(nullptr);
    try {
      LoadFromFile(*root, f.Path);
      RequireRecords(*root, f.Size);
    } catch (const Exception& e) {
      db.Put(v, nullptr, f.Status == "failed" ? f.Message : "the tree failed: " + e.Message(), records);
      continue;
    }
    db.Put(v, root.get(), "", records);
  }
  db.Finish();
}

TSqliteSummary Export(const std::vector<std::string>& paths, const std::string& db) {
  TSqliteOptions options;
  options.Jobs = 2;
  return ExportSqlite(paths, db, options, nullptr);
}

}  // namespace

TEST(ArchiveByRecord, TheDatabaseIsTheOneOfTheTrees) {
  // Records the text form makes take the time of their making: the same
  // for both readings.
  SetClock([] { return TLocalTime{2024, 3, 19, 10, 30, 0, 0}; });
  struct TClockBack {
    ~TClockBack() { SetClock(nullptr); }
  } clockBack;
  nvtest::TempDir dir;
  const std::string in = dir / "in files";
  fs::create_directories(in + "/caf\xE9");
  for (const auto& e : fs::directory_iterator(std::string(NV_SOURCE_DIR) + "/tests/data/fuzz"))
    fs::copy_file(e.path(), in + "/" + e.path().filename().string());
  nvtest::WriteFile(in + "/sample.NVF", nvtest::ReadFile(kSample));
  nvtest::WriteFile(in + "/caf\xE9/M\xFC" "ller 2.NVF", nvtest::ReadFile(kSample));
  {
    auto f = TNVFObj::Create(nullptr);
    LoadFromFile(*f, kSample);
    SaveToFile(*f, in + "/sample text.ASC");
    SaveToFile(*f, in + "/sample.json");
  }
  // Files whose rows are known in their order only once a record ends: read
  // through their trees after some rows went in.
  nvtest::WriteFile(in + "/sorted late.ASC",
                    nvtest::AscLines({"NVA begin", "  SampleName=S", "end", "LNG begin", "  LNGT begin",
                                      "    TextName=B", "  end", "  LNGT begin", "    TextName=A", "  end", "end"}));
  nvtest::WriteFile(in + "/property late.ASC",
                    nvtest::AscLines({"NVA begin", "  NVI begin", "  end", "  SampleName=Late", "end"}));
  const std::string made = dir / "made.sqlite", trees = dir / "trees.sqlite";
  const TSqliteSummary summary = Export({in}, made);
  EXPECT_GT(summary.Added, 5);
  EXPECT_GT(summary.Failed, 0);  // the corpus has broken files
  MadeFromTrees(made, trees);
  const auto a = Contents(made), b = Contents(trees);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [table, rows] : a) {
    const auto& other = b.at(table);
    ASSERT_EQ(rows.size(), other.size()) << table;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], other[i]) << table << " row " << i + 1;
  }
  EXPECT_GT(a.at("peaks").size(), 0u);
  EXPECT_EQ(TArchiveDb(made).Check(), "ok");
}

TEST(ArchiveByRecord, AFileThatFailsHalfWayLeavesNoneOfItsRows) {
  const std::string sample = nvtest::ReadFile(kSample);
  // Cut in the middle of a record after many rows were read.
  const std::string cut = sample.substr(0, sample.size() * 2 / 3);
  {
    // (The fixture's point: record by record gives rows before the error.)
    auto root = TNVFObj::Create(nullptr);
    TMemoryStream s;
    s.LoadFromString(cut);
    int64_t rows = 0;
    EXPECT_ANY_THROW(ReadTableRecords(*root, s, TNVForm::Binary,
                                      [&](const TTableLayout&, const TRowValues&, const TRowPlace&) { ++rows; }));
    ASSERT_GT(rows, 10);
  }
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "a database brought up to date" : "a new database");
    nvtest::TempDir dir;
    nvtest::WriteFile(dir / "a.NVF", sample);
    nvtest::WriteFile(dir / "b cut.NVF", cut);
    nvtest::WriteFile(dir / "c.NVF", sample);
    const std::string db = dir / "d.sqlite";
    if (existing) {
      ASSERT_EQ(Export({dir / "a.NVF"}, db).Added, 1);
    }
    const TSqliteSummary summary = Export({dir / "a.NVF", dir / "b cut.NVF", dir / "c.NVF"}, db);
    EXPECT_EQ(summary.Failed, 1);
    EXPECT_EQ(summary.Added, existing ? 1 : 2);
    std::map<std::string, std::vector<std::string>> rows = Contents(db);
    ASSERT_EQ(rows.at("files").size(), 3u);
    // Every table's rows are those of a.NVF and c.NVF, the same for both.
    int64_t cutId = 0;
    for (const TArchiveFileRow& f : TArchiveDb(db).Files())
      if (f.Status == "failed") cutId = f.Id;
    ASSERT_GT(cutId, 0);
    for (const auto& [table, list] : rows) {
      if (table == "files" || table == "columns") continue;
      size_t ofCut = 0;
      for (const std::string& r : list) ofCut += r.rfind("i:" + std::to_string(cutId) + "|", 0) == 0;
      EXPECT_EQ(ofCut, 0u) << table;
      EXPECT_EQ(list.size() % 2, 0u) << table;
    }
    EXPECT_GT(rows.at("peaks").size(), 0u);
    EXPECT_EQ(TArchiveDb(db).Check(), "ok");
  }
}
