// The archive database's own rules, below the command: the SHA-256 helper,
// the text of a file's name in files.path, what an existing file is taken
// for, and that a file already put by another run is not put twice.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>

#include "TestUtil.h"
#include "records/archive/NVDigest.h"
#include "records/io/NVTreeIO.h"
#include "records/sqlite/NVArchiveDb.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "support/SafeText.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

int64_t Count(const std::string& db, const std::string& sql) {
  sqlite3* h = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(h);
  return n;
}

}  // namespace

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// files.path: valid UTF-8 for any name, and the name back from it; two
// names never share a text (a name that reads like an escape is escaped).
TEST(ArchiveDb, APathTextIsUtf8AndGivesItsNameBack) {
  const struct {
    std::string Name, Text;
  } cases[] = {
      {"/data/run 1/a.NVF", "/data/run 1/a.NVF"},
      {"/data/Messung \xC3\xBC.NVF", "/data/Messung \xC3\xBC.NVF"},  // UTF-8 as it is
      {"/data/caf\xE9.NVF", "/data/caf\\xE9.NVF"},                // windows-1252 byte
      {"/data/caf\\xE9.NVF", "/data/caf\\\\xE9.NVF"},            // the same text, typed
      {"/data/back\\slash.NVF", "/data/back\\\\slash.NVF"},
      {"/data/end\xC3", "/data/end\\xC3"},                          // a character cut short
      {"/data/\xC0\xAF.NVF", "/data/\\xC0\\xAF.NVF"},            // an overlong form
      {"/data/\xED\xA0\x80.NVF", "/data/\\xED\\xA0\\x80.NVF"},  // a surrogate
      {"", ""},
  };
  std::set<std::string> texts;
  for (const auto& c : cases) {
    const std::string text = ArchivePathText(c.Name);
    EXPECT_EQ(text, c.Text) << c.Name;
    EXPECT_EQ(InvalidUtf8At(text), std::string::npos) << c.Name;
    EXPECT_EQ(ArchivePathName(text), c.Name) << c.Name;
    EXPECT_TRUE(texts.insert(text).second) << c.Name;
  }
}

TEST(ArchiveDb, WhatAnExistingFileIsTakenFor) {
  nvtest::TempDir dir;
  struct Case {
    const char* Name;
    std::string Bytes;
    TArchiveDb::TContent Content;
  };
  const Case cases[] = {
      {"empty", "", TArchiveDb::TContent::NotAnArchive},
      {"text", "file,record,sample\r\n", TArchiveDb::TContent::NotAnArchive},
      {"nvf", nvtest::ReadFile(kSample), TArchiveDb::TContent::NotAnArchive},
  };
  for (const Case& c : cases) {
    nvtest::WriteFile(dir / c.Name, c.Bytes);
    TArchiveDb db(dir / c.Name);
    EXPECT_EQ(db.Content(), c.Content) << c.Name;
    EXPECT_EQ(nvtest::ReadFile(dir / c.Name), c.Bytes) << c.Name;  // looked at, not written
  }
  // A database of another program.
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "other.sqlite").c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE files(id)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    EXPECT_EQ(TArchiveDb(dir / "other.sqlite").Content(), TArchiveDb::TContent::NotAnArchive);
  }
  // An archive, and one of other tables (another version's).
  nvtest::WriteFile(dir / "a.sqlite", "");
  {
    TArchiveDb db(dir / "a.sqlite");
    db.Create(false);
    EXPECT_EQ(db.Content(), TArchiveDb::TContent::Archive);
    db.Finish();
  }
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "a.sqlite").c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "PRAGMA user_version=7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    TArchiveDb db(dir / "a.sqlite");
    EXPECT_EQ(db.Content(), TArchiveDb::TContent::OtherLayout);
    db.Rebuild();
    EXPECT_EQ(db.Content(), TArchiveDb::TContent::Archive);
    EXPECT_EQ(db.Check(), "ok");
  }
}

