// Method: the evaluation parameters of an analysis; holds its baseline, data
// filters and peak table.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVMObj_FIELDS(F)                                                                        \
  F(MethodTemplate,      ShortStr, 255, .Caption = "Method template", .Flags = 0x1024,          \
                                        .Filter = "Method file (*.NVM)|*.NVM")                   \
  F(CalibrationFileName, ShortStr, 255, .Caption = "Calibration file", .Flags = 0x1025)         \
  F(MethodFileName,      ShortStr, 255, .Flags = 0x1024, .Filter = "Method file (*.NVM)|*.NVM") \
  F(Dilution,            Single,   0,   .Flags = 0x1000)                                         \
  F(BaseMinInterval,     Single,   0,   .Caption = "Base.min.interval [min]",                    \
                                        .Hint = "What is the minimal width of baseline section that should be autodetected", \
                                        .Flags = 0x1001, .UserCoef = 60, .NumDec = 2)            \
  F(BaseMaxDiff,         Single,   0,   .Flags = 0x1001)                                         \
  F(MinPeakHeight,       Single,   0,   .Caption = "Min. peak height",                           \
                                        .Hint = "What it the minimal height of the peak that should be autodetected", \
                                        .Flags = 0x1001)                                         \
  F(MinPeakWidth,        Single,   0,   .Caption = "Min. peak width [min]",                      \
                                        .Hint = "What is the minimal width of peak that should be autodetected", \
                                        .Flags = 0x1001, .UserCoef = 60, .NumDec = 2)            \
  F(UseNegativePeaks,    Boolean,  0,   .Flags = 0x1001)                                         \
  F(CalcAmounts,         Boolean,  0,   .Hint = "Should peak amounts be calculated?", .Flags = 0x1001) \
  F(UseCalibrationFile,  Boolean,  0,   .Hint = "Should peak amounts be calculated using calibration file?", \
                                        .Flags = 0x1001)                                         \
  F(UseInternalStandard, Boolean,  0,   .Hint = "Should peak amounts be calculated using internal standard?", \
                                        .Flags = 0x1001)                                         \
  F(Factor,              Single,   0,   .Flags = 0x1001)                                         \
  F(CalibrationFileAge,  Integer,  0,   .Flags = 0x1008)                                         \
  F(NoUnknownPeaks,      Boolean,  0,   .Hint = "Check, if no other then peaks in method should be autodetected", \
                                        .Flags = 0x1001)
// clang-format on

class TNVMObj : public TNVObj {
  NV_RECORD_CLASS(TNVMObj, "NVM", 841)
  NV_RECORD_FIELDS(TNVMObj_FIELDS)
  void InitDefaults() override {
    SetBaseMinInterval(20);
    SetBaseMaxDiff(0.005f);
    SetMinPeakWidth(1);
    SetMinPeakHeight(0.05f);
  }
};

}  // namespace nv
