/*
 * Describes the actions pool, whose field table follows from the header's list and whose children
 * are actions sets.
 */
#include "records/types/NPAPObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPAPObj_FIELDS);
// The same IDs stand as text in ChildRecIDsStr, so change both together.
static constexpr TRecID kChildren[] = {NPASID};

const TNVRecDesc TNPAPObj::RecDesc = {
    .Caption = "Actions Pool",
    .ChildRecIDsStr = "NPASID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed,
};

}  // namespace nv
