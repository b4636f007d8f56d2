// Set value action: sets a property of a device to a value.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNPAVObj_FIELDS(F)                                                                       \
  F(ActionName, ShortStr, 40, .Caption = "Assignment Name", .Flags = 0x1001)                     \
  F(DeviceName, ShortStr, 80, .Flags = 0x1011, .ValuesSourceRecID = NVDID)                       \
  F(PropName,   LongStr,  0,  .Flags = 0x1011, .ValuesSourceRecID = NVDRID)                      \
  F(PropValue,  LongStr,  0,  .Flags = 0x1000)
// clang-format on

class TNPAVObj : public TNVObj {
  NV_RECORD_CLASS(TNPAVObj, "NPAV", 170)
  NV_RECORD_FIELDS(TNPAVObj_FIELDS)
};

}  // namespace nv
