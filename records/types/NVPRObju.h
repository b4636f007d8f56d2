// Peak.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVPRObj_FIELDS(F)                                                                                                 \
  F(X1,               Single,   0,  .Caption = "X1 [min]", .Flags = fdfShown, .UserCoef = 60, .NumDec = 2, .Unit = "min")  \
  F(Y1,               Single,   0,  .Caption = "Y1 [AU]", .Flags = fdfShown, .Unit = "AU")                                 \
  F(Index1,           Integer,  0,  .Flags = fdfShown)                                                                     \
  F(X2,               Single,   0,  .Caption = "X2 [min]", .Flags = fdfShown, .UserCoef = 60, .NumDec = 2, .Unit = "min")  \
  F(Y2,               Single,   0,  .Caption = "Y2 [AU]", .Flags = fdfShown, .Unit = "AU")                                 \
  F(Index2,           Integer,  0,  .Flags = fdfShown)                                                                     \
  F(X,                Single,   0,  .Caption = "X [min]", .Flags = fdfShown | fdfEditable, .UserCoef = 60, .NumDec = 2, .Unit = "min") \
  F(Width,            Single,   0,  .Caption = "Width [min]", .Flags = fdfShown, .UserCoef = 60, .NumDec = 2, .Unit = "min") \
  F(Height,           Single,   0,  .Caption = "Height [AU]", .Flags = fdfShown, .Unit = "AU")                             \
  F(AreaSize,         Single,   0,  .Caption = "Area", .Flags = fdfShown)                                                  \
  F(Ratio,            Single,   0,  .Caption = "Content [%]", .Flags = fdfShown, .UserCoef = 0.01f, .NumDec = 2, .Unit = "%") \
  F(PeakName,         ShortStr, 40, .Caption = "Name", .Flags = fdfShown | fdfEditable)                                    \
  F(Amount,           Single,   0,  .Flags = fdfShown | fdfEditable)                                                       \
  F(UsrPeakCoef,      Single,   0,  .Flags = fdfShown | fdfEditable)                                                       \
  F(BaseY1,           Single,   0,  .Flags = fdfShown)                                                                     \
  F(BaseY2,           Single,   0,  .Flags = fdfShown)                                                                     \
  F(GroupName,        ShortStr, 12, .Flags = fdfShown | fdfEditable)                                                       \
  F(Window,           Single,   0,  .Caption = "Window [min]",                                                             \
                                    .Hint = "In what interval the peaks are considered to be the same",                    \
                                    .Flags = fdfShown | fdfEditable, .UserCoef = 60, .NumDec = 2, .Unit = "min")           \
  F(Response,         Single,   0,  .Flags = fdfShown | fdfEditable)                                                       \
  F(InternalStandard, Boolean,  0,  .Flags = fdfShown | fdfEditable)                                                       \
  F(DataName,         LongStr,  0,  .Caption = "Data name",                                                                \
                                    .Hint = "In what data line the peak should be located (e.g.: B for blue line in AAA)", \
                                    .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVPRObj : public TNVObj {
  // X1, X2, X, Width and Window hold seconds and are presented in minutes, as their UserCoef is
  // 60: an X of 90 stands for 1.50 min. Ratio holds a fraction and has a coefficient of 0.01, so
  // 0.25 stands for 25.00 %. The window of 10 set for a new peak is thus 10 s, presented as 0.17
  // min. Several field names are also used as text, in the descriptor's lists and in
  // ResultTableValuePropNames of the sequence, and must be changed there too.
  NV_RECORD_CLASS(TNVPRObj, "NVPR", 167)
  NV_RECORD_FIELDS(TNVPRObj_FIELDS)
  void InitDefaults() override { SetWindow(10); }
  // Orders peaks by the middle of their two limits, not by X: limits of 60 and 90 give 75 wherever
  // X lies, so editing X alone leaves the sort value as it was. The descriptor's SortExp states
  // the same formula as text; change both together or the two will disagree. Peaks with the same
  // middle get equal values.
  long double GetSortValue() const override {
    // The cast on the first operand makes the sum and the division run in long double. A sum in
    // Single could lose the last digits: 16777216 + 1 rounds back to 16777216 there.
    return (static_cast<long double>(GetX1()) + GetX2()) / 2;
  }
};

}  // namespace nv
