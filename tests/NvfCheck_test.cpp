// nvf check: every file of the folders read and nothing written, one line
// per finding, the status of each file, the report and the exit status.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "nvf/Check.h"
#include "tests/NvfRun.h"
#include "tests/TestUtil.h"

namespace fs = std::filesystem;
using nvtest::Lines;
using nvtest::Nvf;
using nvtest::ParseCsv;
using nvtest::ReadFile;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";
const std::string kSmallAsc = std::string(NV_SOURCE_DIR) + "/fuzz/corpus/asc/NVA.ASC";

// The folders are made first, so a test can name a nested path in an empty temporary folder.
void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  nvtest::WriteFile(path, bytes);
}

// The sample without its last 10 bytes, so that the loader runs out of data. The sample has to be
// longer than that: size() - 10 is unsigned and would wrap round, and substr would then keep
// everything.
std::string Cut() {
  std::string bytes = ReadFile(kSample);
  return bytes.substr(0, bytes.size() - 10);
}

// A folder of good files of the three forms and a file that does not load.
void MakeArchive(const nvtest::TempDir& dir) {
  Put(dir / "in/a/good.NVF", ReadFile(kSample));
  Put(dir / "in/a/text.asc", ReadFile(kSmallAsc));
  Put(dir / "in/b/cut.NVF", Cut());
  Put(dir / "in/notes.txt", "not a data file");
  // The export names its output after the source, so this leaves in/b/sample.json, the third form.
  // ASSERT_EQ returns from the function on failure, which is why this helper has to return void.
  ASSERT_EQ(Nvf({"export", "--to", "json", "-o", dir / "in/b", kSample}).Status, 0);
}

// Every file and folder below dir, with its size.
std::vector<std::string> Listing(const std::string& dir) {
  // Names are kept relative to dir and sorted at the end, because the iterator gives entries in no
  // fixed order and two listings are compared as a whole.
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string() +
                    (e.is_regular_file() ? " " + std::to_string(e.file_size()) : std::string("/")));
  std::sort(names.begin(), names.end());
  return names;
}

// For lines from runs with several jobs, whose order depends on which file is finished first.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(NvfCheck, StatusOfAFileFromItsFindings) {
  using nvtool::TCheckStatus;
  // The status rests on Failure and on Loaded; kind and message are filler here.
  auto finding = [](bool failure) {
    nvtool::TCheckFinding f;
    f.Kind = "kind";
    f.Message = "message";
    f.Failure = failure;
    return f;
  };
  struct Case {
    bool Loaded;
    std::vector<bool> Findings;  // each one's Failure
    TCheckStatus Status, Strict;
  };
  // Strict turns plain findings into a failure and leaves the other states alone. One failing
  // finding outweighs the plain ones beside it, and a file that did not load has failed even with
  // no finding to say why.
  const Case cases[] = {
      {true, {}, TCheckStatus::Ok, TCheckStatus::Ok},
      {true, {false}, TCheckStatus::Findings, TCheckStatus::Failed},
      {true, {false, false}, TCheckStatus::Findings, TCheckStatus::Failed},
      {true, {false, true}, TCheckStatus::Failed, TCheckStatus::Failed},
      {false, {true}, TCheckStatus::Failed, TCheckStatus::Failed},
      {false, {}, TCheckStatus::Failed, TCheckStatus::Failed},
  };
  for (const Case& c : cases) {
    nvtool::TCheckResult r;
    r.Loaded = c.Loaded;
    for (bool failure : c.Findings) r.Findings.push_back(finding(failure));
    EXPECT_EQ(nvtool::CheckStatus(r, false), c.Status) << c.Loaded << " " << c.Findings.size();
    EXPECT_EQ(nvtool::CheckStatus(r, true), c.Strict) << c.Loaded << " " << c.Findings.size();
  }
  EXPECT_STREQ(nvtool::CheckStatusName(TCheckStatus::Ok), "ok");
  EXPECT_STREQ(nvtool::CheckStatusName(TCheckStatus::Findings), "findings");
  EXPECT_STREQ(nvtool::CheckStatusName(TCheckStatus::Failed), "failed");
}

