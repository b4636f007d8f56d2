/*
 * Describes the channel list to the record code: one field and one permitted child type.
 */
#include "records/types/NVLObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVLObj_FIELDS);
// Keep in step with the text in ChildRecIDsStr; the count follows the array.
static constexpr TRecID kChildren[] = {NVNID};

const TNVRecDesc TNVLObj::RecDesc = {
    .Caption = "Channels",
    .ChildRecIDsStr = "NVNID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofBit20 | ofBit5,
};

}  // namespace nv
