/*
 * Turns a property list and a static descriptor into field entries, and applies those entries to
 * values. BuildFieldTable settles each field's factors and date kind once; the value functions
 * read them to decide how a stored number goes out, and StoredFromDisplay undoes the scaling on
 * the way in. The entries point into the property list and the descriptor, so both must outlive
 * the table.
 */
#include "records/desc/NVFieldTable.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace nv {

namespace {
// Fields without a descriptor point here, so Caption(), Flags() and the others can follow Desc
// without a null test.
const TNVFldDesc kNoDesc{};
}

std::vector<TNVField> BuildFieldTable(const TPropList& props, const TNVRecDesc* recDesc) {
  std::vector<TNVField> table;
  for (int i = FirstFieldIndex; i < props.Count(); ++i) {
    int k = i - FirstFieldIndex;
    TNVField f;
    f.PropIndex = i;
    f.Prop = &props[i];
    // Descriptors describe at most 128 own properties.
    f.Desc = recDesc && recDesc->Fields && k < recDesc->FieldCount && k < 128 ? &recDesc->Fields[k] : &kNoDesc;
    float coef = f.Desc->UserCoef;
    if (f.Kind() == TValueKind::Int || f.Kind() == TValueKind::Float) {
      // At most one factor leaves 1, so scaling rounds once. The reciprocal is rounded because a
      // float 0.01 is not exact: its reciprocal is slightly over 100. A coefficient of zero or
      // less means no scaling.
      if (coef >= 1)
        f.ScaleDiv = coef;
      else if (coef > 0)
        f.ScaleMul = std::round(1 / static_cast<double>(coef));  // 0.01 -> * 100
    }
    if (f.Type() == TFieldType::DateTime)
      f.Date = TDateKind::DateTime;
    else if (f.Kind() == TValueKind::Int && (f.Desc->Flags & fdfFileDate))
      f.Date = TDateKind::PackedDate;
    // A date is not a quantity in a unit, so a coefficient on it is dropped and Scaled() stays
    // false.
    if (f.Date != TDateKind::None) f.ScaleMul = f.ScaleDiv = 1;
    table.push_back(f);
  }
  return table;
}

