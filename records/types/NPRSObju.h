// Programs: the pool of control programs of an analyser.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNPRSObj_FIELDS(F) \
  F(PrgsName, ShortStr, 40, .Caption = "Programs pool name", .Flags = fdfShown | fdfEditable)
// clang-format on

class TNPRSObj : public TNVObj {
  NV_RECORD_CLASS(TNPRSObj, "NPRS", 81)
  NV_RECORD_FIELDS(TNPRSObj_FIELDS)
};

}  // namespace nv
