/*
 * Checks the text form of a record tree in two ways. A small sample with one raw data line is
 * compared with a file spelled out in full. Raw data of chosen lengths is then written from the
 * finished tree and checked against a separate hex encoder, and the same records go through the
 * writer call by call, with the data cut into pieces, which must give the identical text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "records/io/NVAscWriter.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAFObju.h"
#include "records/types/NVAObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::CrLf;

namespace {

std::unique_ptr<TNVFObj> ExampleFile() {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  // The expected text keeps four significant digits of a time, so 37256.7 comes out as 37260.
  a->SetCreateTime(37256.7);
  a->SetChangeTime(37256.7);
  a->SetSampleName("Std 1");
  a->SetSampleDesc("Calibration run");
  a->SetAmount(1.5f);
  a->SetInjectionVolume(20);
  a->SetCalibrationStandard(true);
  auto* d = static_cast<TNVADObj*>(a->CreateChild(NVADID));
  d->SetCreateTime(37256.7);
  d->SetChangeTime(37256.7);
  d->SetDataName("Detector A");
  d->SetColor(255);
  std::string bytes;
  // 40 bytes fill one line of 36 and leave 4 (24 to 27 in hex) for a short second line.
  for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<char>(i));
  d->GetDataStream().WriteBuffer(bytes.data(), 40);
  return f;
}

}  // namespace

TEST(AscWriter, WritesTheSampleExampleLineForLine) {
  nvtest::TempDir dir;
  auto f = ExampleFile();
  // Properties that were never set are expected too, with their defaults, such as MultiplyFactor=1
  // or an empty Name.
  EXPECT_EQ(nvtest::SaveAsc(f.get(), dir),
            CrLf({"NVA begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=28704770",
                  "  Options=0",
                  "  CreateTime=37260",
                  "  ChangeTime=37260",
                  "  SampleName=Std 1",
                  "  SampleDesc=Calibration run",
                  "  Amount=1.5",
                  "  ISTDAmount=0",
                  "  InjectionVolume=20",
                  "  CalibrationStandard=True",
                  "  ExternalStartEnabled=False",
                  "  UserID=0",
                  "  UserName=",
                  "  MultiplyFactor=1",
                  "  DateTime=0",
                  "  DivideFactor=1",
                  "  AutodetectLater=False",
                  "  NVAD begin",
                  "    Name=",
                  "    Tag=0",
                  "    Flags=1098907648",
                  "    Options=0",
                  "    CreateTime=37260",
                  "    ChangeTime=37260",
                  "    DataName=Detector A",
                  "    Color=255",
                  "    Data begin",
                  "      000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223",
                  "      24252627",
                  "    end",
                  "  end",
                  "end"}));
}

// Raw data as lines of 36 bytes (72 digits) under "Data begin", the last one
// shorter: written from the record and handed on in pieces of any size
// (carried across pieces, across the writer's output blocks), both give
// the lines a plain encoder gives.
TEST(AscWriter, DataLinesOfEveryLengthAndPieceSize) {
  const auto hexLines = [](const std::string& bytes) {
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 36) {
      text += "      ";
      for (size_t i = at; i < std::min(bytes.size(), at + 36); ++i) {
        // Without the cast a byte of 0x80 or more could be a negative char and index before the
        // digits; 0xFF has to give 15, hence F.
        text.push_back("0123456789ABCDEF"[static_cast<uint8_t>(bytes[i]) >> 4]);
        text.push_back("0123456789ABCDEF"[static_cast<uint8_t>(bytes[i]) & 15]);
      }
      text += "\r\n";
    }
    return text;
  };
  // Lengths on both sides of one and two full lines; 300001 bytes make 8333 full lines and a last
  // one of 13 bytes.
  for (size_t len : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{35}, size_t{36}, size_t{37}, size_t{72},
                     size_t{73}, size_t{300001}}) {
    std::string bytes(len, '\0');
    // i * 131 alone repeats every 256 bytes; i >> 9 shifts the pattern every 512 (byte 0 is 7,
    // byte 512 is 8), so a swapped or repeated block shows.
    for (size_t i = 0; i < len; ++i) bytes[i] = static_cast<char>(i * 131 + 7 + (i >> 9));
    std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
    auto* a = f->CreateChild(NVAID);
    auto* d = static_cast<TNVADObj*>(a->CreateChild(NVADID));
    d->SetDataName("D");
    d->GetDataStream().WriteBuffer(bytes.data(), static_cast<int64_t>(len));
    TMemoryStream whole;
    TNVAscWriter(whole, false).Write(*f);
    const std::string text = whole.ToString();
    // A record without data gets no Data section at all, not an empty one.
    const std::string data =
        (len == 0 ? "" : "    Data begin\r\n" + hexLines(bytes) + "    end\r\n") + "  end\r\nend\r\n";
    // The sizes are unsigned: a text shorter than data would wrap the start position below.
    ASSERT_GE(text.size(), data.size());
    EXPECT_EQ(text.substr(text.size() - data.size()), data) << len;
    // 147456 is 4096 whole lines, so those pieces end exactly at a line's end, while 35 and 37
    // drift across it.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{35}, size_t{37}, size_t{1000}, size_t{147456}}) {
      if (len > 5000 && piece < 1000) continue;
      TMemoryStream out;
      TNVAscWriter w(out, false);
      // Records are closed innermost first, and the output is read only after Finish. With len 0,
      // RawData is never called.
      w.BeginRecord(*a);
      w.BeginRecord(*d);
      for (size_t at = 0; at < len; at += piece)
        w.RawData(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(piece, len - at));
      w.EndRecord(*d);
      w.EndRecord(*a);
      w.Finish();
      EXPECT_EQ(out.ToString(), text) << len << " in pieces of " << piece;
    }
  }
}
