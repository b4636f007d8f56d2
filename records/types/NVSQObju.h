// Sequence: an analyser's run list of samples (NVSR) with the directory for
// their data, the default program and method files and how to react to a
// signal.
#pragma once

#include <iterator>

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

NV_ENUM(TSequenceStatus, ssWaiting, ssRunning, ssIdle, ssBreak)
NV_ENUM(TActionOnSignal, asStop, asRunAgain, asIgnore)
// Which peak value the results table of a sequence shows.
NV_ENUM(TResultTableValue, tvAmount, tvArea, tvRatio, tvResponse, tvX, tvWidth, tvHeight)

// The peak record (NVPR) property each TResultTableValue stands for, indexed
// by its ordinal.
inline constexpr const char* ResultTableValuePropNames[] = {
    "Amount", "AreaSize", "Ratio", "Response", "X", "Width", "Height",
};
static_assert(std::size(ResultTableValuePropNames) == std::size(TResultTableValue_Names),
              "one peak property per results value");

// SequenceName is also the name of the subdirectory that receives the
// samples' data.
// clang-format off
#define TNVSQObj_FIELDS(F)                                                                                                   \
  F(SequenceName,     ShortStr, 40, .Caption = "Sequence name",                                                              \
                                    .Hint = "Sequence name is a name of the subdirectory where samples data will be stored", \
                                    .Flags = fdfShown | fdfPath)                                                             \
  F(SequenceDesc,     LongStr,  0,  .Caption = "Sequence Desc.", .Flags = fdfShown | fdfEditable)                            \
  F(Active,           Boolean,  0,  .Flags = fdfShown)                                                                       \
  F(ActionOnSignal,   Enum,     TActionOnSignal, .Flags = fdfShown)                                                          \
  F(Duration,         Single,   0,  .Flags = fdfShown)                                                                       \
  F(IdleTime,         Single,   0,  .Flags = fdfShown)                                                                       \
  F(Status,           Enum,     TSequenceStatus, .Flags = fdfShown)                                                          \
  F(VialNr,           Integer,  0,  .Flags = fdfShown)                                                                       \
  F(FileMask,         LongStr,  0,  .Flags = fdfShown)                                                                       \
  F(PrgFileName,      LongStr,  0,  .Caption = "Program", .Flags = fdfShown | fdfPath | fdfFile | fdfEditable,               \
                                    .Filter = "AA Analyser Program (*.AAP)|*.AAP")                                           \
  F(MethodFileName,   LongStr,  0,  .Caption = "Method", .Flags = fdfShown | fdfPath | fdfFile | fdfEditable,                \
                                    .Filter = "Method (*.NVM)|*.NVM")                                                        \
  F(ResultTableValue, Enum,     TResultTableValue, .Caption = "Results Value",                                               \
                                    .Hint = "Value of what peak property will be shown in results table",                    \
                                    .Flags = fdfShown | fdfEditable, .StripPrefix = "tv")
// clang-format on

class TNVSQObj : public TNVObj {
  NV_RECORD_CLASS(TNVSQObj, "NVSQ", 113)
  NV_RECORD_FIELDS(TNVSQObj_FIELDS)
};

}  // namespace nv
