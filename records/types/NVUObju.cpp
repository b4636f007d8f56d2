/*
 * Describes the user list record, pairing the field table expanded from the header with NVURID as
 * the child type.
 */
#include "records/types/NVUObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVUObj_FIELDS);
// ChildRecIDsStr below spells out the same identifiers as text; change both together.
static constexpr TRecID kChildren[] = {NVURID};

const TNVRecDesc TNVUObj::RecDesc = {
    .Caption = "Users",
    .ChildRecIDsStr = "NVURID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofBit20,
};

}  // namespace nv
