// Record path lookup: type, name and field tests, quoting, and paths from
// inside the tree.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/core/NVObjPath.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "records/types/NVPObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVUObju.h"
#include "records/types/NVURObju.h"
#include "tests/TestUtil.h"

namespace nv {
namespace {

class FindObjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator('.');
    std1 = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    std1->SetSampleName("Std 1");
    std1->SetDateTime(1483625463);
    detA = static_cast<TNVADObj*>(std1->CreateChild(NVADID));
    detA->SetDataName("Detector A");
    detB = static_cast<TNVADObj*>(std1->CreateChild(NVADID));
    detB->SetDataName("Detector B");
    method = std1->CreateChild(NVMID);
    peak = static_cast<TNVPRObj*>(method->CreateChild(NVPID)->CreateChild(NVPRID));
    peak->SetPeakName("Gly");
    ab = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    ab->SetSampleName("a.b");
    odd = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    odd->SetSampleName("x:y=z");
    odd->SetSampleDesc("Std 1");
    auto* users = f->CreateChild(NVUID);
    novak = static_cast<TNVURObj*>(users->CreateChild(NVURID));
    novak->SetUserName("novak");
    novak->SetPassword("s3cret");
    guest = static_cast<TNVURObj*>(users->CreateChild(NVURID));
    guest->SetUserName("guest");
  }

  TNVObj* Find(TNVObj* from, const std::string& path) {
    TNVObj* found = reinterpret_cast<TNVObj*>(1);
    bool ok = FindObj(*from, path, 0, found);
    EXPECT_EQ(ok, found != nullptr) << path;
    return ok ? found : nullptr;
  }

  void TearDown() override { SetDecimalSeparator('.'); }

  std::unique_ptr<TNVFObj> f{TNVFObj::Create(nullptr)};
  TNVAObj *std1, *ab, *odd;
  TNVADObj *detA, *detB;
  TNVObj* method;
  TNVPRObj* peak;
  TNVURObj *novak, *guest;
};

TEST_F(FindObjTest, PathsFromTheFileObject) {
  struct Case {
    const char* path;
    TNVObj* want;
  } cases[] = {
      {"NVA:", std1},
      {"NVA:SampleName=\"Std 1\"", std1},
      {"NVA:SampleName=Std 1", std1},
      {"NVA:\"Std 1\"", std1},
      {"NVA:Std 1", std1},
      {"\"Std 1\"", std1},
      {"Std 1", std1},
      {"NVA:SampleName=\"a.b\"", ab},
      {"NVA:\"a.b\"", ab},
      {"NVA:a.b", nullptr},  // unquoted, "." ends the value "a"
      {"NVA:\"x:y=z\"", odd},
      {"NVA:SampleDesc=\"Std 1\"", odd},
      {"NVA:\"Std 1\".NVM:", method},
      {"\"Std 1\".NVM:", method},
      {"NVA:\"Std 1\".NVAD:", detA},
      {"NVA:\"Std 1\".NVAD:DataName=Detector B", detB},
      {"NVA:\"Std 1\".NVAD:DataName=\"Detector B\"", detB},
      {"NVA:\"Std 1\".NVAD:\"Detector B\"", detB},
      {"NVA:\"a.b\".NVAD:", nullptr},
      {"NVM:", method},
      {"NVPR:Gly", nullptr},  // a peak is named by its component Name
      {"NVPR:PeakName=Gly", peak},
      {"NVPR:Window=\"0.17\"", peak},  // the display text, not the stored 10
      {"NVPR:Window=10", nullptr},
      {"NVPR:Window=0.17", nullptr},  // unquoted, "." ends the value "0"
      {"NVA:DateTime=\"2024-03-14 10:31:46\"", std1},
      {"NVA:DateTime=1483625463", nullptr},
      {"NVAD:\"Detector B\"", detB},
      {"NVZ:", nullptr},
      {"NVA:Nobody", nullptr},
      {"/NVA:\"a.b\"", ab},
      {"NVUR:UserName=guest", guest},
      {"NVUR:Password=s3cret", nullptr},  // a path cannot test a password
      {"NVUR:Password=\"********\"", novak},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(f.get(), c.path), c.want) << c.path;
}

