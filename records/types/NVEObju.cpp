/*
 * Builds the descriptor of TNVEObj from the field list in its header; the descriptor names no
 * child record types.
 */
#include "records/types/NVEObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVEObj_FIELDS);

const TNVRecDesc TNVEObj::RecDesc = {
    .Caption = "Exp./Imp.Def.",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofNamed | ofBit20,
};

}  // namespace nv
