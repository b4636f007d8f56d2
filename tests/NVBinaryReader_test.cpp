// The binary record block format, read from hand-assembled bytes so that a
// layout error shared by reader and writer cannot hide.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAFObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVBObju.h"
#include "records/types/NVBRObju.h"
#include "records/types/NVPObju.h"
#include "records/types/NVPRObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::Bytes;
using nvtest::Header;
using nvtest::LoadBytes;

namespace {

// Stored fields of a sample (134 bytes after the header).
Bytes& SampleFields(Bytes& b) {
  return b.sstr("Std 1", 20)            // 40  SampleName String[20]
      .sstr("Calibration run", 60)      // 61  SampleDesc String[60]
      .f32(1.5f)                        // 122 Amount
      .f32(0.25f)                       // 126 ISTDAmount
      .f32(20)                          // 130 InjectionVolume
      .u8(1)                            // 134 CalibrationStandard
      .u8(0)                            // 135 ExternalStartEnabled
      .i32(7)                           // 136 UserID
      .sstr("Novak", 20)                // 140 UserName String[20]
      .f32(2)                           // 161 MultiplyFactor
      .i32(1483625463)                  // 165 DateTime (packed)
      .f32(4)                           // 169 DivideFactor
      .u8(0);                           // 173 AutodetectLater
}

// A raw data line: header, DataName, Color, then its raw bytes.
std::string RawLine(const std::string& name, int32_t color, const std::string& data) {
  Bytes b;
  Header(b, "NVAD", 48, 0x41800000, static_cast<int32_t>(data.size()), 48 + static_cast<int32_t>(name.size()));
  b.lstr(name)   // 40 DataName: length and characters
      .i32(color)  // Color
      .raw(data);  // data part
  return b.str();
}

std::string SampleFile() {
  std::string line1 = RawLine("Detector A", 255, std::string("\x00\x01\x02\x03\xFF", 5));
  std::string line2 = RawLine("B", 16711680, "");
  Bytes b;
  Header(b, "NVA", 174, 0x01B60002, static_cast<int32_t>(line1.size() + line2.size()), 174);
  SampleFields(b);
  b.raw(line1).raw(line2);
  return b.str();
}

std::string LoadError(const std::string& bytes) {
  nvtest::TempDir dir;
  try {
    LoadBytes(dir, bytes);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no error";
}

}  // namespace

TEST(BinaryFormat, HandAssembledSampleLoadsFieldByField) {
  nvtest::TempDir dir;
  auto f = LoadBytes(dir, SampleFile());
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* a = dynamic_cast<TNVAObj*>(f->GetChild(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetSampleName(), "Std 1");
  EXPECT_EQ(a->GetSampleDesc(), "Calibration run");
  EXPECT_EQ(a->GetAmount(), 1.5f);
  EXPECT_EQ(a->GetISTDAmount(), 0.25f);
  EXPECT_EQ(a->GetInjectionVolume(), 20.0f);
  EXPECT_TRUE(a->GetCalibrationStandard());
  EXPECT_FALSE(a->GetExternalStartEnabled());
  EXPECT_EQ(a->GetUserID(), 7);
  EXPECT_EQ(a->GetUserName(), "Novak");
  EXPECT_EQ(a->GetMultiplyFactor(), 2.0f);
  EXPECT_EQ(a->GetDateTime(), 1483625463);
  EXPECT_EQ(a->GetDivideFactor(), 4.0f);
  EXPECT_FALSE(a->GetAutodetectLater());
  EXPECT_EQ(a->GetFlags(), 0x01B60002u);
  EXPECT_EQ(a->GetCreateTime(), nvtest::kFixtureCreated);
  EXPECT_EQ(a->GetChangeTime(), nvtest::kFixtureChanged);
  ASSERT_EQ(a->GetChildCount(), 2);
  auto* d = dynamic_cast<TNVADObj*>(a->GetChild(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetDataName(), "Detector A");
  EXPECT_EQ(d->GetColor(), 255);
  EXPECT_EQ(static_cast<TMemoryStream&>(d->GetDataStream()).ToString(), std::string("\x00\x01\x02\x03\xFF", 5));
  auto* d2 = dynamic_cast<TNVADObj*>(a->GetChild(1));
  EXPECT_EQ(d2->GetDataName(), "B");
  EXPECT_EQ(d2->GetDataStream().GetSize(), 0);
  EXPECT_FALSE(f->IsModified());
  EXPECT_FALSE(a->IsModified());
}

TEST(BinaryFormat, SavingTheLoadedFileGivesTheSameBytes) {
  nvtest::TempDir dir;
  auto f = LoadBytes(dir, SampleFile());
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), SampleFile());
}

TEST(BinaryFormat, BaselineWithSectionsLoadsAndSavesExactly) {
  Bytes sec;
  Header(sec, "NVBR", 70, 0x01062000, 0, 72);
  sec.f32(0)      // 40 X1
      .f32(0.01f)  // 44 Y1
      .f32(30)     // 48 X2
      .f32(0.012f) // 52 Y2
      .f32(15)     // 56 X
      .f32(0.011f) // 60 Y
      .u8(1)       // 64 GroupedLeft
      .u8(0)       // 65 GroupedRight
      .lstr("A2"); // 66 DataName
  Bytes base;
  Header(base, "NVB", 317, 0x01D66000, static_cast<int32_t>(sec.size()), 317);
  base.sstr("Default", 20)  // 40 BaseLineName
      .sstr("", 255)         // 61 BaseLineFileName
      .raw(sec.str());
  nvtest::TempDir dir;
  auto f = LoadBytes(dir, base.str());
  auto* b = dynamic_cast<TNVBObj*>(f->GetChild(0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetBaseLineName(), "Default");
  auto* s = dynamic_cast<TNVBRObj*>(b->GetChild(0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetX2(), 30.0f);
  EXPECT_EQ(s->GetY(), 0.011f);
  EXPECT_TRUE(s->GetGroupedLeft());
  EXPECT_EQ(s->GetDataName(), "A2");
  EXPECT_EQ(s->GetSortValue(), 0.0L);
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), base.str());
}

TEST(BinaryFormat, EmptyFileAndStrayTail) {
  nvtest::TempDir dir;
  auto f = LoadBytes(dir, "");
  EXPECT_EQ(f->GetChildCount(), 0);
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "empty.NVF"), "");
  for (int stray = 1; stray <= 7; ++stray) {
    auto g = LoadBytes(dir, SampleFile() + std::string(static_cast<size_t>(stray), '\x41'));
    EXPECT_EQ(g->GetChildCount(), 1) << stray;
    EXPECT_EQ(nvtest::SaveNvf(g.get(), dir, "out.NVF"), SampleFile()) << stray;
  }
  // An identifier of 0 ends the records too.
  auto h = LoadBytes(dir, SampleFile() + std::string(40, '\0') + SampleFile());
  EXPECT_EQ(h->GetChildCount(), 1);
}

