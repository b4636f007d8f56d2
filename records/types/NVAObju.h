// Sample: one chromatographic analysis with its raw data lines.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVAObj_FIELDS(F)                                                                                              \
  F(SampleName,           ShortStr, 20, .Flags = fdfShown | fdfEditable)                                               \
  F(SampleDesc,           ShortStr, 60, .Caption = "Sample Desc.", .Flags = fdfShown | fdfEditable)                    \
  F(Amount,               Single,   0,  .Hint = "Note about what amount of the sample used",                           \
                                        .Flags = fdfShown | fdfEditable)                                               \
  F(ISTDAmount,           Single,   0,  .Hint = "What is the amount of ISTD (used if not specified at ISTD peak)",     \
                                        .Flags = fdfShown | fdfEditable)                                               \
  F(InjectionVolume,      Single,   0,  .Caption = "Inj.volume[ul]", .Flags = fdfShown | fdfEditable, .Unit = "ul")    \
  F(CalibrationStandard,  Boolean,  0,  .Flags = fdfShown | fdfEditable)                                               \
  F(ExternalStartEnabled, Boolean,  0,  .Flags = fdfShown | fdfEditable)                                               \
  F(UserID,               Integer,  0,  .Flags = fdfShown | fdfEditable)                                               \
  F(UserName,             ShortStr, 20, .Flags = fdfShown | fdfEditable)                                               \
  F(MultiplyFactor,       Single,   0,  .Hint = "Used to multiply peak results with", .Flags = fdfShown | fdfEditable) \
  F(DateTime,             Integer,  0,  .Caption = "Date,Time",                                                        \
                                        .Hint = "Date/Time when was the acquisition finished",                         \
                                        .Flags = fdfShown | fdfFileDate | fdfEditable)                                 \
  F(DivideFactor,         Single,   0,  .Hint = "Used to divide peak results with", .Flags = fdfShown | fdfEditable)   \
  F(AutodetectLater,      Boolean,  0,  .Flags = fdfNoList | fdfEditable)
// clang-format on

class TNVAObj : public TNVObj {
  // The field list above also gives the setters their names, so renaming MultiplyFactor or
  // DivideFactor there means changing the calls in InitDefaults too. InitDefaults sets only these
  // two scale factors and leaves Amount, ISTDAmount and the other fields alone; a new field that
  // needs a start value other than the usual one has to get its own line there.
  NV_RECORD_CLASS(TNVAObj, "NVA", 174)
  NV_RECORD_FIELDS(TNVAObj_FIELDS)
  void InitDefaults() override {
    // One is the neutral multiplier: a peak result of 12.5 stays 12.5 until another factor is
    // entered. A factor of zero would turn each result into zero.
    SetMultiplyFactor(1);
    // Dividing by one also leaves a result as it is, while zero is no usable divisor. With both
    // defaults 12.5 * 1 / 1 gives 12.5; a sample set to multiply by 4 and divide by 2 gives 25.
    SetDivideFactor(1);
  }
};

}  // namespace nv
