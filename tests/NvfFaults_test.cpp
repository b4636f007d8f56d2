// nvf under faults: a disk that fills while the outputs are written, two
// sources of one output, a terminal as standard output, existing outputs,
// folders as operands, and errors that say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/Classes.h"
#include "tests/NvfRun.h"
#include "tests/TestUtil.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

// The tests copy this sample into a temporary folder or send its outputs elsewhere with -o or a
// redirect, so the source tree stays as it was.
const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

using nvtest::BeforeSummary;
using nvtest::Lines;
using nvtest::Nvf;
using nvtest::TNvfRun;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using nvtest::FullDiskStream;

// While alive, the outputs whose temporary file names hold `part` fill the
// disk after limit bytes; the others are written as usual.
class FullDisk {
 public:
  // Both arguments are captured by value, so the hook stays valid after the constructor returns.
  // The search covers the whole name handed to the hook, folders included, so part must not occur
  // in the path of an output that is meant to succeed. A temporary name such as ".s.ASC." plus a
  // suffix is matched by "s.ASC".
  FullDisk(const std::string& part, int64_t limit) {
    SetCreateFileHook([part, limit](const std::string& name) -> std::unique_ptr<TStream> {
      if (name.find(part) == std::string::npos) return std::make_unique<TFileStream>(name, fmCreateNew);
      return std::make_unique<FullDiskStream>(name, limit);
    });
  }
  // Clears the hook rather than putting an earlier one back, so two of these must not be alive at
  // once: the end of the inner one would also end the outer one's full disk.
  ~FullDisk() { SetCreateFileHook(nullptr); }
};

// Lists everything below root by its path relative to root. Folders are entries of their own
// ("sub" as well as "sub/b.json") and dot files are included, so a leftover temporary file shows
// up. Sorted, because directory iteration has no defined order.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    names.push_back(fs::relative(e.path(), root).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(NvfFaults, ACsvRunOnAFullDiskLeavesEveryTableAsItWas) {
  // The disk fills in the header of peaks.csv, in its rows, and in the rows
  // of the table written last; before, tables that existed are kept.
  for (int64_t limit : {int64_t{10}, int64_t{400}}) {
    // Every pair of limit and table starts from a fresh folder, so what one failed run leaves
    // behind cannot hide or cause a failure in the next.
    for (const char* table : {"peaks.csv", "samples.csv"}) {
      nvtest::TempDir dir;
      nvtest::WriteFile(dir / "a.NVF", nvtest::ReadFile(kSample));
      nvtest::WriteFile(dir / "b.NVF", nvtest::ReadFile(kSample));
      fs::create_directory(dir / "out");
      nvtest::WriteFile(dir / "out/peaks.csv", "old peaks\r\n");
      TNvfRun r;
      {
        // The inner scope takes the hook away as soon as the run ends; r is declared outside it so
        // that the result outlives the hook.
        FullDisk disk(table, limit);
        r = Nvf({"export", "--to", "csv", "--force", "-o", dir / "out", dir / "a.NVF", dir / "b.NVF"});
      }
      std::string label = std::string(table) + " full after " + std::to_string(limit) + " bytes";
      EXPECT_EQ(r.Status, 1) << label;
      // The message names the table that could not be written, and why.
      EXPECT_TRUE(Contains(r.Err, "nvf: " + dir / "out/" + table + ": Stream write error: No space left on device"))
          << label << "\n" << r.Err;
      // No table under its name, the old one as it was, no temporary file.
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.NVF", "b.NVF", "out"})) << label;
      // Only peaks.csv existed before. When samples.csv is the table that fails, this also shows
      // that a new peaks.csv, whose own writing met no full disk, was not put in place: the tables
      // are replaced together or not at all.
      EXPECT_EQ(Tree(dir / "out"), std::vector<std::string>{"peaks.csv"}) << label;
      // --force permits replacing the old table, but a failed run must still leave its bytes
      // alone.
      EXPECT_EQ(nvtest::ReadFile(dir / "out/peaks.csv"), "old peaks\r\n") << label;
    }
  }
}

