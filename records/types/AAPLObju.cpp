/*
 * Describes the program line record, which lists no child types and names PrgTime, stored in
 * seconds, for sorting.
 */
#include "records/types/AAPLObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TAAPLObj_FIELDS);

const TNVRecDesc TAAPLObj::RecDesc = {
    .Caption = "AA Prg.Line",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofBit13 | ofBit6,
    .SortExp = "PrgTime",
};

}  // namespace nv
