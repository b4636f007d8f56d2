// Field objects: display texts, field lists and field errors.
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
using nvtest::ErrorOf;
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

// One entry per field, in the order of the macro. The display rules are read from here, so
// changing a value changes the texts expected below.
constexpr TNVFldDesc kZFTFields[] = NV_FIELD_DESCS(TZFTObj_FIELDS);

// FieldCount is computed from the array and follows when a field is added to the macro. No field
// lists are named.
const TNVRecDesc TZFTObj::RecDesc = {
    .Caption = "Field test",
    .FieldCount = static_cast<int32_t>(std::size(kZFTFields)),
    .Fields = kZFTFields,
};

class ObjFields : public ::testing::Test {
 protected:
  // The decimal separator is shared state outside the fixture. It is set before each test and put
  // back afterwards, because one test switches to a comma and would otherwise alter the numbers in
  // later ones.
  void SetUp() override { SetDecimalSeparator('.'); }
  void TearDown() override { SetDecimalSeparator('.'); }
  std::unique_ptr<TNVFObj> f{TNVFObj::Create(nullptr)};
};

// ---- display texts ---------------------------------------------------------------

TEST_F(ObjFields, NewPeakShowsWindowInMinutes) {
  auto* p = static_cast<TNVPRObj*>(f->CreateChild(NVAID)->CreateChild(NVMID)->CreateChild(NVPID)->CreateChild(NVPRID));
  // Nothing has been set yet, so this is the default of a new peak: a stored 10 divided by 60 is
  // 0.1667, shown with two decimals.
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
  // Keeps three decimals, where two-decimal rounding would not show 0.005. This number is not
  // scaled.
  EXPECT_EQ(Display(m, "BaseMaxDiff"), "0.005");
  EXPECT_EQ(Display(m, "MinPeakHeight"), "0.05");
}

TEST_F(ObjFields, EnumerationPrefixIsStripped) {
  auto* i = static_cast<TNVIObj*>(f->CreateChild(NVIID));
  EXPECT_EQ(Display(i, "FlowRateUnit"), "ML_MIN");
  EXPECT_EQ(Display(i, "TemperatureUnit"), "Celsius");
  // The setter takes the full enumerator; only the display text loses the "fu".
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
    // Sets the value by property index, so one loop can serve fields that each have a typed setter
    // of their own.
    z->SetFloatField(IndexOfProp(*z, c.field), c.stored);
    EXPECT_EQ(Display(z, c.field), c.shown) << c.field << " " << c.stored;
  }
}

TEST_F(ObjFields, ScaledNumbersUseTheDecimalSeparator) {
  auto* z = TZFTObj::Create(f.get()).release();
  z->SetMinutes(7.5f);
  // Switched after the value was stored: the separator is applied when the text is made, not when
  // the field is set.
  SetDecimalSeparator(',');
  EXPECT_EQ(Display(z, "Minutes"), "0,13");
  EXPECT_EQ(Display(z, "General"), "0");
}

TEST_F(ObjFields, ScaledInfinityStaysInfinity) {
  auto* z = TZFTObj::Create(f.get()).release();
  z->SetMinutes(-std::numeric_limits<float>::infinity());
  // Infinity divided by 60 is still infinity, and it must skip the rounding and padding to two
  // decimals.
  EXPECT_EQ(Display(z, "Minutes"), "-INF");
}

TEST_F(ObjFields, PackedDates) {
  auto* z = TZFTObj::Create(f.get()).release();
  struct Case {
    int32_t stored;
    // A std::string and not a const char*, since the fallback rows hold text made by IntToText
    // that needs an owner.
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
    // Fallback rows expect the signed decimal number, so -1 shows as "-1". Only 0 gives an empty
    // text.
    z->SetStamp(c.stored);
    EXPECT_EQ(Display(z, "Stamp"), c.shown) << c.stored;
  }
}

TEST_F(ObjFields, SamplePackedDate) {
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  EXPECT_EQ(Display(a, "DateTime"), "");
  // The high 16 bits, 22638, hold the date as 44 * 512 + 3 * 32 + 14: 44 years after 1980, month
  // 3, day 14. The low 16 bits, 21495, hold the time as 10 * 2048 + 31 * 32 + 23, where the 23
  // counts steps of two seconds and gives 46.
  a->SetDateTime(1483625463);
  EXPECT_EQ(Display(a, "DateTime"), "2024-03-14 10:31:46");
}

