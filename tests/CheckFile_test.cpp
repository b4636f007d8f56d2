// The per-file check: whether a file loads, bytes the loader ignores, the
// first place where the library's own binary save differs from the file and
// why, and values that the ASC form cannot carry. Binary fixtures are
// assembled by hand, so that the check does not lean on the writer it judges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fuzz/FuzzUtil.h"
#include "nvf/CheckFile.h"
#include "records/codec/PropUtl.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::Block;
using nvtest::Bytes;
using nvtest::Header;
using nvtool::CheckFile;
using nvtool::TCheckFinding;
using nvtool::TCheckResult;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

constexpr uint32_t kNotStored = 0x00080000;  // ofNotStored

// An action (NPAC, class size 93, no data part): ActionName String[40] at 40,
// Command (long text) at 81, Method (an event, 8 bytes never stored) after it.
constexpr uint32_t kActionFlags = 0x00260000;
// With an empty command the fields take 41+4+8 = 53 bytes, which with the 40-byte header is the
// class size 93. The text of the command comes on top and moves Method back by its length.
Bytes ActionFields(const std::string& name, const std::string& command) {
  Bytes b;
  b.sstr(name, 40).lstr(command).zeros(8);
  return b;
}
// The block is 93 bytes plus the length of command: 95 for "go", 96 for "now", 94 for "x". The
// offsets in the tests below are built on these sizes. RecSize stays 93 whatever the text.
std::string Action(const std::string& name, const std::string& command, uint32_t flags = kActionFlags) {
  return Block("NPAC", 93, flags, ActionFields(name, command));
}

// A to-do event (NVTE, class size 72, no data part): Priority, three long
// texts, then the TDateTimes ExpectedToComplete and Completed.
std::string ToDo(double expected) {
  // With the three texts empty, ExpectedToComplete starts at 40+4+3*4 = 56 and Completed at 64,
  // which ends the block at 72. The expected offsets of the NaN and -0 cases rely on this.
  Bytes f;
  f.i32(1).lstr("").lstr("").lstr("").f64(expected).f64(0);
  return Block("NVTE", 72, 0x00062000, f);
}

// A sample (NVA, class size 174) over its raw data lines (NVAD, class size 48).
constexpr uint32_t kSampleFlags = 0x01B60002;
constexpr uint32_t kLineFlags = 0x41800000;
// 134 bytes, as the class size 174 demands after a 40-byte header. The values have few digits on
// purpose, so that an undamaged sample gives no finding about the ASC form.
Bytes SampleFields(const std::string& name) {
  Bytes b;
  b.sstr(name, 20).sstr("", 60).f32(1).f32(0).f32(20).u8(0).u8(0).i32(7).sstr("", 20).f32(1).i32(0).f32(1).u8(0);
  return b;
}
// dataLen: what the header says, by default the size of data.
constexpr int32_t kDataSize = std::numeric_limits<int32_t>::min();
// The default of dataLen stands for "use data.size()". The smallest int32_t serves for that
// because the tests pass negative lengths such as -5 as real header values. The class size 48 is
// the header, the name's 4-byte length and the colour; the name's characters add to StoredLen but
// not to RecSize, so "Detector A" gives 48 and 58.
std::string RawLine(const std::string& name, const std::string& data, uint32_t flags = kLineFlags,
                    int32_t dataLen = kDataSize) {
  Bytes b;
  Header(b, "NVAD", 48, flags, dataLen == kDataSize ? static_cast<int32_t>(data.size()) : dataLen,
         48 + static_cast<int32_t>(name.size()));
  b.lstr(name).i32(255).raw(data);
  return b.str();
}
// For a sample DataLen counts the bytes of its child blocks. dataLenDelta falsifies the header
// word and leaves the blocks alone: one line with a one-letter name and two data bytes takes 51
// bytes, and a delta of -1 makes the header say 50.
std::string Sample(const std::string& name, const std::string& lines, int32_t dataLenDelta = 0) {
  Bytes b;
  Header(b, "NVA", 174, kSampleFlags, static_cast<int32_t>(lines.size()) + dataLenDelta, 174);
  b.raw(SampleFields(name).str()).raw(lines);
  return b.str();
}

// A language (LNG, class size 44) keeps its texts (LNGT, 49) in the order of
// their names.
std::string Text(const std::string& name) {
  Bytes f;
  f.lstr(name).lstr("value").u8(0);
  return Block("LNGT", 49, 0x00060000, f);
}
// The header, the text length and "English" take 40+4+7 = 51 bytes, so the first text block starts
// at offset 51. The test of the record order expects its finding there.
std::string Language(const std::string& texts) {
  Bytes f;
  f.lstr("English");
  return Block("LNG", 44, 0x00D64000, f, texts);
}

// Four bytes for patching header words. The words that the tests overwrite stand at fixed offsets
// in a block: RecSize at 4, DataLen at 28 and StoredLen at 32; the fields begin at 40.
std::string I32Bytes(int32_t v) { return Bytes().i32(v).str(); }

// bytes with part written over them from offset at.
std::string Patched(std::string bytes, size_t at, const std::string& part) {
  // Overwrites without moving what follows, as long as part fits before the end; past the end the
  // string would grow. A position beyond the end makes replace throw.
  bytes.replace(at, part.size(), part);
  return bytes;
}

// Goes through a real file, since CheckFile takes a path. A second call with the same name
// overwrites the first file, so loops over cases share one directory. The extension of name tells
// which form the bytes are in.
TCheckResult CheckBytes(const nvtest::TempDir& dir, const std::string& bytes, const std::string& name = "in.NVF") {
  nvtest::WriteFile(dir / name, bytes);
  return CheckFile(dir / name);
}

// Joins the kinds in the order of the findings, so one comparison checks number, kind and order at
// once, for example "trailing-bytes save-differs". No findings give an empty text.
std::string Kinds(const TCheckResult& r) {
  std::string s;
  for (const TCheckFinding& f : r.Findings) s += (s.empty() ? "" : " ") + f.Kind;
  return s;
}

