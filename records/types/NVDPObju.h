// Device property: one settable property of a device, its value in the
// program and in the device.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

NV_ENUM(TModulePropTypeID, ptCommand, ptWord, ptInt32, ptSingle, ptInt16)

// clang-format off
#define TNVDPObj_FIELDS(F)                                                                        \
  F(PropIDStr,      ShortStr, 6,                 .Flags = 0x1000)                                 \
  F(PropDesc,       LongStr,  0,                 .Flags = 0x1000)                                 \
  F(TypeDesc,       LongStr,  0,                 .Flags = 0x1000)                                 \
  F(TypeID,         Enum,     TModulePropTypeID, .Flags = 0x1000)                                 \
  F(PropFlags,      Integer,  0,                 .Flags = 0x1000)                                 \
  F(ValueInPC,      LongStr,  0,                 .Hint = "Set by user (or by program)", .Flags = 0x1001) \
  F(ValueInDevice,  LongStr,  0,                 .Hint = "Value received from the device", .Flags = 0x1000) \
  F(UpdateInterval, Integer,  0,                 .Flags = 0x1001)                                 \
  F(ForceTransfer,  Boolean,  0,                 .Flags = 0x1000)
// clang-format on

class TNVDPObj : public TNVObj {
  NV_RECORD_CLASS(TNVDPObj, "NVDP", 73)
  NV_RECORD_FIELDS(TNVDPObj_FIELDS)
};

}  // namespace nv
