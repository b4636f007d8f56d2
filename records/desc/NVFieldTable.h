// The field table: one entry per stored field of a record type, made once
// per type from the class's one field declaration (its property list) and
// its static field descriptor. Every way a value goes out or comes in (the
// two file forms, JSON, tables, display, nvfshow, the report, the Python
// module) reads a field's metadata here, and its value rules below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/codec/TypInfo.h"
#include "records/desc/NVRecDesc.h"
#include "support/Dates.h"

namespace nv {

// What a field's number means as a date.
enum class TDateKind : uint8_t {
  None,
  DateTime,    // a TDateTime (DateTime fields)
  PackedDate,  // an Integer holding a packed local date and time (fdfFileDate)
};

struct TNVField {
  int PropIndex = -1;                // in the record class's property list
  const TNVPropInfo* Prop = nullptr;  // name, stored type and width, buffer offset, enumeration
  const TNVFldDesc* Desc = nullptr;   // caption, hint, flags, unit ...; never null
  // The value in its display unit is the stored value * ScaleMul / ScaleDiv
  // (from the descriptor's UserCoef: 60 divides seconds into minutes, 0.01
  // multiplies a fraction by 100 into per cent); both 1 when not scaled.
  double ScaleMul = 1, ScaleDiv = 1;
  TDateKind Date = TDateKind::None;

  const std::string& Name() const { return Prop->Name; }
  TFieldType Type() const { return Prop->Type; }
  TValueKind Kind() const { return Prop->Kind(); }
  int Width() const { return Prop->Width(); }
  int32_t Offset() const { return Prop->Offset; }
  const TEnumTypeInfo* Enum() const { return Prop->EnumType; }
  const char* Caption() const { return Desc->Caption; }
  const char* Unit() const { return Desc->Unit; }
  uint32_t Flags() const { return Desc->Flags; }
  bool Scaled() const { return ScaleMul != 1 || ScaleDiv != 1; }
  bool Secret() const { return Desc->Secret; }
  bool MultiLine() const { return (Desc->Flags & fdfMultiLine) != 0; }
  bool HasValue() const { return Type() != TFieldType::Event; }
};

// The fields of a record type from its property list and static descriptor
// (none for a plain record): the properties from FirstFieldIndex on, the
// k-th own property described by the descriptor's k-th field.
std::vector<TNVField> BuildFieldTable(const TPropList& props, const TNVRecDesc* recDesc);

// ---- value rules ---------------------------------------------------------------
// One rule for each kind of value, used by every way out.

// The number a stored Single stands for: the double nearest to the shortest
// decimal that reads back to the same Single (0.3f -> 0.3), what the JSON
// form writes and a person reads. NaN and infinities stay as they are.
double SingleValue(float v);

// A number of the field in its display unit, rounded once from the stored
// value (a Single taken as SingleValue): a stored 100 s is
// 1.6666666666666667 min, which times 60 is 100 again.
double DisplayValue(const TNVField& f, double stored);
// The scaling alone, for a value computed from stored ones (a sum).
double ScaleToDisplay(const TNVField& f, double v);
// The other way: a value in the display unit as the stored number (before
// the setter rounds it to its type): 1.6666666666666667 min is 100 s again,
// and a table's value written back leaves the table as it was.
double StoredFromDisplay(const TNVField& f, double display);

// The unit of the stored value: the display unit for a field that is not
// scaled; for a scaled one the unit its number counts ("s" under "min",
// "1" for a fraction shown as "%", "ul/min" under "ml/min", "bar" under
// "MPa"), else the display unit with its factor ("0.1 °C").
std::string StoredUnit(const TNVField& f);

// The text of an enumeration value for people and tables: its identifier,
// without the prefix the field declares (StripPrefix) where the identifier
// starts with it and goes on past it ("fuML_MIN" -> "ML_MIN"); types that
// declare none keep the whole identifier. An ordinal past the identifiers is
// its number. (The file forms and JSON keep the whole identifier.)
std::string EnumText(const TNVField& f, int64_t ordinal);

// How a field's values read in the tables.
enum class TCellKind : uint8_t {
  Text,      // UTF-8 text (an enumeration's identifier as EnumText gives it)
  Number,    // shortest decimal that reads back to the value, "." as point
  Bool,      // true / false
  DateTime,  // ISO 8601 date and time (empty when unset)
};
TCellKind CellKindOf(const TNVField& f);

// A field's value as every table holds it: the CSV writer prints it, the
// archive database binds it, the Python module's columns store it. One
// value per field, so the three cannot disagree.
struct TFieldValue {
  enum class TType : uint8_t {
    None,    // no value: an empty text, a date not set
    Bool,    // Int, 0 or 1
    Int,     // Int (a whole number the field stores, unscaled)
    Real,    // Real
    Single,  // Real: a stored Single, unscaled, as SingleValue gives it (it prints as the Single's shortest decimal)
    Text,    // Text: the file's text (windows-1252), or an enumeration's identifier
    Date,    // Date
    NoDate,  // a stored date that is no date: Int the packed value (Packed), else Real the TDateTime
  };
  TType Type = TType::None;
  bool Packed = false;
  int64_t Int = 0;
  double Real = 0;
  std::string Text;
  TCivilTime Date;
};

// The value of field f of a record whose stored values v gives
// (v.Ord(p), v.Float(p), v.Text(p)), in the field's display unit
// (DisplayValue) when scaled, else as stored.
template <class V>
TFieldValue FieldValue(const TNVField& f, const V& v, bool scaled);

// The rules of FieldValue for each kind of stored value.
void SetDateValue(TFieldValue& out, const TNVField& f, double dateTime, int32_t packed);
void SetNumberValue(TFieldValue& out, const TNVField& f, double stored, bool scaled);

template <class V>
TFieldValue FieldValue(const TNVField& f, const V& v, bool scaled) {
  const TNVPropInfo& p = *f.Prop;
  TFieldValue out;
  switch (CellKindOf(f)) {
    case TCellKind::Bool:
      out.Type = TFieldValue::TType::Bool;
      out.Int = v.Ord(p) ? 1 : 0;
      break;
    case TCellKind::DateTime:
      if (f.Date == TDateKind::DateTime) SetDateValue(out, f, static_cast<double>(v.Float(p)), 0);
      else SetDateValue(out, f, 0, static_cast<int32_t>(v.Ord(p)));
      break;
    case TCellKind::Number:
      SetNumberValue(out, f,
                     f.Kind() == TValueKind::Int ? static_cast<double>(static_cast<int32_t>(v.Ord(p)))
                                                 : static_cast<double>(v.Float(p)),
                     scaled);
      break;
    case TCellKind::Text:
      if (f.Kind() == TValueKind::Enum) out.Text = EnumText(f, v.Ord(p));
      else out.Text = v.Text(p);
      if (!out.Text.empty()) out.Type = TFieldValue::TType::Text;
      break;
  }
  return out;
}

// Whether a float field that was set to written holds it now: a setter
// keeps the field's value for NaN, and for -0 where it holds 0 (and +0 over
// -0), which would leave the record holding another value than was given.
// A Single field holds its bits, a Double or TDateTime field its.
bool KeepsWritten(long double now, float written);
bool KeepsWritten(long double now, double written);
// The refusal of a value the field does not keep, both texts as the caller
// writes numbers: "NaN is a value the field does not keep: it would stay 0 (...)".
std::string NotKeptText(const std::string& written, const std::string& held);

// A field's stored type as people name it: "Integer", "String[40]",
// "TDateTime", "enumeration" ...
std::string StoredTypeText(const TNVPropInfo& p);

}  // namespace nv
