/*
 * Builds the static descriptor of the analyser setup record from its field list, with NVIID as the
 * one child type listed.
 */
#include "records/types/AAAObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TAAAObj_FIELDS);
static constexpr TRecID kChildren[] = {NVIID};

// Both counts are taken from the arrays, so they follow the lists.
const TNVRecDesc TAAAObj::RecDesc = {
    .Caption = "Amino Acid Analyser",
    .ChildRecIDsStr = "NVIID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed | ofBit20 | ofBit6,
};

}  // namespace nv
