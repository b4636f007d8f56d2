// Baseline: a list of baseline sections.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVBObj_FIELDS(F)                                             \
  F(BaseLineName,     ShortStr, 20,  .Flags = fdfShown | fdfEditable) \
  F(BaseLineFileName, ShortStr, 255, .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVBObj : public TNVObj {
  NV_RECORD_CLASS(TNVBObj, "NVB", 317)
  NV_RECORD_FIELDS(TNVBObj_FIELDS)
};

}  // namespace nv
