/*
 * Describes the view window record from the header's field list; it names no child types.
 */
#include "records/types/NVVLObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVVLObj_FIELDS);

const TNVRecDesc TNVVLObj::RecDesc = {
    .Caption = "View Limits",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofBit6,
};

}  // namespace nv
