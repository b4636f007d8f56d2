// Converting record by record against loading the tree and saving it: the
// same bytes and the same errors, and where record by record cannot follow
// (the records it has written would change), the tree takes over.
#include "records/io/NVConvert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "platform/SysUtils.h"
#include "records/desc/NVRecDesc.h"
#include "records/types/NVFObju.h"
#include "records/types/NVPRObju.h"
#include "support/LittleEndian.h"

using namespace nv;
using namespace nvtest;

namespace {

// The outcome of a conversion: its bytes, or its error's message and place.
struct TOutcome {
  bool Ok = false;
  std::string Text;
  bool operator==(const TOutcome&) const = default;
};

[[maybe_unused]] void PrintTo(const TOutcome& o, std::ostream* os) {
  *os << (o.Ok ? "bytes: " : "error: ") << ::testing::PrintToString(o.Text.substr(0, 2000));
}

template <class F>
TOutcome Outcome(F f) {
  TOutcome o;
  try {
    o.Text = f();
    o.Ok = true;
  } catch (const Exception& e) {
    o.Text = e.Message() + " @ " + e.Place().Text();
  }
  return o;
}

TOutcome ThroughTree(const std::string& in, TNVForm from, TNVForm to) {
  return Outcome([&] {
    auto f = TNVFObj::Create(nullptr);
    TMemoryStream s, out;
    s.LoadFromString(in);
    LoadTree(*f, s, from);
    SaveTree(*f, out, to);
    return out.ToString();
  });
}

TOutcome Converted(const std::string& in, TNVForm from, TNVForm to) {
  return Outcome([&] {
    auto f = TNVFObj::Create(nullptr);
    TMemoryStream s, out;
    s.LoadFromString(in);
    Convert(*f, s, from, out, to);
    return out.ToString();
  });
}

// Record by record alone; followed tells whether it went through.
TOutcome RecordByRecord(const std::string& in, TNVForm from, TNVForm to, bool& followed) {
  return Outcome([&] {
    auto f = TNVFObj::Create(nullptr);
    TMemoryStream s, out;
    s.LoadFromString(in);
    followed = ConvertRecordByRecord(*f, s, from, out, to);
    return out.ToString();
  });
}

struct TCase {
  const char* Name;
  std::string Asc;
  bool Follows;  // record by record goes through (when the input loads)
};

std::vector<TCase> Cases() {
  const std::string sample = AscLines({"NVA begin", "  SampleName=Std 1", "  Amount=1.5", "  NVAD begin",
                                    "    DataName=Detector A", "    Data begin"}) +
                             AscDataLines(100, "      ") + AscLines({"    end", "  end", "  NVI begin", "    Column=C1",
                                                            "  end", "end"});
  // Peaks under a peak list: records that become images, and one of each
  // kind that needs its record or is refused.
  auto peaks = [](std::initializer_list<std::string> peak) {
    std::string s = AscLines({"NVP begin", "  NVPR begin", "    X1=1", "    Width=9.123456789", "    PeakName=First",
                           "  end", "  NVPR begin"});
    for (const std::string& l : peak) s += "    " + l + "\r\n";
    return s + AscLines({"  end", "  NVPR begin", "    X1=3", "  end", "end"});
  };
  const std::string pad(30, ' ');
  return {
      {"nested records with raw data", sample, true},
      {"two files' worth of top-level records", sample + sample, true},
      // The header of the sample goes out before its data part is complete.
      {"raw data longer than the output block",
       AscLines({"NVA begin", "  SampleName=Big", "  NVAD begin", "    Data begin"}) + AscDataLines(700000, "      ") +
           AscLines({"    end", "  end", "end"}),
       true},
      {"a property after a child", AscLines({"NVA begin", "  NVI begin", "  end", "  SampleName=Late", "end"}), false},
      {"a property after the data",
       AscLines({"NVAD begin", "  Data begin", "    0102", "  end", "  DataName=Late", "end"}), false},
      {"a second data section",
       AscLines({"NVAD begin", "  Data begin", "    01020304", "  end", "  Data begin", "    0A", "  end", "end"}),
       false},
      {"sorted children in order",
       AscLines({"LNG begin", "  LNGT begin", "    TextName=A", "  end", "  LNGT begin", "    TextName=B", "  end", "end"}),
       true},
      {"sorted children out of order",
       AscLines({"LNG begin", "  LNGT begin", "    TextName=B", "  end", "  LNGT begin", "    TextName=A", "  end", "end"}),
       false},
      {"a record not stored",
       AscLines({"NVA begin", "  NVAD begin", "    Flags=1099431936", "    Data begin", "      0102", "    end", "  end",
              "  NVI begin", "  end", "end"}),
       true},
      {"a child under raw data",
       AscLines({"NVAD begin", "  Data begin", "    0102", "  end", "  NVI begin", "    Column=X", "  end", "end"}), true},
      {"the end line missing", AscLines({"NVA begin", "  NVI begin", "  end"}), true},
      // Names are unique among siblings: the second is refused.
      {"two siblings of one name",
       AscLines({"NVA begin", "  NVI begin", "    Name=X", "  end", "  NVI begin", "    Name=x", "  end", "end"}), true},
      {"siblings of other names",
       AscLines({"NVA begin", "  NVI begin", "    Name=X", "  end", "  NVI begin", "    Name=Y", "  end", "end"}), true},
      {"an unknown property", AscLines({"NVA begin", "  Nonsense=1", "end"}), true},
      {"a bad number late in the file", sample + AscLines({"NVA begin", "  Amount=x", "end"}), true},
      {"peaks with every kind of value",
       peaks({"Name=", "Tag=0", "Flags=17178624", "Options=0", "CreateTime=45370.5", "ChangeTime=45371.25", "X1=48",
              "Y1=-0", "X=1e40", "Width=0.1", "Height=1.0000001", "PeakName=A name longer than its field of text",
              "Amount=1.5", "InternalStandard=true", "DataName=Detector A"}),
       true},
      {"a peak without times or fields", peaks({}), true},
      {"a peak with a name", peaks({"Name=P1", "X1=2"}), true},
      {"a peak with a tag", peaks({"Tag=5", "X1=2"}), true},
      {"a peak whose enumeration is a number", peaks({"InternalStandard=1"}), true},
      {"a peak whose integer is no integer", peaks({"X1=twelve"}), true},
      {"a peak with a multi-line text", peaks({"PeakName=one", "          two"}), true},
      {"a peak with a long text of two lines", peaks({"DataName=one", pad + "two"}), true},
      {"a peak with a child", peaks({"X1=2", "NVI begin", "  Column=C", "end"}), true},
      {"a peak with a data section", peaks({"Data begin", "  0102", "end"}), true},
      {"a peak with a bad number", peaks({"Width=wide"}), true},
      {"a peak with a bad enumeration", peaks({"InternalStandard=perhaps"}), true},
      {"a peak with an unknown property", peaks({"Colour=red"}), true},
      {"a peak with properties out of order", peaks({"X=5", "X1=2"}), true},
      {"a peak with a line of no property", peaks({"X1=2", "nothing here"}), true},
      {"a peak without its end line", AscLines({"NVP begin", "  NVPR begin", "    X1=1"}), true},
      {"a long text in an image", AscLines({"AAA begin", "  SeqsDir=/data/seq", "  AAADesc=", "end"}), true},
      // Raw data kept "in a file" needs the record's name, with or without a
      // data section.
      {"raw data in a file without a name", AscLines({"NVA begin", "  NVAD begin", "    Flags=1098973184", "  end", "end"}),
       true},
      {"raw data in a file without a name, with data",
       AscLines({"NVAD begin", "  Flags=1098973184", "  Data begin", "    0102", "  end", "end"}), true},
      // The tree refuses to save it only once the whole file is read: an
      // error of reading that comes later is the file's error.
      {"raw data in a file without a name, then a bad number",
       AscLines({"NVAD begin", "  Flags=1098973184", "end", "NVA begin", "  Amount=x", "end"}), true},
      // Siblings of one name: the later ones carry their number in a path.
      {"an error under the second of two samples of one name",
       AscLines({"NVA begin", "  SampleName=Std 1", "  NVI begin", "  end", "end", "NVA begin", "  SampleName=Std 1",
                 "  NVI begin", "    Nonsense=1", "  end", "end"}),
       true},
      {"an error under a sample named as one read as its image",
       AscLines({"NVSQ begin", "  NVSR begin", "    SampleName=Std 1", "  end", "  NVSR begin", "    SampleName=Std 2",
                 "  end", "  NVSR begin", "    SampleName=Std 1", "    AAPG begin", "      Nonsense=1", "    end", "  end",
                 "end"}),
       true},
  };
}

// Records the text form creates take the time of their making: one fixed
// time for all.
class NVConvertCase : public ::testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    SetClock([] { return TLocalTime{2024, 3, 19, 10, 30, 0, 0}; });
  }
  void TearDown() override { SetClock(nullptr); }
};