TEST(NvfFaults, AFullDiskIsNamedWithTheOutputAndItsReason) {
  struct Case {
    // The arguments after the program name.
    std::vector<std::string> Args;
    // Used twice: as the part of the temporary name that makes the disk fill, and as the file name
    // the message must give. The message names the final output, not the temporary file.
    const char* Output;
  };
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "s.NVF", nvtest::ReadFile(kSample));
  // None of these gives -o, so the output belongs beside the source, and the folder's listing
  // alone shows whether anything was left.
  const Case cases[] = {
      {{"export", "--to", "json", dir / "s.NVF"}, "s.json"},
      {{"report", dir / "s.NVF"}, "s.html"},
      {{"convert", "-j1", dir / "s.NVF"}, "s.ASC"},
      {{"convert", "-j1", "--to", "json", dir / "s.NVF"}, "s.json"},
  };
  for (const Case& c : cases) {
    TNvfRun r;
    {
      // 100 bytes is less than any of these outputs needs, so writing starts and then fails
      // partway.
      FullDisk disk(c.Output, 100);
      r = Nvf(c.Args);
    }
    EXPECT_EQ(r.Status, 1) << c.Output;
    EXPECT_EQ(Lines(r.Err)[0], "nvf: " + dir / c.Output + ": Stream write error: No space left on device") << r.Err;
    // The folder is shared by all cases, so a file left by one of them would also make the later
    // ones fail here.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"s.NVF"}) << c.Output;
  }
}

TEST(NvfFaults, TwoSourcesOfOneOutputAreRefusedBeforeAnythingIsWritten) {
  for (const char* command : {"export", "report"}) {
    // --force is about outputs that exist before the run. It must not let one source of a run
    // overwrite the output of another, so the result is the same with and without it.
    for (bool force : {false, true}) {
      nvtest::TempDir dir;
      fs::create_directories(dir / "a");
      fs::create_directories(dir / "b");
      nvtest::WriteFile(dir / "a/x.NVF", nvtest::ReadFile(kSample));
      nvtest::WriteFile(dir / "b/x.NVF", nvtest::ReadFile(kSample));
      nvtest::WriteFile(dir / "a/y.NVF", nvtest::ReadFile(kSample));
      std::vector<std::string> args{command};
      if (std::string(command) == "export") args.insert(args.end(), {"--to", "json"});
      if (force) args.push_back("--force");
      // a/x.NVF and b/x.NVF are given as single files, so only their base name is kept under -o
      // and both map to out/x plus the extension. a/y.NVF has an output of its own and must not
      // suffer from the clash.
      args.insert(args.end(), {"-o", dir / "out", dir / "a/x.NVF", dir / "b/x.NVF", dir / "a/y.NVF"});
      TNvfRun r = Nvf(args);
      std::string ext = std::string(command) == "export" ? ".json" : ".html";
      std::string label = std::string(command) + (force ? " --force" : "");
      EXPECT_EQ(r.Status, 1) << label;
      std::string summary;
      // BeforeSummary gives the lines ahead of the closing summary and stores the summary itself
      // through the pointer. Both sources are refused, in operand order, and each message names
      // the other one; neither wins by being first.
      EXPECT_EQ(Lines(BeforeSummary(r.Err, "nvf " + std::string(command), &summary)), (std::vector<std::string>{
                                  "nvf: " + dir / "a/x.NVF" + ": its output " + dir / "out/x" + ext +
                                      " would also be the output of " + dir / "b/x.NVF",
                                  "nvf: " + dir / "b/x.NVF" + ": its output " + dir / "out/x" + ext +
                                      " would also be the output of " + dir / "a/x.NVF",
                              }))
          << label;
      // rfind with position 0 matches only at the start of the text, so this is a test for a
      // prefix. What follows "; " is left out of the comparison. The counts are y as written and
      // both x as failed.
      EXPECT_EQ(summary.rfind("nvf " + std::string(command) + ": 1 written, 2 failed; ", 0), 0u) << summary;
      // The other source is written (into the folder -o made).
      EXPECT_EQ(Tree(dir / "out"), std::vector<std::string>{"y" + ext}) << label;
    }
  }
}

