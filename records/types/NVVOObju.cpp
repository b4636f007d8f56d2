/*
 * Describes the display switches record, with its field table expanded from the list in the
 * header.
 */
#include "records/types/NVVOObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVVOObj_FIELDS);

const TNVRecDesc TNVVOObj::RecDesc = {
    .Caption = "View options",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord,
};

}  // namespace nv
