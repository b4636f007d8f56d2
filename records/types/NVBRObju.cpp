/*
 * Describes one baseline section; SortExp names X1, the same field GetSortValue returns, and the
 * browse list adds DataName to the end points.
 */
#include "records/types/NVBRObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVBRObj_FIELDS);

const TNVRecDesc TNVBRObj::RecDesc = {
    .Caption = "Baseline record",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofBit13,
    .SortExp = "X1",
    .BrowseFieldList = "X1,Y1,X2,Y2,DataName",
};

}  // namespace nv
