/*
 * Describes the user record from the header's field list; it names no child types.
 */
#include "records/types/NVURObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVURObj_FIELDS);

const TNVRecDesc TNVURObj::RecDesc = {
    .Caption = "User",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord,
};

}  // namespace nv
