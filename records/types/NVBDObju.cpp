/*
 * Describes a disabled baseline section; SortExp spells out the midpoint that GetSortValue
 * computes, and the browse list leaves out X and Y.
 */
#include "records/types/NVBDObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVBDObj_FIELDS);

const TNVRecDesc TNVBDObj::RecDesc = {
    .Caption = "Baseline disabled",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofBit13,
    .SortExp = "(X1+X2)/2",
    .BrowseFieldList = "X1,Y1,X2,Y2",
};

}  // namespace nv
