#include <gtest/gtest.h>

#include <memory>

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
  for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<char>(i));
  d->GetDataStream().WriteBuffer(bytes.data(), 40);
  return f;
}

}  // namespace

TEST(AscWriter, WritesTheSampleExampleLineForLine) {
  nvtest::TempDir dir;
  auto f = ExampleFile();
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
