// Field objects (display texts, field lists) and record path lookup.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/core/NVObjFields.h"
#include "records/core/NVObjPath.h"
#include "records/desc/NVObjDesc.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVIObju.h"
#include "records/types/NVMObju.h"
#include "records/types/NVPObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVUObju.h"
#include "records/types/NVURObju.h"
#include "tests/TestUtil.h"

namespace nv {
using nvtest::Display;
namespace {

// A record class of this test only, one field per display rule.
// clang-format off
#define TZFTObj_FIELDS(F)                                                          \
  F(Minutes,     Single,   0,  .Caption = "Minutes", .UserCoef = 60, .NumDec = 2)  \
  F(Narrow,      Single,   0,  .BrowseWidth = 3, .UserCoef = 1, .NumDec = 2)       \
  F(Percent,     Single,   0,  .UserCoef = 0.01f, .NumDec = 2)                     \
  F(General,     Single,   0,  .UserCoef = 60)                                     \
  F(Stamp,       Integer,  0,  .Flags = fdfFileDate)                               \
  F(ScaledStamp, Integer,  0,  .Flags = fdfFileDate, .UserCoef = 2, .NumDec = 1)   \
  F(TextStamp,   ShortStr, 20, .Flags = fdfFileDate)                               \
  F(Unit,        Enum,     TFlowRateUnit, .StripPrefix = "fu")                     \
  F(Label,       ShortStr, 20, .StripPrefix = "fu")
// clang-format on

class TZFTObj : public TNVObj {
  NV_RECORD_CLASS(TZFTObj, "ZFT", 107)
  NV_RECORD_FIELDS(TZFTObj_FIELDS)
};

constexpr TNVFldDesc kZFTFields[] = NV_FIELD_DESCS(TZFTObj_FIELDS);

const TNVRecDesc TZFTObj::RecDesc = {
    .Caption = "Field test",
    .FieldCount = static_cast<int32_t>(std::size(kZFTFields)),
    .Fields = kZFTFields,
};

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENVObj& e) {
    return e.Message();
  }
  return "(no error)";
}

class ObjFields : public ::testing::Test {
 protected:
  void SetUp() override { SetDecimalSeparator('.'); }
  void TearDown() override { SetDecimalSeparator('.'); }
  std::unique_ptr<TNVFObj> f{TNVFObj::Create(nullptr)};
};

// ---- display texts ---------------------------------------------------------------

TEST_F(ObjFields, NewPeakShowsWindowInMinutes) {
  auto* p = static_cast<TNVPRObj*>(f->CreateChild(NVAID)->CreateChild(NVMID)->CreateChild(NVPID)->CreateChild(NVPRID));
  EXPECT_EQ(Display(p, "Window"), "0.17");
  p->SetX(90);
  EXPECT_EQ(Display(p, "X"), "1.50");
  p->SetRatio(0.5f);
  EXPECT_EQ(Display(p, "Ratio"), "50.00");  // a fraction shown as per cent
  p->SetPeakName("Gly");
  EXPECT_EQ(Display(p, "PeakName"), "Gly");
  EXPECT_EQ(Display(p, "InternalStandard"), "False");
}

TEST_F(ObjFields, NewMethodShowsScaledAndUnscaledNumbers) {
  auto* m = f->CreateChild(NVMID);
  EXPECT_EQ(Display(m, "BaseMinInterval"), "0.33");
  EXPECT_EQ(Display(m, "MinPeakWidth"), "0.02");
  EXPECT_EQ(Display(m, "BaseMaxDiff"), "0.005");
  EXPECT_EQ(Display(m, "MinPeakHeight"), "0.05");
}

