// Channel device: names one device of a channel.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVNDObj_FIELDS(F) \
  F(DeviceName, ShortStr, 80, .Flags = fdfShown | fdfLookup | fdfEditable, .ValuesSourceRecID = NVDID)
// clang-format on

class TNVNDObj : public TNVObj {
  NV_RECORD_CLASS(TNVNDObj, "NVND", 121)
  NV_RECORD_FIELDS(TNVNDObj_FIELDS)
};

}  // namespace nv
