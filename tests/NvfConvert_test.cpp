// nvf convert: folders of data files into the other form, several at a
// time; outputs that clash or would replace a source are refused before
// anything is written; the bytes are nvf2asc's; the report, --force,
// --update, --fail-fast and the progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nvf/Progress.h"
#include "records/codec/PropUtl.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "support/FileUtl.h"
#include "tests/NvfRun.h"
#include "tests/TestUtil.h"

namespace fs = std::filesystem;
using nvtest::Lines;
using nvtest::Nvf;
using nvtest::ParseCsv;
using nvtest::ReadFile;

namespace {

// The source folder is set by the build, so the samples are found from any working directory.
const std::string kSource = NV_SOURCE_DIR;
const std::string kSample = kSource + "/samples/sample.NVF";
const std::string kSampleAsc = kSource + "/fuzz/corpus/asc/sample.ASC";
const std::string kSmallAsc = kSource + "/fuzz/corpus/asc/NVA.ASC";

// Writes bytes to path, making its folders.
void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  nvtest::WriteFile(path, bytes);
}

// A file that breaks off 10 bytes early, for the load error. The sample has to be longer than 10
// bytes, or the unsigned subtraction wraps round and nothing is cut.
std::string Cut() {
  std::string bytes = ReadFile(kSample);
  return bytes.substr(0, bytes.size() - 10);
}

// Every file below dir by its path below dir, with its bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
  // Keys are relative paths, so the trees of two different folders can be compared directly, names
  // and bytes at once. A temporary file left behind would show up as an extra key.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
  return files;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The file nvf2asc writes for source.
std::string Nvf2asc(const std::string& source, const std::string& dest) {
  // The single quotes let paths with spaces through the shell, such as "lossy run.NVF" below; a
  // path must not hold a single quote itself. The bytes are read back at once, so callers may use
  // the same dest again and again.
  std::string command = std::string("'") + NV_CONVERTER_EXE + "' '" + source + "' '" + dest + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(dest);
}

}  // namespace

TEST(NvfConvert, UsageErrors) {
  struct Case {
    // Says is looked for as a part of standard error, which also holds the usage text.
    std::vector<std::string> Args;
    const char* Says;
  };
  // Form names are matched in small letters, so NVF is refused as a form. A job count is checked
  // in both spellings, "-j 0" and "-jx", and a flag given a value with = is refused rather than
  // ignored.
  const Case cases[] = {
      {{"convert"}, "no PATH given"},
      {{"convert", "--to", "xml", kSample}, "--to takes nvf, asc or json, not xml"},
      {{"convert", "--from", "NVF", kSample}, "--from takes nvf, asc or json, not NVF"},
      {{"convert", "--from", "asc", "--to", "asc", kSample}, "--from and --to name the same form"},
      {{"convert", "-j", "0", kSample}, "-j takes a number of files at a time from 1 on, not 0"},
      {{"convert", "-jx", kSample}, "-j takes a number of files at a time from 1 on, not x"},
      {{"convert", "--fail-fast", "--keep-going", kSample}, "--fail-fast or --keep-going, not both"},
      {{"convert", "-o", "-", kSample}, "-o takes a folder"},
      {{"convert", "--update=yes", kSample}, "option --update takes no value"},
  };
  for (const Case& c : cases) {
    nvtest::TNvfRun r = Nvf(c.Args);
    // Status 2 is for a wrong call; files that fail give 1.
    EXPECT_EQ(r.Status, 2) << c.Says;
    EXPECT_TRUE(Contains(r.Err, c.Says)) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "usage: nvf convert")) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  // Help that was asked for goes to standard output, whereas the usage text after an error goes to
  // standard error.
  EXPECT_TRUE(Contains(Nvf({"--help"}).Out, "convert"));
  EXPECT_EQ(Nvf({"help", "convert"}).Out.rfind("usage: nvf convert", 0), 0u);
}

// One file that does not load is told in one way by every subcommand: the
// same message and place, its byte offset in hexadecimal (convert once gave
// it in decimal where check gave it in hex).
TEST(NvfConvert, ABrokenFileIsToldAlikeByConvertCheckAndExport) {
  nvtest::TempDir dir;
  Put(dir / "cut.NVF", Cut());
  // Convert and export tell the failure on standard error, check on standard output, since there
  // it is the result itself. The text has to be the same on all three.
  std::string convert = Lines(Nvf({"convert", "-o", dir / "out", dir / "cut.NVF"}).Err).at(0);
  std::string check = Lines(Nvf({"check", dir / "cut.NVF"}).Out).at(0);
  std::string json = Lines(Nvf({"export", "--to", "json", "-o", dir / "out", dir / "cut.NVF"}).Err).at(0);
  EXPECT_TRUE(Contains(convert, ": Stream read error (offset 0x")) << convert;
  EXPECT_EQ(convert, check);
  EXPECT_EQ(convert, json);
}

