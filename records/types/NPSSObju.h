// Program steps: the list of timed steps of a program.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNPSSObj_FIELDS(F) \
  F(PrgStepsName, ShortStr, 40, .Flags = fdfShown)
// clang-format on

class TNPSSObj : public TNVObj {
  NV_RECORD_CLASS(TNPSSObj, "NPSS", 81)
  NV_RECORD_FIELDS(TNPSSObj_FIELDS)
};

}  // namespace nv
