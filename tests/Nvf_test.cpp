// The nvf program: its command line, outputs that never replace a file
// unasked, errors as one line with the place, and the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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
      {{"export", "--to", "csv", "--compact", kSample}, "--compact is for --to json"},
      {{"export", "--to", "json"}, "no FILE given"},
      {{"export", "--to"}, "option --to needs a value"},
      {{"export", "--to", "json", "--frob", kSample}, "unknown option --frob"},
      {{"export", "--to", "json", "-o", "-", kSample, kSample}, "-o - writes one file to standard output"},
      {{"export", "--to", "json", "-o", "", kSample}, "-o takes a folder, or - for standard output"},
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
  std::string summary;
  EXPECT_EQ(nvtest::BeforeSummary(r.Err, "nvf export", &summary), "");
  EXPECT_EQ(summary.rfind("nvf export: 2 read, 0 failed; 31.5 KiB in, ", 0), 0u) << summary;
  EXPECT_EQ(summary.substr(summary.rfind("; ")), "; 40 tables written") << summary;
  std::vector<std::string> peaks = Lines(nvtest::ReadFile(dir / "peaks.csv"));
  ASSERT_EQ(peaks.size(), 1u + 2 * 4);  // header, then four peaks of each file
  EXPECT_EQ(peaks[0].rfind("file,record,sample,key,parent_key,sample_key,method_key,X1 [min],", 0), 0u) << peaks[0];
  // The peak is the file's 11th record, under the peaks record (10), the
  // sample (1) and the method (5).
  EXPECT_EQ(peaks[1].rfind(dir / "a.NVF" + ",\"NVA \"\"Std 1\"\" > NVM > NVP > NVPR\",Std 1,11,10,1,5,0.8,", 0), 0u)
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
  std::vector<std::string> errors = Lines(nvtest::BeforeSummary(r.Err, "nvf export"));
  ASSERT_EQ(errors.size(), 2u) << r.Err;
  // A missing operand is told before any file is read, as nvf convert does.
  EXPECT_EQ(errors[0], "nvf: " + dir / "none.NVF" + ": No such file or directory");
  EXPECT_EQ(errors[1].rfind("nvf: " + dir / "cut.NVF" + ": Stream read error (offset ", 0), 0u) << errors[1];
  EXPECT_NE(errors[1].find(", record "), std::string::npos) << errors[1];
  // The good file's rows are there, the cut file's are not.
  std::string peaks = nvtest::ReadFile(dir / "peaks.csv");
  EXPECT_NE(peaks.find("good.NVF"), std::string::npos);
  EXPECT_EQ(peaks.find("cut.NVF"), std::string::npos);
}

