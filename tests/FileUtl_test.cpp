// File-name helpers of the file save: temporary names and the rename report.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "support/FileUtl.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

// One row of the table below: a file name, the new extension with its own period, and the expected
// name.
struct ExtCase {
  std::string Name;
  std::string Ext;
  std::string Result;
};

// The extension starts at the last period after the last "\\", "/" or ":". With no such period the
// new one is appended, and an empty one just strips the old: "DATA.NVF" becomes "DATA".
TEST(FileUtlChangeFileExtension, ReplacesOrAppends) {
  const ExtCase cases[] = {
      {"DATA.NVF", ".TMP", "DATA.TMP"},
      {"DATA", ".TMP", "DATA.TMP"},
      {"ARCHIVE.2001\\DATA", ".TMP", "ARCHIVE.2001\\DATA.TMP"},  // "." of a directory
      {"C:DATA.ASC", ".TMP", "C:DATA.TMP"},
      {"C:.", ".TMP", "C:.TMP"},
      {"./old.dir/file", ".TMP", "./old.dir/file.TMP"},         // "/" separates too
      {"/tmp/x.y/DATA.nvf", ".ASC", "/tmp/x.y/DATA.ASC"},
      {"a.b.c", ".TMP", "a.b.TMP"},                              // the last "."
      {".hidden", ".TMP", ".TMP"},
      {"dir\\.x", ".TMP", "dir\\.TMP"},
      {"name.", ".TMP", "name.TMP"},
      {"C:", ".TMP", "C:.TMP"},
      {"", ".TMP", ".TMP"},
      {"DATA.NVF", "", "DATA"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChangeFileExtension(c.Name, c.Ext), c.Result) << c.Name << " + " << c.Ext;
}

// The result keeps its period and is upper case, so "x.asc" gives ".ASC". A period in a folder
// name does not count, and a name without an extension gives an empty string.
TEST(FileUtlUpperExtension, FromTheLastComponent) {
  EXPECT_EQ(UpperExtension("x.asc"), ".ASC");
  EXPECT_EQ(UpperExtension("dir.asc\\x"), "");
  EXPECT_EQ(UpperExtension("dir.asc/x"), "");
  EXPECT_EQ(UpperExtension("C:x.Nvf"), ".NVF");
  EXPECT_EQ(UpperExtension("x"), "");
}

TEST(FileUtlExtractFileName, WithoutDirectory) {
  EXPECT_EQ(ExtractFileName("a/b/c.NVF"), "c.NVF");
  EXPECT_EQ(ExtractFileName("a\\b.NVF"), "b.NVF");
  // A drive colon ends the folder part just as a slash does.
  EXPECT_EQ(ExtractFileName("C:b.NVF"), "b.NVF");
  EXPECT_EQ(ExtractFileName("b.NVF"), "b.NVF");
}

TEST(FileUtlRenameFileReport, RenamesSilently) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "a.TMP", "data");
  // RenameFileReport prints its report to standard output itself. Each capture has to be ended by
  // GetCapturedStdout before another can start.
  testing::internal::CaptureStdout();
  bool ok = RenameFileReport(dir / "a.TMP", dir / "a.NVF");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(nvtest::Exists(dir / "a.TMP"));
  EXPECT_EQ(nvtest::ReadFile(dir / "a.NVF"), "data");
}

TEST(FileUtlRenameFileReport, MissingFileReportsErrorNumber) {
  nvtest::TempDir dir;
  std::string from = dir / "missing.TMP", to = dir / "missing.NVF";
  testing::internal::CaptureStdout();
  bool ok = RenameFileReport(from, to);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  // Number 2 is ENOENT, the system's error for a file that does not exist.
  EXPECT_EQ(out, "Error renaming file " + from + " to " + to + " ErID:2\n");
  EXPECT_FALSE(nvtest::Exists(to));
}

TEST(FileUtlRenameFileReport, TargetThatCannotBeReplacedIsReported) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "a.TMP", "data");
  std::string target = dir / "sub";
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  nvtest::WriteFile(target + "/inside", "x");  // a non-empty directory
  testing::internal::CaptureStdout();
  bool ok = RenameFileReport(dir / "a.TMP", target);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  // The text is compared only up to "ErID:", so the test does not depend on which error number the
  // system gives for this target.
  EXPECT_EQ(out.rfind("Error renaming file " + (dir / "a.TMP") + " to " + target + " ErID:", 0), 0u) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(nvtest::ReadFile(dir / "a.TMP"), "data");  // source left in place
}

}  // namespace
