/*
 * Describes a channel as a named record with one field, whose children are its devices.
 */
#include "records/types/NVNObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVNObj_FIELDS);
// ChildRecIDsStr repeats this list as text, so a new child type goes into both.
static constexpr TRecID kChildren[] = {NVNDID};

const TNVRecDesc TNVNObj::RecDesc = {
    .Caption = "Channel",
    .ChildRecIDsStr = "NVNDID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed | ofBit20,
};

}  // namespace nv
