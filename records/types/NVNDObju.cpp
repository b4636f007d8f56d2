/*
 * Builds the channel device's descriptor from its single field; the descriptor names no child
 * record types.
 */
#include "records/types/NVNDObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVNDObj_FIELDS);

const TNVRecDesc TNVNDObj::RecDesc = {
    .Caption = "Channel device",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofNamed | ofBit5,
};

}  // namespace nv
