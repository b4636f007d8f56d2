/*
 * Describes an expressions set, whose children are the single terms that make up the expression.
 */
#include "records/types/NPESObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPESObj_FIELDS);
// A second child type would have to be added here and in the ChildRecIDsStr text.
static constexpr TRecID kChildren[] = {NPEXID};

const TNVRecDesc TNPESObj::RecDesc = {
    .Caption = "Expressions Set",
    .ChildRecIDsStr = "NPEXID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed,
};

}  // namespace nv
