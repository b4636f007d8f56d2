// The nvf2asc command line: usage, output names, error report and the safety
// of the output file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "converter/Convert.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

// The binary sample most tests here start from. Its path is absolute or relative as NV_SOURCE_DIR
// gives it, so tests copy its bytes into their own folder before converting and the output never
// lands beside the sample.
const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// What one run gives back: the value RunConverter returned and all the text it wrote to its output
// stream, usage and error reports alike.
struct RunResult {
  int status;
  std::string out;
};

// Runs the converter inside the test process, with a temporary file in place of standard output.
// argv[0] is a full path, while the reports name the module as plain nvf2asc, so the folder part
// has to be dropped. The pointers in argv borrow from args, which lives until the return.
RunResult Convert(std::vector<std::string> args) {
  std::vector<const char*> argv{"/usr/local/bin/nvf2asc"};
  for (const auto& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  int status = RunConverter(static_cast<int>(argv.size()), argv.data(), out);
  // The stream was just written and stands at its end. C also requires a repositioning call
  // between writing and reading on one stream.
  std::rewind(out);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  std::fclose(out);
  return {status, text};
}


}  // namespace

TEST(Converter, UsageWithoutArguments) {
  RunResult r = Convert({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\n"
            "Usage: nvf2asc sourcename[.NVF] [destname[.ASC]]\n"
            "       or\n"
            "       nvf2asc sourcename.ASC [destname[.NVF]]\n"
            "\n"
            "Converts Tarvex data files (.NVF) to human readable,\n"
            "format in ASCII (eventually ASC to NVF)\n");
}

// --help and -h alone print the usage text and succeed (they once tried to
// open a file of that name); with a second argument, or any other option,
// the command line is a conversion as before.
TEST(Converter, HelpPrintsTheUsageAndEveryOtherArgumentConvertsAsBefore) {
  // The test above pins this text letter by letter, so comparing with it is enough here.
  const std::string usage = Convert({}).out;
  for (const char* option : {"--help", "-h"}) {
    RunResult r = Convert({option});
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_EQ(r.out, usage) << option;
  }
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--version"}, "Cannot open file --version."},
      {{"--help", "x.ASC"}, "Cannot open file --help."},
      {{"-H"}, "Cannot open file -H."},
  };
  // The refused names count as ordinary source files. With "--help" and "x.ASC" the first is the
  // source and the second the destination, so the open error names "--help". No files of these
  // names may exist in the working directory.
  for (const Case& c : cases) {
    RunResult r = Convert(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r.out;
  }
}

// The last extension of the source picks the direction: .ASC in any case gives .NVF, everything
// else gives .ASC. A given destination supplies only the name, and its own extension is replaced:
// "data.asc" with "out.bin" gives "out.NVF".
TEST(Converter, DestinationNames) {
  struct Case {
    const char* source;
    const char* dest;
    const char* expected;
  } cases[] = {
      {"data.NVF", "", "data.ASC"},
      {"data.NVF", "other.txt", "other.ASC"},  // a given destination is used
      {"data.asc", "", "data.NVF"},
      {"data.asc", "out.bin", "out.NVF"},
      {"data.asc", "out", "out.NVF"},
      {"C:\\old.dir\\file", "", "C:\\old.dir\\file.ASC"},
      {"./old.dir/file", "", "./old.dir/file.ASC"},  // "/" separates folders too
      {"table.ascii", "", "table.ASC"},             // read as binary, so written as text
      {"x.ASC.NVF", "", "x.ASC.ASC"},
      {"a/b.ASC", "", "a/b.NVF"},
  };
  for (const Case& c : cases) EXPECT_EQ(DestinationName(c.source, c.dest), c.expected) << c.source;
}

TEST(Converter, ConvertsBothWaysThroughTheCommandLine) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "data.NVF", nvtest::ReadFile(kSample));
  RunResult r = Convert({dir / "data.NVF"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The exact listing also shows that no temporary file is left after a successful save.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"data.ASC", "data.NVF"}));
  r = Convert({dir / "data.ASC", dir / "back.bin"});
  EXPECT_EQ(r.status, 0);
  // The destination was given as back.bin but is written as back.NVF. Equal bytes mean that the
  // text form loses nothing of the sample on the way there and back.
  EXPECT_EQ(nvtest::ReadFile(dir / "back.NVF"), nvtest::ReadFile(kSample));
  r = Convert({dir / "data.NVF", dir / "other.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(nvtest::Exists(dir / "other.ASC"));
  EXPECT_FALSE(nvtest::Exists(dir / "other.txt"));
  EXPECT_EQ(nvtest::ReadFile(dir / "other.ASC"), nvtest::ReadFile(dir / "data.ASC"));
}

TEST(Converter, InPlaceRewriteOfABinarySource) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "x.ASC.NVF", nvtest::ReadFile(kSample));
  EXPECT_EQ(Convert({dir / "x.ASC.NVF"}).status, 0);
  // Only the last extension is replaced, so the inner ".ASC" stays and the result has a name
  // different from its source, which remains.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"x.ASC.ASC", "x.ASC.NVF"}));
}