// Returns the first match. "*" stands for any field because an empty field is a real value: the
// finding about the order of records has no field. The pointer refers into r.Findings, so r must
// be a variable that outlives it and not a temporary.
const TCheckFinding* Find(const TCheckResult& r, const std::string& kind, const std::string& field = "*") {
  for (const TCheckFinding& f : r.Findings)
    if (f.Kind == kind && (field == "*" || f.Field == field)) return &f;
  return nullptr;
}

// Serves the failure messages of the tests: one line per finding, with the place in the form that
// its Text() gives.
std::string Describe(const TCheckResult& r) {
  std::string s;
  for (const TCheckFinding& f : r.Findings)
    s += "  [" + f.Kind + "] " + f.Field + " x" + std::to_string(f.Count) + ": " + f.Message + " (" + f.Place.Text() +
         ")\n";
  return s;
}

}  // namespace

// ---- the shipped sample and files that need nothing said ---------------------------------

TEST(CheckFile, ShippedSampleLoadsSavesIdenticallyAndHasNoAscFindings) {
  TCheckResult r = CheckFile(kSample);
  EXPECT_TRUE(r.Loaded);
  EXPECT_EQ(r.Bytes, static_cast<int64_t>(nvtest::ReadFile(kSample).size()));
  // Its times are whole days and its values have at most 4 digits: the ASC
  // form carries every one of them.
  EXPECT_TRUE(r.Findings.empty()) << Describe(r);
}

// These cases also vouch for the hand-made blocks. The later tests damage the same kinds of block
// and trace a finding to the damage, which holds only if the undamaged block gives none.
TEST(CheckFile, FilesThatSaveIdenticallyHaveNoFindings) {
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"one record", Action("Start", "go")},
      {"records after one another", Action("Start", "go") + Action("Stop", "")},
      {"records with raw data below a record", Sample("Std 1", RawLine("Detector A", "\x01\x02\x03") + RawLine("B", ""))},
      {"texts in the order of their names", Language(Text("a") + Text("b"))},
  };
  nvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCheckResult r = CheckBytes(dir, c.Bytes);
    EXPECT_TRUE(r.Loaded);
    EXPECT_EQ(r.Bytes, static_cast<int64_t>(c.Bytes.size()));
    EXPECT_TRUE(r.Findings.empty()) << Describe(r);
  }
}

// ---- loading -------------------------------------------------------------------------

TEST(CheckFile, FileThatDoesNotLoadIsAFailureWithItsPlace) {
  nvtest::TempDir dir;
  // The first record takes 93+2 = 95 bytes, so the cut leaves the header of the second and 20 of
  // the 41 bytes of its ActionName.
  std::string two = Action("Start", "go") + Action("Stop", "now");
  // Cut in the middle of the second record's fields.
  TCheckResult r = CheckBytes(dir, two.substr(0, 95 + 60));
  EXPECT_FALSE(r.Loaded);
  ASSERT_EQ(Kinds(r), "load-error");
  const TCheckFinding& f = r.Findings[0];
  EXPECT_TRUE(f.Failure);
  EXPECT_EQ(f.Message, "Stream read error");
  // The place is the start of the record that failed, not byte 155 where the data ran out.
  EXPECT_EQ(f.Place.Offset, 95);
  // The record is given by its number because its name was not read completely; records that load
  // are shown with their name, as in NPAC "Stop".
  EXPECT_EQ(f.Place.RecordPath, "NPAC #2");
  EXPECT_EQ(f.Place.File, dir / "in.NVF");
}

TEST(CheckFile, FileThatCannotBeOpenedIsAFailure) {
  nvtest::TempDir dir;
  TCheckResult r = CheckFile(dir / "missing.NVF");
  EXPECT_FALSE(r.Loaded);
  // Without an opened file there is no size to report, so Bytes stays 0.
  EXPECT_EQ(r.Bytes, 0);
  ASSERT_EQ(Kinds(r), "load-error");
  EXPECT_TRUE(r.Findings[0].Failure);
  EXPECT_NE(r.Findings[0].Message.find("Cannot open file"), std::string::npos) << r.Findings[0].Message;
}

// ---- bytes the loader ignores ---------------------------------------------------------------

TEST(CheckFile, BytesAfterTheLastRecordAreReportedWithWhereTheyStart) {
  const std::string records = Action("Start", "go") + Action("Stop", "");
  // 95 + 93 = 188, the offset at which each tail starts.
  const int64_t end = static_cast<int64_t>(records.size());
  // The tails cover both ways in which loading ends without an error: fewer than 8 bytes are left,
  // too few for an identifier and a RecSize, or the identifier is 0. In the last case a complete
  // action follows the zero block and still counts as ignored: 8 + 94 = 102 bytes.
  struct Case {
    const char* Name;
    std::string Tail;
    const char* Says;
  } cases[] = {
      {"stray bytes, fewer than 8", "\x01\x02\x03", "3 bytes after the last record"},
      {"7 zero bytes", std::string(7, '\0'), "7 bytes after the last record"},
      {"a zero identifier alone", Bytes().id("").i32(93).str(),
       "8 bytes after the last record, which the loader ignores (a block with identifier 0 stops it: 0x00 0x00 0x00 0x00 0x5D"},
      {"a zero identifier, then more data", Bytes().id("").i32(0).str() + Action("Lost", "x"),
       "102 bytes after the last record"},
  };
  nvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCheckResult r = CheckBytes(dir, records + c.Tail);
    EXPECT_TRUE(r.Loaded);
    // The records before them save to the same bytes.
    ASSERT_EQ(Kinds(r), "trailing-bytes") << Describe(r);
    const TCheckFinding& f = r.Findings[0];
    // Ignored bytes are a remark and not a failure: the file did load.
    EXPECT_FALSE(f.Failure);
    EXPECT_EQ(f.Place.Offset, end);
    EXPECT_EQ(f.Count, static_cast<int64_t>(c.Tail.size()));
    EXPECT_NE(f.Message.find(c.Says), std::string::npos) << f.Message;
  }
}

// ---- the library's own save against the file ---------------------------------------------------

