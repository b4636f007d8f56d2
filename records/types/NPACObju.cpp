/*
 * Builds the descriptor of a command action, a leaf record whose field table and count both come
 * from one field list.
 */
#include "records/types/NPACObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPACObj_FIELDS);

const TNVRecDesc TNPACObj::RecDesc = {
    .Caption = "Command Action",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofNamed,
};

}  // namespace nv