TEST(BinaryFormat, StoredLenDecidesHowManyFieldsAreRead) {
  nvtest::TempDir dir;
  {  // StoredLen 40: no field is read; the data part follows the header.
    Bytes b;
    Header(b, "NVAD", 48, 0x41800000, 3, 40);
    b.raw("xyz");
    auto f = LoadBytes(dir, b.str());
    auto* d = dynamic_cast<TNVADObj*>(f->GetChild(0));
    EXPECT_EQ(d->GetDataName(), "");
    EXPECT_EQ(d->GetColor(), 0);
    EXPECT_EQ(static_cast<TMemoryStream&>(d->GetDataStream()).ToString(), "xyz");
    EXPECT_EQ(d->GetStoredLenField(), 40);
  }
  {  // A budget below 40 reads every field.
    Bytes b;
    Header(b, "NVAD", 48, 0x41800000, 0, 12);
    b.lstr("N").i32(9);
    auto f = LoadBytes(dir, b.str());
    auto* d = dynamic_cast<TNVADObj*>(f->GetChild(0));
    EXPECT_EQ(d->GetDataName(), "N");
    EXPECT_EQ(d->GetColor(), 9);
  }
  {  // An older class version with fewer fields: the rest stays zero, the
     // data part that follows is read correctly.
    Bytes b;
    Header(b, "NVAD", 44, 0x41800000, 2, 45);
    b.lstr("Q").raw("\x10\x20");
    auto f = LoadBytes(dir, b.str());
    auto* d = dynamic_cast<TNVADObj*>(f->GetChild(0));
    EXPECT_EQ(d->GetDataName(), "Q");
    EXPECT_EQ(d->GetColor(), 0);
    EXPECT_EQ(static_cast<TMemoryStream&>(d->GetDataStream()).ToString(), "\x10\x20");
    EXPECT_EQ(d->GetRecSize(), 48);  // in memory the class size
  }
}

TEST(BinaryFormat, LargerStoredRecSizeEndsAsTheClassSize) {
  nvtest::TempDir dir;
  Bytes b;
  Header(b, "NVAD", 5000, 0x41800000, 0, 48);
  b.lstr("").i32(1);
  auto f = LoadBytes(dir, b.str());
  auto* d = f->GetChild(0);
  EXPECT_EQ(d->GetRecSize(), 48);
  EXPECT_LE(d->GetDataCapacity(), 48);  // the buffer never grows past the class
}

