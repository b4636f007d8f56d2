// Program: one control program, its steps and its expression pools.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNPRGObj_FIELDS(F)                                                             \
  F(PrgName, ShortStr, 40, .Caption = "Program Name", .Flags = fdfShown | fdfEditable) \
  F(PrgTime, Single,   0,  .Flags = fdfShown)
// clang-format on

class TNPRGObj : public TNVObj {
  NV_RECORD_CLASS(TNPRGObj, "NPRG", 85)
  NV_RECORD_FIELDS(TNPRGObj_FIELDS)
};

}  // namespace nv
