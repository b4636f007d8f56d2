// Object options: the descriptor texts and numbers of one record type, under
// the names of the record descriptor; holds one record of field options per
// field.
//
// Flags is published again over the buffer word at 304: the text form shows
// and sets that word, while the header's flags word stays the one creation
// and the binary file use. The word is not a stored field, so a binary file
// does not hold it.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// clang-format off
#define TNVORObj_FIELDS(F)                                   \
  F(TheRecIDStr,       ShortStr, 255, .Flags = 0x1000)       \
  F(Caption,           LongStr,  0,   .Flags = 0x1000)       \
  F(ChildRecIDsStr,    LongStr,  0,   .Flags = 0x1000)       \
  F(Flags,             OwnFlags, 0)                          \
  F(SortExp,           LongStr,  0,   .Flags = 0x1000)       \
  F(EditFieldList,     LongStr,  0,   .Flags = 0x1000)       \
  F(BrowseFieldList,   LongStr,  0,   .Flags = 0x1000)       \
  F(MenuFieldList,     LongStr,  0,   .Flags = 0x1000)       \
  F(BrowseChildRecIDs, LongStr,  0,   .Flags = 0x1000)       \
  F(NameProp,          LongStr,  0,   .Flags = 0x1000)       \
  F(MainProp,          LongStr,  0,   .Flags = 0x1000)       \
  F(DefDir,            LongStr,  0,   .Flags = 0x1000)       \
  F(OpenFilter,        LongStr,  0,   .Flags = 0x1000)       \
  F(SaveFilter,        LongStr,  0,   .Flags = 0x1000)
// clang-format on

class TNVORObj : public TNVObj {
  NV_RECORD_CLASS(TNVORObj, "NVOR", 348)
  NV_RECORD_FIELDS(TNVORObj_FIELDS)
};

}  // namespace nv
