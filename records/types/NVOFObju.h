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
#define TNVOFObj_FIELDS(F)                               \
  F(FieldName,         ShortStr, 255, .Flags = fdfShown) \
  F(Caption,           LongStr,  0,   .Flags = fdfShown) \
  F(Hint,              LongStr,  0,   .Flags = fdfShown) \
  F(EditWidth,         Integer,  0,   .Flags = fdfShown) \
  F(BrowseWidth,       Integer,  0,   .Flags = fdfShown) \
  F(Flags,             OwnFlags, 0)                      \
  F(UserCoef,          Single,   0,   .Flags = fdfShown) \
  F(NumDec,            Integer,  0,   .Flags = fdfShown) \
  F(ValuesSourceRecID, Integer,  0,   .Flags = fdfShown) \
  F(FieldColorsList,   LongStr,  0,   .Flags = fdfShown) \
  F(Filter,            LongStr,  0,   .Flags = fdfShown) \
  F(Left,              Integer,  0,   .Flags = fdfShown) \
  F(Top,               Integer,  0,   .Flags = fdfShown) \
  F(Width,             Integer,  0,   .Flags = fdfShown) \
  F(Height,            Integer,  0,   .Flags = fdfShown) \
  F(DefDir,            LongStr,  0,   .Flags = fdfShown) \
  F(StripPrefix,       LongStr,  0,   .Flags = fdfShown) \
  F(EditMask,          LongStr,  0,   .Flags = fdfShown)
// clang-format on

class TNVOFObj : public TNVObj {
  NV_RECORD_CLASS(TNVOFObj, "NVOF", 364)
  NV_RECORD_FIELDS(TNVOFObj_FIELDS)
};

}  // namespace nv
