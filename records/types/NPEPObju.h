// Expressions pool: named expression sets that serve as step conditions.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNPEPObj_FIELDS(F) \
  F(PrgExpsPoolName, ShortStr, 40, .Flags = fdfShown)
// clang-format on

class TNPEPObj : public TNVObj {
  NV_RECORD_CLASS(TNPEPObj, "NPEP", 81)
  NV_RECORD_FIELDS(TNPEPObj_FIELDS)
};

}  // namespace nv