TEST(CheckFile, DifferencesOfTheSaveArePlacedAndExplained) {
  const std::string first = Action("Start", "go");  // 95 bytes
  // The damaged action or to-do event comes second, so its offsets are at plus the position in the
  // block. That also shows that findings count from the start of the file and not of the record.
  const size_t at = first.size();
  const std::string stop = Action("Stop", "now");
  // Built by hand because the length of Command has to be -2 with no characters behind it. The
  // block is still 40+41+4+8 = 93 bytes long, and Command's length stands at 81.
  Bytes negativeText;
  Header(negativeText, "NPAC", 93, kActionFlags, 0, 93);
  negativeText.sstr("Stop", 40).i32(-2).zeros(8);
  // Forty letters fill the String[40] completely, so raising its length byte to 41 (0x29) claims
  // one character more than the field can hold.
  std::string longName = Action(std::string(40, 'n'), "now");
  struct Case {
    const char* Name;
    std::string Bytes;
    // The first byte that the save changes, which need not be where the field starts. The padding
    // case writes "Z" at 40+1+4+2 = 47, two bytes behind "Stop". A NaN in the to-do event first
    // differs from zero at byte 62, the 0xF8 before its last byte, while -0 differs only in the
    // sign byte at 63. In the nested case 174+28 is the DataLen of the child block right behind
    // the sample's fields.
    int64_t Offset;
    const char* Field;
    // The full path from the top record down. A record without a name, such as NVTE or LNGT here,
    // appears with its code alone.
    const char* Path;
    const char* Says;
  } cases[] = {
      {"padding after a short text", first + Patched(stop, 40 + 1 + 4 + 2, "Z"), int64_t(at + 47), "ActionName",
       "NPAC \"Stop\"", "is not zero (0x5A)"},
      {"a length byte past String[n]", first + Patched(longName, 40, "\x29"), int64_t(at + 40), "ActionName",
       "NPAC \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\"", "length byte is 41, more than its 40"},
      {"an event's bytes", first + Patched(stop, 40 + 41 + 4 + 3 + 2, "\x07"), int64_t(at + 90), "Method",
       "NPAC \"Stop\"", "event's bytes are not zero"},
      {"a StoredLen past the fields", first + Patched(stop, 32, I32Bytes(106)), int64_t(at + 32), "StoredLen",
       "NPAC \"Stop\"", "StoredLen is 106 in the file; the library recomputes it as 96"},
      {"a StoredLen below the header", first + Patched(stop, 32, I32Bytes(12)), int64_t(at + 32), "StoredLen",
       "NPAC \"Stop\"", "below the header's 40 bytes reads every field"},
      {"a RecSize other than the class's", first + Patched(stop, 4, I32Bytes(120)), int64_t(at + 4), "RecSize",
       "NPAC \"Stop\"", "RecSize is 120 in the file; the library writes the size of its record class, 93"},
      {"a negative text length", first + negativeText.str(), int64_t(at + 81), "Command", "NPAC \"Stop\"",
       "length is -2; the library reads an empty text"},
      {"a NaN in a TDateTime", first + ToDo(std::numeric_limits<double>::quiet_NaN()), int64_t(at + 62),
       "ExpectedToComplete", "NVTE", "holds a NaN"},
      {"-0 in a TDateTime", first + ToDo(-0.0), int64_t(at + 63), "ExpectedToComplete", "NVTE", "holds -0"},
      {"a DataLen short of the children", Sample("Std 1", RawLine("A", "\x01\x02"), -1), 28, "DataLen", "NVA \"Std 1\"",
       "DataLen is 50 in the file; the save writes 51, the bytes of the blocks of its children"},
      {"a negative DataLen of raw data", Sample("Std 1", RawLine("A", "", kLineFlags, -5)), 174 + 28, "DataLen",
       "NVA \"Std 1\" > NVAD \"A\"", "a negative DataLen reads as no data"},
      {"texts out of the order of their names", Language(Text("b") + Text("a")), 51, "", "LNG > LNGT",
       "the file holds the record with key \"b\" here, but the library keeps the records under LNG in the order of "
       "their keys and saves the one with key \"a\" first"},
  };
  nvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCheckResult r = CheckBytes(dir, c.Bytes);
    EXPECT_TRUE(r.Loaded);
    // Takes the first finding of this kind. A case may have others beside it, so the list as a
    // whole is not compared here.
    const TCheckFinding* f = Find(r, "save-differs");
    ASSERT_NE(f, nullptr) << Describe(r);
    EXPECT_FALSE(f->Failure);
    EXPECT_EQ(f->Place.Offset, c.Offset) << f->Message;
    EXPECT_EQ(f->Field, c.Field) << f->Message;
    EXPECT_EQ(f->Place.RecordPath, c.Path) << f->Message;
    EXPECT_NE(f->Message.find(c.Says), std::string::npos) << f->Message;
    // A finding has to fit on one line of output, whatever text of the file it quotes.
    EXPECT_EQ(f->Message.find('\n'), std::string::npos);
  }
}

TEST(CheckFile, EveryDifferenceOfTheSaveIsListedInFileOrder) {
  // Three records, each changed by the save in its own way: each is named at
  // its own place, not only the first, and a change of length before them
  // does not make the later records differ as a whole.
  const std::string first = Action("Start", "go");           // 95 bytes
  // At 96 bytes this record puts the third at 95+96 = 191. The expected offsets are therefore 4,
  // 95+47 = 142 and 191+32 = 223.
  const std::string padded = Patched(Action("Stop", "now"), 40 + 1 + 4 + 2, "Z");
  const std::string resized = Patched(Action("Wait", ""), 32, I32Bytes(106));
  const std::string bytes = Patched(first, 4, I32Bytes(120)) + padded + resized;
  nvtest::TempDir dir;
  TCheckResult r = CheckBytes(dir, bytes);
  ASSERT_TRUE(r.Loaded);
  // Offset and field are compared as one list, so a missing, additional or misplaced finding fails
  // the test; the messages are covered by the table above.
  std::vector<std::pair<int64_t, std::string>> got;
  for (const TCheckFinding& f : r.Findings)
    if (f.Kind == "save-differs") got.emplace_back(f.Place.Offset, f.Field);
  const int64_t second = static_cast<int64_t>(first.size());
  const int64_t third = second + static_cast<int64_t>(padded.size());
  const std::vector<std::pair<int64_t, std::string>> want = {
      {4, "RecSize"}, {second + 47, "ActionName"}, {third + 32, "StoredLen"}};
  EXPECT_EQ(got, want) << Describe(r);
}

