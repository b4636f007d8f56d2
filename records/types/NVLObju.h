// Channel list: names the default channel and holds the channels.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVLObj_FIELDS(F)                                                                         \
  F(ChannelName, ShortStr, 255, .Caption = "Default Channel",                                     \
                                .Hint = "Name of the channel that will be used for new analysis", \
                                .Flags = fdfShown | fdfLookup | fdfEditable, .ValuesSourceRecID = NVLID)
// clang-format on

class TNVLObj : public TNVObj {
  NV_RECORD_CLASS(TNVLObj, "NVL", 296)
  NV_RECORD_FIELDS(TNVLObj_FIELDS)
};

}  // namespace nv
