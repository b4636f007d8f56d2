// Field options: the attributes of one field, under the names of the field
// descriptor (the colour pairs as one text).
//
// Flags is published again over the buffer word at 312: the text form shows
// and sets that word, while the header's flags word stays the one creation
// and the binary file use. The word is not a stored field, so a binary file
// does not hold it.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVOFObj_FIELDS(F)                                   \
  F(FieldName,         ShortStr, 255, .Flags = 0x1000)       \
  F(Caption,           LongStr,  0,   .Flags = 0x1000)       \
  F(Hint,              LongStr,  0,   .Flags = 0x1000)       \
  F(EditWidth,         Integer,  0,   .Flags = 0x1000)       \
  F(BrowseWidth,       Integer,  0,   .Flags = 0x1000)       \
  F(Flags,             OwnFlags, 0)                          \
  F(UserCoef,          Single,   0,   .Flags = 0x1000)       \
  F(NumDec,            Integer,  0,   .Flags = 0x1000)       \
  F(ValuesSourceRecID, Integer,  0,   .Flags = 0x1000)       \
  F(FieldColorsList,   LongStr,  0,   .Flags = 0x1000)       \
  F(Filter,            LongStr,  0,   .Flags = 0x1000)       \
  F(Left,              Integer,  0,   .Flags = 0x1000)       \
  F(Top,               Integer,  0,   .Flags = 0x1000)       \
  F(Width,             Integer,  0,   .Flags = 0x1000)       \
  F(Height,            Integer,  0,   .Flags = 0x1000)       \
  F(DefDir,            LongStr,  0,   .Flags = 0x1000)       \
  F(StripPrefix,       LongStr,  0,   .Flags = 0x1000)       \
  F(EditMask,          LongStr,  0,   .Flags = 0x1000)
// clang-format on

class TNVOFObj : public TNVObj {
  NV_RECORD_CLASS(TNVOFObj, "NVOF", 364)
  NV_RECORD_FIELDS(TNVOFObj_FIELDS)
};

}  // namespace nv