TEST_P(NVConvertCase, GivesTheTreesBytesOrError) {
  const TCase& c = GetParam();
  const TOutcome tree = ThroughTree(c.Asc, TNVForm::Asc, TNVForm::Binary);
  EXPECT_EQ(Converted(c.Asc, TNVForm::Asc, TNVForm::Binary), tree);
  bool followed = false;
  TOutcome direct = RecordByRecord(c.Asc, TNVForm::Asc, TNVForm::Binary, followed);
  if (!tree.Ok) {
    // The tree's error and place, the records before it numbered though
    // they are gone; or, under a parent that sorts its children by key,
    // way given to the tree.
    EXPECT_FALSE(direct.Ok && followed);
    if (!direct.Ok) {
      EXPECT_EQ(direct, tree);
    }
    return;
  }
  EXPECT_EQ(followed, c.Follows);
  if (followed) {
    EXPECT_EQ(direct, tree);
  }
  // And back: the binary the tree wrote, to text.
  const TOutcome text = ThroughTree(tree.Text, TNVForm::Binary, TNVForm::Asc);
  ASSERT_TRUE(text.Ok) << text.Text;
  EXPECT_EQ(Converted(tree.Text, TNVForm::Binary, TNVForm::Asc), text);
  EXPECT_EQ(RecordByRecord(tree.Text, TNVForm::Binary, TNVForm::Asc, followed), text);
  EXPECT_TRUE(followed);
  // And binary to binary: the tree's bytes again.
  EXPECT_EQ(RecordByRecord(tree.Text, TNVForm::Binary, TNVForm::Binary, followed), tree);
  EXPECT_TRUE(followed);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NVConvertCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TCase>& i) {
                           std::string n;
                           for (const char* p = i.param.Name; *p; ++p) n += std::isalnum(*p) ? *p : '_';
                           return n;
                         });

