/*
 * Describes a pure container: it has no field table, and NVOR is its one child type.
 */
#include "records/types/NVOObju.h"

#include <iterator>

namespace nv {

static constexpr TRecID kChildren[] = {NVORID};

const TNVRecDesc TNVOObj::RecDesc = {
    .Caption = "Objects Options",
    .ChildRecIDsStr = "NVORID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .Flags = ofStdRecord | ofHasData | ofBit20 | ofBit14,
};

}  // namespace nv
