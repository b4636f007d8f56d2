// Writes that nothing can leave half done, for nvf2asc and nvf alike: an
// interrupted run removes its temporary file and ends by its signal, a
// replaced file keeps its permission bits, and reports never pass a file's
// control characters on to the terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "converter/Convert.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// A sample whose raw data line holds mib MiB, so that converting it takes a
// while.
void WriteLargeFile(const std::string& name, int mib) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->SetSampleName("large");
  TStream& data = a->CreateChild(NVADID)->GetDataStream();
  std::string block(1 << 20, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
  for (int i = 0; i < mib; ++i) data.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
  ASSERT_TRUE(SaveToFile(*f, name));
}

mode_t ModeOf(const std::string& name) {
  struct stat st;
  EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
  return st.st_mode & 07777;
}

// Starts argv as a process, waits until a file named like a temporary output
// appears in dir, sends sig and returns the wait status.
// Standard error goes to errFile when one is named.
int InterruptWhileWriting(const std::vector<std::string>& args, const nvtest::TempDir& dir, int sig, bool& sawTemp,
                          const std::string& errFile = std::string()) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(errFile.empty() ? null : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  sawTemp = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!sawTemp && std::chrono::steady_clock::now() < until) {
    for (const std::string& name : dir.List())
      if (name.find(".TMP") != std::string::npos || name.find(".tmp") != std::string::npos) sawTemp = true;
    if (!sawTemp) std::this_thread::sleep_for(std::chrono::microseconds(200));
    int status;
    if (!sawTemp && ::waitpid(pid, &status, WNOHANG) == pid) return status;  // ended too soon
  }
  ::kill(pid, sig);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace

TEST(SafeWrites, AnInterruptedConversionLeavesNoTemporaryFile) {
  nvtest::TempDir dir;
  WriteLargeFile(dir / "big.NVF", 48);
  const std::string nvf2asc = NV_CONVERTER_EXE;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    bool sawTemp = false;
    int status = InterruptWhileWriting({nvf2asc, dir / "big.NVF", dir / "big.ASC"}, dir, sig, sawTemp);
    ASSERT_TRUE(sawTemp) << "the conversion ended before it could be interrupted";
    // Ended by the signal itself: the shell shows 128 + its number.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"big.NVF"})) << "signal " << sig;
  }
}

// The file under way is finished, then the run ends with the signal's
// status: its output whole, no temporary file left.
TEST(SafeWrites, AnInterruptedNvfExportLeavesNoTemporaryFile) {
  nvtest::TempDir dir;
  WriteLargeFile(dir / "big.NVF", 32);
  bool sawTemp = false;
  int status = InterruptWhileWriting({NV_NVF_EXE, "export", "--to", "json", dir / "big.NVF"}, dir, SIGTERM, sawTemp,
                                     dir / "err.txt");
  ASSERT_TRUE(sawTemp);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"big.NVF", "big.json", "err.txt"}));
  EXPECT_NE(nvtest::ReadFile(dir / "err.txt").find("nvf export: 1 written, 0 failed, interrupted by SIGTERM; "),
            std::string::npos)
      << nvtest::ReadFile(dir / "err.txt");
  std::unique_ptr<TNVFObj> back = TNVFObj::Create(nullptr);
  LoadJson(*back, nvtest::ReadFile(dir / "big.json"));
  EXPECT_EQ(back->GetChildCount(), 1);
}

