// Program step: a timed step, the actions it performs and its conditions.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// ActionsName names an actions pool (NPAP), CondsName an expressions pool
// (NPEP).
// clang-format off
#define TNPSTObj_FIELDS(F)                                                                                \
  F(StepName,    ShortStr, 40, .Caption = "Step Name", .Flags = fdfShown | fdfEditable)                   \
  F(Time,        Single,   0,  .Caption = "Time [min]", .Flags = fdfShown | fdfEditable, .Unit = "min")   \
  F(Duration,    Single,   0,  .Caption = "Duration [min]", .Flags = fdfShown | fdfEditable, .Unit = "min") \
  F(ActionsName, ShortStr, 40, .Caption = "Actions Name", .Flags = fdfShown | fdfLookup | fdfEditable,    \
                               .ValuesSourceRecID = NPAPID)                                               \
  F(CondsName,   ShortStr, 40, .Caption = "Conditions Name", .Flags = fdfShown | fdfLookup | fdfEditable, \
                               .ValuesSourceRecID = NPEPID)
// clang-format on

class TNPSTObj : public TNVObj {
  NV_RECORD_CLASS(TNPSTObj, "NPST", 171)
  NV_RECORD_FIELDS(TNPSTObj_FIELDS)
};

}  // namespace nv