TEST(CheckFile, RecordsThatNoSaveWritesAreNamed) {
  const std::string first = Action("Start", "go");
  // The action's flags 0x00260000 with this bit added give the 0x002E0000 quoted in the expected
  // message. With its one-letter command the record takes 94 bytes.
  const std::string dropped = Action("Skip", "x", kActionFlags | kNotStored);
  struct Case {
    const char* Name;
    std::string Bytes;
    // A record dropped at the top level is reported where it starts, at 95. One dropped below a
    // sample first shows at the sample's DataLen, byte 28, because the save counts the remaining
    // children only: here 50 bytes instead of 100. The finding then names the parent in its path
    // and the lost child in its message.
    int64_t Offset;
    const char* Path;
    const char* Says;
  } cases[] = {
      // Both are actions: the first byte that differs is one of the flags.
      {"between two records", first + dropped + Action("Stop", ""), 95, "NPAC \"Skip\"",
       "the record carries ofNotStored (flags 0x002E0000), so the library's save leaves it out (94 bytes in the file)"},
      {"last in the file", first + dropped, 95, "NPAC \"Skip\"", "leaves it out (94 bytes in the file)"},
      {"below a record", Sample("Std 1", RawLine("A", "\x01") + RawLine("B", "\x02", kLineFlags | kNotStored)), 28,
       "NVA \"Std 1\"", "NVA \"Std 1\" > NVAD \"B\" below it carries ofNotStored and the save leaves it out"},
      // A message stays one line whatever the names hold.
      {"below a record, named with a line break",
       Sample("Std 1", RawLine("A", "\x01") + RawLine("B\nC", "\x02", kLineFlags | kNotStored)), 28, "NVA \"Std 1\"",
       "NVA \"Std 1\" > NVAD \"B?C\" below it"},
  };
  nvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCheckResult r = CheckBytes(dir, c.Bytes);
    EXPECT_TRUE(r.Loaded);
    const TCheckFinding* f = Find(r, "save-differs");
    ASSERT_NE(f, nullptr) << Describe(r);
    EXPECT_EQ(f->Place.Offset, c.Offset) << f->Message;
    EXPECT_EQ(f->Place.RecordPath, c.Path) << f->Message;
    EXPECT_NE(f->Message.find(c.Says), std::string::npos) << f->Message;
    // The mark gets a finding of its own, beside the one for the difference that it causes in the
    // save.
    const TCheckFinding* n = Find(r, "not-stored");
    ASSERT_NE(n, nullptr) << Describe(r);
    EXPECT_EQ(n->Count, 1);
  }
}

TEST(CheckFile, ShortStoredLenLeavesFieldsUnreadAndBytesBehind) {
  // StoredLen covers ActionName only: the loader takes the empty Command's
  // length (zeros) for the next block's identifier and stops there.
  nvtest::TempDir dir;
  std::string bytes = Patched(Action("Start", ""), 32, I32Bytes(81));
  TCheckResult r = CheckBytes(dir, bytes);
  EXPECT_TRUE(r.Loaded);
  ASSERT_EQ(Kinds(r), "trailing-bytes save-differs") << Describe(r);
  // 81 is the 40-byte header and the 41 bytes of ActionName. The 12 bytes left over are the length
  // of Command and the 8 bytes of Method, enough to be read as an identifier and a RecSize, and
  // the identifier is 0.
  EXPECT_EQ(r.Findings[0].Place.Offset, 81);
  EXPECT_EQ(r.Findings[0].Count, 12);
  const TCheckFinding& f = r.Findings[1];
  // The first changed byte is StoredLen itself, which comes before the fields that the loader did
  // not reach.
  EXPECT_EQ(f.Place.Offset, 32);
  EXPECT_EQ(f.Field, "StoredLen");
  EXPECT_NE(f.Message.find("the loader read only the fields within 81 bytes"), std::string::npos) << f.Message;
}

TEST(CheckFile, DataLenOfARecordWithoutDataPartIsKeptByTheSaveButNotByTheAscForm) {
  // An action has no data part: the loader reads nothing after its fields
  // whatever DataLen says, and the save writes the header word back as it is.
  nvtest::TempDir dir;
  TCheckResult r = CheckBytes(dir, Action("Start", "go") + Patched(Action("Stop", ""), 28, I32Bytes(7)));
  EXPECT_TRUE(r.Loaded);
  // The file differs from no save, so this is the single finding: the value gets lost in the ASC
  // form only.
  ASSERT_EQ(Kinds(r), "asc-data-len") << Describe(r);
  const TCheckFinding& f = r.Findings[0];
  EXPECT_EQ(f.Field, "DataLen");
  EXPECT_EQ(f.Place.RecordPath, "NPAC \"Stop\"");
  EXPECT_NE(f.Message.find("(first: 7)"), std::string::npos) << f.Message;
}