TEST_F(ObjFields, EnumerationPrefixIsStripped) {
  auto* i = static_cast<TNVIObj*>(f->CreateChild(NVIID));
  EXPECT_EQ(Display(i, "FlowRateUnit"), "ML_MIN");
  EXPECT_EQ(Display(i, "TemperatureUnit"), "Celsius");
  i->SetFlowRateUnit(TFlowRateUnit::fuUL_MIN);
  EXPECT_EQ(Display(i, "FlowRateUnit"), "UL_MIN");
  EXPECT_EQ(Display(i, "DataWaitTimeout"), "5");
}

TEST_F(ObjFields, ScaledNumbers) {
  auto* z = TZFTObj::Create(f.get()).release();
  struct Case {
    const char* field;
    float stored;
    const char* shown;
  } cases[] = {
      {"Minutes", 10, "0.17"},
      {"Minutes", 7.5f, "0.13"},    // 0.125: a half rounds away from zero
      {"Minutes", -7.5f, "-0.13"},
      {"Minutes", -0.1f, "0.00"},   // no "-0.00"
      {"Minutes", 0, "0.00"},
      {"Minutes", 5994, "99.90"},
      {"Narrow", 12.34f, "12.30"},  // three significant digits, then padded
      {"Narrow", 0.5f, "0.50"},
      {"Narrow", 1234, "1230"},     // more integer digits than the width
      {"Percent", 0.5f, "50.00"},
      {"General", 10, "0.166666666666667"},
      {"General", 90, "1.5"},
  };
  for (const Case& c : cases) {
    z->SetFloatField(IndexOfProp(*z, c.field), c.stored);
    EXPECT_EQ(Display(z, c.field), c.shown) << c.field << " " << c.stored;
  }
}

TEST_F(ObjFields, ScaledNumbersUseTheDecimalSeparator) {
  auto* z = TZFTObj::Create(f.get()).release();
  z->SetMinutes(7.5f);
  SetDecimalSeparator(',');
  EXPECT_EQ(Display(z, "Minutes"), "0,13");
  EXPECT_EQ(Display(z, "General"), "0");
}

TEST_F(ObjFields, ScaledInfinityStaysInfinity) {
  auto* z = TZFTObj::Create(f.get()).release();
  z->SetMinutes(-std::numeric_limits<float>::infinity());
  EXPECT_EQ(Display(z, "Minutes"), "-INF");
}

TEST_F(ObjFields, PackedDates) {
  auto* z = TZFTObj::Create(f.get()).release();
  struct Case {
    int32_t stored;
    std::string shown;
  } cases[] = {
      {0, ""},
      {nvtest::PackFileDate(2024, 3, 14, 10, 31, 46), "2024-03-14 10:31:46"},
      {nvtest::PackFileDate(1980, 1, 1, 0, 0, 0), "1980-01-01 00:00:00"},
      {nvtest::PackFileDate(2107, 12, 31, 23, 59, 58), "2107-12-31 23:59:58"},  // sign bit set
      {nvtest::PackFileDate(2024, 2, 29, 12, 0, 0), "2024-02-29 12:00:00"},
      // No valid date or time: the stored number is shown.
      {nvtest::PackFileDate(2024, 0, 14, 10, 31, 46), IntToText(nvtest::PackFileDate(2024, 0, 14, 10, 31, 46))},
      {nvtest::PackFileDate(2024, 13, 14, 10, 31, 46), IntToText(nvtest::PackFileDate(2024, 13, 14, 10, 31, 46))},
      {nvtest::PackFileDate(2024, 3, 0, 10, 31, 46), IntToText(nvtest::PackFileDate(2024, 3, 0, 10, 31, 46))},
      {nvtest::PackFileDate(2023, 2, 29, 12, 0, 0), IntToText(nvtest::PackFileDate(2023, 2, 29, 12, 0, 0))},
      {nvtest::PackFileDate(2024, 3, 14, 31, 0, 0), IntToText(nvtest::PackFileDate(2024, 3, 14, 31, 0, 0))},
      {nvtest::PackFileDate(2024, 3, 14, 10, 60, 0), IntToText(nvtest::PackFileDate(2024, 3, 14, 10, 60, 0))},
      {nvtest::PackFileDate(2024, 3, 14, 10, 0, 60), IntToText(nvtest::PackFileDate(2024, 3, 14, 10, 0, 60))},
      {-1, "-1"},
      {1, "1"},
  };
  for (const Case& c : cases) {
    z->SetStamp(c.stored);
    EXPECT_EQ(Display(z, "Stamp"), c.shown) << c.stored;
  }
}

