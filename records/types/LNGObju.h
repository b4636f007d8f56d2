// Language: a named set of language texts.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TLNGObj_FIELDS(F) \
  F(LanguageName, LongStr, 0, .Flags = fdfShown | fdfEditable)
// clang-format on

class TLNGObj : public TNVObj {
  NV_RECORD_CLASS(TLNGObj, "LNG", 44)
  NV_RECORD_FIELDS(TLNGObj_FIELDS)
};

}  // namespace nv