TEST(NvfFaults, BinaryOutputToATerminalOnlyWhenAskedFor) {
  nvtest::TempDir dir;
  // Makes the JSON that the imports below turn back into a binary file.
  ASSERT_EQ(Nvf({"export", "--to", "json", "-o", dir.Path(), kSample}).Status, 0);
  // What is written to the slave side comes out of the master side, and isatty holds for the
  // slave, so the run sees a real terminal.
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo terminal here";
  // Raw mode turns off output processing. Otherwise the terminal would turn each "\n" byte into
  // "\r\n", and the comparison of the binary bytes below would fail.
  struct termios raw;
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  // What reaches the terminal, read as it comes so that no write blocks.
  std::string shown;
  // RunNvf runs in this thread and a pseudo terminal buffers only a limited amount, so a second
  // thread has to drain it. That thread alone touches shown until it is joined. The loop also ends
  // on an error, which is how Linux reports that the last slave descriptor was closed.
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<size_t>(n));
  });
  // The stream takes over the descriptor: closing tty closes slave too, so slave is not closed
  // separately.
  std::FILE* tty = ::fdopen(slave, "w");
  ASSERT_NE(tty, nullptr);
  const std::string json = dir / "sample.json";
  // Holds bare pointers, so json must live as long as the array is used. The count passed to
  // RunNvf must match the number of entries: five here, six with --force.
  std::vector<const char*> argv{"nvf", "import", "-o", "-", json.c_str()};
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(nvtool::RunNvf(5, argv.data(), tty, err), 1);
  EXPECT_EQ(nvtest::ReadAllAndClose(err),
            "nvf import: standard output is a terminal: not writing a binary file to it (redirect it, or use --force)\n");
  // Asked for: written.
  std::vector<const char*> forced{"nvf", "import", "--force", "-o", "-", json.c_str()};
  // A new stream, since reading the first one back also closed it.
  err = std::tmpfile();
  EXPECT_EQ(nvtool::RunNvf(6, forced.data(), tty, err), 0) << nvtest::ReadAllAndClose(err);
  std::fclose(tty);  // the reader sees the end
  reader.join();
  ::close(master);
  // Read only after the join, when all bytes have arrived and no other thread writes to shown.
  // Equality also proves that the refused run sent nothing to the terminal, as its bytes would
  // stand in front.
  EXPECT_EQ(shown, nvtest::ReadFile(kSample));  // the forced run's bytes only
  // Not a terminal: written without asking.
  TNvfRun piped = Nvf({"import", "-o", "-", json});
  EXPECT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_EQ(piped.Out, nvtest::ReadFile(kSample));
}

