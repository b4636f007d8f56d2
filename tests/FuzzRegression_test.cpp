// Inputs the fuzz targets (fuzz/) found faults with, each kept as a small
// fixture: the load must end in a result or in one of the system's own
// errors, and the save properties of fuzz/FuzzUtil.h must hold. Beside them,
// the texts the ASC property leaves aside and the loss that makes it do so.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzUtil.h"
#include "fuzz/JsonCheck.h"
#include "platform/Classes.h"
#include "records/codec/PropUtl.h"
#include "records/io/NVConvert.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/types/NVFObju.h"
#include "records/types/NVADObju.h"
#include "records/types/NVSQObju.h"
#include "records/types/NVSRObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::Bytes;
using nvtest::Header;
using nvtest::LoadFile;
using nvtest::NewFile;

namespace {

const std::string kFindings = std::string(NV_SOURCE_DIR) + "/tests/data/fuzz/";

// A file holding a sequence with one sample.
std::unique_ptr<TNVFObj> SequenceWithSample(TNVSRObj*& sample) {
  auto f = NewFile();
  TNVObj* sq = f->CreateChild(NVSQID);
  sample = static_cast<TNVSRObj*>(sq->CreateChild(NVSRID));
  return f;
}

}  // namespace

// StoredLen INT32_MIN: the field budget StoredLen - 40 overflowed. Like every
// StoredLen below 40 it now reads every field.
TEST(FuzzRegression, StoredLenInt32MinReadsEveryField) {
  Bytes b;
  Header(b, "NVAD", 48, 0x41800000, 3, INT32_MIN);  // raw data, 3 bytes
  b.lstr("N")                                        // 40 DataName
      .i32(9)                                        // 45 Color
      .raw("xyz");                                   // data part
  auto f = nvfuzz::LoadFromMemory(b.str(), false);
  auto* d = dynamic_cast<TNVADObj*>(f->GetChild(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetDataName(), "N");
  EXPECT_EQ(d->GetColor(), 9);
  EXPECT_EQ(d->GetStoredLenField(), 49);
  EXPECT_EQ(static_cast<TMemoryStream&>(d->GetDataStream()).ToString(), "xyz");
  EXPECT_EQ(nvfuzz::CheckBinary(b.str()).Fault, "");
  EXPECT_EQ(nvfuzz::CheckConvert(b.str()).Fault, "");
}

// A sample's Protocol that ends in blank continuation lines: each load+write
// of the text dropped one trailing line break, so the written text was no
// fixed point. Such values are left aside by TextReadsBack.
TEST(FuzzRegression, AscMultiLineValueEndingInLineBreaks) {
  nvtest::SeparatorGuard separator('.');
  nvtest::FixedClock clock(2024, 3, 19, 10, 30, 0);
  std::string bytes = nvtest::ReadFile(kFindings + "asc-multiline-trailing-breaks.ASC");
  auto f = nvfuzz::LoadFromMemory(bytes, true);
  ASSERT_EQ(f->GetChildCount(), 1);
  ASSERT_EQ(f->GetChild(0)->GetChildCount(), 1);
  auto* sr = dynamic_cast<TNVSRObj*>(f->GetChild(0)->GetChild(0));
  ASSERT_NE(sr, nullptr);
  EXPECT_EQ(sr->GetProtocol(), "first\r\n\r\n\r\n");
  EXPECT_FALSE(nvfuzz::TextReadsBack(*f));
  nvfuzz::TCheck r = nvfuzz::CheckAsc(bytes);
  EXPECT_TRUE(r.Loaded);
  EXPECT_EQ(r.Fault, "");
  EXPECT_EQ(nvfuzz::CheckConvert(bytes).Fault, "");
}

// Which texts the ASC property takes as ones the text form gives back; those
// it takes come back unchanged through the text.
TEST(FuzzRegression, TextReadsBackOnlyForValuesTheTextFormCarries) {
  struct Case {
    const char* Field;  // Protocol is multi-line, SampleDesc single-line
    std::string Value;
    bool ReadsBack;
  };
  const Case cases[] = {
      {"Protocol", "first", true},
      {"Protocol", "first\r\nsecond", true},
      {"Protocol", "A\r\n\r\nB", true},
      {"Protocol", "\r\nfirst", true},  // a leading break is an empty first line
      {"Protocol", "", true},
      {"Protocol", "first\r\n", false},  // a final break writes no line
      {"Protocol", "first\r\n\r\n\r\n", false},
      {"Protocol", "first\n", false},
      {"Protocol", "first\r", false},
      {"Protocol", "\r\n", false},
      {"Protocol", "first\r\n  end\r\nlast", false},  // a value line "end" closes the record
      {"Protocol", "a begin", false},
      {"SampleDesc", "plain", true},
      {"SampleDesc", "a\r\nb", false},
      {"SampleDesc", "a\n", false},
      {"SampleDesc", "a begin", false},
  };
  for (const Case& c : cases) {
    TNVSRObj* sr = nullptr;
    auto f = SequenceWithSample(sr);
    ASSERT_NE(SetPropTextByName(*sr, c.Field, c.Value), 0) << c.Field;
    EXPECT_EQ(nvfuzz::TextReadsBack(*f), c.ReadsBack) << c.Field << "=" << ::testing::PrintToString(c.Value);
    if (!c.ReadsBack) continue;
    auto g = nvfuzz::LoadFromMemory(nvfuzz::SaveToMemory(*f, true), true);
    ASSERT_EQ(g->GetChildCount(), 1);
    ASSERT_EQ(g->GetChild(0)->GetChildCount(), 1);
    std::string back;
    TNVObj* bsr = g->GetChild(0)->GetChild(0);
    ASSERT_TRUE(GetPropText(*bsr, IndexOfProp(*bsr, c.Field), back));
    EXPECT_EQ(back, c.Value) << c.Field;
  }
}

// What the property leaves aside: the writer writes no line for a final line
// break and the reader takes each blank continuation line as one, so every
// NVF -> ASC -> NVF pass drops one trailing line break of a multi-line value.
TEST(FuzzRegression, EachTextPassDropsOneTrailingLineBreakOfAProtocol) {
  nvtest::TempDir dir;
  TNVSRObj* sr = nullptr;
  auto f = SequenceWithSample(sr);
  sr->SetSampleName("S1");
  sr->SetProtocol("first\r\n\r\n\r\n");
  std::string nvf = dir / "0.NVF";
  nvtest::SaveNvf(f.get(), dir, "0.NVF");

  const std::string prefix(4 + 9, ' ');  // indentation and "Protocol="
  const std::string after[] = {"first\r\n\r\n", "first\r\n", "first", "first"};
  for (int pass = 0; pass < 4; ++pass) {
    SCOPED_TRACE(pass);
    std::string name = std::to_string(pass + 1);
    auto g = LoadFile(nvf);
    std::string text = nvtest::SaveAsc(g.get(), dir, name + ".ASC");
    if (pass == 0) {  // three breaks: the text shows two blank lines
      EXPECT_NE(text.find("    Protocol=first\r\n" + prefix + "\r\n" + prefix + "\r\n  end\r\n"), std::string::npos);
    }
    auto h = LoadFile(dir / (name + ".ASC"));
    nvtest::SaveNvf(h.get(), dir, name + ".NVF");
    nvf = dir / (name + ".NVF");
    auto back = LoadFile(nvf);
    ASSERT_EQ(back->GetChildCount(), 1);
    ASSERT_EQ(back->GetChild(0)->GetChildCount(), 1);
    auto* bsr = static_cast<TNVSRObj*>(back->GetChild(0)->GetChild(0));
    EXPECT_EQ(bsr->GetSampleName(), "S1");
    EXPECT_EQ(bsr->GetProtocol(), after[pass]);
  }
}

// A record that cannot be written (raw data "in a file" without a name)
// before a block whose identifier is invalid: record by record meets the
// first, the tree, which reads everything before it writes, the second.
// The conversion gives the tree's error.
TEST(FuzzRegression, WriteErrorBeforeAReadErrorConvertsAsTheTree) {
  const std::string input = nvtest::ReadFile(kFindings + "convert-write-error-before-read-error.NVF");
  EXPECT_EQ(nvfuzz::CheckConvert(input).Fault, "");
  auto f = NewFile();
  TMemoryStream in, out;
  in.LoadFromString(input);
  nvtest::ExpectMessage<ENVObj>([&] { Convert(*f, in, TNVForm::Binary, out, TNVForm::Asc); },
                                "NVF 4003 Invalid RecID \b\b\b\b");
}

// Raw data "in a file" without a name in a record that is not stored: the
// load refuses the data part, so record by record, which does not keep it,
// must refuse it too.
TEST(FuzzRegression, DataPartRefusedRecordByRecordAsInTheTree) {
  const std::string input =
      nvtest::ReadFile(kFindings + "convert-raw-data-refused-in-a-record-not-stored.NVF");
  EXPECT_EQ(nvfuzz::CheckConvert(input).Fault, "");
  auto f = NewFile();
  TMemoryStream in, out;
  in.LoadFromString(input);
  nvtest::ExpectMessage<ENVObj>([&] { ConvertRecordByRecord(*f, in, TNVForm::Binary, out, TNVForm::Asc); },
                                "NVX 4016 DataStreamInit");
}

// Documents whose syntax errors the record by record import and the whole
// document's reader told differently (each its own first fault, one without
// a place). A syntax error anywhere is the document's fault: both name the
// first one in the document's order, at its place.
TEST(FuzzRegression, JsonSyntaxErrorComesFirstInBothReaders) {
  const struct {
    const char* File;
    std::string Message;
  } cases[] = {
      {"json-stream-vs-whole-unescaped.json",
       "JSON line 7, column 15, /records/0/name: syntax error: \"N2nv8TNVSRObjE\" is no value (a number, a text, true, "
       "false or null)"},
      {"json-stream-vs-whole-unescaped-2.json",
       "JSON line 57, column 21, /records/0/children: syntax error: expected ',' or ']' after an element, found ':'"},
      {"json-stream-vs-whole-unknown-field.json",
       "JSON line 91, column 25, /records/0/children/3: syntax error: expected a key (a text in double quotes), found "
       "'?'"},
      {"json-stream-vs-whole-bad-base64.json",
       "JSON line 61, column 282, /records/0/children/1: syntax error: expected ',' or '}' after a member, found 'N'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string text = nvtest::ReadFile(kFindings + c.File);
    EXPECT_EQ(nvfuzz::CheckJson(text).Fault, "");
    std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
    nvtest::ExpectMessage<EJsonError>([&] { LoadJson(*f, text); }, c.Message);
    std::unique_ptr<TNVFObj> g = TNVFObj::Create(nullptr);
    TMemoryStream in, out;
    in.LoadFromString(text);
    nvtest::ExpectMessage<EJsonError>([&] { ImportJson(*g, in, out); }, c.Message);
  }
}

// The same record read from the text form without a data section: the
// record by record export takes it as an image, and must refuse it as the
// walk of the tree does.
TEST(FuzzRegression, JsonExportOfTextRefusesADataPartAsTheTree) {
  const std::string input = "NVA begin\r\n  NVAD begin\r\n    Flags=1098973184\r\n  end\r\nend\r\n";
  EXPECT_EQ(nvfuzz::CheckAscViaJson(input).Fault, "");
  auto f = NewFile();
  TMemoryStream in, out;
  in.LoadFromString(input);
  nvtest::ExpectMessage<ENVObj>([&] { ExportJson(*f, in, TNVForm::Asc, out); }, "NVAD 4016 DataStreamInit");
}

// A record whose raw data is kept "in a file" without a name: the walk of
// the tree refuses its data part when it writes the JSON document, so the
// export record by record, which never asks the record for its data, must
// refuse it too.
TEST(FuzzRegression, JsonExportRefusesADataPartAsTheTree) {
  const std::string input = nvtest::ReadFile(kFindings + "json-export-data-in-file-unnamed.NVF");
  EXPECT_EQ(nvfuzz::CheckBinaryViaJson(input).Fault, "");
  auto f = NewFile();
  TMemoryStream in, out;
  in.LoadFromString(input);
  nvtest::ExpectMessage<ENVObj>([&] { ExportJson(*f, in, TNVForm::Binary, out); }, "AAA 4016 DataStreamInit");
}
