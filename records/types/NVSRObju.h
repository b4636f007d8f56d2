// Sample of a sequence: what to run, where its data go, the state of the run
// and a log of unusual events.
#pragma once

#include <cstdint>

#include "platform/SysUtils.h"
#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// The position of a state counts: kSampleStateColors in the .cpp holds one colour pair per state
// in this same order, so sasDone, the fifth name, takes the fifth pair, black on grey. A new state
// needs its pair at the matching place. The static_assert there compares only the two lengths, so
// swapped pairs still build, and FieldColorCount in the SampleState entry below is a plain 6 that
// has to be raised by hand. The names matter too: StripPrefix there relies on the common "sas",
// and MakeSample.cpp sets a state by its full name, "sasDone".
NV_ENUM(TSampleState, sasWaiting, sasInLoop, sasRunning, sasCompleting, sasDone, sasError)

// A local date and time packed MS-DOS style: date in the high word (day,
// month * 32, (year - 1980) * 512), time in the low word (seconds / 2,
// minutes * 32, hours * 2048); 0 for a year outside 1980..2099.
int32_t PackFileDate(const TLocalTime& t);

// The six events are command handlers that a running host attaches; they
// are never stored. DateTime is a packed date (PackFileDate).
// clang-format off
#define TNVSRObj_FIELDS(F)                                                                                                               \
  F(SampleName,          ShortStr, 20, .Hint = "Sample name (usually unique in the sequence)",                                           \
                                       .Flags = fdfShown | fdfEditable)                                                                  \
  F(SampleNr,            Integer,  0,  .Caption = "Sample Nr.",                                                                          \
                                       .Hint = "Automatically assigned sample order number",                                             \
                                       .Flags = fdfShown)                                                                                \
  F(VialNr,              Integer,  0,  .Caption = "Vial Nr.",                                                                            \
                                       .Hint = "Number of the sample position in the autosampler",                                       \
                                       .Flags = fdfShown | fdfEditable)                                                                  \
  F(SampleDesc,          ShortStr, 60, .Caption = "Sample Desc.",                                                                        \
                                       .Hint = "Longer description of the sample", .Flags = fdfShown | fdfEditable)                      \
  F(DateTime,            Integer,  0,  .Caption = "Date",                                                                                \
                                       .Hint = "Date/Time when the sample was added to sequence",                                        \
                                       .Flags = fdfShown | fdfFileDate | fdfEditable)                                                    \
  F(UserName,            ShortStr, 20, .Hint = "Name of the person who made the analysis",                                               \
                                       .Flags = fdfShown | fdfEditable)                                                                  \
  F(FileName,            LongStr,  0,  .Caption = "File name",                                                                           \
                                       .Hint = "Name for the file with acquired data", .Flags = fdfShown | fdfEditable)                  \
  F(PrgFileName,         LongStr,  0,  .Caption = "Program name",                                                                        \
                                       .Hint = "Name of the file with AAA program", .Flags = fdfShown | fdfPath | fdfFile | fdfEditable, \
                                       .Filter = "AA Analyser Program (*.AAP)|*.AAP")                                                    \
  F(SampleState,         Enum,     TSampleState, .Caption = "State",                                                                     \
                                       .Hint = "Current state of the sample", .Flags = fdfShown,                                         \
                                       .FieldColorCount = 6, .FieldColors = kSampleStateColors,                                          \
                                       .StripPrefix = "sas")                                                                             \
  F(MethodFileName,      LongStr,  0,  .Caption = "Method name",                                                                         \
                                       .Hint = "Name of method file (used for acquired data evaluation)",                                \
                                       .Flags = fdfShown | fdfPath | fdfFile | fdfEditable, .Filter = "Method (*.NVM)|*.NVM")            \
  F(ProgramLoad,         Event,    0,  .Caption = "Load Program", .Flags = fdfShown | fdfCommand)                                        \
  F(ProgramEdit,         Event,    0,  .Caption = "Modify Program", .Flags = fdfShown | fdfCommand)                                      \
  F(ProgramSave,         Event,    0,  .Caption = "Save Program",                                                                        \
                                       .Hint = "Save Program info to file", .Flags = fdfShown | fdfCommand)                              \
  F(MethodLoad,          Event,    0,  .Caption = "Load Method",                                                                         \
                                       .Hint = "Load method info from file", .Flags = fdfShown | fdfCommand)                             \
  F(MethodEdit,          Event,    0,  .Caption = "Modify Method",                                                                       \
                                       .Hint = "Modify Method information", .Flags = fdfShown | fdfCommand)                              \
  F(MethodSave,          Event,    0,  .Caption = "Save Method",                                                                         \
                                       .Hint = "Save method info to file", .Flags = fdfShown | fdfCommand)                               \
  F(MultiplyFactor,      Single,   0,  .Caption = "Mult.factor",                                                                         \
                                       .Hint = "Used to multiply results with", .Flags = fdfShown | fdfEditable)                         \
  F(DivideFactor,        Single,   0,  .Caption = "Dif.factor",                                                                          \
                                       .Hint = "Used to divide results with", .Flags = fdfShown | fdfEditable)                           \
  F(CalibrationStandard, Boolean,  0,  .Caption = "Cal.std.",                                                                            \
                                       .Hint = "Will be this sample used as calibration standard?",                                      \
                                       .Flags = fdfShown | fdfEditable)                                                                  \
  F(Protocol,            LongStr,  0,  .Hint = "Eventual unusual events during acquisition logged here",                                 \
                                       .Flags = fdfShown | fdfMultiLine | fdfEditable)
// clang-format on

class TNVSRObj : public TNVObj {
  // The class members and the descriptor's kFields in the .cpp both expand from TNVSRObj_FIELDS,
  // so a field is added or moved in that list alone. InitDefaults stamps DateTime with the current
  // local time and sets both factors to 1, the value at which multiplying and dividing leave a
  // result unchanged. Because the stamp comes from the clock, code that needs repeatable records
  // must set DateTime itself, as MakeSample.cpp does. Packing halves the seconds, so odd ones are
  // rounded down: 10:31:46 and 10:31:47 both give 10 * 2048 + 31 * 32 + 23 = 21495 in the low
  // word.
  NV_RECORD_CLASS(TNVSRObj, "NVSR", 229)
  NV_RECORD_FIELDS(TNVSRObj_FIELDS)
  void InitDefaults() override;
};

}  // namespace nv