// Binary to text and to binary record by record: the tree's bytes where it
// goes through, a failure only where the tree fails, and Convert the tree's
// outcome.
void ExpectBinaryToTextAsTheTree(const std::string& bin, bool follows) {
  const TOutcome tree = ThroughTree(bin, TNVForm::Binary, TNVForm::Asc);
  EXPECT_EQ(Converted(bin, TNVForm::Binary, TNVForm::Asc), tree);
  bool followed = false;
  const TOutcome direct = RecordByRecord(bin, TNVForm::Binary, TNVForm::Asc, followed);
  if (!tree.Ok) {
    EXPECT_FALSE(direct.Ok && followed) << direct.Text;
    return;
  }
  EXPECT_EQ(followed, follows);
  if (followed) {
    EXPECT_EQ(direct, tree);
  }
  // Binary to binary, images through the binary writer.
  const TOutcome same = ThroughTree(bin, TNVForm::Binary, TNVForm::Binary);
  EXPECT_EQ(Converted(bin, TNVForm::Binary, TNVForm::Binary), same);
  const TOutcome again = RecordByRecord(bin, TNVForm::Binary, TNVForm::Binary, followed);
  if (same.Ok) {
    EXPECT_EQ(followed, follows);
    if (followed) {
      EXPECT_EQ(again, same);
    }
  } else {
    EXPECT_FALSE(again.Ok && followed) << again.Text;
  }
}

// Where a field of the peak class stands in its block (its buffer offset:
// the fields before the long text at its end are as wide in both).
int32_t PeakField(const char* name) {
  const TPropList& props = TNVPRObj::StaticClassInfo().Props;
  return props[props.IndexOf(name)].Offset;
}

