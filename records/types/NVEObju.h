// Export/import definition: the layout of a foreign data file (text or
// binary, sample types, scaling, header length, delimiters, extension).
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// The X names start with "xt" and the Y names with "yt", the prefixes that the field list below
// gives as StripPrefix, so a new value needs the same prefix. Both lists name the same types in
// the same order: xtWord and ytWord both come third. Add a type at the same place in both to keep
// them parallel.
NV_ENUM(TXValueType, xtNone, xtByte, xtWord, xtDWord, xtInt8, xtInt16, xtInt32, xtSingle, xtMSFloat4)
NV_ENUM(TYValueType, ytNone, ytByte, ytWord, ytDWord, ytInt8, ytInt16, ytInt32, ytSingle, ytMSFloat4)

// clang-format off
#define TNVEObj_FIELDS(F)                                                                        \
  F(DefName,        ShortStr, 20,          .Flags = fdfShown | fdfEditable)                      \
  F(TextFile,       Boolean,  0,           .Flags = fdfShown | fdfEditable)                      \
  F(XValueType,     Enum,     TXValueType, .Flags = fdfShown | fdfEditable, .StripPrefix = "xt") \
  F(XInterval,      Single,   0,           .Flags = fdfShown | fdfEditable)                      \
  F(YValueType,     Enum,     TYValueType, .Flags = fdfShown | fdfEditable, .StripPrefix = "yt") \
  F(XCoef,          Single,   0,           .Flags = fdfShown | fdfEditable)                      \
  F(YCoef,          Single,   0,           .Flags = fdfShown | fdfEditable)                      \
  F(HeadLen,        Integer,  0,           .Flags = fdfShown | fdfEditable)                      \
  F(ValueDelimiter, ShortStr, 20,          .Flags = fdfShown | fdfEditable)                      \
  F(LineDelimiter,  ShortStr, 20,          .Flags = fdfShown | fdfEditable)                      \
  F(ExtName,        ShortStr, 4,           .Flags = fdfShown | fdfEditable)
// clang-format on

class TNVEObj : public TNVObj {
  // The identifier is checked at compile time against the type's entry in NVRecordTypes.def.
  // TNVEObj_FIELDS feeds both this class and the descriptor's field table, so a change to the list
  // reaches both.
  NV_RECORD_CLASS(TNVEObj, "NVE", 127)
  NV_RECORD_FIELDS(TNVEObj_FIELDS)
};

}  // namespace nv
