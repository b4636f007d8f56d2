// Raw data line: one detector line of a sample; its data part is raw bytes.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVADObj_FIELDS(F)                   \
  F(DataName, LongStr, 0, .Flags = fdfShown) \
  F(Color,    Integer, 0, .Flags = fdfShown)
// clang-format on

class TNVADObj : public TNVObj {
  NV_RECORD_CLASS(TNVADObj, "NVAD", 48)
  NV_RECORD_FIELDS(TNVADObj_FIELDS)
};

}  // namespace nv