// The offset of the n-th (from 0) block of type id in a binary file made by
// the tree.
size_t BlockOf(const std::string& bin, const char* id, int n) {
  std::string key(id);
  key.resize(4, '\0');
  size_t at = bin.find(key);
  for (; n > 0 && at != std::string::npos; --n) at = bin.find(key, at + 1);
  EXPECT_NE(at, std::string::npos) << id << " " << n;
  return at;
}

void PutBytes(std::string& bin, size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) bin[at++] = static_cast<char>(b);
}

void PutWord(std::string& bin, size_t at, uint32_t v) {
  PutBytes(bin, at, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                     static_cast<uint8_t>(v >> 24)});
}

uint32_t Word(const std::string& bin, size_t at) { return LoadU32LE(reinterpret_cast<const uint8_t*>(bin.data() + at)); }

// Records that the conversion reads as images rather than objects (peaks
// under a peak list, raw data lines) keep every rule of the record's setters
// and of the save: the class's defaults, NaN and -0 kept out, texts cut to
// their field, fields past the stored length, records not stored.
TEST_F(NVConvertCase, PeaksReadWithoutTheirObjectsGiveTheTreesText) {
  const std::string base =
      ThroughTree(AscLines({"NVA begin", "  NVM begin", "    NVP begin", "      NVPR begin", "        X1=1",
                         "        PeakName=P1", "        DataName=A", "      end", "      NVPR begin", "        X1=2",
                         "        Height=3.5", "        PeakName=Second", "      end", "      NVPR begin",
                         "        X1=3", "        Y1=4", "        X=5", "        PeakName=P3", "      end", "    end",
                         "  end", "end"}),
                  TNVForm::Asc, TNVForm::Binary)
          .Text;
  ASSERT_FALSE(base.empty());
  ExpectBinaryToTextAsTheTree(base, true);
  const size_t second = BlockOf(base, "NVPR", 1), third = BlockOf(base, "NVPR", 2);
  struct TPatch {
    const char* Name;
    std::function<void(std::string&)> Apply;
  };
  const std::vector<TPatch> patches = {
      {"a NaN over the class's default", [&](std::string& b) { PutWord(b, second + PeakField("Window"), 0x7FC00000); }},
      {"a NaN over a value", [&](std::string& b) { PutWord(b, second + PeakField("Height"), 0x7FC00001); }},
      {"minus zero", [&](std::string& b) { PutWord(b, second + PeakField("X"), 0x80000000); }},
      {"infinity", [&](std::string& b) { PutWord(b, second + PeakField("Y1"), 0x7F800000); }},
      {"a text's length above its field", [&](std::string& b) { PutBytes(b, second + PeakField("PeakName"), {200}); }},
      {"bytes after a text", [&](std::string& b) { PutBytes(b, second + PeakField("PeakName") + 9, {'Z', 'Y'}); }},
      {"an enumeration past its names", [&](std::string& b) { PutBytes(b, second + PeakField("InternalStandard"), {7}); }},
      {"a negative long-text length", [&](std::string& b) { PutWord(b, second + PeakField("DataName"), 0xFFFFFFFF); }},
      {"a record not stored",
       [&](std::string& b) { PutWord(b, second + hoFlags, Word(b, second + hoFlags) | ofNotStored); }},
      {"data kept in a file",
       [&](std::string& b) {
         PutWord(b, second + hoFlags, Word(b, second + hoFlags) | ofDataInFile | ofHasData | ofRawData);
       }},
      {"records under a peak", [&](std::string& b) { PutWord(b, second + hoFlags, Word(b, second + hoFlags) | ofHasData); }},
      {"fields past the stored length",
       [&](std::string& b) {
         // The last peak keeps X1 and Y1; its other fields stay the class's
         // defaults (a Window of 10), and the blocks around it shrink.
         const size_t cut = Word(b, third + hoStoredLen) - (kHeaderSize + 8);
         b.erase(third + kHeaderSize + 8, cut);
         PutWord(b, third + hoStoredLen, kHeaderSize + 8);
         for (const char* outer : {"NVA", "NVM", "NVP"}) {
           size_t at = BlockOf(b, outer, 0);
           PutWord(b, at + hoDataLen, Word(b, at + hoDataLen) - static_cast<uint32_t>(cut));
         }
       }},
      {"a stored length inside the header", [&](std::string& b) { PutWord(b, second + hoStoredLen, 12); }},
      {"a record size above the class's",
       [&](std::string& b) { PutWord(b, second + hoRecSize, Word(b, second + hoRecSize) + 100); }},
      {"a record size below the class's", [&](std::string& b) { PutWord(b, second + hoRecSize, 50); }},
  };
  for (const TPatch& p : patches) {
    SCOPED_TRACE(p.Name);
    std::string bin = base;
    p.Apply(bin);
    ExpectBinaryToTextAsTheTree(bin, true);
  }
}