TEST(SafeWrites, AnInterruptedBatchWritesItsSummaryAndReportOfWhatFinished) {
  nvtest::TempDir dir, out;
  for (const char* name : {"a.NVF", "b.NVF", "c.NVF"}) WriteLargeFile(dir / name, 12);
  struct Case {
    int Signal;
    const char* Name;
  };
  const Case cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const Case& c : cases) {
    for (const char* name : {"a.ASC", "b.ASC", "c.ASC"}) DeleteFile(dir / name);
    DeleteFile(out / "r.csv");
    // One file at a time: the first one is being written when the signal
    // comes; it is finished, the others are not started.
    bool sawTemp = false;
    int status = InterruptWhileWriting({NV_NVF_EXE, "convert", "-j1", "--report", out / "r.csv", dir.Path()}, dir,
                                       c.Signal, sawTemp, out / "err.txt");
    ASSERT_TRUE(sawTemp) << "the conversion ended before it could be interrupted";
    ASSERT_TRUE(WIFEXITED(status)) << c.Name << " " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.Signal) << c.Name;
    std::string err = nvtest::ReadFile(out / "err.txt");
    EXPECT_NE(err.find("nvf convert: 1 converted, 0 skipped, 0 failed, 2 not started, interrupted by " +
                       std::string(c.Name) + "; "),
              std::string::npos)
        << err;
    std::string report = nvtest::ReadFile(out / "r.csv");
    EXPECT_NE(report.find(dir / "a.NVF" + "," + dir / "a.ASC" + ",converted,"), std::string::npos) << report;
    EXPECT_NE(report.find(dir / "c.NVF" + "," + dir / "c.ASC" + ",skipped,not started: interrupted by " + c.Name),
              std::string::npos)
        << report;
    // The finished output, no temporary file.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ASC", "a.NVF", "b.NVF", "c.NVF"})) << c.Name;
    EXPECT_EQ(out.List(), (std::vector<std::string>{"err.txt", "r.csv"})) << c.Name;

    // nvf check: its report is there from the start; the run ends in order
    // whatever it had read.
    DeleteFile(out / "r.csv");
    status = InterruptWhileWriting({NV_NVF_EXE, "check", "-j1", "--report", out / "r.csv", dir.Path()}, out,
                                   c.Signal, sawTemp, out / "err.txt");
    ASSERT_TRUE(sawTemp);
    ASSERT_TRUE(WIFEXITED(status)) << c.Name << " " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.Signal) << c.Name;
    err = nvtest::ReadFile(out / "err.txt");
    EXPECT_NE(err.find("nvf check: "), std::string::npos) << err;
    EXPECT_NE(err.find("interrupted by " + std::string(c.Name)), std::string::npos) << err;
    EXPECT_EQ(nvtest::ReadFile(out / "r.csv").rfind("source,status,kind,message,bytes,ms\r\n", 0), 0u);
    EXPECT_EQ(out.List(), (std::vector<std::string>{"err.txt", "r.csv"})) << c.Name;
  }
}

TEST(SafeWrites, AReplacedFileKeepsItsPermissionBits) {
  nvtest::TempDir dir;
  for (mode_t mode : {0444, 0640, 0600}) {
    nvtest::WriteFile(dir / "out.ASC", "old");
    ASSERT_EQ(::chmod((dir / "out.ASC").c_str(), mode), 0);
    std::vector<const char*> argv{"nvf2asc", kSample.c_str(), nullptr};
    std::string dest = dir / "out.ASC";
    argv[2] = dest.c_str();
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(RunConverter(3, argv.data(), out), 0);
    std::fclose(out);
    EXPECT_NE(nvtest::ReadFile(dest), "old");
    EXPECT_EQ(ModeOf(dest), mode);
  }
  // A new file gets the usual mode (not the source's).
  ASSERT_EQ(::chmod((dir / "out.ASC").c_str(), 0600), 0);
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  LoadFromFile(*f, dir / "out.ASC");
  ASSERT_TRUE(SaveToFile(*f, dir / "new.NVF"));
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir / "new.NVF"), 0666 & ~mask);
}

TEST(SafeWrites, ReportsShowControlCharactersAsQuestionMarks) {
  nvtest::TempDir dir;
  // A text file that starts with escape sequences, and a binary one with a
  // PNG signature.
  nvtest::WriteFile(dir / "esc.ASC", "\x1b[2J\x1b[31m begin\r\n");
  nvtest::WriteFile(dir / "png.NVF", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  for (const char* name : {"esc.ASC", "png.NVF"}) {
    std::string src = dir / name;
    std::vector<const char*> argv{"nvf2asc", src.c_str()};
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(RunConverter(2, argv.data(), out), 1);
    std::rewind(out);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    // Only the report's own line ends are control characters.
    for (char c : text) {
      if (c != '\n') {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << name << ": " << text;
      }
    }
    EXPECT_NE(text.find("Exception "), std::string::npos) << text;
  }
}
