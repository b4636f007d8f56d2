// Disabled baseline section.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVBDObj_FIELDS(F)                                                                \
  F(X1, Single, 0, .Caption = "X1 [min]", .Flags = fdfShown, .UserCoef = 60, .NumDec = 2, .Unit = "min") \
  F(Y1, Single, 0, .Flags = fdfShown)                                                     \
  F(X2, Single, 0, .Caption = "X2 [min]", .Flags = fdfShown, .UserCoef = 60, .NumDec = 2, .Unit = "min") \
  F(Y2, Single, 0, .Flags = fdfShown)                                                     \
  F(X,  Single, 0, .Caption = "X [min]", .Flags = fdfShown, .UserCoef = 60, .NumDec = 2, .Unit = "min") \
  F(Y,  Single, 0, .Flags = fdfShown)
// clang-format on

class TNVBDObj : public TNVObj {
  // The sort value is the middle of the section, so swapping X1 and X2 does not change its place.
  NV_RECORD_CLASS(TNVBDObj, "NVBD", 64)
  NV_RECORD_FIELDS(TNVBDObj_FIELDS)
  long double GetSortValue() const override {
    // The cast comes before the sum, so the addition and the halving both run in long double and
    // not in the narrower field type. X1 = 60 and X2 = 180 give 120.
    return (static_cast<long double>(GetX1()) + GetX2()) / 2;
  }
};

}  // namespace nv
