#include "records/types/AAPLObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TAAPLObj_FIELDS);

const TNVRecDesc TAAPLObj::RecDesc = {
    .Caption = "AA Prg.Line",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = 0x00062040,
    .SortExp = "PrgTime",
};

}  // namespace nv
