// Analyser program line: time (seconds), column temperature, buffer and
// command.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

NV_ENUM(TAABufferNr, bnNoChange, bn1, bn2, bn3, bn4, bn5, bn6)
NV_ENUM(TAACommand, acNone, acInject, acZero, acH2O, acNHD, acAcqStop, acStartEquil, acLoad)

// clang-format off
#define TAAPLObj_FIELDS(F)                                                                                                  \
  F(PrgTime,     Single,  0,           .Caption = "Time [min]", .Flags = fdfShown | fdfBit11 | fdfEditable, .UserCoef = 60, \
                                       .NumDec = 2, .Unit = "min")                                                          \
  F(Temperature, Single,  0,           .Caption = "Column T[°C]", .Flags = fdfShown | fdfEditable, .NumDec = 2, .Unit = "°C") \
  F(BufferNr,    Enum,    TAABufferNr, .Caption = "Buffer Nr.", .Flags = fdfShown | fdfEditable, .StripPrefix = "bn")       \
  F(Command,     Enum,    TAACommand,  .Caption = "AA Command", .Flags = fdfShown | fdfEditable, .StripPrefix = "ac")       \
  F(Note,        LongStr, 0,           .Caption = "Note", .Flags = fdfShown | fdfEditable)
// clang-format on

class TAAPLObj : public TNVObj {
  NV_RECORD_CLASS(TAAPLObj, "AAPL", 54)
  NV_RECORD_FIELDS(TAAPLObj_FIELDS)
  // Lines keep the empty text key, so a program keeps the order it was given.
  long double GetSortValue() const override { return GetPrgTime(); }
};

}  // namespace nv
