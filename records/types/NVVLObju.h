// View limits: a fixed view window (X in minutes, Y in AU).
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVVLObj_FIELDS(F)                                                               \
  F(FixedView, Boolean, 0, .Caption = "Use fixed view", .Flags = fdfShown | fdfEditable) \
  F(MinX,      Single,  0, .Caption = "X1 (min)", .Flags = fdfShown | fdfEditable)       \
  F(MinY,      Single,  0, .Caption = "Y1 (AU)", .Flags = fdfShown | fdfEditable)        \
  F(MaxX,      Single,  0, .Caption = "X2 (min)", .Flags = fdfShown | fdfEditable)       \
  F(MaxY,      Single,  0, .Caption = "Y2 (AU)", .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVVLObj : public TNVObj {
  NV_RECORD_CLASS(TNVVLObj, "NVVL", 57)
  NV_RECORD_FIELDS(TNVVLObj_FIELDS)
};

}  // namespace nv
