// Data filter of a method.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// The field list strips "ft" from these names, so a new filter type needs that prefix too.
NV_ENUM(TFilterType, ftNone, ftAvg, ftFilter1)

// clang-format off
#define TNVMFObj_FIELDS(F)                                                                      \
  F(FilterName,    ShortStr, 20,          .Flags = fdfShown | fdfEditable)                      \
  F(FilterType,    Enum,     TFilterType, .Flags = fdfShown | fdfEditable, .StripPrefix = "ft") \
  F(AvgPointCount, Integer,  0,           .Flags = fdfShown | fdfEditable)                      \
  F(Filter1,       Single,   0,           .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVMFObj : public TNVObj {
  // AvgPointCount and Filter1 are separate fields beside FilterType, and this class does not tie
  // their values to the chosen type.
  NV_RECORD_CLASS(TNVMFObj, "NVMF", 70)
  NV_RECORD_FIELDS(TNVMFObj_FIELDS)
};

}  // namespace nv
