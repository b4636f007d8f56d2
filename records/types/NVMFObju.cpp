/*
 * Builds the filter's descriptor from the field list in its header, with no child record types.
 */
#include "records/types/NVMFObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVMFObj_FIELDS);

const TNVRecDesc TNVMFObj::RecDesc = {
    .Caption = "Filter",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord,
};

}  // namespace nv
