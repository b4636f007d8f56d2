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
#define TNVORObj_FIELDS(F)                               \
  F(TheRecIDStr,       ShortStr, 255, .Flags = fdfShown) \
  F(Caption,           LongStr,  0,   .Flags = fdfShown) \
  F(ChildRecIDsStr,    LongStr,  0,   .Flags = fdfShown) \
  F(Flags,             OwnFlags, 0)                      \
  F(SortExp,           LongStr,  0,   .Flags = fdfShown) \
  F(EditFieldList,     LongStr,  0,   .Flags = fdfShown) \
  F(BrowseFieldList,   LongStr,  0,   .Flags = fdfShown) \
  F(MenuFieldList,     LongStr,  0,   .Flags = fdfShown) \
  F(BrowseChildRecIDs, LongStr,  0,   .Flags = fdfShown) \
  F(NameProp,          LongStr,  0,   .Flags = fdfShown) \
  F(MainProp,          LongStr,  0,   .Flags = fdfShown) \
  F(DefDir,            LongStr,  0,   .Flags = fdfShown) \
  F(OpenFilter,        LongStr,  0,   .Flags = fdfShown) \
  F(SaveFilter,        LongStr,  0,   .Flags = fdfShown)
// clang-format on

class TNVORObj : public TNVObj {
  NV_RECORD_CLASS(TNVORObj, "NVOR", 348)
  NV_RECORD_FIELDS(TNVORObj_FIELDS)
};

}  // namespace nv