TEST(BinaryFormat, NotStoredRecordsVanishWithTheirData) {
  nvtest::TempDir dir;
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = f->CreateChild(NVAID);
  auto* af = a->CreateChild(NVAFID);
  af->GetDataStream().WriteBuffer("filtered", 8);
  std::string out = nvtest::SaveNvf(f.get(), dir);
  EXPECT_EQ(out.size(), 174u);  // the sample alone: no data part counted
  int32_t dataLen;
  std::memcpy(&dataLen, out.data() + 28, 4);
  EXPECT_EQ(dataLen, 0);
  auto g = LoadBytes(dir, out);
  EXPECT_EQ(g->GetChild(0)->GetChildCount(), 0);
  EXPECT_EQ(out.substr(0, 4), std::string("NVA\0", 4));  // no file object header
}

TEST(BinaryFormat, NamedRecordsStillReadBack) {
  // A name only lives in memory; lengths count the bytes actually written.
  nvtest::TempDir dir;
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* p = f->CreateChild(NVPID);
  auto* pr = p->CreateChild(NVPRID);
  pr->SetName("Peak1");
  p->SetName("Peaks");
  f->CreateChild(NVBID);
  std::string out = nvtest::SaveNvf(f.get(), dir);
  auto g = LoadBytes(dir, out);
  ASSERT_EQ(g->GetChildCount(), 2);
  EXPECT_EQ(g->GetChild(0)->GetChildCount(), 1);
  EXPECT_EQ(g->GetChild(1)->GetRecID(), NVBID);
}

TEST(BinaryFormat, CorruptInputGivesItsError) {
  std::string sample = SampleFile();
  Bytes negative;
  Header(negative, "NVAD", -5, 0x41800000, 0, 48);
  Bytes unknown;
  Header(unknown, "QQQQ", 48, 0, 0, 40);
  Bytes shortChildren;  // DataLen claims more child bytes than there are
  Header(shortChildren, "NVP", 40, 0x01C66000, 500, 40);
  Bytes hugeText;  // a long text claiming 2 GB
  Header(hugeText, "NVAD", 48, 0x41800000, 0, 48);
  hugeText.i32(0x7FFFFFF0);
  Bytes hugeData;  // raw data claiming more bytes than the file has
  Header(hugeData, "NVAD", 48, 0x41800000, 0x7FFFFFF0, 48);
  hugeData.lstr("").i32(0).raw("abc");
  Bytes fileId;
  Header(fileId, "NVF", 40, 0, 0, 40);
  Bytes inRaw;  // a child block asked of a record without a data part
  Header(inRaw, "NVBR", 70, 0x00862000, 0, 40);
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"header cut short", sample.substr(0, 20), "EReadError: Stream read error"},
      {"fields cut short", sample.substr(0, 100), "EReadError: Stream read error"},
      {"raw data cut short", sample.substr(0, sample.size() - 60), "EReadError: Stream read error"},
      {"negative RecSize", negative.str(), "ENVObj: NVAD 4005 -5"},
      {"unknown identifier", unknown.str(), "ENVObj: NVF 4003 Invalid RecID QQQQ"},
      {"file identifier", fileId.str(), std::string("ENVObj: NVF 4003 Invalid RecID NVF\0", 35)},
      {"children end early", shortChildren.str(), "ENVObj: NVP 4009 LoadRecFromStream"},
      {"long text past the end", hugeText.str(), "EReadError: Stream read error"},
      {"raw data past the end", hugeData.str(), "EReadError: Stream read error"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.bytes), c.error) << c.name;
}

TEST(BinaryFormat, ShortStringLengthAboveItsMaximumKeepsTheCharactersRead) {
  Bytes b;
  Header(b, "NVB", 317, 0x01D66000, 0, 317);
  b.u8(200).raw(std::string(20, 'x'))  // BaseLineName: length byte 200 over String[20]
      .sstr("f", 255);
  nvtest::TempDir dir;
  auto f = LoadBytes(dir, b.str());
  EXPECT_EQ(static_cast<TNVBObj*>(f->GetChild(0))->GetBaseLineName(), std::string(20, 'x'));
}

TEST(BinaryFormat, NestingDeeperThan64LevelsIsRefused) {
  // Peak tables nested in each other: each level a header with DataLen of
  // the rest.
  auto nested = [](int levels) {
    std::string inner;
    for (int i = 0; i < levels; ++i) {
      Bytes b;
      Header(b, "NVP", 40, 0x01C66000, static_cast<int32_t>(inner.size()), 40);
      inner = b.str() + inner;
    }
    return inner;
  };
  nvtest::TempDir dir;
  EXPECT_NO_THROW(LoadBytes(dir, nested(64)));
  EXPECT_EQ(LoadError(nested(65)), "ENVObj: NVP 4031 Nesting deeper than 64 levels");
  EXPECT_EQ(LoadError(nested(5000)), "ENVObj: NVP 4031 Nesting deeper than 64 levels");
}
