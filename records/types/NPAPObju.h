// Actions pool: named action sets that program steps refer to.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNPAPObj_FIELDS(F) \
  F(ActionsPoolName, ShortStr, 40, .Caption = "Actions Pool Name", .Flags = fdfShown | fdfEditable)
// clang-format on

class TNPAPObj : public TNVObj {
  NV_RECORD_CLASS(TNPAPObj, "NPAP", 81)
  NV_RECORD_FIELDS(TNPAPObj_FIELDS)
};

}  // namespace nv
