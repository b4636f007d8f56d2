// Command action: issues a command text; Method is the handler a running
// host attaches, never stored.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNPACObj_FIELDS(F)                       \
  F(ActionName, ShortStr, 40, .Flags = fdfShown) \
  F(Command,    LongStr,  0,  .Flags = fdfShown) \
  F(Method,     Event,    0,  .Flags = fdfShown | fdfCommand)
// clang-format on

class TNPACObj : public TNVObj {
  NV_RECORD_CLASS(TNPACObj, "NPAC", 93)
  NV_RECORD_FIELDS(TNPACObj_FIELDS)
};

}  // namespace nv
