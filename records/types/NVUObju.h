// Users: the list of user records.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVUObj_FIELDS(F) \
  F(Desc, LongStr, 0, .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVUObj : public TNVObj {
  NV_RECORD_CLASS(TNVUObj, "NVU", 44)
  NV_RECORD_FIELDS(TNVUObj_FIELDS)
};

}  // namespace nv
