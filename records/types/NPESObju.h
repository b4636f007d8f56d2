// Expressions set: a named expression made of expression terms (NPEX).
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// Result type of an expression set.
NV_ENUM(TNVPrgExpResType, rtBool, rtInteger, rtFloat, rtString)

// clang-format off
#define TNPESObj_FIELDS(F)                                        \
  F(PrgExpsName,   ShortStr, 40,               .Flags = fdfShown) \
  F(PrgExpResType, Enum,     TNVPrgExpResType, .Flags = fdfShown)
// clang-format on

class TNPESObj : public TNVObj {
  NV_RECORD_CLASS(TNPESObj, "NPES", 82)
  NV_RECORD_FIELDS(TNPESObj_FIELDS)
};

}  // namespace nv
