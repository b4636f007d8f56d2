/*
 * Describes one expression term, a leaf record that can sit under an expressions set or directly
 * under a program step.
 */
#include "records/types/NPEXObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPEXObj_FIELDS);

const TNVRecDesc TNPEXObj::RecDesc = {
    .Caption = "Expression",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofNamed | ofBit5,
};

}  // namespace nv
