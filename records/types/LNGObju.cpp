/*
 * Builds the static descriptor of the language record, turning the header's field list into a
 * table and naming LNGT as its child type.
 */
#include "records/types/LNGObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TLNGObj_FIELDS);
static constexpr TRecID kChildren[] = {LNGTID};

// ofSortedChildren goes with the sort key that TLNGTObj overrides.
const TNVRecDesc TLNGObj::RecDesc = {
    .Caption = "Language texts",
    .ChildRecIDsStr = "LNGTID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofSortedChildren | ofBit20 | ofBit14,
};

}  // namespace nv
