// One value, every way out: for every field of every record type, the
// table cell (CSV export and Python tables), the display text (nvfshow and
// the report) and the field table's own rules agree.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "records/core/NVObjFields.h"
#include "records/desc/NVObjDesc.h"
#include "records/tables/NVTables.h"
#include "records/types/NVFObju.h"
#include "records/types/NVRecordClasses.h"
#include "support/Cp1252.h"
#include "support/Dates.h"

namespace nv {
void PrintTo(const TNVRecordClass& c, std::ostream* os);
}  // namespace nv

using namespace nv;

namespace {

double Number(const std::string& cell) {
  double v = NAN;
  std::from_chars(cell.data(), cell.data() + cell.size(), v);
  return v;
}

class ValueRoutes : public ::testing::TestWithParam<TNVRecordClass> {};

TEST_P(ValueRoutes, EveryFieldAgreesInTablesAndDisplay) {
  auto file = TNVFObj::Create(nullptr);
  TNVObj* r = file->CreateChild(GetParam().RecID);
  TNVObjDesc& desc = *r->Desc();
  // A distinct value each: scaled times of whole seconds (100 s is the
  // 1.6666666666666667 min that a second rounding used to cut), enumerations
  // past their first identifier, dates that are valid.
  int k = 0;
  for (const TNVField& f : desc.FieldTable()) {
    ++k;
    const TNVPropInfo& p = *f.Prop;
    switch (f.Kind()) {
      case TValueKind::Int:
        r->SetOrdProp(p, f.Date == TDateKind::PackedDate ? PackedDateFromCivil({2024, 3, 14, 10, 31, 46, 0}) : 100 * k);
        break;
      case TValueKind::Enum: r->SetOrdProp(p, f.Enum() && f.Enum()->Count > 1 ? k % (f.Enum()->Count - 1) + 1 : 1); break;
      case TValueKind::Float: r->SetFloatProp(p, f.Date == TDateKind::DateTime ? 45365.5 : 100.0 * k + 0.3); break;
      case TValueKind::Text: r->SetStrProp(p, f.Type() == TFieldType::ShortStr && p.MaxLength < 2 ? "A" : "Gr\xFC\xDF"); break;
      case TValueKind::Event: break;
    }
  }
  const TTableLayout& layout = TableLayout(*r);
  std::vector<std::string> row = TableRow(*r, "f", TRowPlace{"p", "s", 1, 0, 1, 0});
  ASSERT_EQ(row.size(), layout.Columns.size());
  for (size_t c = kProvenanceColumns; c < layout.Columns.size(); ++c) {
    const TTableColumn& col = layout.Columns[c];
    const TNVField& f = *col.Field;
    const TNVPropInfo& p = *f.Prop;
    SCOPED_TRACE(f.Name());
    const std::string& cell = row[c];
    EXPECT_EQ(col.Header, *f.Unit() ? f.Name() + " [" + f.Unit() + "]" : f.Name());
    // The stored value has a unit of its own when scaled (a table without
    // scaling, Python's rec.unit), named, never the display unit.
    if (f.Scaled() && *f.Unit()) {
      EXPECT_NE(StoredUnit(f), f.Unit());
      EXPECT_EQ(StoredUnit(f).find('e'), std::string::npos) << StoredUnit(f);
    } else {
      EXPECT_EQ(StoredUnit(f), f.Unit());
    }
    std::string display = r->FieldByName(f.Name()).DisplayText();
    if (f.Date == TDateKind::PackedDate) {
      EXPECT_EQ(cell, "2024-03-14T10:31:46");
      EXPECT_EQ(display, "2024-03-14 10:31:46");
    } else if (f.Date == TDateKind::DateTime) {
      EXPECT_EQ(cell, "2024-03-14T12:00:00");
    } else if (f.Type() == TFieldType::Boolean) {
      EXPECT_EQ(cell, r->GetOrdProp(p) ? "true" : "false");
    } else if (f.Kind() == TValueKind::Enum) {
      // An enumeration reads the same in a table, on a display and in
      // Python: the field's one display text.
      std::string text = EnumText(f, r->GetOrdProp(p));
      EXPECT_EQ(cell, Cp1252ToUtf8(text));
      EXPECT_EQ(display, text);
    } else if (f.Kind() == TValueKind::Int || f.Kind() == TValueKind::Float) {
      double stored = f.Kind() == TValueKind::Int ? static_cast<double>(r->GetOrdProp(p))
                                                  : static_cast<double>(r->GetFloatProp(p));
      double shown = Number(cell);
      EXPECT_EQ(shown, DisplayValue(f, stored)) << cell;
      // Rounded once: the display unit's value times its factor gives the
      // stored number (as a person reads it) back.
      double back = StoredFromDisplay(f, shown);
      double want = f.Type() == TFieldType::Single ? SingleValue(static_cast<float>(stored)) : stored;
      EXPECT_NEAR(back, want, std::fabs(want) * 4e-16) << cell;
      if (f.Type() == TFieldType::Single) {
        EXPECT_EQ(static_cast<float>(back), static_cast<float>(stored));
      }
    } else if (f.Kind() == TValueKind::Text) {
      EXPECT_EQ(cell, Cp1252ToUtf8(r->GetStrProp(p)));
    }
  }
  // Secrets never reach a table or a display.
  for (const TNVField& f : desc.FieldTable())
    if (f.Secret()) {
      for (const TTableColumn& col : layout.Columns) EXPECT_NE(col.Field, &f);
      EXPECT_EQ(r->FieldByName(f.Name()).DisplayText(), "********");
    }
}

INSTANTIATE_TEST_SUITE_P(AllClasses, ValueRoutes, ::testing::ValuesIn(RecordClasses().begin(), RecordClasses().end()),
                         [](const ::testing::TestParamInfo<TNVRecordClass>& info) {
                           return RecIDToStr(info.param.RecID);
                         });

TEST(ValueRules, EnumerationTextDropsOnlyADeclaredPrefixBeforeMore) {
  static const char* const kNames[] = {"fuML_MIN", "fu", "other"};
  static const TEnumTypeInfo kType = {"TFlow", kNames, 3};
  TNVPropInfo prop;
  prop.Name = "Unit";
  prop.Type = TFieldType::Enum;
  prop.EnumType = &kType;
  TNVFldDesc strip{};
  strip.StripPrefix = "fu";
  TNVFldDesc keep{};
  TNVField f{.PropIndex = 6, .Prop = &prop, .Desc = &strip};
  struct Case {
    const TNVFldDesc* Desc;
    int64_t Ordinal;
    const char* Text;
  } cases[] = {
      {&strip, 0, "ML_MIN"}, {&strip, 1, "fu"}, {&strip, 2, "other"}, {&strip, 3, "3"}, {&strip, -1, "-1"},
      {&keep, 0, "fuML_MIN"},
  };
  for (const Case& c : cases) {
    f.Desc = c.Desc;
    EXPECT_EQ(EnumText(f, c.Ordinal), c.Text) << c.Ordinal;
  }
}

TEST(ValueRules, AScaledValueIsStoredInAUnitOfItsOwn) {
  TNVPropInfo single;
  single.Type = TFieldType::Single;
  struct Case {
    const char* Shown;
    double Mul, Div;
    const char* Stored;
  } cases[] = {
      {"min", 1, 60, "s"},         {"%", 100, 1, "1"},       {"ml/min", 1, 1000, "ul/min"},
      {"MPa", 1, 10, "bar"},       {"°C", 1, 10, "0.1 °C"}, {"AU", 1, 1, "AU"},
      {"", 1, 1, ""},              {"", 1, 10, "0.1"},
  };
  for (const Case& c : cases) {
    TNVFldDesc desc{};
    desc.Unit = c.Shown;
    TNVField f{.Prop = &single, .Desc = &desc, .ScaleMul = c.Mul, .ScaleDiv = c.Div};
    EXPECT_EQ(StoredUnit(f), c.Stored) << c.Shown << " " << c.Mul << "/" << c.Div;
  }
}

TEST(ValueRules, ScalingRoundsOnceFromTheStoredNumber) {
  TNVPropInfo single;
  single.Type = TFieldType::Single;
  TNVFldDesc none{};
  TNVField minutes{.Prop = &single, .Desc = &none, .ScaleDiv = 60};
  TNVField percent{.Prop = &single, .Desc = &none, .ScaleMul = 100};
  EXPECT_EQ(DisplayValue(minutes, 100.0f), 100.0 / 60);
  EXPECT_EQ(DisplayValue(minutes, 100.0f) * 60, 100.0);
  EXPECT_EQ(ShortestText(DisplayValue(minutes, 100.0f)), "1.6666666666666667");
  EXPECT_EQ(DisplayValue(percent, 0.6f), 60.0);  // the 0.6 a person reads, not 0.6000000238
  EXPECT_EQ(SingleValue(0.3f), 0.3);
  // Back from the display unit to the stored number: a Single comes back
  // to its bits.
  for (float stored : {100.0f, 0.3f, 1.0f / 3, 7.77e-3f, 12345.678f, -0.0f}) {
    EXPECT_EQ(static_cast<float>(StoredFromDisplay(minutes, DisplayValue(minutes, stored))), stored);
    EXPECT_EQ(static_cast<float>(StoredFromDisplay(percent, DisplayValue(percent, stored))), stored);
  }
  EXPECT_EQ(StoredFromDisplay(minutes, 1.0), 60.0);
  EXPECT_EQ(StoredFromDisplay(percent, 60.0), 0.6);
  EXPECT_TRUE(std::isnan(SingleValue(NAN)));
}

}  // namespace