TEST_F(ObjFields, SamplePackedDate) {
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  EXPECT_EQ(Display(a, "DateTime"), "");
  a->SetDateTime(1483625463);
  EXPECT_EQ(Display(a, "DateTime"), "2024-03-14 10:31:46");
}

TEST_F(ObjFields, ScaleWinsOverPackedDateAndTextDatesReadAsIntegers) {
  auto* z = TZFTObj::Create(f.get()).release();
  z->SetScaledStamp(5);
  EXPECT_EQ(Display(z, "ScaledStamp"), "2.5");
  EXPECT_EQ(Display(z, "TextStamp"), "");
  z->SetTextStamp("abc");  // no integer: read as 0
  EXPECT_EQ(Display(z, "TextStamp"), "");
  z->SetTextStamp(IntToText(nvtest::PackFileDate(2001, 9, 8, 7, 6, 4)));
  EXPECT_EQ(Display(z, "TextStamp"), "2001-09-08 07:06:04");
}

TEST_F(ObjFields, PrefixIsStrippedOnlyFromEnumerations) {
  auto* z = TZFTObj::Create(f.get()).release();
  EXPECT_EQ(Display(z, "Unit"), "ML_MIN");
  z->SetLabel("fuel");
  EXPECT_EQ(Display(z, "Label"), "fuel");
  SetPropText(*z, IndexOfProp(*z, "Unit"), "fuUL_MIN");
  EXPECT_EQ(Display(z, "Unit"), "UL_MIN");
}

TEST_F(ObjFields, PackedDateTextHelper) {
  bool valid = false;
  EXPECT_EQ(PackedDateText(nvtest::PackFileDate(1999, 12, 31, 23, 59, 58), valid), "1999-12-31 23:59:58");
  EXPECT_TRUE(valid);
  EXPECT_EQ(PackedDateText(nvtest::PackFileDate(1999, 13, 31, 23, 59, 58), valid), "");
  EXPECT_FALSE(valid);
}

TEST_F(ObjFields, OnGetTextGetsTheRawTextAndGivesTheDisplayText) {
  auto* p = f->CreateChild(NVAID)->CreateChild(NVMID)->CreateChild(NVPID)->CreateChild(NVPRID);
  TNVObjField& w = p->FieldByName("Window");
  std::string seen;
  w.OnGetText = [&](const TNVObjField& field, const std::string& text) {
    seen = field.Name() + "=" + text;
    return std::string("custom");
  };
  EXPECT_EQ(w.DisplayText(), "custom");
  EXPECT_EQ(seen, "Window=10");
}

TEST_F(ObjFields, PasswordIsNeverShown) {
  auto* u = static_cast<TNVURObj*>(f->CreateChild(NVUID)->CreateChild(NVURID));
  EXPECT_EQ(Display(u, "Password"), "");
  u->SetPassword("s3cret");
  EXPECT_EQ(Display(u, "Password"), "********");
  TNVObjField& pw = u->FieldByName("Password");
  pw.OnGetText = [](const TNVObjField&, const std::string& text) { return text; };
  EXPECT_EQ(pw.DisplayText(), "********");
  TNVObjFields all(u, "");
  for (int i = 0; i < all.Count(); ++i) EXPECT_EQ(all.Items(i).DisplayText().find("s3cret"), std::string::npos);
  u->SetUserName("novak");
  EXPECT_EQ(Display(u, "UserName"), "novak");
}

