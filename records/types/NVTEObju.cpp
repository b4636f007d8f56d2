/*
 * Describes the to-do event record: its fields come from the header's list, and SortExp names
 * Priority, the field that GetSortValue returns.
 */
#include "records/types/NVTEObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVTEObj_FIELDS);

const TNVRecDesc TNVTEObj::RecDesc = {
    .Caption = "ToDo Event",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofBit13,
    .SortExp = "Priority",
};

}  // namespace nv