TEST(NvfConvert, AFolderOfGoodBrokenAndPairedFiles) {
  nvtest::TempDir dir;
  const std::string in = dir / "in";
  Put(in + "/good.NVF", ReadFile(kSample));
  Put(in + "/sub/text.ASC", ReadFile(kSmallAsc));
  Put(in + "/cut.NVF", Cut());
  Put(in + "/pair.NVF", ReadFile(kSample));
  Put(in + "/pair.ASC", "old text");
  Put(in + "/notes.txt", "not a data file");
  // One job keeps the lines in path order, so each can be checked by its index below.
  nvtest::TNvfRun r = Nvf({"convert", "-j", "1", in});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  std::vector<std::string> err = Lines(r.Err);
  // The note on the pair, the load error of cut.NVF, the hint on pair.ASC and the summary. The
  // .txt file is not mentioned.
  ASSERT_EQ(err.size(), 4u) << r.Err;
  // The pair is one file, read in its binary form, whose output exists: it
  // is skipped. The other form is passed over, in one line before the run.
  EXPECT_EQ(err[0], "nvf: 1 file is passed over for the same file in another form beside it (" + in +
                        "/pair.ASC): a file is read in its binary form, else as JSON, else as text; --from chooses");
  EXPECT_EQ(err[1].rfind("nvf: " + in + "/cut.NVF: Stream read error (offset ", 0), 0u) << err[1];
  EXPECT_TRUE(Contains(err[1], ", record ")) << err[1];
  EXPECT_EQ(err[2], "nvf: " + in + "/pair.ASC: already exists; use --force to replace it");
  // Converted are good.NVF and sub/text.ASC, each into the other form, since no --to is given.
  // pair.NVF is skipped and cut.NVF has failed.
  EXPECT_EQ(err[3].rfind("nvf convert: 2 converted, 1 skipped, 1 failed; ", 0), 0u) << err[3];

  std::map<std::string, std::string> tree = Tree(in);
  EXPECT_EQ(tree.size(), 8u);  // six sources and two outputs, no temporary file
  // The reference goes outside in, so that it does not add to the tree counted above.
  EXPECT_EQ(tree["good.ASC"], Nvf2asc(in + "/good.NVF", dir / "ref.ASC"));
  EXPECT_EQ(tree["sub/text.NVF"], Nvf2asc(in + "/sub/text.ASC", dir / "ref.NVF"));
  EXPECT_EQ(tree.count("cut.ASC"), 0u);
  // The text in the pair is still the one put there: the skip left it alone.
  EXPECT_EQ(tree["pair.ASC"], "old text");

  // Named both, the pair is refused before anything is written.
  r = Nvf({"convert", in + "/pair.NVF", in + "/pair.ASC"});
  EXPECT_EQ(r.Status, 1);
  // Sorted on both sides, because the order of the two lines is not what is checked.
  EXPECT_EQ(Sorted({Lines(r.Err)[0], Lines(r.Err)[1]}),
            Sorted({"nvf: " + in + "/pair.ASC: its output " + in +
                        "/pair.NVF is a source of this run too; --from says which form to convert",
                    "nvf: " + in + "/pair.NVF: its output " + in +
                        "/pair.ASC is a source of this run too; --from says which form to convert"}));

  // --from takes one form of the pair; its output exists, so only --force
  // replaces it.
  r = Nvf({"convert", "--from", "nvf", in + "/pair.NVF", in + "/pair.ASC"});
  // The status comes from pair.ASC, a named file of the wrong form. The skipped pair.NVF would not
  // fail the run by itself, as other tests here show.
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(Lines(r.Err)[0], "nvf: " + in + "/pair.ASC: is not nvf (--from nvf)");
  EXPECT_EQ(Lines(r.Err)[1], "nvf: " + in + "/pair.ASC: already exists; use --force to replace it");
  // Found in a folder, files of another form are left out by --from and are no error, so cut.NVF
  // alone accounts for the status.
  r = Nvf({"convert", "--from", "nvf", "--force", in});
  EXPECT_EQ(r.Status, 1) << r.Err;  // cut.NVF still fails
  // pair.NVF and good.NVF hold the same bytes, so the replaced text has to equal the other output.
  EXPECT_EQ(ReadFile(in + "/pair.ASC"), ReadFile(in + "/good.ASC"));
}

// In a folder, links are followed: a link to a data file is a source, a
// linked folder is searched (once); a link that leads nowhere or loops is
// named and counted.
TEST(NvfConvert, LinksInAFolder) {
  nvtest::TempDir dir;
  const std::string in = dir / "in", elsewhere = dir / "elsewhere";
  Put(in + "/good.NVF", ReadFile(kSample));
  Put(in + "/sub/deeper.NVF", ReadFile(kSample));
  Put(elsewhere + "/hidden.NVF", ReadFile(kSample));
  // Five links: one to a file, two to the same folder, one to nothing and one back to a folder
  // above it. One of the folder links ends in .NVF, to show that what it leads to counts, not its
  // extension.
  fs::create_symlink(in + "/good.NVF", in + "/link.NVF");
  fs::create_directory_symlink(elsewhere, in + "/linked");
  fs::create_directory_symlink(elsewhere, in + "/folder.NVF");
  fs::create_symlink(dir / "missing.NVF", in + "/dead.NVF");
  fs::create_directory_symlink(in, in + "/sub/back");
  nvtest::TNvfRun r = Nvf({"convert", "-j", "2", "-o", dir / "out", in});
  EXPECT_EQ(r.Status, 1) << r.Err;
  std::vector<std::string> err = Lines(r.Err);
  ASSERT_EQ(err.size(), 3u) << r.Err;
  EXPECT_EQ(err[0], "nvf: " + in + "/dead.NVF: a link that leads nowhere (to " + dir / "missing.NVF" + ")");
  // The message gives the resolved path, so the expected one goes through canonical too; the
  // temporary folder may itself be reached through a link.
  EXPECT_EQ(err[1], "nvf: " + in + "/sub/back: a link that loops back to " + fs::canonical(in).string() +
                        ", a folder it stands in");
  // Four sources: good, its link, sub/deeper and the one file in the linked folder. The dead link
  // and the loop are the 2 failures.
  EXPECT_EQ(err[2].rfind("nvf convert: 4 converted, 0 skipped, 2 failed; ", 0), 0u) << err[2];
  std::map<std::string, std::string> out = Tree(dir / "out");
  std::vector<std::string> names;
  // A map is walked in key order, so the names come out sorted and compare with a fixed list.
  for (const auto& [name, bytes] : out) names.push_back(name);
  // The folder that two links lead to is searched once, under the first.
  EXPECT_EQ(names, (std::vector<std::string>{"folder.NVF/hidden.ASC", "good.ASC", "link.ASC", "sub/deeper.ASC"}));
  // The output is named after the link and not its target, and has the bytes of the target's
  // conversion.
  EXPECT_EQ(out["link.ASC"], out["good.ASC"]);
}

