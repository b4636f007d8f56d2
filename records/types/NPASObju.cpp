/*
 * Describes an actions set, which can hold set value and command actions side by side as its
 * children.
 */
#include "records/types/NPASObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPASObj_FIELDS);
// Keep this order the same as in ChildRecIDsStr.
static constexpr TRecID kChildren[] = {NPAVID, NPACID};

const TNVRecDesc TNPASObj::RecDesc = {
    .Caption = "Actions Set",
    .ChildRecIDsStr = "NPAVID,NPACID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed,
};

}  // namespace nv
