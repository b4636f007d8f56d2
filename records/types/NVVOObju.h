// View options: the display switches of a chromatogram view.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVVOObj_FIELDS(F)                                                                               \
  F(ShowData,          Boolean, 0, .Caption = "Show data", .Flags = fdfShown | fdfEditable)              \
  F(ShowPeaks,         Boolean, 0, .Caption = "Show peaks", .Flags = fdfShown | fdfEditable)             \
  F(ShowAxis,          Boolean, 0, .Caption = "Show axis", .Flags = fdfShown | fdfEditable)              \
  F(ShowBaseline,      Boolean, 0, .Caption = "Show baseline", .Flags = fdfShown | fdfEditable)          \
  F(ShowHeader,        Boolean, 0, .Caption = "Show header", .Flags = fdfShown | fdfEditable)            \
  F(ShowReport,        Boolean, 0, .Caption = "Show report", .Flags = fdfShown | fdfEditable)            \
  F(ShowXY,            Boolean, 0, .Caption = "Show mouse coordinates", .Flags = fdfShown | fdfEditable) \
  F(PointCircleRadius, Integer, 0, .Hint = "Radius of circle draw around experimental point (0 = none)", \
                                   .Flags = fdfShown | fdfEditable)                                      \
  F(AutoShowReport,    Boolean, 0, .Hint = "Show report panel upon every recalculation?", .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVVOObj : public TNVObj {
  // The setters used in InitDefaults belong to fields of TNVVOObj_FIELDS, the list that also fills
  // kFields in the .cpp. Renaming a field there means renaming its setter call here.
  NV_RECORD_CLASS(TNVVOObj, "NVVO", 52)
  NV_RECORD_FIELDS(TNVVOObj_FIELDS)
  void InitDefaults() override {
    // The trace and the axes are the two switches turned on here. The other switches and
    // PointCircleRadius are not touched, so a new switch that has to start as on needs its own
    // setter call in this method.
    SetShowData(true);
    SetShowAxis(true);
  }
};

}  // namespace nv
