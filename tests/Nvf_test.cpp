// The nvf program: its command line, outputs that never replace a file
// unasked, errors as one line with the place, and the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "tests/NvfRun.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

using TRun = nvtest::TNvfRun;
using nvtest::Lines;
using nvtest::Nvf;

}  // namespace

TEST(Nvf, HelpVersionAndUsageErrors) {
  TRun help = Nvf({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("usage: nvf"), std::string::npos);
  EXPECT_NE(help.Out.find("export"), std::string::npos);
  EXPECT_EQ(help.Err, "");
  TRun version = Nvf({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("nvf ", 0), 0u);
  TRun sub = Nvf({"help", "export"});
  EXPECT_EQ(sub.Status, 0);
  EXPECT_EQ(sub.Out.rfind("usage: nvf export", 0), 0u);
  EXPECT_EQ(Nvf({"export", "--help"}).Out, sub.Out);

  struct Case {
    std::vector<std::string> Args;
    const char* Says;
  };
  const Case usage[] = {
      {{}, "usage: nvf"},
      {{"frobnicate"}, "'frobnicate' is not a command"},
      {{"export", kSample}, "--to json, --to csv or --to sqlite is required"},
      {{"export", "--to", "xml", kSample}, "--to takes json, csv or sqlite, not xml"},
      {{"export", "--to", "sqlite", kSample}, "--to sqlite needs -o ARCHIVE.sqlite"},
      {{"export", "--to", "sqlite", "-o", "-", kSample}, "--to sqlite needs -o ARCHIVE.sqlite"},
      {{"export", "--to", "sqlite", "-o", "a.sqlite"}, "no PATH given"},
      {{"export", "--to", "csv", "--prune", kSample}, "--prune is for --to sqlite"},
      {{"export", "--to", "json"}, "no FILE given"},
      {{"export", "--to"}, "option --to needs a value"},
      {{"export", "--to", "json", "--frob", kSample}, "unknown option --frob"},
      {{"export", "--to", "json", "-o", "-", kSample, kSample}, "-o - writes one file to standard output"},
      {{"export", "--to", "json", "-o", "/no/such/dir", kSample}, "-o /no/such/dir: no such folder"},
      {{"import", "--force=yes", "x.json"}, "option --force takes no value"},
      {{"help", "nothing"}, "no command nothing"},
  };
  for (const Case& c : usage) {
    TRun r = Nvf(c.Args);
    EXPECT_EQ(r.Status, 2) << c.Says;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "") << c.Says;
  }
}

TEST(Nvf, CsvTablesOfTwoFilesShareOneHeader) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "a.NVF", nvtest::ReadFile(kSample));
  nvtest::WriteFile(dir / "b.NVF", nvtest::ReadFile(kSample));
  TRun r = Nvf({"export", "--to", "csv", "-o", dir.Path(), dir / "a.NVF", dir / "b.NVF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  std::vector<std::string> peaks = Lines(nvtest::ReadFile(dir / "peaks.csv"));
  ASSERT_EQ(peaks.size(), 1u + 2 * 4);  // header, then four peaks of each file
  EXPECT_EQ(peaks[0].rfind("file,record,sample,X1 [min],", 0), 0u) << peaks[0];
  EXPECT_EQ(peaks[1].rfind(dir / "a.NVF" + ",\"NVA \"\"Std 1\"\" > NVM > NVP > NVPR #1\",Std 1,0.8,", 0), 0u)
      << peaks[1];
  EXPECT_EQ(peaks[5].rfind(dir / "b.NVF", 0), 0u);
  for (const std::string& line : peaks) EXPECT_EQ(line.back(), '\r');  // CR LF records
  // No temporary file is left beside the tables.
  for (const std::string& name : dir.List()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(Nvf, ExistingOutputsAreReplacedOnlyWithForce) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "peaks.csv", "mine");
  TRun r = Nvf({"export", "--to", "csv", "-o", dir.Path(), kSample});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("nvf: " + dir / "peaks.csv" + ": already exists; use --force to replace it"), std::string::npos)
      << r.Err;
  EXPECT_EQ(nvtest::ReadFile(dir / "peaks.csv"), "mine");
  r = Nvf({"export", "--to", "csv", "--force", "-o", dir.Path(), kSample});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(nvtest::ReadFile(dir / "peaks.csv"), "mine");
}

