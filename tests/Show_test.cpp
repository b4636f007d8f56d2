// nvfshow: record tree, fields of a record found by a path, usage and errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "TestUtil.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVMObju.h"
#include "records/types/NVPObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVUObju.h"
#include "records/types/NVURObju.h"
#include "viewer/Show.h"

namespace nv {
namespace {

using nvtest::TempDir;

using TRun = nvtest::ProgramRun;

// Runs the record viewer in process through RunShow and compares its exit status, standard output
// and standard error with exact texts. The fixture builds one record tree and saves it as NVF, ASC
// and JSON, so the same expectations can be put to each form. A call with a file alone asks for
// the tree, and a second argument is a path that selects one record to list. Status 0 means
// something was shown, 1 a load or path that failed, and 2 wrong arguments. One test starts the
// built program through the shell instead and compares the three forms with each other.
TRun Show(const std::vector<std::string>& args) { return nvtest::RunProgram(RunShow, "nvfshow", args); }

// Adds a raw data record below parent. With empty bytes the stream is never written, which gives
// the "(0 bytes)" case. The cast relies on CreateChild making a TNVADObj for NVADID.
void AddData(TNVObj* parent, const std::string& name, const std::string& bytes) {
  auto* d = static_cast<TNVADObj*>(parent->CreateChild(NVADID));
  d->SetDataName(name);
  if (!bytes.empty()) d->GetDataStream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Gives each test fresh files in its own temporary directory. The expected texts below depend on
// the exact values and the order of records set here, so a change in SetUp has to be carried into
// them.
class NvfShow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Expected texts such as "Amount: 1.5" hold a dot, so the separator is fixed before anything
    // is saved or shown.
    SetDecimalSeparator('.');
    std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
    auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    a->SetSampleName("Std 1");
    a->SetSampleDesc("Calibration run");
    a->SetAmount(1.5f);
    a->SetInjectionVolume(20);
    a->SetCalibrationStandard(true);
    a->SetUserID(7);
    a->SetUserName("Novak");
    a->SetDateTime(nvtest::PackFileDate(2024, 3, 14, 10, 31, 46));
    // The sizes 40, 1 and 0 cover the plural, the singular "1 byte" and an empty record, and the
    // third record has no name either.
    AddData(a, "Detector A", std::string(40, '\x11'));
    AddData(a, "Detector B", std::string(1, '\x22'));
    AddData(a, "", "");
    auto* m = a->CreateChild(NVMID);
    // The peak lies four levels below the file, which tests both the indentation of the tree and a
    // search that goes deep.
    auto* peak = static_cast<TNVPRObj*>(m->CreateChild(NVPID)->CreateChild(NVPRID));
    peak->SetPeakName("Gly");
    auto* bad = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    bad->SetSampleName("Bad date");
    // Month 13 makes a packed number that no calendar date matches, so the viewer has to fall back
    // on the number.
    bad->SetDateTime(nvtest::PackFileDate(2024, 13, 14, 10, 31, 46));
    auto* users = f->CreateChild(NVUID);
    auto* novak = static_cast<TNVURObj*>(users->CreateChild(NVURID));
    novak->SetUserName("novak");
    novak->SetPassword("s3cret");
    // The guest gets no password, so that an empty one can be told from a masked one.
    auto* guest = static_cast<TNVURObj*>(users->CreateChild(NVURID));
    guest->SetUserName("guest");
    nvf = dir / "data.NVF";
    asc = dir / "data.ASC";
    json = dir / "data.json";
    // The three calls differ only in the file name, whose extension picks the form. A failed
    // assertion here keeps the test body from running.
    ASSERT_TRUE(SaveToFile(*f, nvf));
    ASSERT_TRUE(SaveToFile(*f, asc));
    ASSERT_TRUE(SaveToFile(*f, json));
  }

