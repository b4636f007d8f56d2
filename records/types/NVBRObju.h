// Baseline section.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVBRObj_FIELDS(F)                                                                                        \
  F(X1,           Single,  0, .Caption = "X1 [min]", .Flags = fdfShown, .UserCoef = 60, .NumDec = 2, .Unit = "min") \
  F(Y1,           Single,  0, .Caption = "Y1 [AU]", .Flags = fdfShown, .Unit = "AU")                              \
  F(X2,           Single,  0, .Caption = "X2 [min]", .Flags = fdfShown, .UserCoef = 60, .NumDec = 2, .Unit = "min") \
  F(Y2,           Single,  0, .Caption = "Y2 [AU]", .Flags = fdfShown, .Unit = "AU")                              \
  F(X,            Single,  0, .Caption = "X [min]", .Flags = fdfShown | fdfEditable, .UserCoef = 60, .NumDec = 2, .Unit = "min") \
  F(Y,            Single,  0, .Caption = "Y [AU]", .Flags = fdfShown, .Unit = "AU")                               \
  F(GroupedLeft,  Boolean, 0, .Flags = fdfShown)                                                                  \
  F(GroupedRight, Boolean, 0, .Flags = fdfShown)                                                                  \
  F(DataName,     LongStr, 0, .Hint = "To what data line this baseline section belong", .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVBRObj : public TNVObj {
  // The sort value is X1 alone, unlike TNVBDObj, which uses the midpoint. A section from 100 to
  // 300 sorts before one from 150 to 160, because 100 is less than 150; their midpoints, 200 and
  // 155, would put them the other way round. Sections with equal X1 get equal sort values even
  // when DataName differs, so nothing here decides between them. A new sort rule must change this
  // method and SortExp in the descriptor together.
  NV_RECORD_CLASS(TNVBRObj, "NVBR", 70)
  NV_RECORD_FIELDS(TNVBRObj_FIELDS)
  long double GetSortValue() const override { return GetX1(); }
};

}  // namespace nv
