// Language text: one named text of a language.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

NV_ENUM(TTextType, ttLanguage, ttOther)

// clang-format off
#define TLNGTObj_FIELDS(F)                                          \
  F(TextName,  LongStr, 0,         .Flags = fdfShown | fdfEditable) \
  F(TextValue, LongStr, 0,         .Flags = fdfShown | fdfEditable) \
  F(TextType,  Enum,    TTextType, .Flags = fdfShown | fdfEditable)
// clang-format on

class TLNGTObj : public TNVObj {
  NV_RECORD_CLASS(TLNGTObj, "LNGT", 49)
  NV_RECORD_FIELDS(TLNGTObj_FIELDS)
  // A language keeps its texts in ascending byte order of their names.
  std::string GetSortKey() const override { return GetTextName(); }
  bool HasSortKey() const override { return true; }
};

}  // namespace nv