// What the conversions keep on a thread for the files after (the start of
// each class's property lines at each depth, the classes of the records
// read as images) gives a file the bytes it gets on a thread of its own:
// records of one class at another depth, or under another parent, in the
// files one after another.
TEST_F(NVConvertCase, FilesOneAfterAnotherGetTheBytesOfEachAlone) {
  const std::vector<std::string> files = {
      AscLines({"NVA begin", "  SampleName=Deep", "  NVM begin", "    NVP begin", "      NVPR begin", "        X1=1",
                "        PeakName=P1", "      end", "    end", "  end", "  NVI begin", "    Column=C1", "  end", "end"}),
      AscLines({"NVP begin", "  NVPR begin", "    X1=2", "    PeakName=Top", "  end", "end", "NVI begin",
                "  Column=C2", "end"}),
      AscLines({"NVA begin", "  NVAD begin", "    DataName=A", "    Data begin", "      0102", "    end", "  end",
                "end"}),
  };
  auto both = [](const std::string& asc) {
    const TOutcome bin = Converted(asc, TNVForm::Asc, TNVForm::Binary);
    if (!bin.Ok) return std::vector<TOutcome>{bin};
    return std::vector<TOutcome>{bin, Converted(bin.Text, TNVForm::Binary, TNVForm::Asc)};
  };
  std::vector<std::vector<TOutcome>> alone;
  for (const std::string& f : files) {
    std::thread t([&] { alone.push_back(both(f)); });
    t.join();
    ASSERT_TRUE(alone.back()[0].Ok) << alone.back()[0].Text;
    EXPECT_EQ(alone.back()[0], ThroughTree(f, TNVForm::Asc, TNVForm::Binary));
  }
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < files.size(); ++i) {
      const size_t k = round == 0 ? i : files.size() - 1 - i;
      SCOPED_TRACE("file " + std::to_string(k) + ", round " + std::to_string(round));
      EXPECT_EQ(both(files[k]), alone[k]);
    }
}

// A sequence sample's date is the time its record is made: one read as an
// image in a later file takes that file's time, not the first one's.
TEST_F(NVConvertCase, ASequenceSampleInALaterFileTakesItsTime) {
  const std::string asc = AscLines({"NVSQ begin", "  NVSR begin", "    SampleName=Inj 1", "  end", "end"});
  const TOutcome first = Converted(asc, TNVForm::Asc, TNVForm::Binary);
  ASSERT_TRUE(first.Ok) << first.Text;
  SetClock([] { return TLocalTime{2025, 1, 2, 3, 4, 5, 0}; });
  const TOutcome later = Converted(asc, TNVForm::Asc, TNVForm::Binary);
  EXPECT_EQ(later, ThroughTree(asc, TNVForm::Asc, TNVForm::Binary));
  EXPECT_NE(later, first);
}

// A parent that sorts its children: a record without a key may go before
// those with keys, but one after them is moved by the tree (record by
// record then gives way to it).
TEST_F(NVConvertCase, UnkeyedRecordsUnderASortingParent) {
  for (bool unkeyedFirst : {true, false}) {
    SCOPED_TRACE(unkeyedFirst ? "unkeyed first" : "unkeyed last");
    ExpectBinaryToTextAsTheTree(UnkeyedUnderSortingParent(unkeyedFirst), unkeyedFirst);
  }
}