TEST(ArchiveDb, AVersionPutAlreadyIsNotPutAgain) {
  nvtest::TempDir dir;
  const std::string file = dir / "a.sqlite";
  nvtest::WriteFile(file, "");
  auto root = TNVFObj::Create(nullptr);
  LoadFromFile(*root, kSample);
  TArchiveDb db(file);
  db.Create(false);
  TArchiveFileVersion v{"x.NVF", 10, "2026-01-01T00:00:00.000000000Z", Sha256Hex("x")};
  int64_t records = 0;
  ASSERT_TRUE(db.Put(v, root.get(), "", records));
  const int64_t rows = records;
  EXPECT_GT(rows, 0);
  // What another run put meanwhile: nothing written.
  EXPECT_FALSE(db.Put(v, root.get(), "", records));
  EXPECT_EQ(Count(file, "SELECT count(*) FROM peaks"), 4);
  // Another content: the same file row, its rows replaced.
  v.Sha256 = Sha256Hex("y");
  ASSERT_TRUE(db.Put(v, root.get(), "", records));
  EXPECT_EQ(records, rows);
  EXPECT_EQ(Count(file, "SELECT count(*) FROM peaks"), 4);
  EXPECT_EQ(Count(file, "SELECT max(id) FROM files"), 1);
  // It fails now: its rows go, its message stays.
  v.Sha256 = Sha256Hex("z");
  ASSERT_TRUE(db.Put(v, nullptr, "bad block (offset 12)", records));
  EXPECT_EQ(records, 0);
  EXPECT_EQ(Count(file, "SELECT count(*) FROM peaks"), 0);
  EXPECT_EQ(Count(file, "SELECT count(*) FROM files WHERE status = 'failed' AND message = 'bad block (offset 12)'"), 1);
  db.Remove(db.Find("x.NVF")->Id);
  EXPECT_FALSE(db.Find("x.NVF"));
  EXPECT_EQ(db.Check(), "ok");
}

// Each peak has one row in peak_details, with its own sample's and method's
// fields, where samples share a name (replicate injections).
TEST(ArchiveDb, PeakDetailsHasARowPerPeak) {
  nvtest::TempDir dir;
  const std::string file = dir / "a.sqlite";
  nvtest::WriteFile(file, "");
  auto root = TNVFObj::Create(nullptr);
  for (double amount : {1.5, 2.5}) {
    auto* a = static_cast<TNVAObj*>(root->CreateChild(NVAID));
    a->SetSampleName("Std 1");
    a->SetAmount(amount);
    TNVObj* peaks = a->CreateChild(NVMID)->CreateChild(NVPID);
    for (int i = 0; i < (amount < 2 ? 2 : 3); ++i) peaks->CreateChild(NVPRID);
  }
  TArchiveDb db(file);
  db.Create(false);
  int64_t records = 0;
  ASSERT_TRUE(db.Put(TArchiveFileVersion{"r.NVF", 10, "2026-01-01T00:00:00.000000000Z", Sha256Hex("r")}, root.get(), "",
                     records));
  EXPECT_EQ(Count(file, "SELECT count(*) FROM peaks"), 5);
  EXPECT_EQ(Count(file, "SELECT count(*) FROM peak_details"), 5);
  EXPECT_EQ(Count(file, "SELECT count(*) FROM peak_details WHERE \"sample.Amount\" = 2.5"), 3);
  // Each method's fields reach the peaks below it, and only those.
  EXPECT_EQ(Count(file, "SELECT count(*) FROM peak_details AS d JOIN peaks AS p USING (file_id, key) "
                        "JOIN methods AS m ON m.file_id = p.file_id AND m.key = p.method_key "
                        "JOIN samples AS s ON s.file_id = p.file_id AND s.key = p.sample_key "
                        "WHERE m.parent_key = s.key AND d.\"sample.Amount\" = s.Amount"),
            5);
  EXPECT_EQ(db.Check(), "ok");
}
