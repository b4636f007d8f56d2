// Analyser program: a time program made of program lines.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// TAAPrgName = String[60]
// clang-format off
#define TAAPGObj_FIELDS(F)                                                             \
  F(PrgName, ShortStr, 60, .Caption = "Program Name", .Flags = fdfShown | fdfEditable) \
  F(PrgDesc, LongStr,  0,  .Caption = "Program Desc.", .Flags = fdfShown | fdfEditable)
// clang-format on

class TAAPGObj : public TNVObj {
  NV_RECORD_CLASS(TAAPGObj, "AAPG", 105)
  NV_RECORD_FIELDS(TAAPGObj_FIELDS)
};

}  // namespace nv
