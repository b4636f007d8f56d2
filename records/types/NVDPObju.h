// Device property: one settable property of a device, its value in the
// program and in the device.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// TypeID holds one of these. ValueInPC and ValueInDevice are text fields whichever type is chosen,
// so a number has to be converted to or from text by the code that uses it.
NV_ENUM(TModulePropTypeID, ptCommand, ptWord, ptInt32, ptSingle, ptInt16)

// clang-format off
#define TNVDPObj_FIELDS(F)                                                                                               \
  F(PropIDStr,      ShortStr, 6,                 .Flags = fdfShown)                                                      \
  F(PropDesc,       LongStr,  0,                 .Flags = fdfShown)                                                      \
  F(TypeDesc,       LongStr,  0,                 .Flags = fdfShown)                                                      \
  F(TypeID,         Enum,     TModulePropTypeID, .Flags = fdfShown)                                                      \
  F(PropFlags,      Integer,  0,                 .Flags = fdfShown)                                                      \
  F(ValueInPC,      LongStr,  0,                 .Hint = "Set by user (or by program)", .Flags = fdfShown | fdfEditable) \
  F(ValueInDevice,  LongStr,  0,                 .Hint = "Value received from the device", .Flags = fdfShown)            \
  F(UpdateInterval, Integer,  0,                 .Flags = fdfShown | fdfEditable)                                        \
  F(ForceTransfer,  Boolean,  0,                 .Flags = fdfShown)
// clang-format on

class TNVDPObj : public TNVObj {
  // The wanted value and the reported value are separate fields, and only ValueInPC is marked
  // editable. If the user enters 250 while the device last reported 240, both texts can stand side
  // by side; the class adds no code of its own that compares them or copies one to the other.
  NV_RECORD_CLASS(TNVDPObj, "NVDP", 73)
  NV_RECORD_FIELDS(TNVDPObj_FIELDS)
};

}  // namespace nv
