// The library's one safe output (support/SafeFile.h) and the one rule for
// the form of a file by its name, which every loader and saver follows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/types/NVFObju.h"
#include "support/FileUtl.h"
#include "support/SafeFile.h"
#include "support/SafeText.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

mode_t ModeOf(const std::string& name) {
  struct stat st;
  EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
  return st.st_mode & 07777;
}

void Write(TSafeFile& f, const std::string& text) {
  f.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace

TEST(SafeFile, TheFormOfAFileByItsName) {
  struct Case {
    const char* Name;
    TNVForm Form;
  };
  const Case cases[] = {
      {"a.ASC", TNVForm::Asc},      {"dir.x/a.asc", TNVForm::Asc},   {"a.json", TNVForm::Json},
      {"a.JSON", TNVForm::Json},    {"a.json.NVF", TNVForm::Binary}, {"a.NVF", TNVForm::Binary},
      {"dir.json/a", TNVForm::Binary}, {"a", TNVForm::Binary},
  };
  for (const Case& c : cases) EXPECT_EQ(FormOfFileName(c.Name), c.Form) << c.Name;
}

TEST(SafeFile, LoadFromFileAndSaveToFileTakeTheJsonForm) {
  nvtest::TempDir dir;
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  LoadFromFile(*f, kSample);
  // Saved by its name: the JSON document, as SaveJson writes it.
  ASSERT_TRUE(SaveToFile(*f, dir / "s.json"));
  TMemoryStream json;
  SaveJson(*f, json);
  EXPECT_EQ(nvtest::ReadFile(dir / "s.json"), json.ToString());
  // Loaded by its name: the records of the document, not a binary file.
  std::unique_ptr<TNVFObj> g = TNVFObj::Create(nullptr);
  LoadFromFile(*g, dir / "s.json");
  TMemoryStream binary;
  SaveTree(*g, binary, TNVForm::Binary);
  EXPECT_EQ(binary.ToString(), nvtest::ReadFile(kSample));
  // A fault of the document names the file.
  nvtest::WriteFile(dir / "bad.json", "{");
  try {
    LoadFromFile(*g, dir / "bad.json");
    ADD_FAILURE() << "no error";
  } catch (const EJsonError& e) {
    EXPECT_EQ(e.Place().File, dir / "bad.json");
  }
}

TEST(SafeFile, AReplacedFileKeepsItsPermissionBitsInEveryForm) {
  nvtest::TempDir dir;
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  LoadFromFile(*f, kSample);
  for (const char* name : {"out.json", "out.ASC", "out.NVF"}) {
    for (mode_t mode : {0640, 0600, 0444}) {
      nvtest::WriteFile(dir / name, "old");
      ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
      ASSERT_TRUE(SaveToFile(*f, dir / name));
      EXPECT_NE(nvtest::ReadFile(dir / name), "old");
      EXPECT_EQ(ModeOf(dir / name), mode) << name;
    }
  }
}

TEST(SafeFile, NothingIsReplacedUnasked) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "a.txt", "mine");
  try {
    TSafeFile f(dir / "a.txt", {.Replace = false});
    ADD_FAILURE() << "an existing file was taken";
  } catch (const EOutputExists& e) {
    EXPECT_EQ(e.Message(), "already exists; use --force to replace it");
    EXPECT_EQ(e.Place().File, dir / "a.txt");
  }
  // A file that appears while the output is written is not replaced either.
  {
    TSafeFile f(dir / "b.txt", {.Replace = false});
    Write(f, "new");
    nvtest::WriteFile(dir / "b.txt", "theirs");
    EXPECT_THROW(f.Commit(), EOutputExists);
  }
  EXPECT_EQ(nvtest::ReadFile(dir / "b.txt"), "theirs");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.txt", "b.txt"}));
  // Asked for: replaced.
  {
    TSafeFile f(dir / "a.txt", {.Replace = true});
    Write(f, "new");
    f.Commit();
  }
  EXPECT_EQ(nvtest::ReadFile(dir / "a.txt"), "new");
}

TEST(SafeFile, TemporaryNamesAndAnAbandonedOutput) {
  nvtest::TempDir dir;
  // The converter's names: NAME.TMP, and NAME.TMP1 when that is taken (and
  // left alone).
  nvtest::WriteFile(dir / "x.TMP", "someone's");
  {
    TSafeFile f(dir / "x.ASC", {.Replace = true, .Naming = TTempNaming::Numbered});
    EXPECT_EQ(f.TempName(), dir / "x.TMP1");
    Write(f, "abc");
    EXPECT_TRUE(f.CommitOrKeep());
  }
  EXPECT_EQ(nvtest::ReadFile(dir / "x.TMP"), "someone's");
  EXPECT_EQ(nvtest::ReadFile(dir / "x.ASC"), "abc");
  // Hidden names beside the destination; an output never committed goes.
  {
    TSafeFile f(dir / "y.csv", {.Replace = false});
    std::string temp = f.TempName();
    EXPECT_EQ(temp.rfind(dir / ".y.csv.", 0), 0u) << temp;
    EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
    Write(f, "half");
    EXPECT_TRUE(nvtest::Exists(temp));
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"x.ASC", "x.TMP"}));
}

// A destination whose name is near the file system's limit of 255 bytes
// still gets a hidden temporary file (its name cut, never inside a UTF-8
// character), which the leftovers' rule knows as that destination's.
TEST(SafeFile, TemporaryNamesOfLongNamesFit) {
  nvtest::TempDir dir;
  for (size_t length : {size_t{200}, size_t{241}, size_t{242}, size_t{255}}) {
    for (bool wide : {false, true}) {
      std::string name = wide ? std::string() : std::string(length - 4, 'a');
      while (wide && name.size() + 2 <= length - 4) name += "\xC3\xA9";  // é
      name += ".NVF";
      SCOPED_TRACE(std::to_string(name.size()) + (wide ? " bytes of é" : " bytes"));
      {
        TSafeFile f(dir / name, {.Replace = false});
        const std::string temp = ExtractFileName(f.TempName());
        EXPECT_LE(temp.size(), 255u);
        EXPECT_EQ(InvalidUtf8At(temp), std::string::npos);
        EXPECT_TRUE(IsHiddenTempName(dir / name, temp)) << temp;
        Write(f, "x");
        f.Commit();
      }
      EXPECT_EQ(nvtest::ReadFile(dir / name), "x");
      std::remove((dir / name).c_str());
    }
  }
  EXPECT_TRUE(dir.List().empty());
}