// A reading error late in a large file is reported as record by record
// meets it: the records before it are not loaded into a tree to find it
// again.
TEST_F(NVConvertCase, AReadingErrorDoesNotLoadTheTree) {
  std::string in;
  for (int i = 0; i < 50; ++i) in += AscLines({"NVA begin", "  SampleName=S", "  NVI begin", "  end", "end"});
  in += AscLines({"NVA begin", "  Amount=x", "end"});
  auto f = TNVFObj::Create(nullptr);
  TMemoryStream s, out;
  s.LoadFromString(in);
  std::string error;
  try {
    Convert(*f, s, TNVForm::Asc, out, TNVForm::Binary);
  } catch (const Exception& e) {
    error = e.Message() + " @ " + e.Place().Text();
  }
  EXPECT_EQ(error, ThroughTree(in, TNVForm::Asc, TNVForm::Binary).Text);
  EXPECT_NE(error.find("NVA #51"), std::string::npos) << error;
  // Only the record that failed stands under the file object.
  EXPECT_EQ(f->GetChildCount(), 1);
}

// The place of an error names a record of a repeated name by its number as
// well, whether the conversion went record by record or through the tree.
TEST_F(NVConvertCase, AnErrorNamesARepeatedNameWithItsNumber) {
  const std::string in =
      AscLines({"NVSQ begin", "  NVSR begin", "    SampleName=Std 1", "  end", "  NVSR begin", "    SampleName=Std 2",
                "  end", "  NVSR begin", "    SampleName=Std 1", "    AAPG begin", "      Nonsense=1", "    end", "  end",
                "end"});
  bool followed = true;
  const TOutcome direct = RecordByRecord(in, TNVForm::Asc, TNVForm::Binary, followed);
  ASSERT_FALSE(direct.Ok);
  EXPECT_NE(direct.Text.find("record NVSQ > NVSR \"Std 1\" #3 > AAPG"), std::string::npos) << direct.Text;
  EXPECT_EQ(direct, ThroughTree(in, TNVForm::Asc, TNVForm::Binary));
}

TEST_F(NVConvertCase, BrokenBinaryFailsAsTheTreeDoes) {
  // A sample whose second record is cut short, and one whose child data
  // part is shorter than its length says.
  std::string good = ThroughTree(AscLines({"NVA begin", "  SampleName=S", "  NVI begin", "  end", "end"}), TNVForm::Asc,
                                 TNVForm::Binary)
                         .Text;
  ASSERT_FALSE(good.empty());
  for (size_t cut : {good.size() - 1, good.size() - 30, size_t{41}, size_t{9}}) {
    std::string in = good + good.substr(0, cut);
    EXPECT_EQ(Converted(in, TNVForm::Binary, TNVForm::Asc), ThroughTree(in, TNVForm::Binary, TNVForm::Asc)) << cut;
  }
}

TEST_F(NVConvertCase, FileGetsTheSameBytesAndNoTemporaryIsLeftOnFailure) {
  TempDir dir;
  const std::string asc = AscLines({"NVA begin", "  SampleName=S", "  NVI begin", "  end", "end"});
  WriteFile(dir / "a.ASC", asc);
  auto f = TNVFObj::Create(nullptr);
  EXPECT_TRUE(ConvertFile(*f, dir / "a.ASC", dir / "a.NVF"));
  EXPECT_EQ(ReadFile(dir / "a.NVF"), ThroughTree(asc, TNVForm::Asc, TNVForm::Binary).Text);
  EXPECT_EQ(f->GetFileName(), dir / "a.NVF");
  // A broken source: the tree's error, with the source as its file, and
  // nothing written.
  WriteFile(dir / "b.ASC", AscLines({"NVA begin", "  Nonsense=1", "end"}));
  auto g = TNVFObj::Create(nullptr);
  std::string viaTree, viaConvert;
  try {
    LoadFromFile(*g, dir / "b.ASC");
  } catch (const Exception& e) {
    viaTree = e.Message() + " @ " + e.Place().Text();
  }
  try {
    ConvertFile(*g, dir / "b.ASC", dir / "b.NVF");
  } catch (const Exception& e) {
    viaConvert = e.Message() + " @ " + e.Place().Text();
  }
  EXPECT_FALSE(viaTree.empty());
  EXPECT_EQ(viaConvert, viaTree);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.ASC", "a.NVF", "b.ASC"}));
}

}  // namespace