TEST_F(FindObjTest, PathsFromInsideTheTree) {
  EXPECT_EQ(Find(peak, "/NVA:\"a.b\""), ab);
  EXPECT_EQ(Find(method, "..NVAD:\"Detector A\""), detA);
  EXPECT_EQ(Find(detB, "..\"Std 1\""), std1);  // the owner itself answers to its name
  EXPECT_EQ(Find(detB, "../NVA:\"x:y=z\""), odd);
  EXPECT_EQ(Find(std1, "SampleName=\"Std 1\""), std1);
  EXPECT_EQ(Find(std1, "SampleName=\"Std 2\""), nullptr);
  // Without a type, only a quoted or "."-ended value is a value: the rest of
  // the path is not taken for one.
  EXPECT_EQ(Find(std1, "SampleName=Std 1"), nullptr);
  EXPECT_EQ(Find(std1, "SampleName=Std 1.NVM:"), method);
  EXPECT_EQ(Find(std1, "NVA:"), std1);
  EXPECT_EQ(Find(std1, "NVA:\"Std 1\".NVA:"), nullptr);
}

// Every record's own path names it back, whatever its name holds; a path
// that no record has names none.
TEST_F(FindObjTest, RecordPathsNameTheirRecords) {
  auto* replicate = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  replicate->SetSampleName("Std 1");
  TNVObj* secondPeak = replicate->CreateChild(NVMID)->CreateChild(NVPID)->CreateChild(NVPRID);
  auto* tricky = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  tricky->SetSampleName("a\" > NVM");
  tricky->CreateChild(NVMID);
  std::vector<TNVObj*> all;
  std::function<void(TNVObj*)> walk = [&](TNVObj* r) {
    for (TNVObj* c : r->Children()) {
      all.push_back(c);
      walk(c);
    }
  };
  walk(f.get());
  for (TNVObj* r : all) {
    const std::string path = RecordPathText(*r);
    EXPECT_EQ(FindRecordPath(*f, path), r) << path;
    EXPECT_EQ(FindRecordPath(*peak, path), r) << path << " (from inside the tree)";
  }
  EXPECT_EQ(RecordPathText(*secondPeak), "NVA \"Std 1\" #4 > NVM > NVP > NVPR");
  struct Case {
    const char* path;
    TNVObj* want;
  } cases[] = {
      {"NVA \"Std 1\"", std1},
      {"NVA \"Std 1\" #4 > NVM > NVP > NVPR", secondPeak},
      {"NVA \"Std 1\" #2", nullptr},  // the second NVA is named a.b
      {"NVA \"Std 1\" > NVM > NVP > NVPR #2", nullptr},
      {"NVA \"Std 1\" >", nullptr},
      {"NVA \"Std", nullptr},
      {"NVA", nullptr},  // every NVA here has a name
      {"NVU > NVUR #2", guest},
      {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FindRecordPath(*f, c.path), c.want) << c.path;
}

TEST_F(FindObjTest, PathErrors) {
  TNVObj* found = nullptr;
  auto err = [&](TNVObj* from, const std::string& path) { return nvtest::ErrorOf([&] { FindObj(*from, path, 0, found); }); };
  EXPECT_EQ(err(f.get(), ".."), "NVF 4011 ..");
  EXPECT_EQ(err(f.get(), "..NVA:"), "NVF 4011 ..NVA:");
  EXPECT_EQ(err(f.get(), "NVA:x\"y\""), "NVF 4032 x\"y\"");
  EXPECT_EQ(err(f.get(), "NVA:\"Std 1\"x"), "NVF 4033 x");
  EXPECT_EQ(err(f.get(), "NVA:\"Std 1\"\"NVM:"), "NVF 4033 \"NVM:");
  EXPECT_EQ(err(f.get(), "NVA:\"Std 1"), "NVF 4033 \"Std 1");
  EXPECT_EQ(err(f.get(), "\"Std 1.NVM:"), "NVF 4033 \"Std 1.NVM:");
  // The first record of the type reads the field.
  EXPECT_EQ(err(f.get(), "NVA:Bogus=1"), "NVA 4019 Bogus");
  EXPECT_EQ(err(f.get(), "NVA:Bogus="), "NVA 4019 Bogus");
  // Without a type the file object itself is asked for the field.
  EXPECT_EQ(err(f.get(), "SampleName=Std 1"), "NVF 4019 SampleName");
  // Nothing left to look for.
  EXPECT_EQ(err(f.get(), ""), "NVF 4032 Empty path");
  EXPECT_EQ(err(f.get(), "/"), "NVF 4032 Empty path");
  EXPECT_EQ(err(peak, ".."), "NVP 4032 Empty path");
}

}  // namespace
}  // namespace nv
