// Set value action: sets a property of a device to a value.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNPAVObj_FIELDS(F)                                                                              \
  F(ActionName, ShortStr, 40, .Caption = "Assignment Name", .Flags = fdfShown | fdfEditable)            \
  F(DeviceName, ShortStr, 80, .Flags = fdfShown | fdfLookup | fdfEditable, .ValuesSourceRecID = NVDID)  \
  F(PropName,   LongStr,  0,  .Flags = fdfShown | fdfLookup | fdfEditable, .ValuesSourceRecID = NVDRID) \
  F(PropValue,  LongStr,  0,  .Flags = fdfShown)
// clang-format on

class TNPAVObj : public TNVObj {
  NV_RECORD_CLASS(TNPAVObj, "NPAV", 170)
  NV_RECORD_FIELDS(TNPAVObj_FIELDS)
};

}  // namespace nv