TEST(CheckFile, FindingsOnDamagedFilesAgreeWithTheLibrarysOwnLoadAndSave) {
  // Fixed-seed damage to the sample and to a nested fixture: every finding
  // about the bytes is checked against a load and save through memory.
  const std::string bases[] = {
      nvtest::ReadFile(kSample),
      Sample("Std 1", RawLine("A", "\x01\x02\x03") + RawLine("B", "")) + Language(Text("a") + Text("b")) +
          Action("Stop", "now"),
  };
  // Values that strain a length or flags word: zero, the header size 40, the largest and smallest
  // int32_t, -1, and the ofNotStored bit, which makes records vanish from the save.
  static const uint32_t kWords[] = {0, 1, 40, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0x00080000, 0x00800000};
  // The standard fixes the output of mt19937 for a given seed, so a mutant named in a failure
  // message can be produced again.
  std::mt19937 rng(20240319);
  auto below = [&](size_t n) { return n == 0 ? size_t(0) : static_cast<size_t>(rng() % n); };
  nvtest::TempDir dir;
  for (const std::string& base : bases) {
    for (int m = 0; m < 150; ++m) {
      std::string bytes = base;
      size_t at = below(bytes.size());
      // m % 4 chooses the kind of damage: a changed byte, an overwritten word, a cut or an
      // appended tail. A random byte can equal the old one, so an unchanged file is a possible
      // input too. A word that starts in the last three bytes makes the file up to three bytes
      // longer, and a cut at 0 leaves it empty.
      switch (m % 4) {
        case 0: bytes[at] = static_cast<char>(rng()); break;
        case 1: bytes.replace(at, 4, I32Bytes(static_cast<int32_t>(kWords[below(std::size(kWords))]))); break;
        case 2: bytes.resize(at); break;
        case 3: bytes.append(below(20), static_cast<char>(m & 1 ? 0 : rng())); break;
      }
      SCOPED_TRACE("mutant " + std::to_string(m) + " at " + std::to_string(at));
      TCheckResult r = CheckBytes(dir, bytes);
      for (const TCheckFinding& f : r.Findings) {
        EXPECT_EQ(f.Message.find('\n'), std::string::npos) << f.Message;
        EXPECT_EQ(f.Place.File, dir / "in.NVF");
      }
      std::unique_ptr<TNVFObj> file;
      try {
        // The reference result, obtained without CheckFile. If this load throws, CheckFile must
        // report exactly one load-error and nothing else; if it succeeds, CheckFile must have
        // loaded the file as well.
        file = nvfuzz::LoadFromMemory(bytes, false);
      } catch (const Exception&) {
        EXPECT_FALSE(r.Loaded);
        EXPECT_EQ(Kinds(r), "load-error");
        continue;
      }
      ASSERT_TRUE(r.Loaded) << Describe(r);
      std::string saved;
      try {
        saved = nvfuzz::SaveToMemory(*file, false);
      } catch (const Exception&) {
        // A tree that loads can still fail to save. There are no saved bytes to compare then, so
        // the mutant ends here.
        EXPECT_NE(Find(r, "save-error"), nullptr) << Describe(r);
        continue;
      }
      // Where the loader stopped: the file's end, or the start of the bytes it ignored.
      size_t stop = bytes.size();
      if (const TCheckFinding* t = Find(r, "trailing-bytes")) {
        stop = static_cast<size_t>(t->Place.Offset);
        // Guards the calls below: compare and substr throw when they start past the end.
        ASSERT_LE(stop, bytes.size());
        EXPECT_EQ(t->Count, static_cast<int64_t>(bytes.size() - stop));
        // The same two reasons for stopping as in the test of trailing bytes; any other remainder
        // would mean that the loader gave up on a record without saying so.
        EXPECT_TRUE(bytes.size() - stop < 8 || bytes.compare(stop, 4, std::string(4, '\0')) == 0) << t->Message;
      }
      if (const TCheckFinding* d = Find(r, "save-differs")) {
        // The first change named stands at or before the first byte that
        // differs, and the file and the save agree before it.
        size_t at = static_cast<size_t>(d->Place.Offset);
        // Equality is allowed: when one text is the beginning of the other, the first difference
        // stands at the end of the shorter one.
        ASSERT_LE(at, std::min(stop, saved.size())) << d->Message;
        EXPECT_EQ(bytes.compare(0, at, saved, 0, at), 0) << d->Message;
        // Rules out a false alarm. With the check in the else branch the finding is tied to the
        // fact in both directions: it is there exactly when the save differs from the bytes that
        // were used.
        EXPECT_NE(bytes.substr(0, stop), saved) << d->Message;
        // Starts below every possible offset, so the first finding passes. Equal offsets are
        // accepted, falling ones are not.
        int64_t last = -1;
        for (const TCheckFinding& x : r.Findings)
          if (x.Kind == "save-differs") {
            EXPECT_LE(last, x.Place.Offset) << x.Message;
            EXPECT_FALSE(x.Message.empty());
            last = x.Place.Offset;
          }
      } else {
        EXPECT_EQ(saved, bytes.substr(0, stop)) << Describe(r);
      }
    }
  }
}

// ---- values the ASC form cannot carry -------------------------------------------------------------

