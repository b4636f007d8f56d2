// Channel: a named set of devices.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVNObj_FIELDS(F)                                                                            \
  F(ChannelName, ShortStr, 255, .Caption = "Channel name",                                           \
                                .Hint = "User defined unique name of the channel (=set of devices)", \
                                .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVNObj : public TNVObj {
  NV_RECORD_CLASS(TNVNObj, "NVN", 296)
  NV_RECORD_FIELDS(TNVNObj_FIELDS)
};

}  // namespace nv