TEST(NvfFaults, ExportImportAndReportTakeFoldersAndMakeTheOutputFolder) {
  nvtest::TempDir dir;
  fs::create_directories(dir / "in/sub");
  nvtest::WriteFile(dir / "in/a.NVF", nvtest::ReadFile(kSample));
  nvtest::WriteFile(dir / "in/sub/b.NVF", nvtest::ReadFile(kSample));
  // Neither output folder exists yet. For a folder operand the path below it is kept, so
  // in/sub/b.NVF becomes json/sub/b.json.
  TNvfRun r = Nvf({"export", "--to", "json", "-o", dir / "json", dir / "in"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Tree(dir / "json"), (std::vector<std::string>{"a.json", "sub", "sub/b.json"}));
  // Takes the folder the export just made, which closes the round trip, and needs two missing
  // levels, nvf and deep, to be created.
  r = Nvf({"import", "-o", dir / "nvf/deep", dir / "json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(nvtest::ReadFile(dir / "nvf/deep/sub/b.NVF"), nvtest::ReadFile(kSample));
  r = Nvf({"report", "-o", dir / "html", dir / "in"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Tree(dir / "html"), (std::vector<std::string>{"a.html", "sub", "sub/b.html"}));
  r = Nvf({"export", "--to", "csv", "-o", dir / "csv", dir / "in"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // One header line for the whole table, then four peaks from each of the two sources: 1 + 2 * 4 =
  // 9 lines.
  EXPECT_EQ(Lines(nvtest::ReadFile(dir / "csv/peaks.csv")).size(), 1u + 2 * 4);
}

TEST(NvfFaults, ErrorsNameTheSystemsReason) {
  nvtest::TempDir dir;
  fs::create_directories(dir / "dir.NVF");
  // A folder named like a data file, and a file that is not there: the
  // same words from export and convert.
  TNvfRun r = Nvf({"export", "--to", "json", dir / "dir.NVF"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(BeforeSummary(r.Err, "nvf export"), "");  // a folder, of no data files
  // The stream's own message says only what failed; the system's reason travels separately as the
  // error code, which SysErrorMessage turns into words.
  try {
    TFileStream f(dir / "dir.NVF", fmOpenRead);
    ADD_FAILURE() << "a folder opened as a file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + dir / "dir.NVF");
    EXPECT_EQ(SysErrorMessage(e.SysError()), "Is a directory");
  }
  r = Nvf({"export", "--to", "json", dir / "none.NVF"});
  EXPECT_EQ(BeforeSummary(r.Err, "nvf export"), "nvf: " + dir / "none.NVF" + ": No such file or directory\n");
  r = Nvf({"convert", dir / "none.NVF"});
  EXPECT_EQ(Lines(r.Err)[0], "nvf: " + dir / "none.NVF" + ": No such file or directory");
  // Read-only folder: the reason.
  fs::create_directories(dir / "ro");
  nvtest::WriteFile(dir / "ro/s.NVF", nvtest::ReadFile(kSample));
  // Only the start of the message: the temporary name goes on after the last dot with a part the
  // test does not fix. The reason at the end of the line is therefore checked separately.
  const std::string created = "nvf: " + dir / "ro/s.ASC" + ": Cannot create file " + dir / "ro/.s.ASC.";
  ::chmod((dir / "ro").c_str(), 0555);
  // Mode 0555 stops an ordinary user but not root, for whom access still reports the folder as
  // writable. Asking access instead of checking the user id tests the very thing the run depends
  // on.
  if (::access((dir / "ro").c_str(), W_OK) != 0) {
    // The mode is put back right after the run, before any check, because removing a file needs
    // write permission on its folder.
    r = Nvf({"convert", dir / "ro/s.NVF"});
    ::chmod((dir / "ro").c_str(), 0755);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(Contains(Lines(r.Err)[0], ": Permission denied")) << r.Err;
    EXPECT_EQ(Lines(r.Err)[0].rfind(created, 0), 0u) << r.Err;
    return;
  }
  // Root writes into any folder: the folder is made read-only by a
  // read-only bind mount over it, in a mount namespace of the run's own.
  ::chmod((dir / "ro").c_str(), 0755);
  // A harmless trial of the same call: a nonzero status means the real command could not work
  // either, so the test is skipped rather than failed.
  if (std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "root writes into a read-only folder, and no mount namespace can be made here for a read-only "
                    "mount: its error is not tested";
  const std::string ro = "'" + dir / "ro" + "'";
  // The folder is bound onto itself and that mount is then made read-only; if either step fails,
  // the shell exits with 99, which is how the test tells a failed setup from a result of nvf. exec
  // makes the status of nvf that of the shell. The error redirect stands outside the inner quotes,
  // so err.txt is opened by the outer shell and lies outside the read-only folder.
  const std::string command = "unshare -m sh -c \"mount --bind " + ro + " " + ro + " && mount -o remount,bind,ro " +
                              ro + " " + ro + " || exit 99; exec '" + NV_NVF_EXE + "' convert " + ro +
                              "/s.NVF\" 2>'" + dir / "err.txt" + "'";
  // system returns a wait status, not an exit code, so it has to be taken apart with the WIFEXITED
  // and WEXITSTATUS macros.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "no read-only mount here: " << nvtest::ReadFile(dir / "err.txt");
  std::string err = nvtest::ReadFile(dir / "err.txt");
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_TRUE(Contains(Lines(err)[0], ": Read-only file system")) << err;
  EXPECT_EQ(Lines(err)[0].rfind(created, 0), 0u) << err;
  // The mount existed only in the namespace of the child, so this looks at the plain folder:
  // neither an output nor a temporary file was made in it.
  EXPECT_EQ(Tree(dir / "ro"), std::vector<std::string>{"s.NVF"});
}

TEST(NvfFaults, RecordErrorsCarryTheMeaningOfTheirCode) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "x.ASC", nvtest::CrLf({"XYZW begin", "end"}));
  TNvfRun r = Nvf({"export", "--to", "json", dir / "x.ASC"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(Lines(r.Err)[0].rfind("nvf: " + dir / "x.ASC" +
                                      ": NVF 4003 Invalid RecID XYZW: the factory does not know a record identifier (line 1",
                                  0),
            0u)
      << r.Err;
}

TEST(NvfFaults, UpdateSkipsOutputsUpToDateAndManyExistingOutputsGetOneHint) {
  nvtest::TempDir dir;
  for (const char* name : {"a", "b", "c"}) nvtest::WriteFile(dir / (std::string(name) + ".NVF"), nvtest::ReadFile(kSample));
  // Makes the three .ASC outputs that the later runs find in place.
  ASSERT_EQ(Nvf({"convert", "-j1", dir.Path()}).Status, 0);
  // Outputs with the very time of their sources (as a copy keeps it) are up
  // to date.
  for (const char* name : {"a", "b", "c"})
    fs::last_write_time(dir / (std::string(name) + ".ASC"), fs::last_write_time(dir / (std::string(name) + ".NVF")));
  // The folder now holds .NVF and .ASC files alike. --from nvf keeps the outputs from being taken
  // as sources, so the count is 3 and not 6.
  TNvfRun r = Nvf({"convert", "-j1", "--from", "nvf", "--update", "--report", dir / "r.csv", dir.Path()});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Lines(r.Err)[0].rfind("nvf convert: 0 converted, 3 skipped, 0 failed; ", 0), 0u) << r.Err;
  std::vector<std::vector<std::string>> rows = nvtest::ParseCsv(nvtest::ReadFile(dir / "r.csv"));
  // A header row and one row for each of the three sources; rows[1] is therefore a.NVF.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][3], "not converted: " + dir / "a.ASC" + " is up to date");
  // Without --update or --force: skipped, with one hint line, not one line
  // per file.
  r = Nvf({"convert", "-j1", "--from", "nvf", dir.Path()});
  EXPECT_EQ(r.Status, 0);
  std::vector<std::string> lines = Lines(r.Err);
  // Exactly two lines for three skipped files: the hint and the summary.
  ASSERT_EQ(lines.size(), 2u) << r.Err;
  EXPECT_EQ(lines[0], "nvf convert: 3 outputs exist: --update skips those up to date, --force replaces them");
  EXPECT_EQ(lines[1].rfind("nvf convert: 0 converted, 3 skipped, 0 failed; ", 0), 0u) << lines[1];
}

// A count is written one way in every line of a run: the hint about the
// outputs that exist once wrote "1,000" where the summary wrote "1000".
TEST(NvfFaults, CountsAreWrittenAlikeInTheHintAndTheSummary) {
  nvtest::TempDir dir;
  const std::string sample = nvtest::ReadFile(kSample);
  // 1000 is the smallest count that a thousands separator would change. The outputs can be empty
  // files, since without --update or --force it is enough that they exist.
  for (int i = 0; i < 1000; ++i) {
    std::string name = dir / ("f" + std::to_string(i));
    nvtest::WriteFile(name + ".NVF", sample);
    nvtest::WriteFile(name + ".ASC", "");
  }
  TNvfRun r = Nvf({"convert", "-j1", "--from", "nvf", dir.Path()});
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Err);
  ASSERT_EQ(lines.size(), 2u) << r.Err;
  EXPECT_EQ(lines[0], "nvf convert: 1000 outputs exist: --update skips those up to date, --force replaces them");
  EXPECT_EQ(lines[1].rfind("nvf convert: 0 converted, 1000 skipped, 0 failed; ", 0), 0u) << lines[1];
}

TEST(NvfFaults, MksampleHelpPrintsItsUsage) {
  nvtest::TempDir dir;
  for (const char* arg : {"--help", "-h"}) {
    // Run inside the empty folder, so that an option wrongly taken for the output name would leave
    // a file such as "--help" there. The listing below would then hold more than out.txt.
    std::string cmd = "cd '" + dir.Path() + "' && '" + NV_MKSAMPLE_EXE + "' " + arg + " > out.txt 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arg;
    EXPECT_EQ(nvtest::ReadFile(dir / "out.txt").rfind("usage: nvmksample OUTPUT.NVF\n", 0), 0u) << arg;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.txt"}) << arg;
  }
  std::string cmd = "cd '" + dir.Path() + "' && '" + NV_MKSAMPLE_EXE + "' --frob > out.txt 2>&1";
  int status = std::system(cmd.c_str());
  // Status 2 marks a usage error, as it does for nvf itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  EXPECT_EQ(nvtest::ReadFile(dir / "out.txt").rfind("nvmksample: unknown option --frob\nusage:", 0), 0u);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"out.txt"});
}

// A file without records (empty, or bytes that are no record) fails every
// reader with the message nvf check gives, and no output is written.
TEST(NvfFaults, AFileWithoutRecordsFailsEveryReader) {
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Says;
  };
  // "hello\n" is five letters and a line feed, hence 6 bytes. The zeros are built from a count
  // because a string made from a literal would end at the first zero byte. Both empty files get
  // the same words, whatever their extension.
  const Case cases[] = {
      {"empty.NVF", "", "the file is empty: it holds no records"},
      {"empty.ASC", "", "the file is empty: it holds no records"},
      {"hello.NVF", "hello\n", "it holds no records: its 6 bytes are no record"},
      {"zero.NVF", std::string(8, '\0'), "it holds no records: its 8 bytes are no record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    nvtest::TempDir d;
    nvtest::WriteFile(d / c.Name, c.Bytes);
    // One expected line serves all commands; check prints it to standard output as a finding,
    // while the others print it to standard error.
    const std::string line = "nvf: " + d / c.Name + ": " + c.Says;
    TNvfRun r = Nvf({"check", "--report", d / "r.csv", d / c.Name});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, line + "\n");
    std::vector<std::vector<std::string>> rows = nvtest::ParseCsv(nvtest::ReadFile(d / "r.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], "failed");
    EXPECT_EQ(rows[1][2], "no-records");
    // All of these have at least three entries, which the labels below rely on when they print
    // args[2].
    const std::vector<std::vector<std::string>> runs = {
        {"convert", "-j1", d / c.Name},
        {"convert", "-j1", "--to", "json", d / c.Name},
        {"export", "--to", "json", "-o", "-", d / c.Name},
        {"export", "--to", "json", "-o", d.Path(), d / c.Name},  // record by record
        {"export", "--to", "csv", "-o", d / "tables", d / c.Name},
    };
    for (const auto& args : runs) {
      r = Nvf(args);
      EXPECT_EQ(r.Status, 1) << args[0] << " " << args[2] << r.Err;
      // at throws if nothing was printed, which the test framework reports as a failure, where an
      // index into an empty list would be undefined.
      EXPECT_EQ(Lines(r.Err).at(0), line) << args[0] << " " << args[2];
      EXPECT_EQ(r.Out, "") << args[0];
    }
    // The csv export creates its folder before it fails, so "tables" stays, but empty. The names
    // are sorted because the place of the source varies: "empty.NVF" comes before "r.csv",
    // "zero.NVF" after "tables".
    std::vector<std::string> kept{c.Name, "r.csv", "tables"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(d.List(), kept);
    EXPECT_TRUE(std::filesystem::is_empty(d / "tables"));
  }
}

TEST(NvfFaults, CheckTellsTrailingBytesInHexAndFailsWhenItsFindingsCannotBeWritten) {
  nvtest::TempDir dir;
  const std::string sample = nvtest::ReadFile(kSample);
  nvtest::WriteFile(dir / "t.NVF", sample + "abc");
  TNvfRun r = Nvf({"check", dir / "t.NVF"});
  // Bytes after the last record are a finding worth printing but not a failure, so the status
  // stays 0.
  EXPECT_EQ(r.Status, 0) << r.Err;
  char offset[32];
  // The first extra byte lies right behind the sample's own bytes, so the offset equals the
  // sample's size, in capital hex digits: a size of 255 would give 0xFF.
  std::snprintf(offset, sizeof offset, "0x%zX", sample.size());
  EXPECT_EQ(r.Out, "nvf: " + dir / "t.NVF" +
                       ": 3 bytes after the last record, which the loader ignores (fewer than a block's first 8) "
                       "(offset " + offset + ")\n");
  // Standard output full: the findings are lost, so the run fails.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  std::FILE* err = std::tmpfile();
  std::string path = dir / "t.NVF";
  std::vector<const char*> argv{"nvf", "check", path.c_str()};
  // Text this short normally stays in the stream's buffer, so the device's error appears only when
  // it is flushed. RunNvf has to flush and check before it returns; the fclose below would be too
  // late to change the status.
  EXPECT_EQ(nvtool::RunNvf(3, argv.data(), full, err), 1);
  std::fclose(full);
  std::string said = nvtest::ReadAllAndClose(err);
  EXPECT_NE(said.find("nvf check: cannot write the findings to standard output: No space left on device\n"),
            std::string::npos)
      << said;
}

TEST(NvfFaults, MannersOfEverySubcommand) {
  // --version on every subcommand, after any other argument.
  for (const char* command : {"export", "import", "convert", "check", "report"}) {
    // "x" names no file, and yet there is no error: --version is answered before the operands are
    // looked at.
    TNvfRun r = Nvf({command, "x", "--version"});
    EXPECT_EQ(r.Status, 0) << command;
    EXPECT_EQ(r.Out.rfind("nvf ", 0), 0u) << command;
    EXPECT_EQ(r.Err, "") << command;
  }
  // A usage error: the message, the short usage and a hint, not the help.
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  };
  // A mistake in the command line gives status 2, as opposed to 1 for a run that failed on its
  // files. The whole error text is compared, so a change to a usage line of import or export must
  // be made here as well.
  const Case cases[] = {
      {{"import"}, "nvf import: no FILE given\nusage: nvf import [-o DIR] [--force] [-j N] [--report CSV] FILE.json...\n"
                   "See 'nvf import --help'.\n"},
      {{"export", "--to", "json", "--to", "csv", kSample},
       "nvf export: option --to given twice: json and csv\n"
       "usage: nvf export --to json [-o DIR] [--compact] [--force] [-j N]\n"
       "                  [--report CSV] FILE...\n"
       "       nvf export --to csv [-o DIR] [--force] FILE...\n"
       "       nvf export --to sqlite -o ARCHIVE.sqlite [--prune] [--force] [-j N]\n"
       "                  PATH...\n"
       "See 'nvf export --help'.\n"},
  };
  for (const Case& c : cases) {
    TNvfRun r = Nvf(c.Args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, c.Err);
  }
  // The same value twice is no contradiction.
  nvtest::TempDir dir;
  EXPECT_EQ(Nvf({"export", "--to", "json", "--to", "json", "-o", dir.Path(), kSample}).Status, 0);
}

TEST(NvfFaults, ADashReadsStandardInput) {
  nvtest::TempDir dir;
  // The reference: an export from the named file, which the exports from standard input must match
  // byte for byte.
  ASSERT_EQ(Nvf({"export", "--to", "json", "-o", dir.Path(), kSample}).Status, 0);
  const std::string json = dir / "sample.json";
  const std::string exe = NV_NVF_EXE;
  // Run through a shell as real processes, since standard input has to be redirected. With "-" as
  // the source and no -o, the output goes to standard output; with -o DIR there is no source name
  // to build on, so the file is called stdin. Paths are in single quotes so that the shell takes
  // them as they are.
  const std::string commands[] = {
      // Binary in, JSON out on standard output.
      "'" + exe + "' export --to json - < '" + kSample + "' > '" + dir / "a.json" + "'",
      // JSON in, binary out on standard output (not a terminal here).
      "'" + exe + "' import - < '" + json + "' > '" + dir / "b.NVF" + "'",
      // Into a folder: DIR/stdin.json.
      "'" + exe + "' export --to json -o '" + dir / "o" + "' - < '" + kSample + "'",
  };
  for (const std::string& command : commands) {
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  }
  EXPECT_EQ(nvtest::ReadFile(dir / "a.json"), nvtest::ReadFile(json));
  EXPECT_EQ(nvtest::ReadFile(dir / "b.NVF"), nvtest::ReadFile(kSample));
  EXPECT_EQ(nvtest::ReadFile(dir / "o/stdin.json"), nvtest::ReadFile(json));
}