double SingleValue(float v) {
  if (!std::isfinite(v)) return v;
  // A whole number below 2^24: every whole number near it is a Single, so
  // its shortest decimal is the number itself.
  if (std::fabs(v) < 16777216.0f && v == std::trunc(v)) return v;
  // Widening 0.3f directly would give 0.30000001192092896; writing the float's shortest digits and
  // reading them back as a double gives 0.3.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

double ScaleToDisplay(const TNVField& f, double v) {
  if (f.ScaleMul != 1) v *= f.ScaleMul;
  if (f.ScaleDiv != 1) v /= f.ScaleDiv;
  return v;
}

// SingleValue comes before the scaling, or its error would be scaled too: 0.3f shown in per cent
// is 30, not 30.000001192.
double DisplayValue(const TNVField& f, double stored) {
  if (f.Type() == TFieldType::Single) stored = SingleValue(static_cast<float>(stored));
  return ScaleToDisplay(f, stored);
}

TCellKind CellKindOf(const TNVField& f) {
  switch (f.Kind()) {
    case TValueKind::Int:
    case TValueKind::Float: return f.Date != TDateKind::None ? TCellKind::DateTime : TCellKind::Number;
    case TValueKind::Enum: return f.Type() == TFieldType::Boolean ? TCellKind::Bool : TCellKind::Text;
    case TValueKind::Text:
    case TValueKind::Event: break;
  }
  return TCellKind::Text;
}

// The date kind picks which of the two arguments counts. Zero means not set; a number that
// converts to no date is kept raw in Int or Real, so that it is not lost.
void SetDateValue(TFieldValue& out, const TNVField& f, double dateTime, int32_t packed) {
  using T = TFieldValue::TType;
  out.Packed = f.Date == TDateKind::PackedDate;
  if (out.Packed ? packed == 0 : dateTime == 0) {
    out.Type = T::None;  // not set
  } else if (out.Packed ? CivilFromPackedDate(packed, out.Date) : CivilFromDateTime(dateTime, out.Date)) {
    out.Type = T::Date;
  } else {
    out.Type = T::NoDate;
    out.Int = packed;
    out.Real = dateTime;
  }
}

void SetNumberValue(TFieldValue& out, const TNVField& f, double stored, bool scaled) {
  using T = TFieldValue::TType;
  // Scaling is tested before the stored type, so an Integer 90 with ScaleDiv 60 goes out as Real
  // 1.5, but as Int 90 when scaled is false.
  if (scaled && f.Scaled()) {
    out.Type = T::Real;
    out.Real = DisplayValue(f, stored);
  } else if (f.Kind() == TValueKind::Int) {
    out.Type = T::Int;
    out.Int = static_cast<int64_t>(stored);
  } else if (f.Type() == TFieldType::Single) {
    out.Type = T::Single;
    out.Real = SingleValue(static_cast<float>(stored));
  } else {
    out.Type = T::Real;
    out.Real = stored;
  }
}

double StoredFromDisplay(const TNVField& f, double display) {
  if (f.ScaleDiv != 1) display *= f.ScaleDiv;
  if (f.ScaleMul != 1) display /= f.ScaleMul;
  return display;
}

std::string StoredUnit(const TNVField& f) {
  const std::string shown = f.Unit() ? f.Unit() : "";
  if (!f.Scaled()) return shown;
  // The units the catalogue's scaled fields are stored in, by the unit
  // they are shown in and the factor from the one to the other.
  struct TStored {
    const char* Shown;
    double Mul, Div;
    const char* Stored;
  };
  static const TStored kStored[] = {
      {"min", 1, 60, "s"},
      {"%", 100, 1, "1"},
      {"ml/min", 1, 1000, "ul/min"},
      {"MPa", 1, 10, "bar"},
  };
  for (const TStored& s : kStored)
    if (shown == s.Shown && f.ScaleMul == s.Mul && f.ScaleDiv == s.Div) return s.Stored;
  // Otherwise the stored number counts steps of 1/factor of the shown unit.
  char buf[64];
  // A field shown in "bar" with coefficient 10 matches no row and gives "0.1 bar"; without a unit
  // it gives "0.1".
  auto r = std::to_chars(buf, buf + sizeof buf, f.ScaleMul / f.ScaleDiv);
  std::string step(buf, r.ptr);
  return shown.empty() ? step : step + " " + shown;
}

bool KeepsWritten(long double now, float written) {
  // Bits are compared because == would call NaN different from itself and -0 equal to 0. Narrowing
  // to the field's width comes first, as now arrives as a long double.
  return std::bit_cast<uint32_t>(static_cast<float>(now)) == std::bit_cast<uint32_t>(written);
}

bool KeepsWritten(long double now, double written) {
  return std::bit_cast<uint64_t>(static_cast<double>(now)) == std::bit_cast<uint64_t>(written);
}

std::string NotKeptText(const std::string& written, const std::string& held) {
  return written + " is a value the field does not keep: it would stay " + held +
         " (a field keeps its value for NaN, and for -0 where it holds 0)";
}

std::string EnumText(const TNVField& f, int64_t ordinal) {
  const TEnumTypeInfo* e = f.Enum();
  if (!e || ordinal < 0 || ordinal >= e->Count) return std::to_string(ordinal);
  const char* ident = e->Names[ordinal];
  const char* prefix = f.Desc->StripPrefix;
  size_t n = prefix ? std::strlen(prefix) : 0;
  // An identifier equal to the prefix stays whole: cut to nothing, it would reach FieldValue as an
  // empty text, which counts as no value.
  if (n && std::strncmp(ident, prefix, n) == 0 && ident[n] != '\0') return ident + n;
  return ident;
}

std::string StoredTypeText(const TNVPropInfo& p) {
  switch (p.Type) {
    case TFieldType::ShortStr: return "String[" + std::to_string(p.MaxLength) + "]";
    case TFieldType::LongStr: return "String";
    case TFieldType::Integer: return "Integer";
    case TFieldType::Single: return "Single";
    case TFieldType::Double: return "Double";
    case TFieldType::DateTime: return "TDateTime";
    case TFieldType::Boolean: return "Boolean";
    case TFieldType::Enum: return "enumeration";
    case TFieldType::Event: return "event";
    case TFieldType::OwnFlags: return "Flags";
  }
  return "?";
}

}  // namespace nv
