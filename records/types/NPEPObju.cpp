/*
 * Describes the expressions pool, one level above the expressions sets it takes as children.
 */
#include "records/types/NPEPObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPEPObj_FIELDS);
static constexpr TRecID kChildren[] = {NPESID};

// Both counts come from std::size, so extending a table needs no second edit here.
const TNVRecDesc TNPEPObj::RecDesc = {
    .Caption = "Expressions Pool",
    .ChildRecIDsStr = "NPESID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed,
};

}  // namespace nv
