// Sample: one chromatographic analysis with its raw data lines.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVAObj_FIELDS(F)                                                                        \
  F(SampleName,           ShortStr, 20, .Flags = 0x1001)                                         \
  F(SampleDesc,           ShortStr, 60, .Caption = "Sample Desc.", .Flags = 0x1001)              \
  F(Amount,               Single,   0,  .Hint = "Note about what amount of the sample used",     \
                                        .Flags = 0x1001)                                         \
  F(ISTDAmount,           Single,   0,  .Hint = "What is the amount of ISTD (used if not specified at ISTD peak)", \
                                        .Flags = 0x1001)                                         \
  F(InjectionVolume,      Single,   0,  .Caption = "Inj.volume[ul]", .Flags = 0x1001)            \
  F(CalibrationStandard,  Boolean,  0,  .Flags = 0x1001)                                         \
  F(ExternalStartEnabled, Boolean,  0,  .Flags = 0x1001)                                         \
  F(UserID,               Integer,  0,  .Flags = 0x1001)                                         \
  F(UserName,             ShortStr, 20, .Flags = 0x1001)                                         \
  F(MultiplyFactor,       Single,   0,  .Hint = "Used to multiply peak results with", .Flags = 0x1001) \
  F(DateTime,             Integer,  0,  .Caption = "Date,Time",                                  \
                                        .Hint = "Date/Time when was the acquisition finished",   \
                                        .Flags = 0x1009)                                         \
  F(DivideFactor,         Single,   0,  .Hint = "Used to divide peak results with", .Flags = 0x1001) \
  F(AutodetectLater,      Boolean,  0,  .Flags = 0x0003)
// clang-format on

class TNVAObj : public TNVObj {
  NV_RECORD_CLASS(TNVAObj, "NVA", 174)
  NV_RECORD_FIELDS(TNVAObj_FIELDS)
  void InitDefaults() override {
    SetMultiplyFactor(1);
    SetDivideFactor(1);
  }
};

}  // namespace nv