TEST(Nvf, AFileThatFailsIsReportedWithItsPlaceAndTheOthersGoOn) {
  nvtest::TempDir dir;
  std::string bytes = nvtest::ReadFile(kSample);
  nvtest::WriteFile(dir / "cut.NVF", bytes.substr(0, bytes.size() - 10));
  nvtest::WriteFile(dir / "good.NVF", bytes);
  TRun r = Nvf({"export", "--to", "csv", "-o", dir.Path(), dir / "cut.NVF", dir / "good.NVF", dir / "none.NVF"});
  EXPECT_EQ(r.Status, 1);
  std::vector<std::string> errors = Lines(r.Err);
  ASSERT_EQ(errors.size(), 2u) << r.Err;
  EXPECT_EQ(errors[0].rfind("nvf: " + dir / "cut.NVF" + ": Stream read error (offset ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find(", record "), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], "nvf: " + dir / "none.NVF" + ": Cannot open file " + dir / "none.NVF");
  // The good file's rows are there, the cut file's are not.
  std::string peaks = nvtest::ReadFile(dir / "peaks.csv");
  EXPECT_NE(peaks.find("good.NVF"), std::string::npos);
  EXPECT_EQ(peaks.find("cut.NVF"), std::string::npos);
}

TEST(Nvf, JsonExportAndImportGiveTheSameBytes) {
  nvtest::TempDir dir;
  std::string binary = nvtest::ReadFile(kSample);
  nvtest::WriteFile(dir / "s.NVF", binary);
  TRun r = Nvf({"export", "--to", "json", dir / "s.NVF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string json = nvtest::ReadFile(dir / "s.json");
  EXPECT_EQ(json.rfind("{\n  \"format\": \"nvf-json\",\n", 0), 0u);
  // The text form is a source too, and "-" writes to standard output.
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  LoadFromFile(*f, kSample);
  ASSERT_TRUE(SaveToFile(*f, dir / "t.ASC"));
  r = Nvf({"export", "--to", "json", "-o", "-", dir / "t.ASC"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out.rfind("{\n", 0), 0u);
  // Back to binary: the same bytes, into another folder.
  nvtest::TempDir out;
  r = Nvf({"import", "-o", out.Path(), dir / "s.json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(nvtest::ReadFile(out / "s.NVF"), binary);
  // Beside its source the import would replace s.NVF: refused, then forced.
  r = Nvf({"import", dir / "s.json"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "nvf: " + dir / "s.NVF" + ": already exists; use --force to replace it\n");
  EXPECT_EQ(Nvf({"import", "--force", dir / "s.json"}).Status, 0);
  EXPECT_EQ(nvtest::ReadFile(dir / "s.NVF"), binary);
}

TEST(Nvf, AFailedImportLeavesNothingBehind) {
  nvtest::TempDir dir;
  TRun r = Nvf({"export", "--to", "json", "-o", dir.Path(), kSample});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string json = nvtest::ReadFile(dir / "sample.json");
  size_t at = json.find("\"PeakName\": \"Glycine\"");
  ASSERT_NE(at, std::string::npos);
  json.replace(at, 21, "\"PeakName\": 7");
  nvtest::WriteFile(dir / "bad.json", json);
  r = Nvf({"import", dir / "bad.json"});
  EXPECT_EQ(r.Status, 1);
  std::vector<std::string> errors = Lines(r.Err);
  ASSERT_EQ(errors.size(), 1u) << r.Err;
  EXPECT_EQ(errors[0].rfind("nvf: " + dir / "bad.json" + ": JSON line ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("field PeakName"), std::string::npos) << errors[0];
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"bad.json", "sample.json"}));
}