TEST(Converter, MissingSourceIsReportedAndWritesNothing) {
  nvtest::TempDir dir;
  RunResult r = Convert({dir / "none.NVF"});
  EXPECT_EQ(r.status, 1);
  // A report has two lines: the exception class with the module and a position, then the message.
  // The position is not predictable, so the first line is checked by its start and its final
  // period, and the second in full.
  size_t nl = r.out.find('\n');
  ASSERT_NE(nl, std::string::npos);
  std::string first = r.out.substr(0, nl);
  EXPECT_EQ(first.rfind("Exception EFOpenError in module nvf2asc at ", 0), 0u) << first;
  EXPECT_EQ(first.back(), '.');
  EXPECT_EQ(r.out.substr(nl + 1), "Cannot open file " + (dir / "none.NVF") + ".\n");
  EXPECT_TRUE(dir.List().empty());
}

// The two broken files are each other's destination: bad.ASC would become bad.NVF and the reverse.
// A destination opened for writing before the load had succeeded would therefore damage a file
// that is already there.
TEST(Converter, LoadErrorsLeaveNoFileBehind) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "bad.ASC", "NVA begin\r\n  Colour=1\r\nend\r\n");
  nvtest::WriteFile(dir / "bad.NVF", "QQQQ....");
  RunResult r = Convert({dir / "bad.ASC"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Exception ENVObj in module nvf2asc at "), std::string::npos);
  EXPECT_NE(r.out.find("\nNVA 4027 Colour=1.\n"), std::string::npos) << r.out;
  // the existing bad.NVF stays as it was
  EXPECT_EQ(nvtest::ReadFile(dir / "bad.NVF"), "QQQQ....");
  r = Convert({dir / "bad.NVF"});
  EXPECT_EQ(r.status, 1);
  // The first four bytes are taken as the record ID, and the message quotes them.
  EXPECT_NE(r.out.find("\nNVF 4003 Invalid RecID QQQQ.\n"), std::string::npos) << r.out;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"bad.ASC", "bad.NVF"}));
}

// nvf2asc has the binary and the text form only: a source named .json is
// refused by its name, whatever it holds and whether it is there, and
// nothing is written.
TEST(Converter, AJsonSourceIsRefusedAndWritesNothing) {
  nvtest::TempDir dir;
  // Real JSON, made by saving the loaded sample under a .json name. The text is read into the
  // result before tmp goes out of scope, and its folder stays apart from the one listed below.
  auto json = [] {
    std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
    LoadFromFile(*f, kSample);
    nvtest::TempDir tmp;
    SaveToFile(*f, tmp / "s.json");
    return nvtest::ReadFile(tmp / "s.json");
  }();
  ASSERT_EQ(json.rfind("{", 0), 0u);
  nvtest::WriteFile(dir / "run.json", json);
  nvtest::WriteFile(dir / "RUN2.JSON", json);
  // The cases cover a lower-case name, an upper-case name with a valid destination, and a file
  // that does not exist. The last must give EConvertError and not EFOpenError, which shows that
  // the name is judged before the file is opened.
  struct Case {
    std::string source, dest;
  } cases[] = {
      {dir / "run.json", ""},
      {dir / "RUN2.JSON", dir / "out.ASC"},
      {dir / "missing.json", ""},
  };
  for (const Case& c : cases) {
    RunResult r = c.dest.empty() ? Convert({c.source}) : Convert({c.source, c.dest});
    EXPECT_EQ(r.status, 1) << c.source;
    size_t nl = r.out.find('\n');
    ASSERT_NE(nl, std::string::npos) << r.out;
    const std::string first = r.out.substr(0, nl);
    EXPECT_EQ(first.rfind("Exception EConvertError in module nvf2asc at ", 0), 0u) << first;
    // Exactly 17 characters follow "at ": a position of fixed width, 16 characters, and the
    // closing period.
    EXPECT_EQ(first.size(), std::string("Exception EConvertError in module nvf2asc at ").size() + 17) << first;
    EXPECT_EQ(r.out.substr(nl + 1), "Cannot convert " + c.source + ": nvf2asc takes .NVF and .ASC files only.\n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"RUN2.JSON", "run.json"})) << c.source;
  }
  // The program itself ends with status 1.
  const std::string command = std::string("'") + NV_CONVERTER_EXE + "' '" + (dir / "run.json") + "' > '" +
                              (dir / "out.txt") + "'";
  // system() returns a wait status, not the exit code, so WEXITSTATUS has to unpack it. The shell
  // creates out.txt for the redirection, which is why the last listing has one name more.
  int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(nvtest::ReadFile(dir / "out.txt").find("\nCannot convert " + (dir / "run.json") +
                                                   ": nvf2asc takes .NVF and .ASC files only.\n"),
            std::string::npos);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"RUN2.JSON", "out.txt", "run.json"}));
}

