/*
 * Describes the undo list record, which has no field table and names NVXRID as its child type.
 */
#include "records/types/NVXObju.h"

#include <iterator>

namespace nv {

static constexpr TRecID kChildren[] = {NVXRID};

const TNVRecDesc TNVXObj::RecDesc = {
    .Caption = "UnDo list",
    .ChildRecIDsStr = "NVXRID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .Flags = ofStdRecord | ofHasData | ofBit20 | ofBit14,
};

}  // namespace nv