TEST_F(ObjFields, ScaleWinsOverPackedDateAndTextDatesReadAsIntegers) {
  auto* z = TZFTObj::Create(f.get()).release();
  z->SetScaledStamp(5);
  // The scale is applied first, 5 / 2 = 2.5, and the date flag is then ignored. Read as a packed
  // date, 5 would have month 0 and show as "5".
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
  // Setting by text needs the full name with its prefix, so a display text such as "UL_MIN" is not
  // the form used here.
  SetPropText(*z, IndexOfProp(*z, "Unit"), "fuUL_MIN");
  EXPECT_EQ(Display(z, "Unit"), "UL_MIN");
}

// The flag is written on both outcomes: the second call has to reset the true left by the first.
// Callers need it to tell a bad date from a usable text.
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
  // The handler receives the stored "10" and not the scaled "0.17", and whatever it returns is
  // shown unchanged.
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
  // Eight stars stand for a password of six letters, so the mask does not give away the length. An
  // empty password shows as empty.
  EXPECT_EQ(Display(u, "Password"), "********");
  TNVObjField& pw = u->FieldByName("Password");
  // This handler returns its input unchanged; the mask must still be shown, so a handler cannot
  // bring out the stored text.
  pw.OnGetText = [](const TNVObjField&, const std::string& text) { return text; };
  EXPECT_EQ(pw.DisplayText(), "********");
  // An empty filter takes every field. The loop then makes sure that no other field of the record
  // shows the password either.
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
  // A filter that matches nothing gives an empty list, unlike an empty filter, which gives all
  // fields.
  EXPECT_EQ(Names(TNVObjFields(p, "Nothing")), V{});
  EXPECT_EQ(Names(TNVObjFields(p, "X")), (V{"X"}));  // whole names only, not X1 or X2
}

TEST_F(ObjFields, UnfilteredListHoldsEveryOwnFieldWithItsDescriptor) {
  auto* a = f->CreateChild(NVAID);
  TNVObjFields& all = a->GetFields();
  // The record keeps one list and returns it on each call, so references to its fields stay good
  // between calls.
  EXPECT_EQ(&all, &a->GetFields());
  ASSERT_EQ(all.Count(), a->Desc()->FieldCount());
  for (int i = 0; i < all.Count(); ++i) {
    EXPECT_EQ(all.Items(i).PropIndex(), FirstFieldIndex + i);
    // Asserted because the next line reads through the pointer.
    ASSERT_NE(all.Items(i).FldDesc(), nullptr);
    EXPECT_EQ(all.Items(i).FldDesc()->Name(), all.Items(i).Name());
  }
  EXPECT_EQ(all.Items(0).Name(), "SampleName");
  EXPECT_STREQ(a->FieldByName("SampleDesc").FldDesc()->StaticDesc()->Caption, "Sample Desc.");
  // FieldByName hands out the object in the record's own list, so a handler set on it, as for
  // "Window" above, applies to later lookups as well.
  EXPECT_EQ(&a->FieldByName("DateTime"), &all.Items(10));
}

TEST_F(ObjFields, FieldErrors) {
  auto* a = f->CreateChild(NVAID);
  try {
    TNVObjField field(nullptr, "SampleName");
    FAIL() << "created without list";
  } catch (const ENVObj& e) {
    // Without a list there is no record to name, so this message carries no record id, unlike the
    // ones below.
    EXPECT_EQ(e.Message(), "TNVObjField.Create: nil AOwner");
  }
  // The filter matches no field, yet the empty list still serves as owner and leads to the record
  // whose id opens the next error.
  TNVObjFields list(a, "Nothing");
  EXPECT_EQ(ErrorOf([&] { TNVObjField field(&list, "Bogus"); }), "NVA 4019 Bogus");
  EXPECT_EQ(ErrorOf([&] { a->FieldByName("samplename"); }), "NVA 4019 samplename");
  EXPECT_EQ(ErrorOf([&] { a->FieldByName("Name"); }), "NVA 4019 Name");
}

}  // namespace
}  // namespace nv
