// Method: the evaluation parameters of an analysis; holds its baseline, data
// filters and peak table.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVMObj_FIELDS(F)                                                                                                    \
  F(MethodTemplate,      ShortStr, 255, .Caption = "Method template", .Flags = fdfShown | fdfPath | fdfFile,                 \
                                        .Filter = "Method file (*.NVM)|*.NVM")                                               \
  F(CalibrationFileName, ShortStr, 255, .Caption = "Calibration file", .Flags = fdfShown | fdfPath | fdfFile | fdfEditable)  \
  F(MethodFileName,      ShortStr, 255, .Flags = fdfShown | fdfPath | fdfFile, .Filter = "Method file (*.NVM)|*.NVM")        \
  F(Dilution,            Single,   0,   .Flags = fdfShown)                                                                   \
  F(BaseMinInterval,     Single,   0,   .Caption = "Base.min.interval [min]",                                                \
                                        .Hint = "What is the minimal width of baseline section that should be autodetected", \
                                        .Flags = fdfShown | fdfEditable, .UserCoef = 60, .NumDec = 2, .Unit = "min")         \
  F(BaseMaxDiff,         Single,   0,   .Flags = fdfShown | fdfEditable)                                                     \
  F(MinPeakHeight,       Single,   0,   .Caption = "Min. peak height",                                                       \
                                        .Hint = "What it the minimal height of the peak that should be autodetected",        \
                                        .Flags = fdfShown | fdfEditable)                                                     \
  F(MinPeakWidth,        Single,   0,   .Caption = "Min. peak width [min]",                                                  \
                                        .Hint = "What is the minimal width of peak that should be autodetected",             \
                                        .Flags = fdfShown | fdfEditable, .UserCoef = 60, .NumDec = 2, .Unit = "min")         \
  F(UseNegativePeaks,    Boolean,  0,   .Flags = fdfShown | fdfEditable)                                                     \
  F(CalcAmounts,         Boolean,  0,   .Hint = "Should peak amounts be calculated?", .Flags = fdfShown | fdfEditable)       \
  F(UseCalibrationFile,  Boolean,  0,   .Hint = "Should peak amounts be calculated using calibration file?",                 \
                                        .Flags = fdfShown | fdfEditable)                                                     \
  F(UseInternalStandard, Boolean,  0,   .Hint = "Should peak amounts be calculated using internal standard?",                \
                                        .Flags = fdfShown | fdfEditable)                                                     \
  F(Factor,              Single,   0,   .Flags = fdfShown | fdfEditable)                                                     \
  F(CalibrationFileAge,  Integer,  0,   .Flags = fdfShown | fdfFileDate)                                                     \
  F(NoUnknownPeaks,      Boolean,  0,   .Hint = "Check, if no other then peaks in method should be autodetected",            \
                                        .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVMObj : public TNVObj {
  // BaseMinInterval and MinPeakWidth are stored in seconds and presented in minutes: their
  // UserCoef is 60, so code that sets them passes seconds. InitDefaults fills just the two
  // baseline limits and the two peak limits; it does not touch the other fields, among them
  // Dilution, Factor and the switches for amounts. MethodTemplate and MethodFileName are shown but
  // lack fdfEditable, unlike CalibrationFileName.
  NV_RECORD_CLASS(TNVMObj, "NVM", 841)
  NV_RECORD_FIELDS(TNVMObj_FIELDS)
  void InitDefaults() override {
    // Seconds: 20 / 60 is presented as 0.33 min.
    SetBaseMinInterval(20);
    // This field has no UserCoef and no Unit, so the number stands as it is. The f suffix matches
    // the Single field.
    SetBaseMaxDiff(0.005f);
    // One second, or 1 / 60 = 0.0167 min, which two decimals round to 0.02. That rounded figure
    // corresponds to 1.2 s, so the text shown is not an exact copy of the stored value.
    SetMinPeakWidth(1);
    // Unlike the width, the height is not scaled: 0.05 is compared and shown as the same number. A
    // peak record gives its own Height in AU, also without a coefficient.
    SetMinPeakHeight(0.05f);
  }
};

}  // namespace nv
