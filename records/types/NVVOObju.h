// View options: the display switches of a chromatogram view.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVVOObj_FIELDS(F)                                                                     \
  F(ShowData,          Boolean, 0, .Caption = "Show data", .Flags = 0x1001)                    \
  F(ShowPeaks,         Boolean, 0, .Caption = "Show peaks", .Flags = 0x1001)                   \
  F(ShowAxis,          Boolean, 0, .Caption = "Show axis", .Flags = 0x1001)                    \
  F(ShowBaseline,      Boolean, 0, .Caption = "Show baseline", .Flags = 0x1001)                \
  F(ShowHeader,        Boolean, 0, .Caption = "Show header", .Flags = 0x1001)                  \
  F(ShowReport,        Boolean, 0, .Caption = "Show report", .Flags = 0x1001)                  \
  F(ShowXY,            Boolean, 0, .Caption = "Show mouse coordinates", .Flags = 0x1001)       \
  F(PointCircleRadius, Integer, 0, .Hint = "Radius of circle draw around experimental point (0 = none)", \
                                   .Flags = 0x1001)                                            \
  F(AutoShowReport,    Boolean, 0, .Hint = "Show report panel upon every recalculation?", .Flags = 0x1001)
// clang-format on

class TNVVOObj : public TNVObj {
  NV_RECORD_CLASS(TNVVOObj, "NVVO", 52)
  NV_RECORD_FIELDS(TNVVOObj_FIELDS)
  void InitDefaults() override {
    SetShowData(true);
    SetShowAxis(true);
  }
};

}  // namespace nv
