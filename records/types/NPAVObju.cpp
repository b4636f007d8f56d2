/*
 * Describes the set value action as a leaf record; it gives no child list, so those members keep
 * their defaults.
 */
#include "records/types/NPAVObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPAVObj_FIELDS);

const TNVRecDesc TNPAVObj::RecDesc = {
    .Caption = "Set Value Action",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofNamed | ofBit5,
};

}  // namespace nv
