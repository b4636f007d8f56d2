/*
 * Describes a record with no field table that names NVVLID as child type; its caption equals that
 * of TNVVOObj.
 */
#include "records/types/NVVObju.h"

#include <iterator>

namespace nv {

static constexpr TRecID kChildren[] = {NVVLID};

const TNVRecDesc TNVVObj::RecDesc = {
    .Caption = "View options",
    .ChildRecIDsStr = "NVVLID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .Flags = ofStdRecord | ofHasData | ofBit20 | ofBit14,
};

}  // namespace nv
