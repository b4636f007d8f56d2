#include "records/types/NVIObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVIObj_FIELDS);
// NVG has no record class; the factory refuses it.
static constexpr TRecID kChildren[] = {NVGID};

const TNVRecDesc TNVIObj::RecDesc = {
    .Caption = "Instrument",
    .ChildRecIDsStr = "NVGID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofBit20 | ofBit5,
};

}  // namespace nv