namespace {

// A whole day whose digits survive rounding to four: 4537 and a zero. With a fraction in the
// record times each record would add findings about CreateTime and ChangeTime.
const double kDay = 45370;

// Sets both times to kDay, so that findings come from the values under test. The values are given
// as text, and a name or text that the record does not accept fails the test here rather than as a
// puzzling result later.
TNVObj* AddRecord(TNVObj* parent, const char* type, std::initializer_list<std::pair<const char*, std::string>> values) {
  TNVObj* r = parent->CreateChild(MakeRecID(type));
  r->SetCreateTime(kDay);
  r->SetChangeTime(kDay);
  for (const auto& [name, text] : values) EXPECT_NE(SetPropTextByName(*r, name, text), 0) << name;
  return r;
}

// Sequence samples (NVSR): SampleDesc is a single-line String[60], Protocol a
// multi-line long text, MultiplyFactor a Single.
std::unique_ptr<TNVFObj> AscTroubleTree() {
  // Each record carries one or two troubles, and some values are harmless controls, such as the
  // factor 2.5 of S2. S1 and S3 share the trouble with MultiplyFactor, which makes the expected
  // count 2 and the expected place that of S1.
  auto f = nvtest::NewFile();
  AddRecord(f.get(), "NVSR", {{"SampleName", "S1"}, {"MultiplyFactor", "1.23456"}, {"SampleDesc", "two\r\nlines"}});
  AddRecord(f.get(), "NVSR", {{"SampleName", "S2"}, {"MultiplyFactor", "2.5"}, {"Protocol", "done\r\n"}});
  AddRecord(f.get(), "NVSR", {{"SampleName", "S3"}, {"MultiplyFactor", "0.33333"}, {"Protocol", "a\nb"}});
  AddRecord(f.get(), "NVSR", {{"SampleName", "S4"}, {"Protocol", "run\r\nend\r\nagain"}});
  // One record with two troubles: " begin" within a line of text looks like the opening of a
  // block, and the line of FileName takes 2+9+250 = 261 characters, above the 255 that still pass.
  AddRecord(f.get(), "NVSR", {{"SampleName", "S5 begin"}, {"FileName", std::string(250, 'f')}});
  AddRecord(f.get(), "NVSR", {{"SampleName", "S6"}, {"Protocol", "x\r\n" + std::string(250, 'p')}});
  TNVObj* e = AddRecord(f.get(), "NVTE", {{"ExpectedToComplete", "45370.5"}});
  // Moves CreateTime off the whole day; ChangeTime keeps kDay and must give no finding.
  e->SetCreateTime(kDay + 0.123);
  // Field options show a Flags field of their own where others show the
  // header's flags.
  AddRecord(f.get(), "NVOF", {{"FieldName", "Plain"}});
  TNVObj* o = AddRecord(f.get(), "NVOF", {{"FieldName", "Area"}});
  // Changes the header's flags of this record alone. "Plain", of the same type, keeps its flags
  // and shows that the type by itself is not reported.
  o->SetFlagsWord(o->GetFlags() | 0x10);
  return f;
}

struct TExpected {
  const char* Kind;
  const char* Field;
  int64_t Count;
  const char* Path;
};

// A pair of kind and field occurs once in this table, so the pair is enough to look a finding up.
// Path is the first record that has the trouble, Count the number of values.
const TExpected kAscTrouble[] = {
    {"asc-float-digits", "MultiplyFactor", 2, "NVSR \"S1\""},
    {"asc-line-break", "SampleDesc", 1, "NVSR \"S1\""},
    {"asc-trailing-break", "Protocol", 1, "NVSR \"S2\""},
    {"asc-line-ends", "Protocol", 1, "NVSR \"S3\""},
    {"asc-block-keyword", "Protocol", 1, "NVSR \"S4\""},
    {"asc-block-keyword", "SampleName", 1, "NVSR \"S5 begin\""},
    {"asc-line-length", "FileName", 1, "NVSR \"S5 begin\""},
    {"asc-line-length", "Protocol", 1, "NVSR \"S6\""},
    {"asc-float-digits", "ExpectedToComplete", 1, "NVTE"},
    {"asc-float-digits", "CreateTime", 1, "NVTE"},
    {"asc-header-flags", "Flags", 1, "NVOF \"Area\""},
};

void ExpectAscTrouble(const TCheckResult& r) {
  EXPECT_TRUE(r.Loaded);
  // Counts the findings whose kind begins with "asc-"; rfind with position 0 tests just the
  // beginning. Together with the lookups below this makes the comparison complete: eleven are
  // expected, and an additional one fails the test even though no row asks for it.
  size_t asc = 0;
  for (const TCheckFinding& f : r.Findings)
    if (f.Kind.rfind("asc-", 0) == 0) ++asc;
  EXPECT_EQ(asc, std::size(kAscTrouble)) << Describe(r);
  for (const TExpected& e : kAscTrouble) {
    SCOPED_TRACE(std::string(e.Kind) + " " + e.Field);
    const TCheckFinding* f = Find(r, e.Kind, e.Field);
    ASSERT_NE(f, nullptr) << Describe(r);
    EXPECT_EQ(f->Count, e.Count) << f->Message;
    EXPECT_EQ(f->Place.RecordPath, e.Path) << f->Message;
    EXPECT_FALSE(f->Failure);
    EXPECT_EQ(f->Message.find('\n'), std::string::npos);
  }
}

}  // namespace

// Both runs use the same table because these findings depend on the values in the loaded tree and
// not on the form of the file they came from.
TEST(CheckFile, ValuesTheAscFormCannotCarryAreFoundInEveryForm) {
  nvtest::TempDir dir;
  auto tree = AscTroubleTree();
  {
    SCOPED_TRACE("binary");
    SaveToFile(*tree, dir / "t.NVF");
    TCheckResult r = CheckFile(dir / "t.NVF");
    // The file was written by the library itself, so a second save must give the same bytes.
    EXPECT_EQ(Find(r, "save-differs"), nullptr) << Describe(r);
    ExpectAscTrouble(r);
  }
  {
    SCOPED_TRACE("JSON");
    TMemoryStream out;
    SaveJson(*tree, out);
    nvtest::WriteFile(dir / "t.json", out.ToString());
    ExpectAscTrouble(CheckFile(dir / "t.json"));
  }
}

