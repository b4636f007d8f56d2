// Actions set: the set-value and command actions performed together.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNPASObj_FIELDS(F) \
  F(ActionsName, ShortStr, 40, .Caption = "Actions Set Name", .Flags = fdfShown | fdfEditable)
// clang-format on

class TNPASObj : public TNVObj {
  NV_RECORD_CLASS(TNPASObj, "NPAS", 81)
  NV_RECORD_FIELDS(TNPASObj_FIELDS)
};

}  // namespace nv