// A file whose rows have gone out to the tables in blocks when it turns out
// that reading it record by record cannot give its tree's rows: its rows
// are taken back and come from the tree, or not at all when it cannot be
// read; a table made for it alone goes.
TEST(Nvf, CsvRowsOfAFileReadAgainThroughItsTreeAreNotDoubled) {
  nvtest::TempDir dir;
  // Enough peaks for several blocks of rows, then language texts out of
  // their order (the text form keeps it; the tree sorts them).
  std::string asc = "NVA begin\r\n  NVM begin\r\n    NVP begin\r\n";
  const int kPeaks = 20000;
  for (int i = 0; i < kPeaks; ++i) asc += "      NVPR begin\r\n        PeakName=P" + std::to_string(i) + "\r\n      end\r\n";
  asc += "    end\r\n  end\r\nend\r\n";
  const std::string sorted = nvtest::CrLf({"LNG begin", "  LNGT begin", "    TextName=B", "  end", "  LNGT begin",
                                          "    TextName=A", "  end", "end"});
  nvtest::WriteFile(dir / "big.ASC", asc + sorted);
  nvtest::WriteFile(dir / "small.NVF", nvtest::ReadFile(kSample));
  TRun r = Nvf({"export", "--to", "csv", "-o", dir / "t", dir / "small.NVF", dir / "big.ASC"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> peaks = Lines(nvtest::ReadFile(dir / "t/peaks.csv"));
  ASSERT_EQ(peaks.size(), 1u + 4 + kPeaks);
  EXPECT_NE(peaks[5].find("NVA > NVM > NVP > NVPR,"), std::string::npos) << peaks[5];
  EXPECT_NE(peaks.back().find("NVPR #20000,"), std::string::npos) << peaks.back();
  std::vector<std::string> texts = Lines(nvtest::ReadFile(dir / "t/language_texts.csv"));
  ASSERT_EQ(texts.size(), 1u + 3 + 2);
  EXPECT_NE(texts[4].find("LNG > LNGT,,"), std::string::npos) << texts[4];
  EXPECT_NE(texts[4].find(",,,A,"), std::string::npos) << texts[4];  // no sample or method above it

  // Cut short, and first: none of its rows, and the tables it made go (the
  // small file's come anew).
  {
    auto f = TNVFObj::Create(nullptr);
    TMemoryStream in, out;
    in.LoadFromString(asc);
    LoadTree(*f, in, TNVForm::Asc);
    SaveTree(*f, out, TNVForm::Binary);
    nvtest::WriteFile(dir / "cut.NVF", out.ToString().substr(0, out.ToString().size() - 10));
  }
  r = Nvf({"export", "--to", "csv", "-o", dir / "c", dir / "cut.NVF", dir / "small.NVF"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err.rfind("nvf: " + dir / "cut.NVF" + ": Stream read error (offset ", 0), 0u) << r.Err;
  TRun alone = Nvf({"export", "--to", "csv", "-o", dir / "a", dir / "small.NVF"});
  ASSERT_EQ(alone.Status, 0) << alone.Err;
  EXPECT_EQ(nvtest::ReadFile(dir / "c/peaks.csv"), nvtest::ReadFile(dir / "a/peaks.csv"));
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
  EXPECT_EQ(nvtest::BeforeSummary(r.Err, "nvf import"),
            "nvf: " + dir / "s.NVF" + ": already exists; use --force to replace it\n");
  EXPECT_EQ(Nvf({"import", "--force", dir / "s.json"}).Status, 0);
  EXPECT_EQ(nvtest::ReadFile(dir / "s.NVF"), binary);
  // Compact: one line, the same file back.
  nvtest::TempDir compact;
  r = Nvf({"export", "--to", "json", "--compact", "-o", compact.Path(), dir / "s.NVF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string one = nvtest::ReadFile(compact / "s.json");
  EXPECT_EQ(one.rfind("{\"format\":\"nvf-json\",\"version\":1,\"records\":[{\"type\":", 0), 0u) << one.substr(0, 80);
  EXPECT_EQ(one.find('\n'), one.size() - 1);
  EXPECT_LT(one.size(), json.size());
  r = Nvf({"import", compact / "s.json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(nvtest::ReadFile(compact / "s.NVF"), binary);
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
  std::vector<std::string> errors = Lines(nvtest::BeforeSummary(r.Err, "nvf import"));
  ASSERT_EQ(errors.size(), 1u) << r.Err;
  EXPECT_EQ(errors[0].rfind("nvf: " + dir / "bad.json" + ": JSON line ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("field PeakName"), std::string::npos) << errors[0];
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"bad.json", "sample.json"}));
}

TEST(Nvf, EditedJsonThroughImportAndCheck) {
  nvtest::TempDir dir;
  ASSERT_EQ(Nvf({"export", "--to", "json", "-o", dir.Path(), kSample}).Status, 0);
  const std::string json = nvtest::ReadFile(dir / "sample.json");
  auto edited = [&](const std::string& what, const std::string& with) {
    std::string s = json;
    size_t at = s.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? s : s.replace(at, what.size(), with);
  };
  // As a Windows editor saves it (a byte-order mark) with a readable date
  // edited: imported, with a warning that names the place.
  size_t created = json.find("\"created\": \"") + 12;
  std::string date = json.substr(created - 1, 25);
  nvtest::WriteFile(dir / "bom.json", "\xEF\xBB\xBF" + edited("\"created\": " + date, "\"created\": \"1999-01-01T00:00:00.000\""));
  TRun r = Nvf({"import", "-o", "-", dir / "bom.json"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, nvtest::ReadFile(kSample));
  std::vector<std::string> lines = Lines(nvtest::BeforeSummary(r.Err, "nvf import"));
  ASSERT_EQ(lines.size(), 1u) << r.Err;
  EXPECT_EQ(lines[0].rfind("nvf: " + dir / "bom.json" + ": warning: JSON line ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("/records/0/created"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("only createTime is read"), std::string::npos) << lines[0];
  r = Nvf({"check", dir / "bom.json"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("only createTime is read"), std::string::npos) << r.Out;

  // A value the record would not keep: refused by import and a failure of check.
  size_t height = json.find("\"Height\": ");
  ASSERT_NE(height, std::string::npos);
  std::string heightValue = json.substr(height, json.find(',', height) - height);
  for (const char* value : {"\"NaN\"", "1e-50"}) {
    nvtest::WriteFile(dir / "nan.json", edited(heightValue, std::string("\"Height\": ") + value));
    r = Nvf({"import", "-o", dir.Path(), dir / "nan.json"});
    EXPECT_EQ(r.Status, 1) << value;
    EXPECT_NE(r.Err.find("field Height"), std::string::npos) << r.Err;
    r = Nvf({"check", dir / "nan.json"});
    EXPECT_EQ(r.Status, 1) << value << r.Out << r.Err;
  }
}

TEST(Nvf, CsvFileColumnIsUtf8WhateverTheFileName) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "M\xFCller.NVF", nvtest::ReadFile(kSample));
  std::filesystem::create_directory(dir / "t");
  TRun r = Nvf({"export", "--to", "csv", "-o", dir / "t", dir / "M\xFCller.NVF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string peaks = nvtest::ReadFile(dir / "t/peaks.csv");
  EXPECT_TRUE(nvtest::IsShowableUtf8(peaks, "\r\n")) << peaks;
  EXPECT_NE(peaks.find("\r\n" + dir / "M\xC3\xBCller.NVF,"), std::string::npos) << peaks;
}

// Into a file the export writes each record as it is read; to standard
// output it reads the whole file first. Both give the same document, and a
// broken file the same message, leaving nothing behind.
TEST(Nvf, JsonExportIntoAFileAndToStandardOutputAgree) {
  nvtest::TempDir dir;
  const std::string binary = nvtest::ReadFile(kSample);
  nvtest::WriteFile(dir / "s.NVF", binary);
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  LoadFromFile(*f, kSample);
  ASSERT_TRUE(SaveToFile(*f, dir / "t.ASC"));
  // Cut inside its last record.
  nvtest::WriteFile(dir / "cut.NVF", binary.substr(0, binary.size() - 20));
  for (const char* layout : {"", "--compact"}) {
    for (const char* name : {"s.NVF", "t.ASC", "cut.NVF"}) {
      SCOPED_TRACE(std::string(name) + " " + layout);
      std::vector<std::string> args = {"export", "--to", "json"};
      if (*layout) args.push_back(layout);
      std::vector<std::string> toStdout = args, toFile = args;
      toStdout.insert(toStdout.end(), {"-o", "-", dir / name});
      nvtest::TempDir out;
      toFile.insert(toFile.end(), {"-o", out.Path(), dir / name});
      TRun whole = Nvf(toStdout), streamed = Nvf(toFile);
      EXPECT_EQ(streamed.Status, whole.Status);
      // The same errors; the summaries differ in their time only.
      std::string streamedSummary, wholeSummary;
      EXPECT_EQ(nvtest::BeforeSummary(streamed.Err, "nvf export", &streamedSummary),
                nvtest::BeforeSummary(whole.Err, "nvf export", &wholeSummary));
      EXPECT_EQ(streamedSummary.substr(0, streamedSummary.rfind(", ")),
                wholeSummary.substr(0, wholeSummary.rfind(", ")));
      if (whole.Status != 0) {
        EXPECT_NE(whole.Err.find("nvf: " + dir / "cut.NVF" + ": "), std::string::npos) << whole.Err;
        EXPECT_TRUE(out.List().empty());
        continue;
      }
      const std::string stem = std::filesystem::path(name).stem().string();
      EXPECT_EQ(out.List(), std::vector<std::string>{stem + ".json"});
      EXPECT_EQ(nvtest::ReadFile(out / (stem + ".json")), whole.Out);
    }
  }
}