// A save normally goes through the destination's name with .TMP, as the failed rename below shows.
// When that name is taken, the file there must keep its content and the save must still succeed
// without leaving another file.
TEST(Converter, AnExistingTemporaryNameIsLeftAlone) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "data.NVF", nvtest::ReadFile(kSample));
  nvtest::WriteFile(dir / "data.TMP", "precious");
  EXPECT_EQ(Convert({dir / "data.NVF"}).status, 0);
  EXPECT_EQ(nvtest::ReadFile(dir / "data.TMP"), "precious");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"data.ASC", "data.NVF", "data.TMP"}));
  // A source that itself has the temporary name survives its conversion.
  nvtest::WriteFile(dir / "X.TMP", nvtest::ReadFile(kSample));
  // Here the source itself holds the name the temporary file would take, so writing there would
  // destroy the input.
  EXPECT_EQ(Convert({dir / "X.TMP"}).status, 0);
  EXPECT_EQ(nvtest::ReadFile(dir / "X.TMP"), nvtest::ReadFile(kSample));
  EXPECT_TRUE(nvtest::Exists(dir / "X.ASC"));
}

TEST(Converter, AWriteFailureKeepsTheOldDestination) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "data.NVF", nvtest::ReadFile(kSample));
  nvtest::WriteFile(dir / "data.ASC", "old text");
  // The hook supplies the stream for each output file and stays set for the whole process. It is
  // cleared right after the run, before any check, so that later saves get ordinary files again.
  SetCreateFileHook([](const std::string& name) { return std::make_unique<nvtest::FullDiskStream>(name, 100); });
  RunResult r = Convert({dir / "data.NVF"});
  SetCreateFileHook(nullptr);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Exception EWriteError in module nvf2asc at "), std::string::npos);
  EXPECT_NE(r.out.find("\nStream write error.\n"), std::string::npos);
  EXPECT_EQ(nvtest::ReadFile(dir / "data.ASC"), "old text");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"data.ASC", "data.NVF"}));
}

TEST(Converter, AFailedRenameWarnsKeepsTheDataAndFails) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "data.NVF", nvtest::ReadFile(kSample));
  ASSERT_EQ(::mkdir((dir / "data.ASC").c_str(), 0777), 0);  // a folder cannot be replaced by a file
  RunResult r = Convert({dir / "data.NVF"});
  EXPECT_EQ(r.status, 1);
  // The rename failure is a single warning line without an exception report, yet the status is
  // still 1. Number 21 is EISDIR on Linux: the target is a directory.
  EXPECT_EQ(r.out, "Error renaming file " + (dir / "data.TMP") + " to " + (dir / "data.ASC") + " ErID:21\n");
  ASSERT_TRUE(nvtest::Exists(dir / "data.TMP"));
  // The temporary file holds the whole converted text.
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  nvtest::TempDir other;
  // The copy gets an .ASC name because a .TMP name is read as binary, as with X.TMP above. Saving
  // the loaded tree as binary must then give the sample's bytes, so the text was complete.
  nvtest::WriteFile(other / "copy.ASC", nvtest::ReadFile(dir / "data.TMP"));
  EXPECT_NO_THROW(LoadFromFile(*f, other / "copy.ASC"));
  EXPECT_EQ(nvtest::SaveNvf(f.get(), other), nvtest::ReadFile(kSample));
}

TEST(Converter, TheProgramItselfRunsWithExitStatus) {
  nvtest::TempDir dir;
  std::string exe = NV_CONVERTER_EXE;
  EXPECT_EQ(std::system((exe + " > " + (dir / "usage.txt")).c_str()), 0);
  // The first 50 characters are the empty line and the first usage line, both line breaks
  // included.
  EXPECT_EQ(nvtest::ReadFile(dir / "usage.txt").substr(0, 50), "\nUsage: nvf2asc sourcename[.NVF] [destname[.ASC]]\n");
  int status = std::system((exe + " " + (dir / "missing.NVF") + " > " + (dir / "err.txt")).c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string err = nvtest::ReadFile(dir / "err.txt");
  EXPECT_EQ(err.rfind("Exception EFOpenError in module nvf2asc at ", 0), 0u) << err;
}

TEST(Converter, DataKeptInAnExternalFileStaysInMemory) {
  // A raw data line flagged as kept in a file named by the record: the data
  // is carried inline and no file of that name is created or read.
  nvtest::TempDir dir;
  nvtest::Bytes b;
  b.id("NVAD").i32(48).i32(0x41800000 | 0x00010000 | 0x00200000)  // ofDataInFile | ofNamed
      .f64(45370).f64(45370).i32(3).i32(52).i32(0)
      .lstr("evil")  // DataName, and so the record's "name"
      .i32(1)
      .raw("abc");
  nvtest::WriteFile(dir / "in.NVF", b.str());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working folder becomes the test's own, so a file created under the relative name "evil"
  // would show up in the listing. The folder belongs to the whole process, so it is restored
  // before the results are checked.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  RunResult r = Convert({"in.NVF"});
  RunResult back = Convert({"in.ASC", "out"});
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(back.status, 0) << back.out;
  // Equal bytes after both conversions show that the flags, the name and the inline data all
  // survive the text form.
  EXPECT_EQ(nvtest::ReadFile(dir / "out.NVF"), b.str());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.ASC", "in.NVF", "out.NVF"}));
}