TEST(CheckFile, TextFindingsAreTheTextsThatTheAscFormChanges) {
  // Each text goes through the ASC form too: it must come back exactly when
  // the check finds nothing. A top-level record's lines are indented by 2,
  // one below a sequence by 4; "Protocol=" and "FileName=" take 9 more.
  struct Case {
    const char* Name;
    const char* Field;  // Protocol: multi-line, FileName: single-line
    std::string Text;
    bool Nested;
    // An empty text means two things here: no finding, and a text that comes back unchanged from
    // the ASC form.
    const char* Kinds;
  } cases[] = {
      {"CR LF between lines", "Protocol", "one\r\ntwo", false, ""},
      {"an empty line between lines", "Protocol", "one\r\n\r\ntwo", false, ""},
      {"a lone LF", "Protocol", "one\ntwo", false, "asc-line-ends"},
      {"a lone CR", "Protocol", "one\rtwo", false, "asc-line-ends"},
      {"a final CR LF", "Protocol", "one\r\n", false, "asc-trailing-break"},
      {"a final lone LF", "Protocol", "one\n", false, "asc-trailing-break"},
      {"\"begin\" opening the first line", "Protocol", "begin here", false, ""},
      {"\"begin\" opening a later line", "Protocol", "one\r\nbegin here", false, "asc-block-keyword"},
      {"\" begin\" inside a line", "Protocol", "one begin", false, "asc-block-keyword"},
      {"\"end\" alone on a later line", "Protocol", "one\r\n  end ", false, "asc-block-keyword"},
      {"\"end\" after other words", "Protocol", "one\r\nthe end", false, ""},
      {"a multi-line line of 255", "Protocol", "x\r\n" + std::string(244, 'p'), false, ""},
      {"a multi-line line of 256", "Protocol", "x\r\n" + std::string(245, 'p'), false, "asc-line-length"},
      {"a nested line of 255", "Protocol", std::string(242, 'p'), true, ""},
      {"a nested line of 256", "Protocol", std::string(243, 'p'), true, "asc-line-length"},
      {"a single-line LF", "FileName", "a\nb", false, "asc-line-break"},
      {"a single-line CR", "FileName", "a\rb", false, "asc-line-break"},
      {"a single-line \" begin\"", "FileName", "a begin", false, "asc-block-keyword"},
      {"a single-line \"end\"", "FileName", "end", false, ""},
      {"a single-line line of 255", "FileName", std::string(244, 'f'), false, ""},
      {"a single-line line of 256", "FileName", std::string(245, 'f'), false, "asc-line-length"},
  };
  nvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto f = nvtest::NewFile();
    // The nested cases need a sequence around the record, which indents it by 2 more: 4+9+242 =
    // 255 still fits and 243 letters do not. At the top level the limit is 2+9+244.
    TNVObj* parent = c.Nested ? AddRecord(f.get(), "NVSQ", {}) : f.get();
    TNVObj* r = AddRecord(parent, "NVSR", {{"SampleName", "S"}});
    SetPropTextByName(*r, c.Field, c.Text);
    SaveToFile(*f, dir / "t.NVF");
    TCheckResult result = CheckFile(dir / "t.NVF");
    // Compared as a whole, so a text with one trouble must not raise a second finding.
    EXPECT_EQ(Kinds(result), c.Kinds) << Describe(result);

    std::string back;
    try {
      auto g = nvtest::LoadBytes(dir, nvtest::SaveAsc(f.get(), dir), "t.ASC");
      TNVObj* b = g->GetChild(0);
      if (c.Nested) b = b->GetChild(0);
      GetPropText(*b, IndexOfProp(*b, c.Field), back);
    } catch (const Exception&) {
      // Some texts break the ASC file so badly that it cannot be read. That counts as changed, and
      // this marker equals none of the texts in the table.
      back = "(does not load)";
    }
    // The decisive check: the findings are measured against a real trip through the ASC writer and
    // reader, so a change in either of them fails here until the check follows.
    EXPECT_EQ(back == c.Text, std::string(c.Kinds).empty()) << back;
  }
}

TEST(CheckFile, FloatFindingsAreTheValuesThatTheAscFormChanges) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Pairs on both sides of the four-digit limit, for example 12340, which keeps its value, and
  // 12345, which becomes 12350, together with signed zero, the infinities, NaN and magnitudes
  // whose positional text is very long.
  const double values[] = {0, -0.0, 1, 9999, 12340, 12345, 0.5, 0.1, 1.5e-7, 1e300, 1e-300, 1e30, inf, -inf, nan, 45370.25};
  nvtest::TempDir dir;
  for (const char* type : {"NVSR", "NVTE"}) {
    // A Single and a TDateTime field, both with the default 0 or 1.
    const std::string field = std::string(type) == "NVSR" ? "MultiplyFactor" : "ExpectedToComplete";
    for (double v : values) {
      SCOPED_TRACE(std::string(type) + " " + std::to_string(v));
      auto f = nvtest::NewFile();
      TNVObj* r = AddRecord(f.get(), type, {});
      const TNVPropInfo& p = r->GetPropList()[IndexOfProp(*r, field)];
      r->SetFloatProp(p, v);
      // Read back because a Single does not hold most of these doubles exactly: 0.1 is already
      // rounded once it is stored. The ASC form is judged by what the record holds, not by v.
      long double stored = r->GetFloatProp(p);
      SaveToFile(*f, dir / "t.NVF");
      TCheckResult result = CheckFile(dir / "t.NVF");
      // Holds for NaN and -0 as well, although a hand-made file with them in a TDateTime differs
      // from its save: this file was written by the library in the first place.
      EXPECT_EQ(Find(result, "save-differs"), nullptr) << Describe(result);

      auto g = nvtest::LoadBytes(dir, nvtest::SaveAsc(f.get(), dir), "t.ASC");
      // p was taken from the other tree's record. It fits because both records are of the same
      // class.
      long double back = g->GetChild(0)->GetFloatProp(p);
      // == alone is not enough: it takes 0 and -0 for equal, hence the sign bits, and a NaN is
      // unequal even to itself, hence the second part.
      bool same = (back == stored && std::signbit(back) == std::signbit(stored)) ||
                  (std::isnan(back) && std::isnan(stored));
      // Very large or small values are written with all their zeros.
      bool found = Find(result, "asc-float-digits", field) || Find(result, "asc-line-length", field);
      EXPECT_EQ(!found, same) << Describe(result);
    }
  }
}

TEST(CheckFile, FloatExamplesSayWhatTheTextMakesOfThem) {
  nvtest::TempDir dir;
  auto tree = AscTroubleTree();
  SaveToFile(*tree, dir / "t.NVF");
  TCheckResult r = CheckFile(dir / "t.NVF");
  const TCheckFinding* f = Find(r, "asc-float-digits", "MultiplyFactor");
  ASSERT_NE(f, nullptr) << Describe(r);
  // The one place where a whole message is compared, with count, digits and example. The example
  // shows the Single with the few digits that identify it, and 1.23456 rounds up to 1.235 because
  // the digit after the fourth is a 5.
  EXPECT_EQ(f->Message,
            "NVSR MultiplyFactor: 2 values do not come back from the 4 significant digits of the ASC form "
            "(first: 1.23456 is written as 1.235)");
  const TCheckFinding* t = Find(r, "asc-float-digits", "CreateTime");
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->Message.find("45370.123 is written as 45370"), std::string::npos) << t->Message;
}

