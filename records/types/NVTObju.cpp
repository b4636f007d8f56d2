/*
 * Describes the to-do list record, which has no field table, names NVTEID as its child type and
 * carries ofSortedChildren.
 */
#include "records/types/NVTObju.h"

#include <iterator>

namespace nv {

static constexpr TRecID kChildren[] = {NVTEID};

const TNVRecDesc TNVTObj::RecDesc = {
    .Caption = "ToDo list",
    .ChildRecIDsStr = "NVTEID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .Flags = ofStdRecord | ofHasData | ofSortedChildren | ofBit20 | ofBit14 | ofBit13,
};

}  // namespace nv