// ---- field lists --------------------------------------------------------------------

std::vector<std::string> Names(const TNVObjFields& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Items(i).Name());
  return names;
}

TEST_F(ObjFields, FilteredListsFollowPropertyOrder) {
  auto* p = f->CreateChild(NVAID)->CreateChild(NVMID)->CreateChild(NVPID)->CreateChild(NVPRID);
  using V = std::vector<std::string>;
  EXPECT_EQ(Names(TNVObjFields(p, "X1,X2")), (V{"X1", "X2"}));
  EXPECT_EQ(Names(TNVObjFields(p, "X2,X1")), (V{"X1", "X2"}));
  EXPECT_EQ(Names(TNVObjFields(p, "Window,Nothing,X")), (V{"X", "Window"}));
  EXPECT_EQ(Names(TNVObjFields(p, "Name,Tag,X1")), (V{"X1"}));  // common properties are no fields
  EXPECT_EQ(Names(TNVObjFields(p, "Nothing")), V{});
  EXPECT_EQ(Names(TNVObjFields(p, "X")), (V{"X"}));  // whole names only, not X1 or X2
}

TEST_F(ObjFields, UnfilteredListHoldsEveryOwnFieldWithItsDescriptor) {
  auto* a = f->CreateChild(NVAID);
  TNVObjFields& all = a->GetFields();
  EXPECT_EQ(&all, &a->GetFields());
  ASSERT_EQ(all.Count(), a->Desc()->FieldCount());
  for (int i = 0; i < all.Count(); ++i) {
    EXPECT_EQ(all.Items(i).PropIndex(), FirstFieldIndex + i);
    ASSERT_NE(all.Items(i).FldDesc(), nullptr);
    EXPECT_EQ(all.Items(i).FldDesc()->Name(), all.Items(i).Name());
  }
  EXPECT_EQ(all.Items(0).Name(), "SampleName");
  EXPECT_STREQ(a->FieldByName("SampleDesc").FldDesc()->StaticDesc()->Caption, "Sample Desc.");
  EXPECT_EQ(&a->FieldByName("DateTime"), &all.Items(10));
}

TEST_F(ObjFields, FieldErrors) {
  auto* a = f->CreateChild(NVAID);
  try {
    TNVObjField field(nullptr, "SampleName");
    FAIL() << "created without list";
  } catch (const ENVObj& e) {
    EXPECT_EQ(e.Message(), "TNVObjField.Create: nil AOwner");
  }
  TNVObjFields list(a, "Nothing");
  EXPECT_EQ(ErrorOf([&] { TNVObjField field(&list, "Bogus"); }), "NVA 4019 Bogus");
  EXPECT_EQ(ErrorOf([&] { a->FieldByName("samplename"); }), "NVA 4019 samplename");
  EXPECT_EQ(ErrorOf([&] { a->FieldByName("Name"); }), "NVA 4019 Name");
}

// ---- path lookup ------------------------------------------------------------------------

class FindObjTest : public ObjFields {
 protected:
  void SetUp() override {
    ObjFields::SetUp();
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

TEST_F(FindObjTest, PathErrors) {
  TNVObj* found = nullptr;
  auto err = [&](TNVObj* from, const std::string& path) { return ErrorOf([&] { FindObj(*from, path, 0, found); }); };
  EXPECT_EQ(err(f.get(), ".."), "NVF 4011 ..");
  EXPECT_EQ(err(f.get(), "..NVA:"), "NVF 4011 ..NVA:");
  EXPECT_EQ(err(f.get(), "NVA:x\"y\""), "NVF 4032 x\"y\"");
  EXPECT_EQ(err(f.get(), "NVA:\"Std 1\"x"), "NVF 4033 x");
  EXPECT_EQ(err(f.get(), "NVA:\"Std 1\"\"NVM:"), "NVF 4033 \"NVM:");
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
