/*
 * Describes the baseline, which keeps its NVBR sections as sorted children.
 */
#include "records/types/NVBObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVBObj_FIELDS);
static constexpr TRecID kChildren[] = {NVBRID};

// ofSortedChildren goes with the sort value of TNVBRObj, its X1, so a change to X1 also changes
// where a section belongs.
const TNVRecDesc TNVBObj::RecDesc = {
    .Caption = "Baseline",
    .ChildRecIDsStr = "NVBRID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofSortedChildren | ofBit20 | ofBit14 | ofBit13,
};

}  // namespace nv