TEST(NvfCheck, AFolderOfGoodAndBrokenFilesWritesNothing) {
  nvtest::TempDir dir;
  MakeArchive(dir);
  std::vector<std::string> before = Listing(dir / "in");
  // The cut file and the missing path fail the run with either option, so both rounds expect the
  // same lines, rows and status.
  for (const char* strict : {"--keep-going", "--strict"}) {
    // The report lies beside the checked folder, not in it, so that the listing of in can stay
    // equal to the one taken before.
    nvtest::TNvfRun r = Nvf({"check", strict, "-j", "2", "--report", dir / "r.csv", dir / "in", dir / "none.NVF"});
    EXPECT_EQ(r.Status, 1) << strict;
    std::vector<std::string> out = Lines(r.Out);
    // Standard output carries the finding alone; the missing path and the summary go to standard
    // error.
    ASSERT_EQ(out.size(), 1u) << r.Out;
    // rfind(text, 0) == 0 tests for a prefix. The rest of the line holds an offset and a record
    // that are not fixed here.
    EXPECT_EQ(out[0].rfind("nvf: " + dir / "in/b/cut.NVF" + ": Stream read error (offset ", 0), 0u) << out[0];
    EXPECT_NE(out[0].find(", record "), std::string::npos) << out[0];
    std::vector<std::string> err = Lines(r.Err);
    ASSERT_EQ(err.size(), 2u) << r.Err;
    EXPECT_EQ(err[0], "nvf: " + dir / "none.NVF" + ": No such file or directory");
    EXPECT_EQ(err[1].rfind("nvf check: 3 ok, 0 with findings, 2 failed; ", 0), 0u) << err[1];
    EXPECT_EQ(Listing(dir / "in"), before);

    std::vector<std::vector<std::string>> rows = ParseCsv(ReadFile(dir / "r.csv"));
    // The header, the missing path and four data files. The .txt file found in the folder gets no
    // row and is not counted in the summary either.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"source", "status", "kind", "message", "bytes", "ms"}));
    // The path that does not exist comes before the files, which follow in path order although two
    // were checked at a time.
    EXPECT_EQ(rows[1], (std::vector<std::string>{dir / "none.NVF", "failed", "", "No such file or directory", "0", "0"}));
    EXPECT_EQ(rows[2][0], dir / "in/a/good.NVF");
    EXPECT_EQ(rows[2][1], "ok");
    EXPECT_EQ(rows[2][4], std::to_string(ReadFile(kSample).size()));
    EXPECT_EQ(rows[3][0], dir / "in/a/text.asc");
    EXPECT_EQ(rows[4][0], dir / "in/b/cut.NVF");
    EXPECT_EQ(rows[4][1], "failed");
    EXPECT_EQ(rows[4][2], "load-error");
    // The line on the console and the report row have to carry the same message.
    EXPECT_EQ("nvf: " + rows[4][0] + ": " + rows[4][3], out[0]);
    EXPECT_EQ(rows[5][0], dir / "in/b/sample.json");
    EXPECT_EQ(rows[5][1], "ok");
    for (const auto& row : rows) EXPECT_EQ(row.size(), 6u);
    // Removed so that the rows read in the second round can only come from the second run.
    fs::remove(dir / "r.csv");
  }
  // Good files only: status 0, with --strict too.
  for (const char* strict : {"--keep-going", "--strict"}) {
    // Two files from the folder and one named directly make the 3 ok.
    nvtest::TNvfRun r = Nvf({"check", strict, dir / "in/a", dir / "in/b/sample.json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(Lines(r.Err).at(0).rfind("nvf check: 3 ok, 0 with findings, 0 failed; ", 0), 0u) << r.Err;
  }
}

TEST(NvfCheck, FailFastAndJobs) {
  nvtest::TempDir dir;
  Put(dir / "a_cut.NVF", Cut());
  Put(dir / "b.NVF", ReadFile(kSample));
  Put(dir / "c.NVF", ReadFile(kSample));
  // With one job and files taken in path order, a_cut.NVF is first, so its failure leaves exactly
  // b and c not started. With more jobs that number could vary.
  nvtest::TNvfRun r = Nvf({"check", "-j1", "--fail-fast", "--report", dir / "r.csv", dir.Path()});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(Lines(r.Err).at(0).rfind("nvf check: 0 ok, 0 with findings, 1 failed, 2 not started; ", 0), 0u) << r.Err;
  std::vector<std::vector<std::string>> rows = ParseCsv(ReadFile(dir / "r.csv"));
  // The header and three files: one that was not started still has its row.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3][1], "skipped");
  EXPECT_EQ(rows[3][3], "not started after a failure (--fail-fast)");
  // Two at a time find what one finds.
  nvtest::TNvfRun one = Nvf({"check", "-j", "1", dir.Path()});
  nvtest::TNvfRun two = Nvf({"check", "-j", "2", dir.Path()});
  EXPECT_EQ(one.Status, 1);
  EXPECT_EQ(two.Status, 1);
  EXPECT_EQ(Sorted(Lines(one.Out)), Sorted(Lines(two.Out)));
  // Usage errors.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check"}, {"check", "-j", "0", "x"}, {"check", "--fail-fast", "--keep-going", "x"}, {"check", "--to", "asc", "x"}}) {
    nvtest::TNvfRun u = Nvf(args);
    EXPECT_EQ(u.Status, 2) << args.size();
    EXPECT_NE(u.Err.find("usage: nvf check"), std::string::npos) << u.Err;
  }
}

TEST(NvfCheck, FindingsAreListedAndFailOnlyWithStrict) {
  nvtest::TempDir dir;
  // Bytes after a block of identifier 0: the loader stops there, the file loads.
  Put(dir / "trailing.NVF", ReadFile(kSample) + std::string("\0\0\0\0junk", 8));
  Put(dir / "good.NVF", ReadFile(kSample));
  struct Case {
    const char* Option;
    int Status;
    const char* Row;
    const char* Summary;
  };
  // The same finding is counted under "with findings" or under "failed", never under both, and the
  // exit status follows that choice.
  const Case cases[] = {
      {"--keep-going", 0, "findings", "nvf check: 1 ok, 1 with findings, 0 failed; "},
      {"--strict", 1, "failed", "nvf check: 1 ok, 0 with findings, 1 failed; "},
  };
  for (const Case& c : cases) {
    fs::remove(dir / "r.csv");
    nvtest::TNvfRun r = Nvf({"check", c.Option, "--report", dir / "r.csv", dir / "good.NVF", dir / "trailing.NVF"});
    EXPECT_EQ(r.Status, c.Status) << c.Option;
    std::vector<std::string> out = Lines(r.Out);
    ASSERT_EQ(out.size(), 1u) << r.Out;
    EXPECT_EQ(out[0].rfind("nvf: " + dir / "trailing.NVF" + ": ", 0), 0u) << out[0];
    char offset[32];
    // The extra block starts right where the sample ends, so the offset told is the sample's size,
    // in capital hexadecimal digits.
    std::snprintf(offset, sizeof offset, "(offset 0x%zX)", ReadFile(kSample).size());
    EXPECT_NE(out[0].find(offset), std::string::npos) << out[0];
    EXPECT_EQ(Lines(r.Err).at(0).rfind(c.Summary, 0), 0u) << r.Err;
    std::vector<std::vector<std::string>> rows = ParseCsv(ReadFile(dir / "r.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1], "ok");
    EXPECT_EQ(rows[2][1], c.Row);
    EXPECT_EQ(rows[2][2], "trailing-bytes");
    // Source and message of the row, put together, are the console line again.
    EXPECT_EQ("nvf: " + rows[2][0] + ": " + rows[2][3], out[0]);
  }
}

TEST(NvfCheck, FileBytesInLinesAndReportAreSafeUtf8) {
  nvtest::TempDir dir;
  // A block whose identifier holds an 8-bit CSI and a windows-1252 letter
  // after the last record, and a file named in windows-1252 that does not load.
  Put(dir / "csi.NVF", ReadFile(kSample) + "\x9B" "2J\xFC" + std::string(12, '\x01'));
  Put(dir / "M\xFCller.NVF", Cut());
  nvtest::TNvfRun r = Nvf({"check", "--report", dir / "r.csv", dir / "csi.NVF", dir / "M\xFCller.NVF"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(nvtest::IsShowableUtf8(r.Out, "\n")) << r.Out;
  EXPECT_TRUE(nvtest::IsShowableUtf8(r.Err, "\n")) << r.Err;
  // The byte FC is u with diaeresis in windows-1252, which is C3 BC in UTF-8. The name is shown
  // converted, not as the raw byte.
  EXPECT_NE(r.Out.find("nvf: " + dir / "M\xC3\xBCller.NVF: "), std::string::npos) << r.Out;
  std::string report = ReadFile(dir / "r.csv");
  EXPECT_TRUE(nvtest::IsShowableUtf8(report, "\r\n")) << report;
  std::vector<std::vector<std::string>> rows = ParseCsv(report);
  ASSERT_EQ(rows.size(), 3u) << report;
  // The name may stand in either row, so this check does not depend on how the two files are
  // sorted.
  EXPECT_TRUE(rows[1][0] == dir / "M\xC3\xBCller.NVF" || rows[2][0] == dir / "M\xC3\xBCller.NVF") << report;
}