TEST(CheckFile, ManyValuesOfOneFieldMakeOneFinding) {
  nvtest::TempDir dir;
  auto f = nvtest::NewFile();
  // All the values end in .25, which four significant digits cannot hold, so each of the 2000
  // records is affected.
  for (int i = 0; i < 2000; ++i) AddRecord(f.get(), "NVTE", {{"ExpectedToComplete", std::to_string(45000.25 + i)}});
  SaveToFile(*f, dir / "many.NVF");
  TCheckResult r = CheckFile(dir / "many.NVF");
  ASSERT_EQ(Kinds(r), "asc-float-digits") << Describe(r);
  // The values are added up in Count, so a large file does not bury its other findings under 2000
  // lines. The place is that of the first record.
  EXPECT_EQ(r.Findings[0].Count, 2000);
  EXPECT_EQ(r.Findings[0].Place.RecordPath, "NVTE");
}

TEST(CheckFile, AscSourceIsCheckedForWhatItsOwnFormLoses) {
  nvtest::TempDir dir;
  // The reader takes every digit; the writer keeps 4.
  std::string text = nvtest::CrLf({"NVSR begin", "  SampleName=S1", "  CreateTime=45370", "  ChangeTime=45370",
                                   "  MultiplyFactor=1.23456", "end"});
  // The text loads without loss; the finding tells what the next save in the same form would drop.
  TCheckResult r = CheckBytes(dir, text, "in.ASC");
  EXPECT_TRUE(r.Loaded);
  ASSERT_EQ(Kinds(r), "asc-float-digits") << Describe(r);
  EXPECT_EQ(r.Findings[0].Field, "MultiplyFactor");
  EXPECT_EQ(r.Findings[0].Place.RecordPath, "NVSR \"S1\"");

  // The closing "end" is missing, so the reader reaches the end of the text inside a record. The
  // place of such an error is a line; the test asks for some line and not for a certain one.
  TCheckResult bad = CheckBytes(dir, nvtest::CrLf({"NVSR begin", "  SampleName=S1"}), "bad.ASC");
  EXPECT_FALSE(bad.Loaded);
  ASSERT_EQ(Kinds(bad), "load-error");
  EXPECT_TRUE(bad.Findings[0].Failure);
  EXPECT_GT(bad.Findings[0].Place.Line, 0);
}

TEST(CheckFile, AscValuesTheReaderStoresOtherwiseAreFoundWithTheirLines) {
  nvtest::TempDir dir;
  // Twice as long as the String[20] of SampleName. The cut name appears in the record paths below,
  // which shows that they are built from the stored value and not from the file's text.
  const std::string name40(40, 'N');
  // Times of whole days: the ASC form carries them (no other finding).
  const std::string t1 = "  CreateTime=45370", t2 = "  ChangeTime=45370";
  std::string text = nvtest::CrLf({"NVA begin", t1, t2, "  SampleName=" + name40, "  UserID=7abc",
                                   "  NVAD begin", "  " + t1, "  " + t2, "    DataName=A", "    Color=clRed", "  end",
                                   "  NVAD begin", "  " + t1, "  " + t2, "    DataName=B", "    Color=", "  end",
                                   "  NVAD begin", "  " + t1, "  " + t2, "    DataName=C", "    Color=$FF", "  end", "end"});
  TCheckResult r = CheckBytes(dir, text, "in.ASC");
  EXPECT_TRUE(r.Loaded);
  struct {
    const char* Field;
    int32_t Line;
    std::string RecordPath, Message;
  } const expected[] = {
      {"SampleName", 4, "NVA \"" + name40.substr(0, 20) + "\"", "NVA SampleName: a text of 40 characters in a field of 20: cut to 20"},
      {"UserID", 5, "NVA \"" + name40.substr(0, 20) + "\"", "NVA UserID: \"7abc\" is no integer: read as 0"},
      {"Color", 10, "NVA \"" + name40.substr(0, 20) + "\" > NVAD \"A\"", "NVAD Color: \"clRed\" is no integer: read as 0"},
      {"Color", 16, "NVA \"" + name40.substr(0, 20) + "\" > NVAD \"B\"", "NVAD Color: \"\" is no integer: read as 0"},
  };
  // Four findings and no other, in the order of their lines. The loop relies on that number when
  // it indexes r.Findings.
  ASSERT_EQ(Kinds(r), "asc-value-read asc-value-read asc-value-read asc-value-read") << Describe(r);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TCheckFinding& f = r.Findings[i];
    EXPECT_EQ(f.Field, expected[i].Field) << i;
    EXPECT_EQ(f.Place.Line, expected[i].Line) << i;
    EXPECT_EQ(f.Place.File, dir / "in.ASC") << i;
    EXPECT_EQ(f.Place.RecordPath, expected[i].RecordPath) << i;
    EXPECT_EQ(f.Message, expected[i].Message) << i;
    EXPECT_FALSE(f.Failure) << i;
  }
  // The reader itself keeps the text form's rules.
  std::unique_ptr<TNVFObj> f = nvtest::LoadFile(dir / "in.ASC");
  // A plain load without the check shows what the messages claim: the name is cut to 20
  // characters, "7abc" gives 0 and not 7, and "clRed" gives 0.
  auto* a = static_cast<TNVAObj*>(f->GetChild(0));
  EXPECT_EQ(a->GetSampleName(), name40.substr(0, 20));
  EXPECT_EQ(a->GetUserID(), 0);
  EXPECT_EQ(nvtest::Display(a->GetChild(0), "Color"), "0");
  EXPECT_EQ(nvtest::Display(a->GetChild(2), "Color"), "255");
}

TEST(CheckFile, JsonSourceThatDoesNotLoadIsAFailure) {
  nvtest::TempDir dir;
  TCheckResult r = CheckBytes(dir, "{\"format\": ", "in.json");
  EXPECT_FALSE(r.Loaded);
  ASSERT_EQ(Kinds(r), "load-error");
  EXPECT_TRUE(r.Findings[0].Failure);
  // Only the presence of a message is checked, so the test does not depend on how the JSON reader
  // words its error.
  EXPECT_FALSE(r.Findings[0].Message.empty());
  EXPECT_EQ(r.Findings[0].Place.File, dir / "in.json");
}