// A folder that holds one file in several forms (as a conversion beside its
// sources leaves it): the binary form is read, else the JSON, else the text;
// the others are passed over in one line. A folder converted in place
// converts again, skipping what exists.
TEST(NvfConvert, OneFileInSeveralFormsIsReadInOneForm) {
  struct Case {
    std::vector<std::string> Options;
    std::vector<std::string> Forms;  // the file's forms in the folder
    const char* Read;                // the one read
    const char* Output;
  };
  // Binary before text, JSON before text, and binary before text again with extensions in small
  // and mixed letters, which must be recognised all the same.
  const Case cases[] = {
      {{"--to", "json"}, {"b.ASC", "b.NVF"}, "b.NVF", "b.json"},
      {{"--to", "nvf"}, {"d.ASC", "d.json"}, "d.json", "d.NVF"},
      {{"--to", "json"}, {"e.asc", "e.Nvf"}, "e.Nvf", "e.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Read);
    nvtest::TempDir dir;
    // Made only to export the JSON form from, and removed before the run so that it is no source
    // itself.
    Put(dir / "src.NVF", ReadFile(kSample));
    for (const std::string& name : c.Forms) {
      const std::string ext = nv::UpperExtension(name);
      if (ext == ".NVF") Put(dir / name, ReadFile(kSample));
      // Not a valid data file: if it were read, the run would fail and the status 0 below would
      // not hold.
      if (ext == ".ASC") Put(dir / name, "never read");
      // "-o -" sends the JSON to standard output, where it is picked up as r.Out.
      if (ext == ".JSON") Put(dir / name, Nvf({"export", "--to", "json", "-o", "-", dir / "src.NVF"}).Out);
    }
    std::remove((dir / "src.NVF").c_str());
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.push_back(dir.Path());
    nvtest::TNvfRun r = Nvf(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::vector<std::string> err = Lines(r.Err);
    ASSERT_EQ(err.size(), 2u) << r.Err;
    std::string passed;
    // Each case has two forms, so exactly one name differs from the one read and is the one passed
    // over.
    for (const std::string& name : c.Forms)
      if (name != c.Read) passed = dir / name;
    EXPECT_EQ(err[0], "nvf: 1 file is passed over for the same file in another form beside it (" + passed +
                          "): a file is read in its binary form, else as JSON, else as text; --from chooses");
    EXPECT_EQ(err[1].rfind("nvf convert: 1 converted, 0 skipped, 0 failed; ", 0), 0u) << err[1];
    EXPECT_TRUE(std::filesystem::exists(dir / c.Output));
    // Again: the output exists, so the file is skipped, and the run succeeds.
    r = Nvf(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    // Just the last line is compared: the first run's output now lies in the folder as one more
    // form, which changes what the note before it says.
    EXPECT_EQ(Lines(r.Err).back().rfind("nvf convert: 0 converted, 1 skipped, 0 failed; ", 0), 0u) << r.Err;
    // Put in right after the subcommand, ahead of the options and the path. The output was written
    // after the source, so --update finds it up to date and skips it too.
    args.insert(args.begin() + 1, "--update");
    r = Nvf(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Lines(r.Err).back().rfind("nvf convert: 0 converted, 1 skipped, 0 failed; ", 0), 0u) << r.Err;
  }
}

TEST(NvfConvert, SourcesOfOneOutputAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> Names;  // in path order; none of them is loaded
    std::vector<std::string> Options;
    const char* Output;  // what each of them would have written
    const char* Other;   // a source beside them that converts
    const char* OtherOutput;
  };
  // The names of a pair differ only in the case of their extension, so the files are two only on a
  // file system that tells case apart. Once with --to and once with the default form.
  const Case cases[] = {
      {{"a.NVF", "a.nvf"}, {"--to", "json"}, "a.json", "z.NVF", "z.json"},
      {{"c.NVF", "c.nvf"}, {}, "c.ASC", "z.NVF", "z.ASC"},
  };
  for (const Case& c : cases) {
    for (bool failFast : {false, true}) {
      nvtest::TempDir dir;
      // The clash is found from the names alone. If the bytes were loaded, the message would be a
      // load error instead.
      for (const std::string& name : c.Names) Put(dir / name, "never read");
      Put(dir / c.Other, ReadFile(std::string(c.Other) == "z.NVF" ? kSample : kSmallAsc));
      std::vector<std::string> args{"convert"};
      args.insert(args.end(), c.Options.begin(), c.Options.end());
      if (failFast) args.push_back("--fail-fast");
      args.push_back(dir.Path());
      nvtest::TNvfRun r = Nvf(args);
      EXPECT_EQ(r.Status, 1) << c.Output;
      std::vector<std::string> err = Lines(r.Err);
      // One line for each source that clashes, then the summary.
      ASSERT_EQ(err.size(), c.Names.size() + 1) << r.Err;
      for (size_t i = 0; i < c.Names.size(); ++i) {
        // Each refused source names the others that want the same output, joined by commas, and
        // not itself.
        std::string others;
        for (const std::string& name : c.Names)
          if (name != c.Names[i]) others += (others.empty() ? "" : ", ") + dir / name;
        EXPECT_EQ(err[i], "nvf: " + dir / c.Names[i] + ": its output " + dir / c.Output +
                              " would also be the output of " + others);
      }
      EXPECT_FALSE(nvtest::Exists(dir / c.Output)) << c.Output;
      // The other source converts, unless the first failure stopped the run.
      EXPECT_EQ(nvtest::Exists(dir / c.OtherOutput), !failFast) << c.Output;
      // A refusal counts as a failure for --fail-fast: z.NVF is then not converted although
      // nothing is wrong with it.
      EXPECT_EQ(err.back().rfind(failFast ? "nvf convert: 0 converted" : "nvf convert: 1 converted", 0), 0u)
          << err.back();
    }
  }
}

TEST(NvfConvert, OutdirMirrorsTheFoldersBelowEachPath) {
  nvtest::TempDir dir;
  Put(dir / "in1/x/y/s.NVF", ReadFile(kSample));
  Put(dir / "in1/top.NVF", ReadFile(kSample));
  Put(dir / "in2/z/t.ASC", ReadFile(kSmallAsc));
  Put(dir / "other/named.NVF", ReadFile(kSample));
  // Two folders, one with a slash at its end, and a file named directly. Neither out nor out/new
  // exists yet, so the run has to make both.
  nvtest::TNvfRun r =
      Nvf({"convert", "-j2", "-o", dir / "out/new", dir / "in1", dir / "in2/", dir / "other/named.NVF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::map<std::string, std::string> out = Tree(dir / "out/new");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : out) names.push_back(name);
  // Paths are kept from below each PATH, so in1 and in2 do not appear, and the named file goes
  // straight into the folder. The default direction is chosen file by file: z/t.ASC becomes .NVF
  // while the others become .ASC.
  EXPECT_EQ(names, (std::vector<std::string>{"named.ASC", "top.ASC", "x/y/s.ASC", "z/t.NVF"}));
  EXPECT_EQ(out["x/y/s.ASC"], Nvf2asc(kSample, dir / "ref.ASC"));
  EXPECT_EQ(out["z/t.NVF"], Nvf2asc(kSmallAsc, dir / "ref.NVF"));
  // Nothing beside the sources.
  EXPECT_EQ(Tree(dir / "in1").size(), 2u);
  EXPECT_EQ(Tree(dir / "in2").size(), 1u);
  // OUTDIR inside a PATH: the outputs of the first run are not sources of
  // the second.
  for (int run = 0; run < 2; ++run) {
    r = Nvf({"convert", "--force", "-o", dir / "in1/asc", dir / "in1"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Lines(r.Err).at(0).rfind("nvf convert: 2 converted, 0 skipped, 0 failed; ", 0), 0u) << r.Err;
  }
  // Two sources and two outputs, the same number after the second run as after the first.
  EXPECT_EQ(Tree(dir / "in1").size(), 4u);
}

TEST(NvfConvert, ExistingOutputsNeedForceAndNewerOnesAreSkippedWithUpdate) {
  struct Case {
    bool OutputNewer;
    std::vector<std::string> Options;
    int Status;
    const char* Row;  // the report's status
    bool Replaced;
  };
  // --force alone permits replacing; --update alone does not, even for an older output. Given
  // together, --update still skips a newer output and --force replaces an older one. All of them
  // end with status 0, so a skip is no failure.
  const Case cases[] = {
      {true, {}, 0, "skipped", false},
      {false, {}, 0, "skipped", false},
      {true, {"--force"}, 0, "converted", true},
      {false, {"--force"}, 0, "converted", true},
      {true, {"--update"}, 0, "skipped", false},
      {false, {"--update"}, 0, "skipped", false},
      {true, {"--update", "--force"}, 0, "skipped", false},
      {false, {"--update", "--force"}, 0, "converted", true},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.OutputNewer ? "newer" : "older") + " output with";
    for (const std::string& o : c.Options) label += " " + o;
    nvtest::TempDir dir;
    Put(dir / "s.NVF", ReadFile(kSample));
    Put(dir / "s.ASC", "mine");
    // Both times are set from one clock reading: the source an hour old, the output new or two
    // hours old. The gap is wide enough that the resolution of file times does not matter.
    auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "s.NVF", now - std::chrono::hours(1));
    fs::last_write_time(dir / "s.ASC", now - std::chrono::hours(c.OutputNewer ? 0 : 2));
    std::vector<std::string> args{"convert", "--report", dir / "r.csv"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.push_back(dir / "s.NVF");
    nvtest::TNvfRun r = Nvf(args);
    EXPECT_EQ(r.Status, c.Status) << label << "\n" << r.Err;
    // Any conversion would overwrite this text, so a change in it means the output was replaced.
    EXPECT_EQ(ReadFile(dir / "s.ASC") != "mine", c.Replaced) << label;
    std::vector<std::vector<std::string>> rows = ParseCsv(ReadFile(dir / "r.csv"));
    ASSERT_EQ(rows.size(), 2u) << label;
    EXPECT_EQ(rows[1][2], c.Row) << label;
    // Not replaced: skipped, as up to date or with the hint line.
    const bool upToDate = c.OutputNewer && std::find(c.Options.begin(), c.Options.end(), "--update") != c.Options.end();
    if (!c.Replaced && !upToDate) {
      EXPECT_EQ(Lines(r.Err)[0], "nvf: " + dir / "s.ASC" + ": already exists; use --force to replace it") << label;
      EXPECT_EQ(rows[1][3], "already exists; use --force to replace it") << label;
    }
    if (upToDate) {
      // The message names the output, since the row's source column does not say which file is up
      // to date.
      EXPECT_EQ(rows[1][3], "not converted: " + dir / "s.ASC" + " is up to date");
    }
  }
}

TEST(NvfConvert, FailFastStartsNoFurtherFile) {
  nvtest::TempDir dir;
  Put(dir / "a_cut.NVF", Cut());
  Put(dir / "b.NVF", ReadFile(kSample));
  Put(dir / "c.NVF", ReadFile(kSample));
  // The report goes into the searched folder itself; it is no data file and so not counted among
  // the sources.
  nvtest::TNvfRun r = Nvf({"convert", "-j", "1", "--fail-fast", "--report", dir / "r.csv", dir.Path()});
  EXPECT_EQ(r.Status, 1);
  std::vector<std::string> err = Lines(r.Err);
  // The error of a_cut.NVF and the summary. Files not started get no line of their own here, just
  // their rows in the report.
  ASSERT_EQ(err.size(), 2u) << r.Err;
  EXPECT_EQ(err[1].rfind("nvf convert: 0 converted, 0 skipped, 1 failed, 2 not started; ", 0), 0u) << err[1];
  // The whole folder is listed, so neither outputs of b and c nor temporary files can have been
  // left.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a_cut.NVF", "b.NVF", "c.NVF", "r.csv"}));
  std::vector<std::vector<std::string>> rows = ParseCsv(ReadFile(dir / "r.csv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][2], "failed");
  for (int i : {2, 3}) {
    EXPECT_EQ(rows[i][2], "skipped");
    EXPECT_EQ(rows[i][3], "not started after a failure (--fail-fast)");
  }
  // Going on is the default, and --keep-going says so.
  for (const char* keepGoing : {"--keep-going", "-j1"}) {
    fs::remove(dir / "r.csv");
    r = Nvf({"convert", keepGoing, dir.Path()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Lines(r.Err).back().rfind("nvf convert: 2 converted, 0 skipped, 1 failed; ", 0), 0u) << r.Err;
    // Otherwise the second round would find the outputs there and skip the files instead of
    // converting them.
    for (const char* out : {"b.ASC", "c.ASC"}) fs::remove(dir / out);
  }
}

TEST(NvfConvert, ReportHasARowPerFile) {
  nvtest::TempDir dir;
  Put(dir / "in/good.NVF", ReadFile(kSample));
  Put(dir / "in/cut.NVF", Cut());
  Put(dir / "in/skip.NVF", ReadFile(kSample));
  Put(dir / "in/skip.ASC", "newer");  // not a source: --from nvf
  // skip.ASC has just been written, so setting its source back an hour makes it plainly newer, and
  // --update skips it.
  fs::last_write_time(dir / "in/skip.NVF", fs::file_time_type::clock::now() - std::chrono::hours(1));
  nvtest::TNvfRun r =
      Nvf({"convert", "--from", "nvf", "--update", "--report", dir / "r.csv", dir / "in", dir / "none"});
  EXPECT_EQ(r.Status, 1);
  std::vector<std::vector<std::string>> rows = ParseCsv(ReadFile(dir / "r.csv"));
  // The header, the missing path, then cut, good and skip in path order. skip.ASC gets no row, as
  // --from nvf keeps it from being a source.
  ASSERT_EQ(rows.size(), 5u) << ReadFile(dir / "r.csv");
  EXPECT_EQ(rows[0], (std::vector<std::string>{"source", "output", "status", "message", "bytes in", "bytes out", "ms"}));
  // A path that is not there has no output name, and its sizes and time are zero.
  EXPECT_EQ(rows[1], (std::vector<std::string>{dir / "none", "", "failed", "No such file or directory", "0", "0", "0"}));
  // cut.NVF: the message with its place.
  EXPECT_EQ(rows[2][0], dir / "in/cut.NVF");
  EXPECT_EQ(rows[2][1], dir / "in/cut.ASC");
  EXPECT_EQ(rows[2][2], "failed");
  EXPECT_EQ(rows[2][3].rfind("Stream read error (offset ", 0), 0u) << rows[2][3];
  EXPECT_TRUE(Contains(rows[2][3], ", record ")) << rows[2][3];
  // The input's size is told for a failed file too; the bytes out are 0 because nothing was
  // written.
  EXPECT_EQ(rows[2][4], std::to_string(Cut().size()));
  EXPECT_EQ(rows[2][5], "0");
  EXPECT_EQ(rows[3][0], dir / "in/good.NVF");
  EXPECT_EQ(rows[3][2], "converted");
  EXPECT_EQ(rows[3][3], "");
  EXPECT_EQ(rows[3][4], std::to_string(ReadFile(kSample).size()));
  EXPECT_EQ(rows[3][5], std::to_string(ReadFile(dir / "in/good.ASC").size()));
  // The time varies from run to run, so it is only required to be a number that is not negative.
  // stod throws on text that is no number.
  EXPECT_GE(std::stod(rows[3][6]), 0.0);
  // The last field is compared with itself, which leaves the time out of the comparison of the
  // whole row.
  EXPECT_EQ(rows[4], (std::vector<std::string>{dir / "in/skip.NVF", dir / "in/skip.ASC", "skipped",
                                                "not converted: " + dir / "in/skip.ASC" + " is up to date",
                                                std::to_string(ReadFile(kSample).size()), "0", rows[4][6]}));
  for (const auto& row : rows) EXPECT_EQ(row.size(), 7u);
  // The report is an output too: kept unless --force, and then nothing runs.
  std::string before = ReadFile(dir / "r.csv");
  // No --force, and the report of the run above is still there.
  r = Nvf({"convert", "--report", dir / "r.csv", dir / "in/good.NVF"});
  EXPECT_EQ(r.Status, 1);
  // The whole of standard error is compared: with no summary line after the refusal, it shows that
  // no file was taken up.
  EXPECT_EQ(r.Err, "nvf: " + dir / "r.csv" + ": already exists; use --force to replace it\n");
  EXPECT_EQ(ReadFile(dir / "r.csv"), before);
}

TEST(NvfConvert, NamedFilesOfTheWrongFormAndMissingPaths) {
  nvtest::TempDir dir;
  Put(dir / "s.NVF", ReadFile(kSample));
  Put(dir / "t.ASC", ReadFile(kSmallAsc));
  Put(dir / "plain", ReadFile(kSample));  // a named file of another extension is binary, as for nvf2asc
  // Converted are s.NVF and plain. The missing path and t.ASC, which is in the wanted form
  // already, are the 2 failures.
  nvtest::TNvfRun r = Nvf({"convert", "--to", "asc", dir / "s.NVF", dir / "t.ASC", dir / "none", dir / "plain"});
  EXPECT_EQ(r.Status, 1);
  std::vector<std::string> err = Lines(r.Err);
  ASSERT_EQ(err.size(), 3u) << r.Err;
  EXPECT_EQ(err[0], "nvf: " + dir / "none" + ": No such file or directory");
  EXPECT_EQ(err[1], "nvf: " + dir / "t.ASC" + ": is asc already");
  EXPECT_EQ(err[2].rfind("nvf convert: 2 converted, 0 skipped, 2 failed; ", 0), 0u) << err[2];
  // A name without an extension gets .ASC added, and the same input bytes have to give the same
  // text.
  EXPECT_EQ(ReadFile(dir / "plain.ASC"), ReadFile(dir / "s.ASC"));
  r = Nvf({"convert", "--from", "asc", dir / "s.NVF"});
  EXPECT_EQ(Lines(r.Err)[0], "nvf: " + dir / "s.NVF" + ": is not asc (--from asc)");
  // A file named twice, or named and found in its folder, is converted once.
  Put(dir / "once/t.ASC", ReadFile(kSmallAsc));
  // One file reached by name, through its folder and by a path with "..". Compared as plain
  // strings the first and last would differ, so they have to be resolved to the same file.
  r = Nvf({"convert", dir / "once/t.ASC", dir / "once", dir / "once/../once/t.ASC"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Lines(r.Err)[0].rfind("nvf convert: 1 converted, ", 0), 0u) << r.Err;
}

TEST(NvfConvert, OutputsAreTheBytesThatNvf2ascWrites) {
  nvtest::TempDir dir;
  Put(dir / "in/sample.NVF", ReadFile(kSample));
  Put(dir / "in/text/sample.ASC", ReadFile(kSampleAsc));
  // The corpus goes into one folder per form, so files of the same base name in both do not get
  // the same output.
  for (const char* form : {"binary", "asc"})
    for (const auto& e : fs::directory_iterator(kSource + "/fuzz/corpus/" + form))
      Put(dir / "in/" + form + "/" + e.path().filename().string(), ReadFile(e.path().string()));
  nvtest::TNvfRun r = Nvf({"convert", "-o", dir / "out", dir / "in"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::map<std::string, std::string> out = Tree(dir / "out");
  size_t compared = 0;
  for (const auto& [name, bytes] : Tree(dir / "in")) {
    // The extension is compared exactly, so a text file added to the corpus needs it in capitals,
    // or this looks for the wrong output name.
    bool asc = fs::path(name).extension() == ".ASC";
    std::string below = nv::ChangeFileExtension(name, asc ? ".NVF" : ".ASC");
    // Counted before out[below] is used: operator[] would add an empty entry for a missing output
    // and upset the size compared at the end.
    ASSERT_EQ(out.count(below), 1u) << below;
    EXPECT_EQ(out[below], Nvf2asc(dir / "in/" + name, dir / (asc ? "ref.NVF" : "ref.ASC"))) << name;
    ++compared;
  }
  // Each source had its output above; equal counts mean there are no outputs beyond those.
  EXPECT_EQ(compared, out.size());
}

TEST(NvfConvert, TwoJobsWriteWhatOneJobWrites) {
  nvtest::TempDir dir;
  // The good files of the corpus give the two jobs enough to do side by side, and the three broken
  // ones below give error lines whose order may vary.
  for (const char* form : {"binary", "asc"})
    for (const auto& e : fs::directory_iterator(kSource + "/fuzz/corpus/" + form))
      Put(dir / "in/" + form + "/" + e.path().filename().string(), ReadFile(e.path().string()));
  Put(dir / "in/cut/a.NVF", Cut());
  Put(dir / "in/cut/b.NVF", Cut());
  // A text that stops inside its object, without the closing end.
  Put(dir / "in/cut/c.ASC", "NVA begin\n  SampleName = x\n");
  for (const char* to : {"json", "nvf"}) {
    std::map<std::string, std::vector<std::string>> errors;
    std::map<std::string, std::vector<std::vector<std::string>>> reports;
    for (const char* jobs : {"1", "2"}) {
      // Each form and job count has its own folder and report, so no run finds outputs of another
      // and skips them.
      std::string out = dir / (std::string("out-") + to + "-" + jobs);
      nvtest::TNvfRun r = Nvf({"convert", "-j", jobs, "--to", to, "-o", out, "--report", out + ".csv", dir / "in"});
      EXPECT_EQ(r.Status, 1);
      std::vector<std::string> lines = Lines(r.Err);
      // Removed because its time would differ between two runs that are otherwise alike.
      lines.pop_back();  // the summary, with its time
      errors[jobs] = Sorted(lines);
      for (auto& row : ParseCsv(ReadFile(out + ".csv"))) {
        row.pop_back();  // the time
        reports[jobs].push_back(row);
      }
    }
    EXPECT_EQ(errors["1"], errors["2"]) << to;
    // To JSON, all three broken files are sources and fail. To .NVF the two cut binary files are
    // not taken, which leaves the broken text.
    EXPECT_EQ(errors["1"].size(), std::string(to) == "nvf" ? 1u : 3u) << to;  // --to nvf takes no NVF source
    std::vector<std::vector<std::string>> one = reports["1"], two = reports["2"];
    ASSERT_EQ(one.size(), two.size());
    // Compared are source, status and bytes out. The output column cannot match, since the two
    // runs write to different folders.
    for (size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(one[i][0], two[i][0]);
      EXPECT_EQ(one[i][2], two[i][2]);
      EXPECT_EQ(one[i][5], two[i][5]);
    }
    EXPECT_EQ(Tree(dir / (std::string("out-") + to + "-1")), Tree(dir / (std::string("out-") + to + "-2"))) << to;
  }
}

TEST(NvfProgress, FiguresAndTheLineOnATerminal) {
  // Plain bytes up to 1023, then three figures: 15800 / 1024 is 15.43 and shows as 15.4, while 500
  // MiB needs no decimals.
  const std::pair<int64_t, const char*> bytes[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1.00 KiB"}, {15800, "15.4 KiB"}, {2411724, "2.30 MiB"},
      {1149239296, "1.07 GiB"}, {int64_t(500) << 20, "500 MiB"}};
  for (const auto& [n, text] : bytes) EXPECT_EQ(nvtool::FormatBytes(n), text);
  // Seconds also keep three figures at most, then minutes and hours take over: 3723 = 3600 + 2 *
  // 60 + 3 gives 1:02:03. A negative time is shown as zero.
  const std::pair<double, const char*> times[] = {
      {0, "0.00 s"}, {0.421, "0.42 s"}, {12.34, "12.3 s"}, {125, "2:05"}, {3723, "1:02:03"}, {-1, "0.00 s"}};
  for (const auto& [s, text] : times) EXPECT_EQ(nvtool::FormatDuration(s), text);
  // With no time elapsed there is no rate to divide by, so the rate and the time left are both
  // omitted.
  EXPECT_EQ(nvtool::ProgressText(0, 10, 0, 1000, 0), "[....................] 0/10 files, 0 B");
  // 250 of 1000 bytes fill 5 of the 20 cells, though 3 of 10 files are done: the bar follows the
  // bytes. 250 B in 2 s is 125 B/s, and the other 750 B take 6 s at that rate.
  EXPECT_EQ(nvtool::ProgressText(3, 10, 250, 1000, 2), "[#####...............] 3/10 files, 250 B, 125 B/s, 6.00 s left");
  // All done: the rate stays, but there is no time left to show.
  EXPECT_EQ(nvtool::ProgressText(10, 10, 1000, 1000, 4), "[####################] 10/10 files, 1000 B, 250 B/s");
  // A total of 0 bytes cannot be divided by, so the bar follows the files instead: 1 of 2 is 10
  // cells.
  EXPECT_EQ(nvtool::ProgressText(1, 2, 0, 0, 1), "[##########..........] 1/2 files, 0 B");

  // Drawn with \r, cleared before a line and at the end; nothing when off.
  for (bool show : {true, false}) {
    std::FILE* err = std::tmpfile();
    {
      // The last argument decides whether the line is drawn, so a temporary file can stand in for
      // a terminal. The inner block ends the progress object's life before the file under it is
      // closed.
      nvtool::TProgress progress(err, 2, 100, show);
      progress.Done(40);
      progress.Print(err, "nvf: x: broken");
      progress.Done(60);
      progress.Finish();
    }
    std::string text = nvtest::ReadAllAndClose(err);
    if (!show) {
      // With the line switched off, messages are still printed, just without the control
      // sequences.
      EXPECT_EQ(text, "nvf: x: broken\n");
      continue;
    }
    // 40 of 100 bytes are 8 of 20 cells.
    EXPECT_EQ(text.rfind("\r[########............] 1/2 files, 40 B", 0), 0u) << text;
    // The drawn line is cleared before the message, which then stands on a line of its own, and
    // the next Done draws the bar again below it. The counts add up: 40 + 60 bytes, 2 files.
    EXPECT_TRUE(Contains(text, "\033[K\r\033[Knvf: x: broken\n\r[####################] 2/2 files, 100 B")) << text;
    // The last four characters are the return and the three of the clearing sequence, so nothing
    // of the bar stays on the terminal.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << text;
  }
}

TEST(NvfProgress, AFileMovesTheLineWhileItIsReadInLinesOrInOneRead) {
  // 3 MiB of lines, read line by line and in one read: the line shows the
  // bytes read before the file is done, which then counts all of it once.
  std::string bytes;
  while (bytes.size() < (3u << 20)) bytes += "a line of the text form\r\n";
  for (bool lines : {true, false}) {
    std::FILE* err = std::tmpfile();
    {
      nvtool::TProgress progress(err, 1, static_cast<int64_t>(bytes.size()), true);
      nv::TMemoryStream in;
      in.LoadFromString(bytes);
      {
        // Nothing here calls Done: the file is counted as finished when this object goes out of
        // scope. That is why the inner block has to close before Finish.
        nvtool::TFileProgress file(progress, static_cast<int64_t>(bytes.size()));
        nvtool::TSourceStream source(in, &file);
        // With the line drawn, reading goes through a stream that counts, not through the source's
        // own. Code that read from in directly would not move the line.
        EXPECT_NE(&source.Stream(), &in);
        if (lines) {
          std::string line;
          while (source.Stream().ReadLine(line, 255)) {
          }
        } else {
          std::string all(bytes.size(), '\0');
          source.Stream().ReadBuffer(all.data(), static_cast<int64_t>(all.size()));
          EXPECT_EQ(all, bytes);
        }
      }
      progress.Finish();
    }
    std::string text = nvtest::ReadAllAndClose(err);
    EXPECT_EQ(text.rfind("\r[", 0), 0u) << text;
    // Both searches have to hit the same place, so the first line drawn during the read already
    // shows 256 KiB when reading by lines, or 1.00 MiB when reading all at once. The step differs
    // with the way of reading.
    EXPECT_EQ(text.find("] 0/1 files, "), text.find(lines ? "] 0/1 files, 256 KiB" : "] 0/1 files, 1.00 MiB"))
        << text;
    EXPECT_TRUE(Contains(text, "] 1/1 files, 3.00 MiB")) << text;
    // The first and the last finished line are the same one. If the end of the file added its size
    // to the bytes already counted, or drew again, this would not hold.
    EXPECT_EQ(text.find("] 1/1 files, 3.00 MiB"), text.rfind("] 1/1 files")) << text;  // counted once
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << text;
  }
  // No line drawn: the source's own stream, and nothing written.
  std::FILE* err = std::tmpfile();
  {
    nvtool::TProgress progress(err, 1, 10, false);
    nv::TMemoryStream in;
    nvtool::TFileProgress file(progress, 10);
    nvtool::TSourceStream source(in, &file);
    // The very same stream object is handed out, so a run without a progress line reads with no
    // layer in between. A null progress below does the same.
    EXPECT_EQ(&source.Stream(), &in);
    nvtool::TSourceStream none(in, nullptr);
    EXPECT_EQ(&none.Stream(), &in);
  }
  EXPECT_EQ(nvtest::ReadAllAndClose(err), "");
}

TEST(NvfConvert, IntoAscValuesTheTextFormDoesNotCarryAreWarnedOfOrRefusedWithStrict) {
  nvtest::TempDir dir;
  fs::create_directories(dir / "in");
  {
    auto f = nvtest::LoadFile(kSample);
    nv::TNVObj* a = f->GetChild(0);  // NVA "Std 1"
    // A result of 0 stops the test here; going on with an unchanged file would make the
    // expectations below fail for the wrong reason.
    ASSERT_NE(nv::SetPropTextByName(*a, "Amount", "1.23456"), 0);
    ASSERT_NE(nv::SetPropTextByName(*a, "SampleDesc", "two\r\nlines"), 0);
    nv::SaveToFile(*f, dir / "in/lossy run.NVF");
  }
  Put(dir / "in/clean run.NVF", ReadFile(kSample));
  const std::string lossy = dir / "in/lossy run.NVF";
  // Amount was set first, yet SampleDesc is named first: the order is not that of the changes made
  // above. The text is shared by the warning, the refusal and the JSON case.
  const std::string first =
      "2 values the text form does not carry (first: NVA \"Std 1\" SampleDesc: a line break in a field of one line)";

  // Written as nvf2asc writes it, with one warning line.
  nvtest::TNvfRun r = Nvf({"convert", "-o", dir / "out", dir / "in"});
  // A warning leaves the status at 0, and the output is written.
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "nvf: " + lossy + ": warning: " + first + "; nvf check lists them\n")) << r.Err;
  // One warning line for both values together, and none for the clean file.
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 2) << r.Err;  // and the summary
  EXPECT_EQ(ReadFile(dir / "out/lossy run.ASC"), Nvf2asc(lossy, dir / "ref.ASC"));
  EXPECT_EQ(ReadFile(dir / "out/clean run.ASC"), Nvf2asc(dir / "in/clean run.NVF", dir / "ref.ASC"));
  // nvf check lists the two.
  r = Nvf({"check", lossy});
  // Check names each field by itself with its own count, where convert gives the total and one
  // example.
  EXPECT_TRUE(Contains(r.Out, "NVA SampleDesc: 1 text holds a line break")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "NVA Amount: 1 value does not come back")) << r.Out;

  // --strict: refused, nothing written for it (no temporary file either),
  // the other file converted.
  r = Nvf({"convert", "--strict", "-o", dir / "strict", dir / "in"});
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "nvf: " + lossy + ": " + first + "; not written (--strict)\n")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "1 converted, 0 skipped, 1 failed")) << r.Err;
  // The tree is compared by its names alone. The lambda is called on the spot to collect them, and
  // a leftover temporary file would appear among them.
  EXPECT_EQ(Sorted({"clean run.ASC"}), Sorted([&] {
              std::vector<std::string> names;
              for (const auto& [name, bytes] : Tree(dir / "strict")) names.push_back(name);
              return names;
            }()));
  // ... and an output that exists stays as it was, even with --force.
  Put(dir / "strict/lossy run.ASC", "before");
  // --force permits replacing a file, but does not lift the refusal of --strict.
  r = Nvf({"convert", "--strict", "--force", "-o", dir / "strict", lossy});
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_EQ(ReadFile(dir / "strict/lossy run.ASC"), "before");
  // The clean file's output from the run before and the text just put there, with no temporary
  // file beside them.
  EXPECT_EQ(Tree(dir / "strict").size(), 2u);

  // The binary form and JSON carry every value: nothing to say.
  r = Nvf({"convert", "--strict", "--to", "json", "-o", dir / "json", lossy});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_FALSE(Contains(r.Err, "warning")) << r.Err;
  // A JSON source into .ASC is told alike.
  r = Nvf({"convert", "--to", "asc", "-o", dir / "fromjson", dir / "json/lossy run.json"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Err, ": warning: " + first)) << r.Err;
}