  // Input files go into dir and captured program output into out, so listings of dir show only
  // what the tests or the viewer put there.
  TempDir dir, out;
  std::string nvf, asc, json;
};

TEST_F(NvfShow, TreeOfEveryFileForm) {
  // Samples and raw data show their names, but the peak "Gly" and the two users appear by type
  // alone. A nameless raw data record goes straight on to its size.
  const std::string want =
      "File\n"
      "  Sample [NVA] Std 1\n"
      "    Raw Data [NVAD] Detector A (40 bytes)\n"
      "    Raw Data [NVAD] Detector B (1 byte)\n"
      "    Raw Data [NVAD] (0 bytes)\n"
      "    Method [NVM]\n"
      "      Peaks [NVP]\n"
      "        Peak [NVPR]\n"
      "  Sample [NVA] Bad date\n"
      "  Users [NVU]\n"
      "    User [NVUR]\n"
      "    User [NVUR]\n";
  for (const std::string& file : {nvf, asc, json}) {
    TRun r = Show({file});
    EXPECT_EQ(r.Status, 0) << file;
    EXPECT_EQ(r.Out, want) << file;
    EXPECT_EQ(r.Err, "") << file;
  }
}

TEST_F(NvfShow, FieldsOfTheSample) {
  const std::string want =
      "SampleName: Std 1\n"
      "Sample Desc.: Calibration run\n"
      "Amount: 1.5\n"
      "ISTDAmount: 0\n"
      "Inj.volume[ul]: 20\n"
      "CalibrationStandard: True\n"
      "ExternalStartEnabled: False\n"
      "UserID: 7\n"
      "UserName: Novak\n"
      "MultiplyFactor: 1\n"
      "Date,Time: 2024-03-14 10:31:46\n"
      "DivideFactor: 1\n"
      "AutodetectLater: False\n";
  for (const std::string& file : {nvf, asc, json}) {
    // All four paths end at the first sample. The bare "NVA:" would fit "Bad date" as well, so it
    // also shows that the first match in file order is taken.
    for (const char* path : {"NVA:\"Std 1\"", "NVA:SampleName=\"Std 1\"", "Std 1", "NVA:"}) {
      TRun r = Show({file, path});
      EXPECT_EQ(r.Status, 0) << file << " " << path;
      EXPECT_EQ(r.Out, want) << file << " " << path;
      EXPECT_EQ(r.Err, "");
    }
  }
}

TEST_F(NvfShow, FieldsFoundDeeper) {
  // The dot leads from the sample to its children, where the condition passes over Detector A.
  TRun r = Show({nvf, "NVA:\"Std 1\".NVAD:DataName=\"Detector B\""});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "DataName: Detector B\nColor: 0\n");
  // A lone NVPR step finds the peak without naming the sample, method or peak list above it. The
  // "\n" before each searched text ties it to the start of a line, so "Name: Gly" cannot match
  // inside a longer caption.
  r = Show({asc, "NVPR:PeakName=Gly"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Out.find("\nName: Gly\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("\nWindow [min]: 0.17\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("\nUsrPeakCoef: 0\n"), std::string::npos) << r.Out;  // no caption: the name
  EXPECT_NE(r.Out.find("\nData name:\n"), std::string::npos) << r.Out;      // empty: nothing after
}

TEST_F(NvfShow, PackedDateThatIsNoDateShowsItsNumber) {
  // The expected number comes from the same PackFileDate call as in SetUp, so the stored value
  // must come through saving, loading and showing unchanged.
  TRun r = Show({asc, "NVA:\"Bad date\""});
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Out.find("\nDate,Time: " + IntToText(nvtest::PackFileDate(2024, 13, 14, 10, 31, 46)) + "\n"), std::string::npos)
      << r.Out;
}

TEST_F(NvfShow, PasswordIsNeverShown) {
  for (const std::string& file : {nvf, asc}) {
    ASSERT_NE(nvtest::ReadFile(file).find("s3cret"), std::string::npos);  // it is in the file
    TRun tree = Show({file});
    EXPECT_EQ(tree.Out.find("s3cret"), std::string::npos);
    TRun r = Show({file, "NVUR:UserName=novak"});
    EXPECT_EQ(r.Status, 0);
    // The mask has eight characters for a password of six, so it does not give the length away.
    EXPECT_EQ(r.Out, "UserID: 0\nUserName: novak\nRealUserName:\nPassword: ********\n");
    r = Show({file, "NVUR:UserName=guest"});
    EXPECT_EQ(r.Out, "UserID: 0\nUserName: guest\nRealUserName:\nPassword:\n");
    // A path cannot test the password either.
    r = Show({file, "NVUR:Password=s3cret"});
    // The user novak does have this password. If the comparison were allowed, his record would be
    // printed with status 0, and a path could be used to try out passwords.
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
  }
}

TEST_F(NvfShow, NoRecordMatches) {
  TRun r = Show({nvf, "NVA:Nobody"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "nvfshow: no record matches the path NVA:Nobody\n");
}

TEST_F(NvfShow, PathErrorsAreOneLine) {
  // Each message ends with the part of the path at fault: in the third case the x left over after
  // the closing quote. An empty path is an error, whereas leaving the path out asks for the tree.
  struct Case {
    const char* path;
    const char* err;
  } cases[] = {
      {"..", "nvfshow: NVF 4011 ..\n"},
      {"NVA:x\"y\"", "nvfshow: NVF 4032 x\"y\"\n"},
      {"NVA:\"Std 1\"x", "nvfshow: NVF 4033 x\n"},
      {"", "nvfshow: NVF 4032 Empty path\n"},
      {"NVA:Bogus=1", "nvfshow: NVA 4019 Bogus\n"},
  };
  for (const Case& c : cases) {
    TRun r = Show({nvf, c.path});
    EXPECT_EQ(r.Status, 1) << c.path;
    EXPECT_EQ(r.Out, "") << c.path;
    EXPECT_EQ(r.Err, c.err) << c.path;
  }
}

TEST_F(NvfShow, LoadErrors) {
  std::string missing = dir / "missing.NVF";
  TRun r = Show({missing});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "nvfshow: Cannot open file " + missing + "\n");

  std::string bad = dir / "bad.ASC";
  nvtest::WriteFile(bad, "garbage\r\n");
  // "NVA:" is a valid path, so the error can only come from loading, which fails before any record
  // is searched.
  r = Show({bad, "NVA:"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "nvfshow: NVF 4017 Invalid ASC format - \" begin\" missing. Line 1\n");
}

TEST_F(NvfShow, DotAfterABareTypeComparesTheNameRatherThanGoingDown) {
  // "NVA:.X" compares X with the sample name, as "NVA:X" does.
  TRun r = Show({nvf, "NVA:.Bad date"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // Searching backwards from position 0 can match only at the very start, so this reads as "begins
  // with". The same form is used in the tests below.
  EXPECT_EQ(r.Out.rfind("SampleName: Bad date\n", 0), 0u) << r.Out;
  // If the dot went down a level, Detector A would be listed with status 0. Instead ".NVAD:" is
  // compared with the sample names, and none fits.
  r = Show({nvf, "NVA:.NVAD:"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  r = Show({nvf, "--help"});
  EXPECT_NE(r.Out.find("NVA:.TEXT compares TEXT"), std::string::npos) << r.Out;
}

TEST_F(NvfShow, ControlBytesOfTheFileDoNotReachTheTerminal) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = f->CreateChild(NVAID);
  AddData(a, "two\r\nlines\x1b[31m", "ab");
  std::string file = dir / "ctl.NVF";
  ASSERT_TRUE(SaveToFile(*f, file));
  TRun r = Show({file});
  // The tree gives each record one line, so CR LF in a name becomes a single blank and the escape
  // character a question mark.
  EXPECT_EQ(r.Out, "File\n  Sample [NVA]\n    Raw Data [NVAD] two lines?[31m (2 bytes)\n");
  r = Show({file, "NVAD:"});
  // In the field list a break stays a break. The next line is indented by ten blanks, the length
  // of "DataName: ", so it cannot pass for a field of its own.
  EXPECT_EQ(r.Out, "DataName: two\n          lines?[31m\nColor: 0\n");
}

TEST_F(NvfShow, FileTextsArriveAsUtf8WithoutC1Controls) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->SetSampleName("M\xFCller \x93" "a\x94");
  // In windows-1252 the byte 9B is a printable angle quote and is shown as one, while the five
  // bytes at the end have no character and become question marks.
  AddData(a, "8-bit CSI \x9B" "2J, C1 \x81\x8D\x8F\x90\x9D", "ab");
  std::string file = dir / "c1.NVF";
  ASSERT_TRUE(SaveToFile(*f, file));
  TRun r = Show({file});
  EXPECT_EQ(r.Out, "File\n  Sample [NVA] M\xC3\xBCller \xE2\x80\x9C" "a\xE2\x80\x9D\n"
                   "    Raw Data [NVAD] 8-bit CSI \xE2\x80\xBA" "2J, C1 ????? (2 bytes)\n");
  r = Show({file, "NVA:"});
  EXPECT_EQ(r.Out.rfind("SampleName: M\xC3\xBCller \xE2\x80\x9C" "a\xE2\x80\x9D\n", 0), 0u) << r.Out;
  EXPECT_TRUE(nvtest::IsShowableUtf8(r.Out, "\n")) << r.Out;
  // A path of the command line that matches nothing is shown safely too.
  r = Show({file, "NVA:\"\xFC\x9B\""});
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(nvtest::IsShowableUtf8(r.Err, "\n")) << r.Err;
}

TEST_F(NvfShow, HelpGoesToStandardOutput) {
  // In the last case --help comes after a file name and still wins over showing that file.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {nvf, "--help"}}) {
    TRun r = Show(args);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out.rfind("usage: nvfshow FILE\n       nvfshow FILE PATH\n", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("  nvfshow samples/sample.NVF\n"), std::string::npos);
    EXPECT_NE(r.Out.find("  nvfshow samples/sample.NVF 'NVA:\"Std 1\"'\n"), std::string::npos);
  }
}

TEST_F(NvfShow, WrongArguments) {
  // Status 2 is kept for wrong arguments. The file a.NVF is not created here, so these messages
  // also show that arguments are checked before a file is opened.
  struct Case {
    std::vector<std::string> args;
    const char* first;
  } cases[] = {
      {{}, "nvfshow: no file given\n"},
      {{"a.NVF", "NVA:", "x"}, "nvfshow: too many arguments\n"},
      {{"-x", "a.NVF"}, "nvfshow: unknown option -x\n"},
      {{""}, "nvfshow: the file name is empty\n"},
  };
  for (const Case& c : cases) {
    TRun r = Show(c.args);
    EXPECT_EQ(r.Status, 2) << c.first;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err.rfind(c.first, 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find("usage: nvfshow FILE\n"), std::string::npos);
  }
  // After "--" a name that begins with "-" is a file name.
  TRun r = Show({"--", "-x.NVF"});
  // Status 1 rather than 2 shows that the name got past the option check and failed only on
  // opening.
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "nvfshow: Cannot open file -x.NVF\n");
}

TEST_F(NvfShow, WritesNoFile) {
  // The listing would reveal a file that was added or removed, and the byte comparison one
  // rewritten in place. A path that matches nothing is included so that the failing way out is
  // covered too.
  std::vector<std::string> before = dir.List();
  std::string nvfBytes = nvtest::ReadFile(nvf), ascBytes = nvtest::ReadFile(asc);
  Show({nvf});
  Show({asc, "NVA:\"Std 1\""});
  Show({nvf, "NVA:Nobody"});
  EXPECT_EQ(dir.List(), before);
  EXPECT_EQ(nvtest::ReadFile(nvf), nvfBytes);
  EXPECT_EQ(nvtest::ReadFile(asc), ascBytes);
}

// The program itself (not the tests' own link, which has every form): the
// same output bytes and status for each form of a file, tree and fields.
TEST_F(NvfShow, TheProgramShowsEveryFormAlike) {
  // Joins status, standard output and standard error into one string, so a single comparison
  // covers all three. The single quotes let the double quotes in a path reach the program, but the
  // path itself must not hold a single quote. An empty path is left off because passing "" would
  // be an error.
  auto run = [&](const std::string& file, const std::string& path) {
    std::string command = std::string("'") + NV_SHOW_EXE + "' '" + file + "'";
    if (!path.empty()) command += " '" + path + "'";
    command += " > '" + (out / "out.txt") + "' 2> '" + (out / "err.txt") + "'";
    int status = std::system(command.c_str());
    return std::to_string(WEXITSTATUS(status)) + "\n" + nvtest::ReadFile(out / "out.txt") + "--\n" +
           nvtest::ReadFile(out / "err.txt");
  };
  for (const std::string path : {"", "NVA:\"Std 1\"", "NVUR:UserName=novak", "NVA:\"Bad date\"", "NVA:Nobody"}) {
    const std::string binary = run(nvf, path);
    EXPECT_EQ(binary.rfind(path == "NVA:Nobody" ? "1\n" : "0\n", 0), 0u) << binary;
    // This works because no output compared here names the file; a message that did would differ
    // between the forms.
    EXPECT_EQ(run(json, path), binary) << path;
    EXPECT_EQ(run(asc, path), binary) << path;
  }
}

TEST(NvfShowSample, ShippedSampleFile) {
  // This test has no fixture, so it sets the separator itself.
  SetDecimalSeparator('.');
  TRun r = Show({std::string(NV_SOURCE_DIR) + "/samples/sample.NVF"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // The text stops at the opening bracket, which leaves the size of the raw data open.
  EXPECT_EQ(r.Out.rfind("File\n  Sample [NVA] Std 1\n    Raw Data [NVAD] Detector A (", 0), 0u) << r.Out;
  r = Show({std::string(NV_SOURCE_DIR) + "/samples/sample.NVF", "NVA:\"Std 1\".NVAD:\"Detector B\""});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out.rfind("DataName: Detector B\n", 0), 0u) << r.Out;
}

}  // namespace
}  // namespace nv
