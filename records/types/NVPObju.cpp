/*
 * Describes the peak table, which has no field table of its own and asks for sorted children.
 */
#include "records/types/NVPObju.h"

#include <iterator>

namespace nv {

static constexpr TRecID kChildren[] = {NVPRID};

const TNVRecDesc TNVPObj::RecDesc = {
    .Caption = "Peaks",
    .ChildRecIDsStr = "NVPRID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .Flags = ofStdRecord | ofHasData | ofSortedChildren | ofBit14 | ofBit13,
};

}  // namespace nv
