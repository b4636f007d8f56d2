// To-do event: one entry of a to-do list.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVTEObj_FIELDS(F)                              \
  F(Priority,           Integer,  0, .Flags = fdfShown) \
  F(OriginName,         LongStr,  0, .Flags = fdfShown) \
  F(Title,              LongStr,  0, .Flags = fdfShown) \
  F(Desc,               LongStr,  0, .Flags = fdfShown) \
  F(ExpectedToComplete, DateTime, 0, .Flags = fdfShown) \
  F(Completed,          DateTime, 0, .Flags = fdfShown)
// clang-format on

class TNVTEObj : public TNVObj {
  NV_RECORD_CLASS(TNVTEObj, "NVTE", 72)
  NV_RECORD_FIELDS(TNVTEObj_FIELDS)
  // Events keep the empty text key, so they stay in creation order.
  long double GetSortValue() const override { return GetPriority(); }
};

}  // namespace nv
