/*
 * Gives each record field a text that a user can read. A TNVObjFields list walks the record's
 * published properties and makes one TNVObjField for each name the filter lets through; the field
 * keeps the property's index and its descriptor. DisplayText takes the raw text from ValueText and
 * shapes it as the descriptor says. A field reaches the record through its list, so it is usable
 * for as long as both exist.
 */
#include "records/core/NVObjFields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "records/core/NVObju.h"
#include "support/Dates.h"
#include "records/desc/NVObjDesc.h"

namespace nv {

// ---- field objects ----------------------------------------------------------------

TNVObjField::TNVObjField(TNVObjFields* owner, const std::string& propName) : FOwner(owner) {
  if (!owner) throw ENVObj("TNVObjField.Create: nil AOwner");
  TNVObj* obj = owner->Obj();
  FPropIndex = IndexOfProp(*obj, propName);
  if (FPropIndex < 0) obj->RaiseError(nveUnknownField, propName);
  // The record needs its descriptor attached by now. A null result is allowed here: DisplayText
  // then shows the raw text.
  FFldDesc = obj->Desc()->FieldDescOfProp(FPropIndex);
}

const std::string& TNVObjField::Name() const { return FOwner->Obj()->GetPropList()[FPropIndex].Name; }

std::string TNVObjField::ValueText() const {
  std::string text;
  try {
    GetPropText(*FOwner->Obj(), FPropIndex, text);
  } catch (const Exception&) {
    text.clear();
  }
  return text;
}

// Fixed-point text with dec decimals and at most prec significant digits.
// The value is taken to 18 significant digits and rounded once, half away
// from zero, to whichever of the two limits keeps fewer digits; a value with
// more than prec integer digits falls back to the general form.
static std::string FixedText(long double v, int prec, int dec) {
  if (!std::isfinite(v)) return FloatToPrecText(v, 15);
  prec = std::clamp(prec, 1, 18);
  dec = std::clamp(dec, 0, 18);
  std::string digits;  // |v| = 0.digits x 10^E
  int E = 0;
  if (v != 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(v));
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
      if (*p >= '0' && *p <= '9') digits.push_back(*p);
    E = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
  }
  if (E > prec) return FloatToPrecText(v, prec);
  // keep counts the digits that survive, from the first significant one. 12.345 with prec 10 and
  // dec 2 has E = 2, so keep is 4; the fifth digit, 5, rounds 1234 up to 1235 and the text is
  // 12.35.
  int keep = std::min(prec, E + dec);
  if (keep < 0) {
    digits.clear();
  } else if (digits.size() > static_cast<size_t>(keep)) {
    bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i) digits[static_cast<size_t>(i)] = '0';
      if (i >= 0) {
        ++digits[static_cast<size_t>(i)];
      } else {
        // All kept digits were 9, so the carry adds a place: 9.99 with dec 1 turns 99 into 100 and
        // E from 1 to 2, giving 10.0.
        digits.insert(digits.begin(), '1');
        ++E;
      }
    }
  }
  if (E > prec) return FloatToPrecText(v, prec);
  auto digitAt = [&](int pos) { return pos >= 0 && pos < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(pos)] : '0'; };
  std::string s;
  if (E <= 0) s = "0";
  for (int i = 0; i < E; ++i) s.push_back(digitAt(i));
  if (dec > 0) s.push_back(DecimalSeparator());
  for (int i = 0; i < dec; ++i) s.push_back(digitAt(E + i));
  // No sign when the kept digits are all zero, so -0.001 with dec 1 reads 0.0.
  if (v < 0 && digits.find_first_not_of('0') != std::string::npos) s.insert(0, 1, '-');
  return s;
}

std::string PackedDateText(int32_t packed, bool& valid) {
  TCivilTime t;
  valid = CivilFromPackedDate(packed, t);
  return valid ? DisplayDateTimeText(t) : std::string();
}

std::string TNVObjField::DisplayText() const {
  std::string text = ValueText();
  TNVObj* obj = FOwner->Obj();
  if (obj->IsSecretProp(FPropIndex)) return text.empty() ? std::string() : std::string("********");
  if (OnGetText) return OnGetText(*this, text);
  if (!FFldDesc) return text;
  // A stored 1234 with a coefficient of 100 and two decimals reads 12.34; text that is no number
  // is shown unchanged.
  if (FFldDesc->UserCoef() != 0) {
    long double v;
    if (!TextToFloat(text, v)) return text;
    v /= FFldDesc->UserCoef();
    if (FFldDesc->NumDec() != 0) {
      int prec = FFldDesc->BrowseWidth() ? FFldDesc->BrowseWidth() : 10;
      return FixedText(v, prec, FFldDesc->NumDec());
    }
    return FloatToPrecText(v, 15);
  }
  if (FFldDesc->IsFileDate()) {
    if (text.empty()) return text;
    int32_t packed = TextToInt0(text);
    if (packed == 0) return std::string();
    bool valid;
    std::string d = PackedDateText(packed, valid);
    return valid ? d : IntToText(packed);
  }
  if (FFldDesc->Kind() == TValueKind::Enum) return EnumText(FFldDesc->Field(), obj->GetOrdProp(*FFldDesc->PropInfo()));
  return text;
}

TNVObjFields::TNVObjFields(TNVObj* obj, const std::string& filter) : FObj(obj) {
  // Commas around both the list and each name make the match exact: with the filter AB,C the name
  // A is not found, since ,A, does not occur in ,AB,C, as a whole.
  std::string f = filter.empty() ? std::string() : "," + filter + ",";
  const TPropList& props = obj->GetPropList();
  for (int i = FirstFieldIndex; i < props.Count(); ++i) {
    std::string name, text;
    GetPropNameText(*obj, i, name, text);
    if (!f.empty() && f.find("," + name + ",") == std::string::npos) continue;
    FItems.push_back(std::make_unique<TNVObjField>(this, name));
  }
}

}  // namespace nv
